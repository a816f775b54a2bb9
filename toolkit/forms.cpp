#include "toolkit/forms.h"

#include <algorithm>

#include "base/wide_text.h"
#include "toolkit/application.h"
#include "toolkit/monitor_placement.h"
#include "toolkit/os_error.h"

namespace toolkit {

using base::ToWide;
namespace {

constexpr int kDesignDpi = 96;
// Text height of the forms' font on the 96-dpi screen they were laid out on.
constexpr int kDesignTextHeight = 13;
// Forms are painted in the system's colour of button faces, with the system's brush, which
// follows a change of theme.
constexpr int kBackgroundColor = COLOR_BTNFACE;
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL

void RegisterFormClass(const wchar_t* className, HICON icon, WNDPROC proc)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (GetClassInfoExW(instance, className, &existing)) {
        return;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    CheckWin32(RegisterClassExW(&wc), "RegisterClassEx");
}

int ScreenDpi() noexcept
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

int TextHeight(HFONT font) noexcept
{
    HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(screen, &tm);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return tm.tmHeight;
}

}  // namespace

TForm::TForm(TFormParams params) : params_(std::move(params))
{
    font_.OnChange = [this] {
        for (TControl* control : controls_) {
            if (control->parentFont_) {
                control->FontChanged();
            }
        }
    };
}

TForm::~TForm() { DestroyHandle(); }

bool TForm::Visible() const noexcept { return Handle() != nullptr && IsWindowVisible(Handle()); }

void TForm::ScaleToScreen()
{
    // Laid out at 96 dpi; elsewhere the font grows with the screen first, and then every
    // place and size in the proportion of the text heights.
    const int dpi = ScreenDpi();
    if (dpi == kDesignDpi) {
        return;
    }
    font_.SetHeight(MulDiv(font_.Height(), dpi, kDesignDpi));
    for (TControl* control : controls_) {
        if (!control->parentFont_) {
            control->font_.SetHeight(MulDiv(control->font_.Height(), dpi, kDesignDpi));
        }
    }
    const int height = TextHeight(font_.Handle());
    const int design = kDesignTextHeight;
    for (TControl* control : controls_) {
        control->ScaleBy(height, design);
    }
    params_.clientWidth = MulDiv(params_.clientWidth, height, design);
    params_.clientHeight = MulDiv(params_.clientHeight, height, design);
}

void TForm::CreateHandle(HWND owner, HICON icon)
{
    const bool dialog = params_.borderStyle == TFormBorderStyle::bsDialog;
    DWORD style = WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_WINDOWEDGE;
    if (params_.borderIcons.SystemMenu) {
        style |= WS_SYSMENU;
    }
    if (dialog) {
        // A dialog frame carries neither icon nor minimise and maximise boxes.
        exStyle |= WS_EX_DLGMODALFRAME;
    } else {
        style |= WS_BORDER;
        if (params_.borderIcons.Minimize) {
            style |= WS_MINIMIZEBOX;
        }
        if (params_.borderIcons.Maximize) {
            style |= WS_MAXIMIZEBOX;
        }
    }

    RegisterFormClass(params_.className, dialog ? nullptr : icon, &WindowProc);
    ScaleToScreen();
    RECT frame{0, 0, params_.clientWidth, params_.clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);

    const std::wstring caption = ToWide(params_.caption);
    CheckWin32(CreateWindowExW(exStyle, params_.className, caption.c_str(), style, params_.left,
                               params_.top, frame.right - frame.left, frame.bottom - frame.top,
                               owner, nullptr, GetModuleHandleW(nullptr), CreationParameter()),
               "CreateWindowEx");
    if (!dialog && icon != nullptr) {
        SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    for (TControl* control : CreationOrder()) {
        const auto index =
            std::find(controls_.begin(), controls_.end(), control) - controls_.begin();
        control->CreateHandle(Handle(), kFirstControlId + static_cast<int>(index));
    }
    AlignControls();
}

std::vector<TControl*> TForm::CreationOrder() const
{
    // Controls come in the order they were declared, except that a label naming a control comes
    // just before it: a child window made later lies below those made before it, and assistive
    // technology names an edit box after the static text just above it in that order.
    const auto namedBy = [this](const TControl* control) -> TLabel* {
        for (TControl* other : controls_) {
            auto* label = dynamic_cast<TLabel*>(other);
            if (label != nullptr && label->FocusControl() == control) {
                return label;
            }
        }
        return nullptr;
    };
    const auto names = [this](const TControl* control) {
        const auto* label = dynamic_cast<const TLabel*>(control);
        return label != nullptr && label->FocusControl() != nullptr &&
               std::find(controls_.begin(), controls_.end(), label->FocusControl()) !=
                   controls_.end();
    };
    std::vector<TControl*> order;
    order.reserve(controls_.size());
    for (TControl* control : controls_) {
        if (names(control)) {
            continue;
        }
        if (TLabel* label = namedBy(control)) {
            order.push_back(label);
        }
        order.push_back(control);
    }
    return order;
}

void TForm::DestroyHandle() noexcept
{
    if (Handle() != nullptr) {
        DestroyWindow(Handle());
    }
}

void TForm::SystemSettingsChanged(UINT msg, WPARAM wParam, LPARAM lParam)
{
    for (TControl* control : controls_) {
        if (control->Handle() != nullptr) {
            SendMessageW(control->Handle(), msg, wParam, lParam);
        }
    }
    RedrawWindow(Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TForm::AlignControls()
{
    RECT client{};
    GetClientRect(Handle(), &client);
    for (TControl* control : controls_) {
        if (control->AlignBottom()) {
            const int height = control->Bounds().Height;
            control->SetBounds({0, client.bottom - height, client.right, height});
        }
    }
}

void TForm::Show()
{
    if (params_.defaultMonitor == TDefaultMonitor::dmActiveForm) {
        MoveToActiveMonitor();
    }
    if (!Visible()) {
        int command = SW_SHOWNORMAL;
        if (windowState_ == TWindowState::wsMaximized) {
            command = SW_SHOWMAXIMIZED;
        }
        ShowWindow(Handle(), command);
        Application->FormShown();
    }
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(Handle());
    SetActiveWindow(Handle());
}

void TForm::Hide()
{
    if (Handle() != nullptr) {
        ShowWindow(Handle(), SW_HIDE);
    }
}

void TForm::Close() { Application->FormClosing(*this); }

void TForm::MoveToActiveMonitor()
{
    // Shown from a window on another monitor, the form follows it there, keeping its offset
    // from the monitor's corner and staying within the monitor.
    HWND active = GetActiveWindow();
    if (active == nullptr || active == Handle()) {
        return;
    }
    HMONITOR target = MonitorFromWindow(active, MONITOR_DEFAULTTONEAREST);
    HMONITOR current = MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST);
    if (target == current) {
        return;
    }
    MONITORINFO from{};
    from.cbSize = sizeof(from);
    MONITORINFO to{};
    to.cbSize = sizeof(to);
    RECT window{};
    if (!GetMonitorInfoW(current, &from) || !GetMonitorInfoW(target, &to) ||
        !GetWindowRect(Handle(), &window)) {
        return;
    }
    const auto rect = [](const RECT& r) { return TRect{r.left, r.top, r.right, r.bottom}; };
    const TPoint at = PlaceOnMonitor(rect(window), rect(from.rcWork), rect(to.rcWork));
    SetWindowPos(Handle(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TControl* TForm::FindControl(HWND hwnd) const noexcept
{
    for (TControl* control : controls_) {
        if (control->Handle() == hwnd) {
            return control;
        }
    }
    return nullptr;
}

std::vector<TControl*> TForm::TabOrderList() const
{
    std::vector<TControl*> list;
    for (TControl* control : controls_) {
        if (control->TabOrder() != kNoTabOrder) {
            list.push_back(control);
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const TControl* a, const TControl* b) {
        return a->TabOrder() < b->TabOrder();
    });
    return list;
}

TControl* TForm::FocusedControl() const noexcept
{
    HWND focus = GetFocus();
    while (focus != nullptr && focus != Handle()) {
        if (TControl* control = FindControl(focus)) {
            return control;
        }
        focus = GetParent(focus);
    }
    return nullptr;
}

void TForm::FocusActiveControl()
{
    if (activeControl_ != nullptr && IsWindow(activeControl_) && IsWindowEnabled(activeControl_)) {
        ::SetFocus(activeControl_);
        return;
    }
    const std::vector<TControl*> order = TabOrderList();
    if (!order.empty()) {
        order.front()->SetFocus();
    }
}

void TForm::SelectNext(bool forward)
{
    const std::vector<TControl*> order = TabOrderList();
    if (order.empty()) {
        return;
    }
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    const auto current = std::find(order.begin(), order.end(), FocusedControl());
    std::ptrdiff_t index = current == order.end() ? (forward ? -1 : 0) : current - order.begin();
    index = (index + (forward ? 1 : count - 1)) % count;
    order[static_cast<std::size_t>(index)]->SetFocus();
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        if (lParam != 0) {
            if (TControl* control = FindControl(reinterpret_cast<HWND>(lParam))) {
                control->Notify(HIWORD(wParam));
            }
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        if (TControl* control = FindControl(reinterpret_cast<HWND>(lParam));
            control != nullptr && dynamic_cast<TLabel*>(control) != nullptr) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, ColorToRGB(control->FontColor()));
            SetBkColor(dc, GetSysColor(kBackgroundColor));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(kBackgroundColor));
        }
        break;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(Handle(), &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(kBackgroundColor));
        return 1;
    }
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        SystemSettingsChanged(msg, wParam, lParam);
        break;
    case WM_SIZE:
        AlignControls();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (TControl* focused = FocusedControl()) {
                activeControl_ = focused->Handle();
            }
        } else {
            Application->FormActivated(*this);
            if (HIWORD(wParam) == 0) {
                FocusActiveControl();
            }
        }
        return 0;
    case WM_SETFOCUS:
        FocusActiveControl();
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE && Application->MainForm() == this) {
            Application->Minimize();
            return 0;
        }
        break;
    case WM_CLOSE:
        Close();
        return 0;
    default:
        break;
    }
    return DefaultProc(msg, wParam, lParam);
}

}  // namespace toolkit
