#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/gui/program_driver.h"

namespace {

using namespace tests::driver;

// The About window's controls in the order the window creates them.
enum AboutControl {
    Label1,
    Memo1,
    Label2,
    Label3,
    Label4,
    Label5,
    Label6,
    Label7,
    Label8,
    Label9,
    Memo2
};

HWND AboutControlWindow(HWND about, AboutControl control)
{
    constexpr int kFirstControlId = 100;
    return GetDlgItem(about, kFirstControlId + static_cast<int>(control));
}

// Opens the About window through the main window's command.
HWND OpenAbout(const Program& program)
{
    program.Click(Button4);
    HWND about = program.AboutForm();
    WaitFor([&] { return about != nullptr && IsWindowVisible(about); });
    return about;
}

POINT ScreenPointIn(HWND control, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(control, &p);
    return p;
}

// Real input, through the system's input queue, as a mouse would produce it.
void MouseMoveTo(POINT p)
{
    const int width = GetSystemMetrics(SM_CXSCREEN) - 1;
    const int height = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(p.x, 65535, width);
    input.mi.dy = MulDiv(p.y, 65535, height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(input));
}

void MouseButton(bool down)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof(input));
}

void MouseClick()
{
    MouseButton(true);
    MouseButton(false);
}

// Whether a link label shows its underline: a row of link-blue pixels spanning most of it.
bool LooksUnderlined(HWND label)
{
    RECT r = ClientRectOf(label);
    HDC screen = GetDC(nullptr);
    bool underlined = false;
    for (int y = 0; y < r.bottom && !underlined; ++y) {
        int blue = 0;
        for (int x = 0; x < r.right; ++x) {
            const POINT p = ScreenPointIn(label, x, y);
            const COLORREF c = GetPixel(screen, p.x, p.y);
            if (GetBValue(c) > 160 && GetRValue(c) < 90 && GetGValue(c) < 90) {
                ++blue;
            }
        }
        underlined = blue * 10 >= r.right * 8;
    }
    ReleaseDC(nullptr, screen);
    return underlined;
}

bool WaitUntilUnderlined(HWND label, bool expected)
{
    return WaitFor([&] { return LooksUnderlined(label) == expected; }, 5s);
}

// Makes the recorder the handler of http addresses for one test, so that the shell's open
// operation lands in a file the test can read. Wine takes protocol handlers from the machine's
// classes only, so the machine-wide value is replaced and put back afterwards.
class RecordedBrowser {
public:
    // With `handler`, that command line handles the addresses instead of the recorder.
    explicit RecordedBrowser(const wchar_t* handler = nullptr)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        log_ = std::wstring(temp) + L"morvelin-opened-" + std::to_wstring(GetCurrentProcessId()) +
               L".txt";
        DeleteFileW(log_.c_str());
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCommandKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key_, nullptr);
        wchar_t previous[1024] = {};
        DWORD size = sizeof(previous) - sizeof(wchar_t);
        if (RegQueryValueExW(key_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(previous),
                             &size) == ERROR_SUCCESS) {
            previous_ = previous;
        }
        SetCommand(handler != nullptr ? std::wstring(handler)
                                      : L"\"" + RecorderPath() + L"\" \"" + log_ + L"\" \"%1\"");
    }
    RecordedBrowser(const RecordedBrowser&) = delete;
    RecordedBrowser& operator=(const RecordedBrowser&) = delete;
    ~RecordedBrowser()
    {
        if (previous_) {
            SetCommand(*previous_);
        } else {
            RegDeleteValueW(key_, nullptr);
        }
        RegCloseKey(key_);
        DeleteFileW(log_.c_str());
    }

    // The addresses opened so far, one per line.
    [[nodiscard]] std::string Opened() const
    {
        std::ifstream in(std::filesystem::path(log_), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    static constexpr wchar_t kCommandKey[] = L"Software\\Classes\\http\\shell\\open\\command";

    void SetCommand(const std::wstring& command)
    {
        RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }

    static std::wstring RecorderPath()
    {
        return (ProgramPath().parent_path().parent_path() / "tests" / "gui" / "url_recorder.exe")
            .wstring();
    }
    std::wstring log_;
    HKEY key_ = nullptr;
    std::optional<std::wstring> previous_;
};

TEST(AboutWindow, IsCreatedHiddenAndLaidOut)
{
    Program program;
    HWND about = program.AboutForm();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(IsWindowVisible(about));

    about = OpenAbout(program);
    EXPECT_EQ(WindowText(about), L"О программе");
    const RECT outer = WindowRectOf(about);
    EXPECT_EQ(outer.left, 500);
    EXPECT_EQ(outer.top, 207);
    const RECT client = ClientRectOf(about);
    EXPECT_EQ(client.right, 394);
    EXPECT_EQ(client.bottom, 290);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(about, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(about, GWL_EXSTYLE));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(GetWindow(about, GW_OWNER), program.ApplicationWindow());

    struct Row {
        AboutControl control;
        int left, top, width, height;  // width 0: sized by its own caption
        const wchar_t* text;
    };
    const Row rows[] = {
        {Label1, 8, 8, 68, 13, L"О программе"},
        {Label4, 8, 128, 29, 13, L"Web: "},
        {Label5, 40, 128, 0, 13, L"http://www.example.com"},
        {Label6, 232, 112, 149, 13, L"Дата обновления: 01.12.2012"},
        {Label7, 328, 96, 55, 13, L"Версия 1.0"},
        {Label8, 40, 144, 0, 13, L"http://www.example.org"},
        {Label9, 8, 176, 119, 13, L"Поблагодарить автора:"},
        {Label2, 8, 96, 0, 13, L"Автор: Иванов И. И."},
        {Label3, 8, 112, 0, 13, L"E-mail: ivanov@example.com"},
        {Memo1, 8, 24, 377, 57,
         L"Программа позволяет вставлять определенный набор символов, \r\n"
         L"после необходимого по счету символа в каждое слово \r\n"
         L"предоставленное в столбик"},
        {Memo2, 8, 192, 377, 89, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        HWND control = AboutControlWindow(about, row.control);
        const RECT r = ChildRect(control);
        EXPECT_EQ(r.left, row.left);
        EXPECT_EQ(r.top, row.top);
        if (row.width != 0) {
            EXPECT_EQ(r.right - r.left, row.width);
        }
        EXPECT_EQ(r.bottom - r.top, row.height);
        if (row.text != nullptr) {
            EXPECT_EQ(WindowText(control), row.text);
        }
    }
    for (AboutControl memo : {Memo1, Memo2}) {
        const auto memoStyle =
            static_cast<DWORD>(GetWindowLongPtrW(AboutControlWindow(about, memo), GWL_STYLE));
        EXPECT_TRUE(memoStyle & WS_VSCROLL);
        EXPECT_FALSE(memoStyle & (WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY));
    }
}

TEST(AboutWindow, PaymentBoxHoldsFifteenLines)
{
    Program program;
    HWND about = OpenAbout(program);
    const std::wstring text = WindowText(AboutControlWindow(about, Memo2));
    std::size_t lines = 1;
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos;
         at = text.find(L"\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 15u);
    EXPECT_EQ(text.find(L"\r\n\r\nИзменение программы и дополнительный функционал \r\n"
                        L"возможен за дополнительную оплату!\r\n\r\nРеквизиты банка получателя:"),
              text.find(L"\r\n"));
    EXPECT_NE(text.find(L"\r\nПолучатель: "), std::wstring::npos);
}

TEST(AboutWindow, FirstActivationFocusesTheDescriptionWithNothingSelected)
{
    Program program;
    HWND about = OpenAbout(program);
    HWND memo = AboutControlWindow(about, Memo1);
    WaitFor([&] { return program.Focus() == memo; });
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
}

TEST(AboutWindow, LinkUnderlinesWhileThePointerIsOverIt)
{
    Program program;
    HWND about = OpenAbout(program);
    HWND first = AboutControlWindow(about, Label5);
    HWND second = AboutControlWindow(about, Label8);
    ASSERT_TRUE(WaitUntilUnderlined(first, false));

    MouseMoveTo(ScreenPointIn(first, 5, 6));
    EXPECT_TRUE(WaitUntilUnderlined(first, true));
    MouseMoveTo(ScreenPointIn(first, 60, 4));
    EXPECT_TRUE(WaitUntilUnderlined(first, true));

    // Straight down onto the second link, 3 pixels below the first.
    MouseMoveTo(ScreenPointIn(second, 5, 6));
    EXPECT_TRUE(WaitUntilUnderlined(first, false));
    EXPECT_TRUE(WaitUntilUnderlined(second, true));

    // Off the window altogether.
    MouseMoveTo({5, 5});
    EXPECT_TRUE(WaitUntilUnderlined(second, false));
}

TEST(AboutWindow, ClickOpensTheLinkTargetOnce)
{
    RecordedBrowser browser;
    Program program;
    HWND about = OpenAbout(program);

    MouseMoveTo(ScreenPointIn(AboutControlWindow(about, Label5), 10, 6));
    MouseClick();
    ASSERT_TRUE(WaitFor([&] { return !browser.Opened().empty(); }));
    EXPECT_EQ(browser.Opened(), "http://www.example.com/\n");
    EXPECT_TRUE(IsWindowVisible(about));

    // A double click counts as one click.
    MouseMoveTo(ScreenPointIn(AboutControlWindow(about, Label8), 10, 6));
    MouseClick();
    MouseClick();
    ASSERT_TRUE(WaitFor([&] { return browser.Opened().size() > 24; }));
    std::this_thread::sleep_for(1500ms);  // time for a wrong second start to show up
    EXPECT_EQ(browser.Opened(), "http://www.example.com/\nhttp://www.example.org/\n");
}

TEST(AboutWindow, PressOnLinkReleasedOutsideOpensNothing)
{
    RecordedBrowser browser;
    Program program;
    HWND about = OpenAbout(program);
    HWND link = AboutControlWindow(about, Label5);

    MouseMoveTo(ScreenPointIn(link, 10, 6));
    MouseButton(true);
    MouseMoveTo(ScreenPointIn(link, 10, 40));
    MouseButton(false);
    std::this_thread::sleep_for(1500ms);  // time for a wrong start to show up
    EXPECT_EQ(browser.Opened(), "");
}

TEST(AboutWindow, LinkWithoutAnyBrowserChangesNothing)
{
    RecordedBrowser missing(L"\"Z:\\nowhere\\no-such-browser.exe\" \"%1\"");
    Program program;
    HWND about = OpenAbout(program);
    const std::wstring title = WindowText(program.ApplicationWindow());

    MouseMoveTo(ScreenPointIn(AboutControlWindow(about, Label5), 10, 6));
    MouseClick();
    std::this_thread::sleep_for(1500ms);  // time for a wrong message to show up
    EXPECT_EQ(program.FindTopLevel(L"#32770", &title), nullptr);
    EXPECT_TRUE(IsWindowVisible(about));
    EXPECT_TRUE(IsWindowEnabled(about));
}

TEST(AboutWindow, TabMovesBetweenTheMemosAndEnterBreaksTheLine)
{
    Program program;
    HWND about = OpenAbout(program);
    HWND description = AboutControlWindow(about, Memo1);
    HWND payment = AboutControlWindow(about, Memo2);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == about; }));
    ASSERT_TRUE(WaitFor([&] { return program.Focus() == description; }));

    PressKey(VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return program.Focus() == payment; }));
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return program.Focus() == description; }));
    PressKey(VK_TAB, true);
    EXPECT_TRUE(WaitFor([&] { return program.Focus() == payment; }));

    const std::wstring before = WindowText(payment);
    Select(payment, 0, 0);
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return WindowText(payment) == L"\r\n" + before; }));
}

TEST(AboutWindow, ClosingHidesAndShowingAgainKeepsContentsAndPlace)
{
    Program program;
    HWND about = OpenAbout(program);
    HWND memo = AboutControlWindow(about, Memo1);
    SetWindowTextRemote(memo, L"заметка пользователя");
    SetWindowPos(about, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    PostMessageW(about, WM_CLOSE, 0, 0);
    WaitFor([&] { return !IsWindowVisible(about); });
    EXPECT_TRUE(IsWindow(about));

    EXPECT_EQ(OpenAbout(program), about);
    EXPECT_EQ(WindowText(memo), L"заметка пользователя");
    const RECT r = WindowRectOf(about);
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 90);
}

TEST(AboutWindow, ClosingTheMainWindowWhileOpenEndsTheProgram)
{
    Program program;
    OpenAbout(program);
    program.Close();
    EXPECT_EQ(program.WaitForExit(), 0u);
}

}  // namespace
