#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Drives a running copy of the program from another process, the way a user would reach it:
// through its windows, their messages, the keyboard, the mouse and the clipboard.
namespace tests::driver {

using namespace std::chrono_literals;

// The executable under test (built beside this test program), as a Windows path.
[[nodiscard]] std::filesystem::path ProgramPath();
// The probe that runs the program's main routine with forms that fail to build.
[[nodiscard]] std::filesystem::path FailingStartProbePath();
// The program under an allocator that refuses every allocation of at least the number of bytes
// given as its argument.
[[nodiscard]] std::filesystem::path FailingAllocationProbePath();
// The probe that loads a planted DLL by name, with or without the program's search order.
[[nodiscard]] std::filesystem::path DllSearchProbePath();
// A DLL that, once loaded, leaves a file beside itself named after it with ".loaded" added.
[[nodiscard]] std::filesystem::path PlantedLibraryPath();

// Waits until `ready` holds, or fails the current test after `timeout`.
bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 10s);

[[nodiscard]] std::wstring WindowText(HWND hwnd);
void SetWindowTextRemote(HWND hwnd, const std::wstring& text);
[[nodiscard]] std::wstring ClassName(HWND hwnd);
[[nodiscard]] DWORD Style(HWND hwnd);
[[nodiscard]] RECT WindowRectOf(HWND hwnd);
// Whether `upper` comes before `lower` in the z-order of top-level windows.
[[nodiscard]] bool IsAbove(HWND upper, HWND lower);
// A child's place relative to its parent's client area.
[[nodiscard]] RECT ChildRect(HWND child);
[[nodiscard]] RECT ClientRectOf(HWND hwnd);
// The direct children of `parent` of one window class.
[[nodiscard]] std::vector<HWND> Children(HWND parent, const std::wstring& className);

// The selection of an edit box as [start, end) in UTF-16 units.
[[nodiscard]] std::pair<DWORD, DWORD> Selection(HWND edit);
void Select(HWND edit, DWORD start, DWORD end);

[[nodiscard]] std::wstring ReadClipboard();
void WriteClipboard(const std::wstring& text);

// Real input, as the keyboard and the mouse give it: it goes to the foreground window.
void PressKey(WORD key, bool shift = false);
void ClickAt(POINT screen);

// Pixels as they are on the screen, row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> colors;
    [[nodiscard]] COLORREF At(int x, int y) const
    {
        return colors[static_cast<std::size_t>(y * width + x)];
    }
};
[[nodiscard]] Pixels CaptureScreen(const RECT& screenRect);
// `text` on one line from the top left corner, as a control draws it.
[[nodiscard]] Pixels RenderText(const std::wstring& text, HFONT font, int width, int height,
                                COLORREF background, COLORREF color);
// How many pixels of the two pictures differ, for pictures of one size.
[[nodiscard]] int CountDifferences(const Pixels& a, const Pixels& b);
// How many of the icon's opaque pixels `shown` does not show as the icon draws them.
[[nodiscard]] int CountIconDifferences(const Pixels& shown, HICON icon);

// Sets the screen density that programs started from now on see, and puts the old one back.
class ScreenDensity {
public:
    explicit ScreenDensity(DWORD dotsPerInch);
    ScreenDensity(const ScreenDensity&) = delete;
    ScreenDensity& operator=(const ScreenDensity&) = delete;
    ~ScreenDensity();

private:
    void Set(DWORD value);

    HKEY key_ = nullptr;
    std::optional<DWORD> previous_;
};

// Indexes of the main window's controls in the order the window creates them.
enum MainControl {
    Label1,
    Edit1,
    Button1,
    Label2,
    Label3,
    Memo1,
    Memo2,
    Button2,
    Button3,
    StatusBar1,
    Label4,
    Edit2,
    Button4
};

class Program {
public:
    struct Options {
        std::filesystem::path executable = ProgramPath();
        std::optional<WORD> showState{};  // STARTUPINFO.wShowWindow
        bool waitForMainWindow = true;
        std::wstring arguments{};
    };

    Program() : Program(Options{}) {}
    explicit Program(const Options& options);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // Ends the program if it still runs.
    ~Program();

    [[nodiscard]] DWORD ProcessId() const noexcept { return process_.dwProcessId; }
    [[nodiscard]] DWORD ThreadId() const noexcept { return process_.dwThreadId; }
    [[nodiscard]] HANDLE ProcessHandle() const noexcept { return process_.hProcess; }

    // Every top-level window of this process (of one class when given).
    [[nodiscard]] std::vector<HWND> TopLevelWindows(const std::wstring& className = {}) const;
    // A top-level window of this process by class (and caption when given), or nullptr.
    [[nodiscard]] HWND FindTopLevel(const std::wstring& className,
                                    const std::wstring* caption = nullptr) const;
    [[nodiscard]] HWND MainForm() const { return FindTopLevel(L"TForm1"); }
    [[nodiscard]] HWND AboutForm() const { return FindTopLevel(L"TForm2"); }
    [[nodiscard]] HWND ApplicationWindow() const { return FindTopLevel(L"TApplication"); }
    [[nodiscard]] HWND Control(MainControl control) const;

    [[nodiscard]] std::wstring Text(MainControl control) const;
    void SetText(MainControl control, const std::wstring& text) const;
    [[nodiscard]] std::wstring Status() const { return Text(StatusBar1); }

    // Clicks a button and waits until its handler has returned.
    void Click(MainControl button) const;
    // Clicks a button without waiting, for handlers that open a modal box.
    void PostClick(MainControl button) const;

    // The message box of this process with `caption`, waited for until it shows.
    [[nodiscard]] HWND WaitForMessageBox(const std::wstring& caption) const;
    [[nodiscard]] static std::wstring MessageBoxText(HWND box);
    [[nodiscard]] static std::vector<HWND> MessageBoxButtons(HWND box);
    // Whether the box shows the system icon `icon` (IDI_ERROR, ...), once it has been painted.
    [[nodiscard]] static testing::AssertionResult MessageBoxShowsIcon(HWND box, LPCWSTR icon);
    static void PressOk(HWND box);

    // The window with the keyboard focus in the program's GUI thread.
    [[nodiscard]] HWND Focus() const;
    [[nodiscard]] HWND ActiveWindow() const;
    // Makes the main window the foreground window, so that real input reaches it.
    void BringToFront() const;

    void PostSysCommand(HWND window, WPARAM command) const;
    void Close() const;  // as the close box does
    // Waits for the process to end and gives its exit code.
    [[nodiscard]] std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = 15s);
    [[nodiscard]] bool Running() const;

    // The address range of the executable's image in the running process.
    [[nodiscard]] std::pair<std::uintptr_t, std::uintptr_t> ImageRange() const;

private:
    PROCESS_INFORMATION process_{};
};

// A copy of the program (or of another executable) under another file name, in a directory of
// its own that goes with it.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::wstring& fileName,
                         const std::filesystem::path& source = ProgramPath());
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;
    ~ProgramCopy();

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }
    [[nodiscard]] const std::filesystem::path& Directory() const noexcept { return directory_; }

private:
    std::filesystem::path directory_;
    std::filesystem::path path_;
};

}  // namespace tests::driver
