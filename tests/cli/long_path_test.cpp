#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cli/long_path.h"
#include "tests/table_rows.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace cli {

using tests::RowName;

namespace {

// A path as the user wrote it, what GetFullPathNameW makes of it with C:\windows the current
// directory, and the path the program hands to Windows.
struct PathRow {
    const char* name;
    std::wstring path;
    std::wstring full;
    std::wstring extended;
};

void PrintTo(const PathRow& row, std::ostream* out) { *out << row.name; }

class LongPathTest : public testing::TestWithParam<PathRow> {};

TEST_P(LongPathTest, ExtendedLengthForm)
{
    const PathRow& row = GetParam();
    EXPECT_EQ(ExtendedLengthForm(row.path, row.full), row.extended);
}

#ifdef _WIN32
// The same with the full path Windows makes, here Wine.
TEST_P(LongPathTest, ExtendedLengthPath)
{
    const PathRow& row = GetParam();
    wchar_t previous[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\windows"));
    const std::wstring extended = ExtendedLengthPath(row.path);
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(extended, row.extended);
}
#endif

const std::wstring kLongName(300, L'x');

// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, LongPathTest, testing::Values(
    PathRow{"Relative", L"list.txt", L"C:\\windows\\list.txt", L"\\\\?\\C:\\windows\\list.txt"},
    PathRow{"LongRelative", kLongName, L"C:\\windows\\" + kLongName,
            L"\\\\?\\C:\\windows\\" + kLongName},
    PathRow{"DriveRelative", L"C:list.txt", L"C:\\windows\\list.txt",
            L"\\\\?\\C:\\windows\\list.txt"},
    PathRow{"Rooted", L"\\list.txt", L"C:\\list.txt", L"\\\\?\\C:\\list.txt"},
    PathRow{"Dot", L".", L"C:\\windows", L"\\\\?\\C:\\windows"},
    PathRow{"DotDot", L"..", L"C:\\", L"\\\\?\\C:\\"},
    PathRow{"DotsInside", L"..\\x\\.\\y\\..\\list.txt", L"C:\\x\\list.txt",
            L"\\\\?\\C:\\x\\list.txt"},
    PathRow{"ForwardSlashes", L"C:/data/old/../list.txt", L"C:\\data\\list.txt",
            L"\\\\?\\C:\\data\\list.txt"},
    // Windows drops trailing dots and spaces from a name; \\?\ would keep them and name
    // another file.
    PathRow{"TrailingDotsAndSpaces", L"list.txt. .", L"C:\\windows\\list.txt",
            L"\\\\?\\C:\\windows\\list.txt"},
    PathRow{"Unc", L"\\\\server\\share\\list.txt", L"\\\\server\\share\\list.txt",
            L"\\\\?\\UNC\\server\\share\\list.txt"},
    PathRow{"UncForwardSlashes", L"//server/share/list.txt", L"\\\\server\\share\\list.txt",
            L"\\\\?\\UNC\\server\\share\\list.txt"},
    PathRow{"AlreadyExtended", L"\\\\?\\C:\\data\\..\\list.txt", L"\\\\?\\C:\\list.txt",
            L"\\\\?\\C:\\data\\..\\list.txt"},
    PathRow{"AlreadyExtendedUnc", L"\\\\?\\UNC\\server\\share\\list.txt",
            L"\\\\?\\UNC\\server\\share\\list.txt", L"\\\\?\\UNC\\server\\share\\list.txt"},
    PathRow{"DeviceNamespace", L"\\\\.\\pipe\\list", L"\\\\.\\pipe\\list", L"\\\\.\\pipe\\list"},
    PathRow{"Console", L"CON", L"\\\\.\\CON", L"CON"},
    PathRow{"NullDevice", L"nul", L"\\\\.\\nul", L"nul"},
    PathRow{"DeviceInFolder", L"C:\\data\\NUL", L"\\\\.\\NUL", L"C:\\data\\NUL"}),
    RowName());
// clang-format on

}  // namespace

}  // namespace cli
