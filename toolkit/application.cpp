#include "toolkit/application.h"

#include <commctrl.h>

#include <objbase.h>

#include <algorithm>
#include <new>
#include <utility>

#include "base/wide_text.h"
#include "toolkit/message_loop.h"
#include "toolkit/os_error.h"

namespace toolkit {

using base::ToWide;

TApplication* Application = nullptr;

namespace {

constexpr wchar_t kWindowClass[] = L"TApplication";
constexpr char kOutOfMemory[] = "Недостаточно памяти для выполнения операции.";

HICON LoadApplicationIcon(int size)
{
    // Without its own icon the program shows the system's default application icon, at the
    // same size: LoadIcon would give the large one only.
    auto* icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size, size, LR_SHARED));
    if (icon == nullptr) {
        icon = static_cast<HICON>(
            LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, size, size, LR_SHARED));
    }
    return icon;
}

std::string CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

}  // namespace

TApplication::TApplication(std::string title, TErrorTextRule errorText)
    : title_(std::move(title)), errorText_(std::move(errorText))
{
    Application = this;
    // Before any window exists, so that nothing the shell or a control starts finds the thread
    // without an apartment. Should another apartment already be set, the shell works in it.
    comInitialized_ =
        SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    icon_ = LoadApplicationIcon(GetSystemMetrics(SM_CXICON));
    smallIcon_ = LoadApplicationIcon(GetSystemMetrics(SM_CXSMICON));

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = icon_;
    wc.hIconSm = smallIcon_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    CheckWin32(RegisterClassExW(&wc), "RegisterClassEx");

    // Never shows content of its own: it exists for the task-bar button and as owner.
    const std::wstring caption = ToWide(title_);
    CheckWin32(
        CreateWindowExW(0, kWindowClass, caption.c_str(),
                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                        nullptr, nullptr, instance, CreationParameter()),
        "CreateWindowEx");
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

TApplication::~TApplication()
{
    DestroyForms();
    if (Handle() != nullptr) {
        DestroyWindow(Handle());
    }
    UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
    if (comInitialized_) {
        CoUninitialize();
    }
    Application = nullptr;
}

void TApplication::DestroyForms() noexcept
{
    for (auto& form : forms_) {
        form->Hide();
    }
    for (auto& form : forms_) {
        form->DestroyHandle();
    }
    while (!forms_.empty()) {
        forms_.pop_back();
    }
}

void TApplication::AddForm(std::unique_ptr<TForm> form)
{
    try {
        form->CreateHandle(Handle(), icon_, smallIcon_);
    } catch (...) {
        form->DestroyHandle();
        throw;
    }
    if (mainForm_ == nullptr) {
        mainForm_ = form.get();
    }
    forms_.push_back(std::move(form));
}

TForm* TApplication::FindForm(HWND hwnd) const noexcept
{
    HWND root = hwnd != nullptr ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    for (const auto& form : forms_) {
        if (form->Handle() == root) {
            return form.get();
        }
    }
    return nullptr;
}

void TApplication::FormShown()
{
    if (!IsWindowVisible(Handle())) {
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    }
}

void TApplication::FormClosing(TForm& form)
{
    if (&form == mainForm_) {
        PostQuitMessage(0);
    } else {
        form.Hide();
    }
}

void TApplication::ShowMainForm()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    const int show =
        (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
    if (show == SW_SHOWMAXIMIZED) {
        mainForm_->SetWindowState(TWindowState::wsMaximized);
    } else if (show == SW_SHOWMINNOACTIVE) {
        mainForm_->SetWindowState(TWindowState::wsMinimized);
    }
    if (mainForm_->WindowState() == TWindowState::wsMinimized) {
        Minimize();
    } else {
        mainForm_->Show();
    }
}

void TApplication::Run()
{
    if (mainForm_ == nullptr) {
        return;
    }
    try {
        ShowMainForm();
    } catch (...) {
        HandleException();
    }
    MSG msg{};
    RunMessageLoop([&msg] { return static_cast<int>(GetMessageW(&msg, nullptr, 0, 0)); },
                   [this, &msg] { DispatchOne(msg); },
                   [this] {
                       try {
                           throw EOSError("GetMessage", GetLastError());
                       } catch (...) {
                           HandleException();
                       }
                   });
}

void TApplication::DispatchOne(MSG& msg) noexcept
{
    try {
        // The keys of a form go through Windows' dialog manager, which does the keyboard of its
        // controls and dispatches what it leaves alone.
        const TForm* form = FindForm(msg.hwnd);
        if (form == nullptr || !IsDialogMessageW(form->Handle(), &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    } catch (...) {
        HandleException();
    }
}

void TApplication::Terminate() noexcept { PostQuitMessage(0); }

void TApplication::Minimize()
{
    if (IsIconic(Handle())) {
        return;
    }
    hiddenByMinimize_.clear();
    for (const auto& form : forms_) {
        if (form->Visible()) {
            hiddenByMinimize_.push_back(form.get());
            form->Hide();
        }
    }
    if (mainForm_ != nullptr && mainForm_->WindowState() == TWindowState::wsMinimized) {
        // Started minimised: the first restore shows the main form in its normal state.
        mainForm_->SetWindowState(TWindowState::wsNormal);
        hiddenByMinimize_.push_back(mainForm_);
    }
    ShowWindow(Handle(), SW_SHOWMINNOACTIVE);
}

void TApplication::Restore()
{
    if (!IsIconic(Handle())) {
        return;
    }
    ShowWindow(Handle(), SW_RESTORE);
    const std::vector<TForm*> forms = std::exchange(hiddenByMinimize_, {});
    for (TForm* form : forms) {
        ShowWindow(form->Handle(), form->WindowState() == TWindowState::wsMaximized
                                       ? SW_SHOWMAXIMIZED
                                       : SW_SHOWNOACTIVATE);
    }
    ActivateLastForm();
}

void TApplication::ActivateLastForm()
{
    TForm* form = lastActive_ != nullptr && lastActive_->Visible() ? lastActive_ : mainForm_;
    if (form != nullptr && form->Visible()) {
        SetForegroundWindow(form->Handle());
        SetActiveWindow(form->Handle());
    }
}

void TApplication::HandleException() noexcept
{
    try {
        ShowException(CurrentExceptionMessage());
    } catch (...) {
        // Nothing left to tell the user with.
    }
}

void TApplication::ShowException(std::string_view message) noexcept
{
    try {
        if (GetCapture() != nullptr) {
            ReleaseCapture();
        }
        const std::wstring text = ToWide(errorText_ ? errorText_(message) : std::string(message));
        const std::wstring caption = ToWide(title_);
        HWND active = GetActiveWindow();
        HWND focus = GetFocus();

        // The box is modal for the whole program, not only for its owner.
        std::vector<HWND> disabled;
        for (const auto& form : forms_) {
            HWND hwnd = form->Handle();
            if (hwnd != nullptr && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
                EnableWindow(hwnd, FALSE);
                disabled.push_back(hwnd);
            }
        }
        MessageBoxW(Handle(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        for (HWND hwnd : disabled) {
            EnableWindow(hwnd, TRUE);
        }
        if (active != nullptr && IsWindow(active)) {
            SetActiveWindow(active);
        }
        if (focus != nullptr && IsWindow(focus)) {
            SetFocus(focus);
        }
    } catch (...) {
        // Out of memory while making the text: nothing left to show it with.
    }
}

LRESULT TApplication::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            Minimize();
            return 0;
        case SC_RESTORE:
            Restore();
            return 0;
        case SC_CLOSE:
            if (mainForm_ != nullptr) {
                mainForm_->Close();
            }
            return 0;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        if (mainForm_ != nullptr) {
            mainForm_->Close();
        }
        return 0;
    case WM_ACTIVATE:
        // Activated through its task-bar button: hand the activation on to a form.
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(Handle())) {
            ActivateLastForm();
            return 0;
        }
        break;
    case WM_ENDSESSION:
        if (wParam != FALSE) {
            // Sent, not posted: the loop would wait on in GetMessage for a message that an idle
            // program may never get.
            Terminate();
        }
        return 0;
    default:
        break;
    }
    return DefaultProc(msg, wParam, lParam);
}

}  // namespace toolkit
