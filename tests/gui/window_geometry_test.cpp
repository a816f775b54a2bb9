#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"
#include "tests/table_rows.h"

// Whatever face Windows gives the windows' font, and at whatever density, every label, field, box
// and button lies inside its window and clear of every other. CTest runs these in the prepared
// Wine prefix, in one with no fonts of its own, where a wider face stands in for MS Sans Serif,
// and with a code page that is not Cyrillic, where MS Sans Serif has no Cyrillic letters (see
// CMakeLists.txt).
namespace {

using namespace tests::driver;
using tests::RowName;

struct DensityRow {
    const char* name;
    DWORD dpi;

    friend void PrintTo(const DensityRow& row, std::ostream* os) { *os << row.name; }
};

std::wstring Describe(HWND control)
{
    return ClassName(control) + L" \"" + WindowText(control).substr(0, 40) + L"\"";
}

std::string Narrow(const std::wstring& text)
{
    std::string utf8(
        static_cast<std::size_t>(WideCharToMultiByte(
            CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}

void ExpectInsideAndApart(HWND window)
{
    const RECT client = ClientRectOf(window);
    std::vector<HWND> controls;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        controls.push_back(child);
    }
    ASSERT_FALSE(controls.empty());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const RECT r = ChildRect(controls[i]);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right &&
                    r.bottom <= client.bottom)
            << Narrow(Describe(controls[i])) << " at " << r.left << "," << r.top << "-" << r.right
            << "," << r.bottom << " leaves the client area of " << client.right << "x"
            << client.bottom;
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const RECT other = ChildRect(controls[j]);
            RECT common{};
            EXPECT_FALSE(IntersectRect(&common, &r, &other))
                << Narrow(Describe(controls[i])) << " overlaps " << Narrow(Describe(controls[j]));
        }
    }
}

class WindowGeometry : public testing::TestWithParam<DensityRow> {};

TEST_P(WindowGeometry, EveryControlLiesInsideItsWindowAndClearOfTheOthers)
{
    const ScreenDensity density(GetParam().dpi);
    Program program;
    {
        SCOPED_TRACE("main window");
        ExpectInsideAndApart(program.MainForm());
    }
    program.Click(Button4);
    HWND about = program.AboutForm();
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(about) != FALSE; }));
    SCOPED_TRACE("About window");
    ExpectInsideAndApart(about);
}

INSTANTIATE_TEST_SUITE_P(Densities, WindowGeometry,
                         testing::Values(DensityRow{"At96Dpi", 96}, DensityRow{"At120Dpi", 120},
                                         DensityRow{"At144Dpi", 144}, DensityRow{"At192Dpi", 192}),
                         RowName());

}  // namespace
