#include <windows.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"
#include "tests/table_rows.h"

// A program started from a Downloads folder must not load a DLL planted there under the name of
// a DLL it loads after its start. Under Wine that cannot be seen with the program's own late
// loads (see dll_search_probe.cpp); the probe runs the program's own start-up setting and then
// loads a planted DLL by name, as the system does on a program's behalf.
namespace {

using namespace tests::driver;
using tests::RowName;

struct SearchRow {
    const char* name;
    const wchar_t* argument;
    bool loaded;

    friend void PrintTo(const SearchRow& row, std::ostream* os) { *os << row.name; }
};

class DllSearch : public testing::TestWithParam<SearchRow> {};

TEST_P(DllSearch, PlantedDllBesideTheProgram)
{
    const SearchRow& row = GetParam();
    ProgramCopy copy(L"probe.exe", DllSearchProbePath());
    const std::filesystem::path planted = copy.Directory() / L"planted.dll";
    std::filesystem::copy_file(PlantedLibraryPath(), planted);
    std::filesystem::path marker = planted;
    marker += L".loaded";

    Program probe(
        {.executable = copy.Path(), .waitForMainWindow = false, .arguments = row.argument});
    EXPECT_EQ(probe.WaitForExit(), std::optional<DWORD>(0));
    std::error_code error;
    EXPECT_EQ(std::filesystem::exists(marker, error), row.loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, DllSearch,
    testing::Values(SearchRow{"IsNeverLoadedWithTheProgramsSearchOrder", L"restricted", false},
                    // Without it the same DLL is loaded: the system does search beside the program.
                    SearchRow{"IsLoadedWithTheSystemsDefaultOrder", L"", true}),
    RowName());

}  // namespace
