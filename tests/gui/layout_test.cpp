#include <windows.h>
#include <commctrl.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"
#include "tests/table_rows.h"

namespace {

using namespace tests::driver;
using tests::RowName;

struct ControlRow {
    const char* name;
    MainControl control;
    const wchar_t* className;
    int left;
    int top;
    int width;
    int height;
    const wchar_t* text;  // as the window shows it at start
    DWORD requiredStyle;
    DWORD forbiddenStyle;

    friend void PrintTo(const ControlRow& row, std::ostream* os) { *os << row.name; }
};

// Single-line fields scroll sideways; the boxes show both scroll bars and never wrap a line,
// which an edit box does unless it scrolls sideways.
constexpr DWORD kField = ES_AUTOHSCROLL;
constexpr DWORD kBox = ES_MULTILINE | ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL;
// Forbidding every type bit leaves the plain push button: no default button.
constexpr DWORD kAnyButtonType = BS_TYPEMASK;

class MainWindowControl : public testing::TestWithParam<ControlRow> {
protected:
    static void SetUpTestSuite() { program_ = new Program; }
    static void TearDownTestSuite()
    {
        delete program_;
        program_ = nullptr;
    }

    static Program* program_;
};

Program* MainWindowControl::program_ = nullptr;

TEST_P(MainWindowControl, HasItsPlaceSizeTextAndStyle)
{
    const ControlRow& row = GetParam();
    HWND control = program_->Control(row.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(_wcsicmp(ClassName(control).c_str(), row.className), 0) << ClassName(control);
    const RECT r = ChildRect(control);
    EXPECT_EQ(r.left, row.left);
    EXPECT_EQ(r.top, row.top);
    EXPECT_EQ(r.right - r.left, row.width);
    EXPECT_EQ(r.bottom - r.top, row.height);
    EXPECT_EQ(WindowText(control), row.text);
    EXPECT_EQ(Style(control) & row.requiredStyle, row.requiredStyle);
    EXPECT_EQ(Style(control) & row.forbiddenStyle, 0u);
    EXPECT_TRUE(IsWindowVisible(control));
}

// Labels size themselves to their captions, so their widths and heights show the font as well:
// MS Sans Serif with 13-pixel text in the Russian locale.
INSTANTIATE_TEST_SUITE_P(
    Layout, MainWindowControl,
    testing::Values(
        ControlRow{"Label1", Label1, L"Static", 8, 8, 175, 13, L"Число, после которого вставляем",
                   0, 0},
        ControlRow{"Edit1", Edit1, L"Edit", 8, 24, 185, 21, L"", kField, ES_MULTILINE},
        ControlRow{"Label4", Label4, L"Static", 208, 8, 78, 13, L"Что добавляем", 0, 0},
        ControlRow{"Edit2", Edit2, L"Edit", 208, 24, 185, 21, L"", kField, ES_MULTILINE},
        ControlRow{"Label2", Label2, L"Static", 8, 56, 123, 13, L"Список слов (в столбик)", 0, 0},
        ControlRow{"Memo1", Memo1, L"Edit", 8, 72, 185, 89, L"", kBox, 0},
        ControlRow{"Label3", Label3, L"Static", 208, 56, 52, 13, L"Результат", 0, 0},
        ControlRow{"Memo2", Memo2, L"Edit", 208, 72, 185, 89, L"", kBox, 0},
        ControlRow{"Button1", Button1, L"Button", 8, 168, 89, 25, L"Обработать", 0, kAnyButtonType},
        ControlRow{"Button4", Button4, L"Button", 104, 168, 89, 25, L"О программе", 0,
                   kAnyButtonType},
        ControlRow{"Button2", Button2, L"Button", 208, 168, 89, 25, L"Скопировать", 0,
                   kAnyButtonType},
        ControlRow{"Button3", Button3, L"Button", 304, 168, 89, 25, L"Очистить", 0, kAnyButtonType},
        ControlRow{"StatusBar1", StatusBar1, STATUSCLASSNAMEW, 0, 203, 399, 19, L"", 0,
                   SBARS_SIZEGRIP}),
    RowName());

TEST(Layout, MainWindowHasItsCaptionPlaceSizeAndFrame)
{
    Program program;
    HWND main = program.MainForm();
    WaitFor([&] { return IsWindowVisible(main) != FALSE; });
    EXPECT_EQ(WindowText(main), L"Морвелин");
    const RECT outer = WindowRectOf(main);
    EXPECT_EQ(outer.left, 497);
    EXPECT_EQ(outer.top, 237);
    const RECT client = ClientRectOf(main);
    EXPECT_EQ(client.right, 399);
    EXPECT_EQ(client.bottom, 222);

    // A single thin frame that cannot be resized; system menu, minimise and close boxes only.
    const DWORD style = Style(main);
    EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
    EXPECT_NE(style & WS_SYSMENU, 0u);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
    EXPECT_EQ(style & WS_THICKFRAME, 0u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(main, GWL_EXSTYLE)) & WS_EX_DLGMODALFRAME, 0u);
    EXPECT_EQ(GetClassLongPtrW(main, GCL_STYLE) & CS_NOCLOSE, 0u);
}

TEST(Layout, FocusStartsInEdit1)
{
    Program program;
    HWND main = program.MainForm();
    EXPECT_TRUE(WaitFor([&] { return program.ActiveWindow() == main; }));
    EXPECT_EQ(program.Focus(), program.Control(Edit1));
}

TEST(Layout, MainWindowIsPaintedInButtonFaceWithItsFont)
{
    Program program;
    HWND main = program.MainForm();
    HWND label = program.Control(Label1);
    WaitFor([&] { return IsWindowVisible(main) != FALSE; });

    // A spot between the controls shows the window's own background.
    POINT gap{200, 50};
    ClientToScreen(main, &gap);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_TRUE(WaitFor([&] {
        return CaptureScreen({gap.x, gap.y, gap.x + 1, gap.y + 1}).colors.front() == face;
    }));

    // Label1 shows its caption exactly as MS Sans Serif of height -11 draws it.
    const RECT labelRect = WindowRectOf(label);
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, L"MS Sans Serif");
    const Pixels expected =
        RenderText(L"Число, после которого вставляем", font, labelRect.right - labelRect.left,
                   labelRect.bottom - labelRect.top, face, GetSysColor(COLOR_WINDOWTEXT));
    DeleteObject(font);
    int differences = -1;
    EXPECT_TRUE(WaitFor([&] {
        differences = CountDifferences(CaptureScreen(labelRect), expected);
        return differences == 0;
    })) << differences
        << " pixels differ";
}

}  // namespace
