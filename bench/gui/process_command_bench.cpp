// The process command timed through the program's windows, beside the floor: an edit box of the
// same kind, in this process, receiving the same finished text by one WM_SETTEXT. Under Wine the
// edit control's own handling of a large text dominates both, so the ratio shows what the
// program adds on top of what any program showing that text must pay.
//
// Beside the times it reports the program's memory: its private committed bytes (PagefileUsage,
// read from this process) before the first click, their highest value while that click runs
// (sampled every few milliseconds, since under Wine the counter has no peak of its own) and
// their value afterwards. The goal is a peak no higher than the memory after the command plus
// one UTF-16 copy of the output.
//
// Usage: process_command_bench [--lines N,N,...] [--repetitions N]
// Prints a table of medians; exits non-zero when the program's output or status is wrong.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "base/wide_text.h"
#include "bench/fixed_random.h"
#include "core/line_insertion.h"
#include "tests/gui/program_driver.h"
#include "toolkit/graphics.h"
#include "toolkit/screen_density.h"
#include "ui/interface_font.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::wstring_view kProcessed = L"Информация обработана";
// A click over a million lines must return long before this; past it the program is frozen.
constexpr UINT kMessageTimeoutMs = 600'000;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double TimeMs(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return Milliseconds(Clock::now() - start);
}

// Thrown rather than exiting at once, so that the program under test is ended on the way out.
struct BenchFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message) { throw BenchFailure(message); }

// The driver reports its own failures as GoogleTest failures outside any test.
void CheckDriver(const char* step)
{
    if (testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) {
        Fail(std::string("the program driver failed at: ") + step);
    }
}

// --- The input and its expected result -------------------------------------------------------

struct Variant {
    const char* name;
    std::wstring_view letters;
};

constexpr Variant kVariants[] = {
    {"ASCII", L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"Cyrillic", L"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
};

// ASCII, so that each is the same in UTF-8 and, widened unit by unit, in UTF-16.
constexpr std::string_view kPosition = "3";
constexpr std::string_view kInsertion = "-";
constexpr std::size_t kCharsBeforeInsertion = 2;

std::wstring Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

struct Workload {
    std::wstring input;     // a pasted column: lines joined by CR LF, no break after the last
    std::wstring expected;  // every line with the insertion, each followed by CR LF
};

// One word of 3 to 12 letters a line, about one line in twenty empty. Every letter lies in the
// Basic Multilingual Plane, so one UTF-16 unit is one character and the expected result can be
// formed here without the program's own code.
Workload MakeWorkload(std::size_t lines, std::wstring_view letters)
{
    bench::FixedRandom random;
    Workload w;
    w.input.reserve(lines * 10);
    w.expected.reserve(lines * 11);
    const std::wstring insertion = Widen(kInsertion);
    std::wstring word;
    for (std::size_t line = 0; line < lines; ++line) {
        word.clear();
        if (random.Below(20) != 0) {
            for (std::uint32_t n = 3 + random.Below(10); n != 0; --n) {
                word += letters[random.Below(static_cast<std::uint32_t>(letters.size()))];
            }
        }
        if (line != 0) {
            w.input += L"\r\n";
        }
        w.input += word;
        if (!word.empty()) {
            const std::wstring_view view = word;
            const std::size_t at = std::min(kCharsBeforeInsertion, view.size());
            w.expected.append(view.substr(0, at)).append(insertion).append(view.substr(at));
        }
        w.expected += L"\r\n";
    }
    return w;
}

// --- Talking to the program ------------------------------------------------------------------

LRESULT SendOrFail(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, const char* what)
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(hwnd, msg, wParam, lParam, SMTO_NORMAL, kMessageTimeoutMs, &result) ==
        0) {
        Fail(std::string(what) + ": no answer within " + std::to_string(kMessageTimeoutMs / 1000) +
             " s (error " + std::to_string(GetLastError()) + ")");
    }
    return static_cast<LRESULT>(result);
}

// Returns once the program has handled everything sent so far and has had a moment to paint,
// so that one repetition's drawing does not fall into the next one's time.
void Settle(const tests::driver::Program& program)
{
    SendOrFail(program.MainForm(), WM_NULL, 0, 0, "WM_NULL");
    std::this_thread::sleep_for(150ms);
    SendOrFail(program.MainForm(), WM_NULL, 0, 0, "WM_NULL");
}

std::size_t FirstDifference(std::wstring_view a, std::wstring_view b)
{
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

void ExpectText(std::wstring_view actual, std::wstring_view expected, const std::string& what)
{
    if (actual == expected) {
        return;
    }
    const std::size_t at = FirstDifference(actual, expected);
    Fail(what + ": " + std::to_string(actual.size()) + " characters instead of " +
         std::to_string(expected.size()) + ", first difference at " + std::to_string(at));
}

// --- The program's memory ---------------------------------------------------------------------

PROCESS_MEMORY_COUNTERS_EX MemoryCounters(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof(counters)) == 0) {
        Fail("cannot read the program's memory counters (error " + std::to_string(GetLastError()) +
             ")");
    }
    return counters;
}

// Private committed bytes of a process (under Wine: its resident anonymous memory).
std::size_t CommittedBytes(HANDLE process) { return MemoryCounters(process).PagefileUsage; }

// The highest committed memory of a process while this object lives. Windows keeps a peak of
// its own, which counts once it has risen past the value it had at the start; Wine's "peak" is
// only the value of the moment, so a thread samples it as well.
class PeakSampler {
public:
    explicit PeakSampler(HANDLE process)
        : process_(process),
          startPeak_(MemoryCounters(process).PeakPagefileUsage),
          peak_(CommittedBytes(process)),
          thread_([this] { Sample(); })
    {
    }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;
    ~PeakSampler() { Stop(); }

    std::size_t Stop()
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            const PROCESS_MEMORY_COUNTERS_EX last = MemoryCounters(process_);
            std::size_t peak = std::max(peak_.load(), last.PagefileUsage);
            if (last.PeakPagefileUsage > startPeak_) {
                peak = std::max(peak, static_cast<std::size_t>(last.PeakPagefileUsage));
            }
            peak_ = peak;
        }
        return peak_;
    }

private:
    void Sample()
    {
        while (!stop_) {
            PROCESS_MEMORY_COUNTERS_EX counters{};
            counters.cb = sizeof(counters);
            if (GetProcessMemoryInfo(process_,
                                     reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                     sizeof(counters)) != 0) {
                peak_ = std::max(peak_.load(), static_cast<std::size_t>(counters.PagefileUsage));
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    HANDLE process_;
    std::size_t startPeak_;
    std::atomic<std::size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// --- The floor: an edit box like the output box, in this process ------------------------------

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void PumpMessages(HWND frame)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    UpdateWindow(frame);
}

// The program's manifest asks for the common controls' edit box; without it here, the user32
// edit box, a different implementation, would be the floor.
void CheckCommonControls(HWND box)
{
    const auto proc = GetWindowLongPtrW(box, GWLP_WNDPROC);
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = {};
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(proc), &module) == 0 ||
        GetModuleFileNameW(module, path, MAX_PATH) == 0 ||
        std::wstring_view(CharLowerW(path)).find(L"comctl32") == std::wstring_view::npos) {
        Fail("the floor's edit box is not the common controls' one");
    }
}

// A visible window holding one edit box with the output box's styles, size and font.
class FloorWindow {
public:
    explicit FloorWindow(HWND outputBox)
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSW wc{};
        wc.lpfnWndProc = FrameProc;
        wc.hInstance = instance;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = L"MorvelinBenchFloor";
        RegisterClassW(&wc);

        RECT box{};
        GetWindowRect(outputBox, &box);
        const int width = box.right - box.left;
        const int height = box.bottom - box.top;
        // Read from the program's own window, so that the two boxes stay alike when it changes.
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(outputBox, GWL_STYLE));
        const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(outputBox, GWL_EXSTYLE));

        // Placed clear of the program's window, so that neither covers the other.
        frame_ =
            CreateWindowExW(0, wc.lpszClassName, L"floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                            width + 40, height + 60, nullptr, nullptr, instance, nullptr);
        // The program's font, at the density of the screen.
        ui::UseInterfaceFont(font_);
        font_.SetPixelsPerInch(toolkit::WindowDpi(frame_));
        box_ = CreateWindowExW(exStyle, L"EDIT", L"", style | WS_CHILD | WS_VISIBLE, 10, 10, width,
                               height, frame_, nullptr, instance, nullptr);
        if (frame_ == nullptr || box_ == nullptr) {
            Fail("cannot create the floor's windows");
        }
        CheckCommonControls(box_);
        SendMessageW(box_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), TRUE);
        SendMessageW(box_, EM_SETLIMITTEXT, 0, 0);
        PumpMessages(frame_);
    }
    FloorWindow(const FloorWindow&) = delete;
    FloorWindow& operator=(const FloorWindow&) = delete;
    ~FloorWindow() { DestroyWindow(frame_); }

    [[nodiscard]] HWND Frame() const { return frame_; }
    [[nodiscard]] HWND Box() const { return box_; }

private:
    HWND frame_ = nullptr;
    toolkit::TFont font_;
    HWND box_ = nullptr;
};

void SetLocalText(HWND box, const std::wstring& text)
{
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// As the toolkit reads a box: length first, then the text.
std::wstring LocalText(HWND box)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(box)), L'\0');
    const int copied = GetWindowTextW(box, text.data(), static_cast<int>(text.size()) + 1);
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

// --- One measurement -------------------------------------------------------------------------

struct Row {
    std::size_t lines;
    const char* variant;
    double inputMb;       // the input as UTF-8, as the program holds it
    double pasteInputMs;  // the input pasted into the program's input box from the clipboard
    double clickMs;       // median of click until the status reads "processed"
    double slowestClickMs;
    double floorMs;  // median of one WM_SETTEXT of the finished text
    // The handler's own steps replayed here (medians), beside the floor's WM_SETTEXT: they show
    // where the program's time goes. Reading the floor's box, which holds the output, stands in
    // for reading the input box, which holds a text of about that size.
    double readBoxMs;
    double toUtf8Ms;
    double insertMs;
    double toWideMs;
    double clearMs;
    // The program's committed memory around the first click, in MB, and the output's size as
    // UTF-16, the one copy of it the goal allows on top of the memory after the command.
    double startMb;  // the program just started, before the paste
    double beforeMb;
    double peakMb;
    double afterMb;
    double outputWideMb;
    std::size_t inputChars;
};

void Progress(const char* variant, std::size_t lines, const char* step)
{
    std::printf("-- %zu lines, %s: %s\n", lines, variant, step);
    std::fflush(stdout);
}

// Clicks and floor take turns, so that a change in the machine's load falls on both alike.
Row Measure(std::size_t lines, const Variant& variant, int repetitions)
{
    Progress(variant.name, lines, "generating");
    const Workload work = MakeWorkload(lines, variant.letters);
    Row row{};
    row.lines = lines;
    row.variant = variant.name;
    row.inputMb = static_cast<double>(base::ToUtf8(work.input).size()) / 1e6;
    row.outputWideMb = static_cast<double>(work.expected.size() * sizeof(wchar_t)) / 1e6;
    row.inputChars = work.input.size();

    tests::driver::Program program;
    CheckDriver("starting the program");
    const HWND memo1 = program.Control(tests::driver::Memo1);
    const HWND button1 = program.Control(tests::driver::Button1);
    const HWND status = program.Control(tests::driver::StatusBar1);
    program.SetText(tests::driver::Edit1, Widen(kPosition));
    program.SetText(tests::driver::Edit2, Widen(kInsertion));
    CheckDriver("filling the fields");

    // Pasted, as a user puts a long column there. Under Wine a WM_SETTEXT sent from another
    // process carrying more than about 2 MB never arrives (neither process is busy afterwards),
    // so that way stops short of these texts; reading them back by WM_GETTEXT works.
    row.startMb = static_cast<double>(CommittedBytes(program.ProcessHandle())) / 1e6;
    Progress(variant.name, lines, "pasting the input");
    tests::driver::WriteClipboard(work.input);
    row.pasteInputMs = TimeMs([&] { SendOrFail(memo1, WM_PASTE, 0, 0, "WM_PASTE"); });
    ExpectText(program.Text(tests::driver::Memo1), work.input, "the input box after pasting");

    FloorWindow floor(program.Control(tests::driver::Memo2));
    std::vector<double> clicks, floors, reads, toUtf8s, inserts, toWides, clears;
    for (int r = 0; r < repetitions; ++r) {
        Progress(variant.name, lines, ("repetition " + std::to_string(r + 1)).c_str());
        // The status keeps its text from one click to the next; emptied, it shows each click's
        // own end.
        SendOrFail(status, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), "WM_SETTEXT");
        Settle(program);
        // Memory is watched over the first click only: the sampling costs the program a little
        // time, which the median of the later clicks leaves out.
        std::optional<PeakSampler> sampler;
        if (r == 0) {
            row.beforeMb = static_cast<double>(CommittedBytes(program.ProcessHandle())) / 1e6;
            sampler.emplace(program.ProcessHandle());
        }
        const auto start = Clock::now();
        SendOrFail(button1, BM_CLICK, 0, 0, "the click on Обработать");
        while (program.Status() != kProcessed) {
            if (Clock::now() - start > std::chrono::milliseconds(kMessageTimeoutMs)) {
                Fail("the status never read \"Информация обработана\"");
            }
            std::this_thread::sleep_for(1ms);
        }
        clicks.push_back(Milliseconds(Clock::now() - start));
        CheckDriver("clicking");
        if (r == 0) {
            Settle(program);
            row.peakMb = static_cast<double>(sampler->Stop()) / 1e6;
            row.afterMb = static_cast<double>(CommittedBytes(program.ProcessHandle())) / 1e6;
            ExpectText(program.Text(tests::driver::Memo2), work.expected, "the output box");
        }

        PumpMessages(floor.Frame());
        floors.push_back(TimeMs([&] { SetLocalText(floor.Box(), work.expected); }));
        PumpMessages(floor.Frame());
        std::wstring read;
        reads.push_back(TimeMs([&] { read = LocalText(floor.Box()); }));
        ExpectText(read, work.expected, "the floor's box");
        clears.push_back(TimeMs([&] { SetLocalText(floor.Box(), L""); }));

        std::string input;
        toUtf8s.push_back(TimeMs([&] { input = base::ToUtf8(work.input); }));
        std::string output;
        // What the process command runs, by the same rule.
        inserts.push_back(TimeMs([&] {
            core::InsertIntoLines(core::CrLfLines(input), kPosition, kInsertion,
                                  core::CrLfTextSink(output), core::CharacterRule::Clusters,
                                  base::utf8::Surrogates::Accept);
        }));
        std::wstring wideOutput;
        toWides.push_back(TimeMs([&] { wideOutput = base::ToWide(output); }));
        ExpectText(wideOutput, work.expected, "the replayed steps");
    }
    row.clickMs = Median(clicks);
    row.slowestClickMs = *std::max_element(clicks.begin(), clicks.end());
    row.floorMs = Median(floors);
    row.readBoxMs = Median(reads);
    row.toUtf8Ms = Median(toUtf8s);
    row.insertMs = Median(inserts);
    row.toWideMs = Median(toWides);
    row.clearMs = Median(clears);
    return row;
}

std::vector<std::size_t> ParseCounts(const char* text)
{
    std::vector<std::size_t> counts;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(p, &end, 10);
        if (end == p || n == 0) {
            Fail(std::string("bad line count list: ") + text);
        }
        counts.push_back(static_cast<std::size_t>(n));
        p = *end == ',' ? end + 1 : end;
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> counts = {100'000, 1'000'000};
    int repetitions = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--lines" && i + 1 < argc) {
            counts = ParseCounts(argv[++i]);
        } else if (arg == "--repetitions" && i + 1 < argc) {
            repetitions = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: process_command_bench [--lines N,N,...] "
                         "[--repetitions N]\n");
            return 2;
        }
    }

    std::vector<Row> rows;
    try {
        for (const std::size_t lines : counts) {
            for (const Variant& variant : kVariants) {
                rows.push_back(Measure(lines, variant, repetitions));
            }
        }
    } catch (const BenchFailure& failure) {
        std::fprintf(stderr, "process_command_bench: %s\n", failure.what());
        return 1;
    }

    std::printf("\nProcess command (position %s, insertion \"%s\"), median of %d, under Wine\n",
                kPosition.data(), kInsertion.data(), repetitions);
    std::printf("%9s  %-8s  %8s  %14s  %10s  %6s  %12s\n", "lines", "variant", "input MB",
                "click->status", "floor", "ratio", "slowest click");
    for (const Row& r : rows) {
        std::printf("%9zu  %-8s  %8.1f  %11.0f ms  %7.0f ms  %5.2fx  %9.0f ms\n", r.lines,
                    r.variant, r.inputMb, r.clickMs, r.floorMs, r.clickMs / r.floorMs,
                    r.slowestClickMs);
    }
    std::printf(
        "floor: the finished output given to an edit box like the output box by one "
        "WM_SETTEXT; goal: ratio <= 1.5\n");

    std::printf(
        "\nThe handler's steps replayed in this process (median ms), and the paste of "
        "the input\n");
    std::printf("%9s  %-8s  %8s  %8s  %8s  %8s  %8s  %8s  %11s\n", "lines", "variant", "read box",
                "to UTF-8", "insert", "to wide", "set box", "clear", "paste input");
    for (const Row& r : rows) {
        std::printf("%9zu  %-8s  %8.1f  %8.1f  %8.1f  %8.1f  %8.0f  %8.1f  %11.0f\n", r.lines,
                    r.variant, r.readBoxMs, r.toUtf8Ms, r.insertMs, r.toWideMs, r.floorMs,
                    r.clearMs, r.pasteInputMs);
    }

    std::printf(
        "\nThe program's committed memory around the first click (MB), and the goal: a peak no "
        "higher\nthan the memory after the command plus one UTF-16 copy of the output\n");
    std::printf("%9s  %-8s  %8s  %8s  %8s  %8s  %12s  %11s  %5s\n", "lines", "variant", "input MB",
                "before", "peak", "after", "output wide", "peak-after", "goal");
    for (const Row& r : rows) {
        const double excess = r.peakMb - r.afterMb;
        std::printf("%9zu  %-8s  %8.1f  %8.1f  %8.1f  %8.1f  %12.1f  %11.1f  %5s\n", r.lines,
                    r.variant, r.inputMb, r.beforeMb, r.peakMb, r.afterMb, r.outputWideMb, excess,
                    excess <= r.outputWideMb ? "met" : "MISSED");
    }
    std::printf("before: after the paste; growth from start to after, per input character:");
    for (const Row& r : rows) {
        std::printf(" %.1f B (%zu %s)",
                    (r.afterMb - r.startMb) * 1e6 / static_cast<double>(r.inputChars), r.lines,
                    r.variant);
    }
    std::printf("\n");
    return 0;
}
