#include "tests/gui/program_driver.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <climits>
#include <cstring>
#include <system_error>
#include <thread>

namespace tests::driver {
namespace {

std::filesystem::path ToWindowsPath(const std::string& path)
{
    // Built on Linux, the path is a Unix one; under Wine the Unix root is drive Z:.
    if (!path.empty() && path.front() == '/') {
        std::string windows = "Z:" + path;
        for (char& c : windows) {
            if (c == '/') c = '\\';
        }
        return windows;
    }
    return path;
}

struct FindState {
    DWORD processId;
    const std::wstring* className;  // empty: any class
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOfProcess(HWND hwnd, LPARAM param)
{
    auto* state = reinterpret_cast<FindState*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == state->processId &&
        (state->className->empty() || ClassName(hwnd) == *state->className)) {
        state->found.push_back(hwnd);
    }
    return TRUE;
}

void SendKeyboard(std::vector<INPUT> inputs)
{
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
}

INPUT Key(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// A 32-bit top-down DIB section with a memory DC selected into it.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }

    [[nodiscard]] HDC Dc() const noexcept { return dc_; }

    void Fill(COLORREF color) const
    {
        HBRUSH brush = CreateSolidBrush(color);
        RECT all{0, 0, width_, height_};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }

    [[nodiscard]] Pixels Read() const
    {
        GdiFlush();
        Pixels pixels{width_, height_, {}};
        const auto* bgrx = static_cast<const std::uint8_t*>(bits_);
        const auto count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        pixels.colors.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            pixels.colors.push_back(RGB(bgrx[4 * i + 2], bgrx[4 * i + 1], bgrx[4 * i]));
        }
        return pixels;
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

}  // namespace

std::filesystem::path ProgramPath() { return ToWindowsPath(MORVELIN_EXE); }

std::filesystem::path FailingStartProbePath()
{
    return ToWindowsPath(MORVELIN_FAILING_START_PROBE);
}

std::filesystem::path FailingAllocationProbePath()
{
    return ToWindowsPath(MORVELIN_FAILING_ALLOCATION_PROBE);
}

std::filesystem::path DllSearchProbePath() { return ToWindowsPath(MORVELIN_DLL_SEARCH_PROBE); }

std::filesystem::path PlantedLibraryPath() { return ToWindowsPath(MORVELIN_PLANTED_LIBRARY); }

bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out after " << timeout.count() << " ms";
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::wstring WindowText(HWND hwnd)
{
    DWORD_PTR length = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 30000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 30000, &copied);
    text.resize(copied);
    return text;
}

void SetWindowTextRemote(HWND hwnd, const std::wstring& text)
{
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                  SMTO_ABORTIFHUNG, 30000, &result),
              0);
}

std::wstring ClassName(HWND hwnd)
{
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

RECT WindowRectOf(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

bool IsAbove(HWND upper, HWND lower)
{
    for (HWND next = GetWindow(upper, GW_HWNDNEXT); next != nullptr;
         next = GetWindow(next, GW_HWNDNEXT)) {
        if (next == lower) {
            return true;
        }
    }
    return false;
}

RECT ChildRect(HWND child)
{
    RECT r = WindowRectOf(child);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT ClientRectOf(HWND hwnd)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

std::vector<HWND> Children(HWND parent, const std::wstring& className)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) == className) {
            children.push_back(child);
        }
    }
    return children;
}

std::pair<DWORD, DWORD> Selection(HWND edit)
{
    // Packed into the result: enough for the short texts the tests select in.
    DWORD_PTR packed = 0;
    SendMessageTimeoutW(edit, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 30000, &packed);
    return {LOWORD(packed), HIWORD(packed)};
}

void Select(HWND edit, DWORD start, DWORD end)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(edit, EM_SETSEL, start, static_cast<LPARAM>(end), SMTO_ABORTIFHUNG, 30000,
                        &result);
}

std::wstring ReadClipboard()
{
    std::wstring text;
    WaitFor([] { return OpenClipboard(nullptr) != FALSE; });
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void WriteClipboard(const std::wstring& text)
{
    WaitFor([] { return OpenClipboard(nullptr) != FALSE; });
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

void PressKey(WORD key, bool shift)
{
    std::vector<INPUT> inputs;
    if (shift) {
        inputs.push_back(Key(VK_SHIFT, false));
    }
    inputs.push_back(Key(key, false));
    inputs.push_back(Key(key, true));
    if (shift) {
        inputs.push_back(Key(VK_SHIFT, true));
    }
    SendKeyboard(std::move(inputs));
}

void ClickAt(POINT screen)
{
    ASSERT_NE(SetCursorPos(screen.x, screen.y), 0);
    INPUT inputs[2]{};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);
}

Pixels CaptureScreen(const RECT& screenRect)
{
    const int width = screenRect.right - screenRect.left;
    const int height = screenRect.bottom - screenRect.top;
    Canvas canvas(width, height);
    HDC screen = GetDC(nullptr);
    BitBlt(canvas.Dc(), 0, 0, width, height, screen, screenRect.left, screenRect.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return canvas.Read();
}

Pixels RenderText(const std::wstring& text, HFONT font, int width, int height, COLORREF background,
                  COLORREF color)
{
    Canvas canvas(width, height);
    canvas.Fill(background);
    const HGDIOBJ old = SelectObject(canvas.Dc(), font);
    SetBkMode(canvas.Dc(), TRANSPARENT);
    SetTextColor(canvas.Dc(), color);
    RECT all{0, 0, width, height};
    DrawTextW(canvas.Dc(), text.c_str(), static_cast<int>(text.size()), &all,
              DT_LEFT | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(canvas.Dc(), old);
    return canvas.Read();
}

int CountDifferences(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height) {
        return INT_MAX;
    }
    int differences = 0;
    for (std::size_t i = 0; i < a.colors.size(); ++i) {
        differences += a.colors[i] != b.colors[i] ? 1 : 0;
    }
    return differences;
}

int CountIconDifferences(const Pixels& shown, HICON icon)
{
    // Drawn once on white and once on black, the icon's opaque pixels are the ones that come
    // out the same; only those say which icon is shown, whatever the background.
    Pixels drawn[2];
    const COLORREF backgrounds[2] = {RGB(255, 255, 255), RGB(0, 0, 0)};
    for (int i = 0; i < 2; ++i) {
        Canvas canvas(shown.width, shown.height);
        canvas.Fill(backgrounds[i]);
        DrawIconEx(canvas.Dc(), 0, 0, icon, shown.width, shown.height, 0, nullptr, DI_NORMAL);
        drawn[i] = canvas.Read();
    }
    int opaque = 0;
    int differences = 0;
    for (std::size_t i = 0; i < shown.colors.size(); ++i) {
        if (drawn[0].colors[i] == drawn[1].colors[i]) {
            ++opaque;
            differences += drawn[0].colors[i] != shown.colors[i] ? 1 : 0;
        }
    }
    return opaque == 0 ? INT_MAX : differences;
}

ScreenDensity::ScreenDensity(DWORD dotsPerInch)
{
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                    KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                         &size) == ERROR_SUCCESS) {
        previous_ = value;
    }
    Set(dotsPerInch);
}

ScreenDensity::~ScreenDensity()
{
    if (previous_) {
        Set(*previous_);
    } else {
        RegDeleteValueW(key_, L"LogPixels");
    }
    RegCloseKey(key_);
}

void ScreenDensity::Set(DWORD value)
{
    RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof(value));
}

Program::Program(const Options& options)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (options.showState) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = *options.showState;
    }
    std::wstring commandLine = L"\"" + options.executable.wstring() + L"\"";
    if (!options.arguments.empty()) {
        commandLine += L" " + options.arguments;
    }
    if (!CreateProcessW(options.executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process_)) {
        ADD_FAILURE() << "cannot start " << options.executable << ": " << GetLastError();
        return;
    }
    WaitForInputIdle(process_.hProcess, 10000);
    if (options.waitForMainWindow) {
        // Until the message loop has shown the main window, or the program as its task-bar
        // button alone: both windows and all their controls are made by then. The first start
        // in a new Wine prefix builds the font cache first.
        WaitFor(
            [this] {
                HWND main = MainForm();
                HWND application = ApplicationWindow();
                return main != nullptr && application != nullptr &&
                       (IsWindowVisible(main) ||
                        (IsIconic(application) && IsWindowVisible(application)));
            },
            60s);
    }
}

Program::~Program()
{
    if (process_.hProcess == nullptr) {
        return;
    }
    if (Running()) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

std::vector<HWND> Program::TopLevelWindows(const std::wstring& className) const
{
    FindState state{process_.dwProcessId, &className, {}};
    EnumWindows(CollectWindowOfProcess, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

HWND Program::FindTopLevel(const std::wstring& className, const std::wstring* caption) const
{
    for (HWND hwnd : TopLevelWindows(className)) {
        if (caption == nullptr || WindowText(hwnd) == *caption) {
            return hwnd;
        }
    }
    return nullptr;
}

HWND Program::Control(MainControl control) const
{
    constexpr int kFirstControlId = 100;
    return GetDlgItem(MainForm(), kFirstControlId + static_cast<int>(control));
}

std::wstring Program::Text(MainControl control) const { return WindowText(Control(control)); }

void Program::SetText(MainControl control, const std::wstring& text) const
{
    SetWindowTextRemote(Control(control), text);
}

void Program::Click(MainControl button) const
{
    DWORD_PTR result = 0;
    ASSERT_NE(
        SendMessageTimeoutW(Control(button), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 120000, &result), 0);
}

void Program::PostClick(MainControl button) const { PostMessageW(Control(button), BM_CLICK, 0, 0); }

HWND Program::WaitForMessageBox(const std::wstring& caption) const
{
    HWND box = nullptr;
    WaitFor([&] {
        box = FindTopLevel(L"#32770", &caption);
        return box != nullptr && IsWindowVisible(box);
    });
    return box;
}

std::wstring Program::MessageBoxText(HWND box)
{
    constexpr int kMessageTextId = 0xFFFF;
    return WindowText(GetDlgItem(box, kMessageTextId));
}

std::vector<HWND> Program::MessageBoxButtons(HWND box) { return Children(box, L"Button"); }

testing::AssertionResult Program::MessageBoxShowsIcon(HWND box, LPCWSTR icon)
{
    HWND shown = nullptr;
    for (HWND child : Children(box, L"Static")) {
        if ((Style(child) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child)) {
            shown = child;
        }
    }
    if (shown == nullptr) {
        return testing::AssertionFailure() << "the box shows no icon";
    }
    HICON expected = LoadIconW(nullptr, icon);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        const int differences = CountIconDifferences(CaptureScreen(WindowRectOf(shown)), expected);
        if (differences == 0) {
            return testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return testing::AssertionFailure() << "the icon shown differs from the one expected in "
                                               << differences << " pixels";
        }
        std::this_thread::sleep_for(10ms);
    }
}

void Program::PressOk(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

HWND Program::Focus() const
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(process_.dwThreadId, &info);
    return info.hwndFocus;
}

HWND Program::ActiveWindow() const
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(process_.dwThreadId, &info);
    return info.hwndActive;
}

void Program::BringToFront() const
{
    HWND main = MainForm();
    SetForegroundWindow(main);
    WaitFor([&] { return GetForegroundWindow() == main && ActiveWindow() == main; });
}

void Program::PostSysCommand(HWND window, WPARAM command) const
{
    PostMessageW(window, WM_SYSCOMMAND, command, 0);
}

void Program::Close() const { PostSysCommand(MainForm(), SC_CLOSE); }

std::optional<DWORD> Program::WaitForExit(std::chrono::milliseconds timeout)
{
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

bool Program::Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

std::pair<std::uintptr_t, std::uintptr_t> Program::ImageRange() const
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_.dwProcessId);
    if (snapshot == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot list the modules of the program: " << GetLastError();
        return {0, 0};
    }
    MODULEENTRY32W module{};
    module.dwSize = sizeof(module);
    std::pair<std::uintptr_t, std::uintptr_t> range{0, 0};
    // The first module listed is the executable itself.
    if (Module32FirstW(snapshot, &module)) {
        const auto base = reinterpret_cast<std::uintptr_t>(module.modBaseAddr);
        range = {base, base + module.modBaseSize};
    }
    CloseHandle(snapshot);
    return range;
}

ProgramCopy::ProgramCopy(const std::wstring& fileName, const std::filesystem::path& source)
{
    static int serial = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    do {
        directory_ = base / (L"morvelin-gui-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++serial));
    } while (!std::filesystem::create_directory(directory_));
    path_ = directory_ / fileName;
    std::filesystem::copy_file(source, path_);
}

ProgramCopy::~ProgramCopy()
{
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

}  // namespace tests::driver
