#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"

namespace {

using namespace tests::driver;

// On a denser screen the font grows with the density, and the layout with the font: across in
// the proportion of its average character width to the design font's 6 pixels, down in that of
// its text height to 13, the same two factors for the window and every control.
TEST(ScreenDensity, LayoutGrowsWithTheFont)
{
    ScreenDensity density(144);
    Program program;
    const RECT client = ClientRectOf(program.MainForm());

    const auto factor = [](int designed, int shown, int design) {
        for (int measure = design; measure <= 6 * design; ++measure) {
            if (MulDiv(designed, measure, design) == shown) {
                return measure;
            }
        }
        return 0;
    };
    const int charWidth = factor(399, client.right, 6);
    const int textHeight = factor(222, client.bottom, 13);
    ASSERT_GT(charWidth, 6) << "client area " << client.right << " wide";
    ASSERT_GT(textHeight, 13) << "client area " << client.bottom << " high";
    const auto x = [&](int designed) { return MulDiv(designed, charWidth, 6); };
    const auto y = [&](int designed) { return MulDiv(designed, textHeight, 13); };

    struct Row {
        MainControl control;
        int left, top, width, height;
    };
    const Row rows[] = {
        {Edit1, 8, 24, 185, 21},     {Edit2, 208, 24, 185, 21},   {Memo1, 8, 72, 185, 89},
        {Memo2, 208, 72, 185, 89},   {Button1, 8, 168, 89, 25},   {Button4, 104, 168, 89, 25},
        {Button2, 208, 168, 89, 25}, {Button3, 304, 168, 89, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        const RECT r = ChildRect(program.Control(row.control));
        EXPECT_EQ(r.left, x(row.left));
        EXPECT_EQ(r.top, y(row.top));
        EXPECT_EQ(r.right - r.left, x(row.width));
        EXPECT_EQ(r.bottom - r.top, y(row.height));
    }
    // Docked to the bottom edge.
    const RECT status = ChildRect(program.Control(StatusBar1));
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(status.right - status.left, client.right);
    EXPECT_EQ(status.bottom - status.top, y(19));
    // The window keeps its place on the screen.
    const RECT outer = WindowRectOf(program.MainForm());
    EXPECT_EQ(outer.left, 497);
    EXPECT_EQ(outer.top, 237);
}

// Aware of each monitor's density, Windows draws the windows themselves on a monitor of another
// density rather than stretching them as pictures: per monitor of the second kind from Windows 10
// (1703) on, of the first kind from Windows 8.1 on, and of the system's one density before. Wine
// tells these kinds of a window apart neither from the window nor in behaviour, so the program's
// settings are read here as Windows reads them: from its manifest, through an activation context.
TEST(ScreenDensity, ProgramAsksForEachMonitorsDensity)
{
    const std::wstring program = ProgramPath().wstring();
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();
    const auto setting = [context](const wchar_t* space, const wchar_t* name) {
        wchar_t value[128] = {};
        SIZE_T written = 0;
        return QueryActCtxSettingsW(0, context, space, name, value, 127, &written)
                   ? std::wstring(value)
                   : std::wstring();
    };
    EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, PerMonitor");
    EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
              L"true/pm");
    ReleaseActCtx(context);
}

}  // namespace
