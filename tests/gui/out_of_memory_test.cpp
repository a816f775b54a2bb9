#include <windows.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"
#include "tests/table_rows.h"

// A list too large for memory must not end the program: the command stops, the error box says
// so, the boxes keep what they had and the program goes on. The program runs under an allocator
// that refuses large allocations (failing_allocation_probe.cpp).
namespace {

using namespace tests::driver;
using tests::RowName;

struct ShortageRow {
    const char* name;
    const wchar_t* refusedFrom;  // bytes: the smallest allocation refused

    friend void PrintTo(const ShortageRow& row, std::ostream* os) { *os << row.name; }
};

class OutOfMemory : public testing::TestWithParam<ShortageRow> {};

// Processes `input` with `insertion` at position 3, which must run out of memory, and checks
// that the error box says so, that every box keeps what it had and that the program goes on.
void ExpectTheCommandStopsAndTheBoxesStay(Program& program, const std::wstring& input,
                                          const std::wstring& insertion)
{
    program.Click(Button3);
    program.SetText(Edit1, L"3");
    program.SetText(Edit2, insertion);
    program.SetText(Memo1, input);
    program.SetText(Memo2, L"прежний результат");

    program.PostClick(Button1);
    HWND box = program.WaitForMessageBox(WindowText(program.ApplicationWindow()));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Program::MessageBoxText(box), L"Недостаточно памяти для выполнения операции.");
    Program::PressOk(box);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));

    EXPECT_EQ(program.Text(Memo1), input);
    EXPECT_EQ(program.Text(Memo2), L"прежний результат");
    EXPECT_EQ(program.Text(Edit1), L"3");
    EXPECT_EQ(program.Text(Edit2), insertion);
    EXPECT_EQ(program.Status(), L"Форма очищена");

    // The program goes on, and a list that fits is processed.
    program.SetText(Edit2, L"0123456789");
    program.SetText(Memo1, L"abcdefgh\r\nжзиклмно");
    program.Click(Button1);
    EXPECT_EQ(program.Text(Memo2), L"ab0123456789cdefgh\r\nжз0123456789иклмно\r\n");
    EXPECT_EQ(program.Status(), L"Информация обработана");
}

TEST_P(OutOfMemory, StopsTheCommandAndKeepsTheBoxes)
{
    // 50,000 lines: about 0.5 MB in UTF-8, and 1 MB once "0123456789" is in every line.
    std::wstring input;
    for (int i = 0; i < 50'000; ++i) {
        input += i == 0 ? L"abcdefgh" : L"\r\nabcdefgh";
    }
    Program program(
        {.executable = FailingAllocationProbePath(), .arguments = GetParam().refusedFrom});
    ExpectTheCommandStopsAndTheBoxesStay(program, input, L"0123456789");
}

// The real program, with its own allocator: 40,000 short lines, each given 30,000 Cyrillic
// letters, would make a result of 2.4 GB in UTF-8, more than a 32-bit program's strings can hold.
// A 64-bit program holds it, and would take minutes to make it.
TEST(OutOfMemory, ResultLongerThanA32BitProgramCanHold)
{
    if constexpr (sizeof(void*) != 4) {
        GTEST_SKIP() << "a 64-bit program can hold the result";
    }
    std::wstring input;
    for (int i = 0; i < 40'000; ++i) {
        input += L"ab\r\n";
    }
    Program program;
    ExpectTheCommandStopsAndTheBoxesStay(program, input, std::wstring(30'000, L'ж'));
}

INSTANTIATE_TEST_SUITE_P(Commands, OutOfMemory,
                         testing::Values(ShortageRow{"ForTheInputInUtf8", L"400000"},
                                         ShortageRow{"ForTheResult", L"800000"}),
                         RowName());

}  // namespace
