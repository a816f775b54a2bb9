// InsertIntoLines over a million lines of one CR LF text, and into a CrLfTextSink over the same
// text counting clusters, code points and bytes, against a plain memcpy of that text; and the
// same LineInserter reading the text as a file, in pieces, as morvelin-cli does.
// Prints Google Benchmark's own report, then one table of medians with the ratio of each case to
// the memcpy of the same text.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/core/medians.h"
#include "bench/core/word_lines.h"
#include "core/line_inserter.h"
#include "core/line_insertion.h"
#include "core/text_lines.h"

namespace {

constexpr std::size_t kLines = 1'000'000;
constexpr int kRepetitions = 10;

struct Dataset {
    std::string name;
    std::string text;
};

// kLines lines of the word lines or phrases of AppendWordLine, each ending in CR LF.
Dataset MakeDataset(std::string name, const std::vector<std::string_view>& letters,
                    std::uint32_t maxWords)
{
    bench::FixedRandom random;
    Dataset dataset{std::move(name), {}};
    for (std::size_t line = 0; line < kLines; ++line) {
        bench::AppendWordLine(random, letters, maxWords, dataset.text);
        dataset.text += "\r\n";
    }
    return dataset;
}

void Memcpy(benchmark::State& state, const Dataset& data)
{
    std::string out(data.text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), data.text.data(), data.text.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void ReadLines(benchmark::State& state, const Dataset& data)
{
    for (auto _ : state) {
        const core::CrLfLines lines(data.text);
        const std::size_t count = lines.Count();
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            total += lines.Line(i).size();
        }
        benchmark::DoNotOptimize(total);
    }
}

enum class Output { kNone, kOneView, kParts, kFused, kStream };

// The output is one text again, each result followed by CR LF; kNone only adds up the sizes,
// which leaves the cost of core itself, kFused writes the same text into a CrLfTextSink, and
// kStream by a LineInserter for text files reading the text in pieces, as from a file.
template <Output kOutput, core::CharacterRule kRule = core::CharacterRule::Clusters>
void Insert(benchmark::State& state, const Dataset& data)
{
    // Written through once beforehand, as memcpy's target is, so that neither pays for first
    // touching its pages inside the measurement.
    std::string out(data.text.size() + kLines, '\0');
    for (auto _ : state) {
        out.clear();
        std::size_t size = 0;
        if constexpr (kOutput == Output::kFused) {
            core::InsertIntoLines(core::CrLfLines(data.text), "3", "-", core::CrLfTextSink(out),
                                  kRule);
        } else if constexpr (kOutput == Output::kStream) {
            core::AppendingSink sink(out);
            core::MemorySource source(data.text);
            core::LineInserter inserter(3, "-", kRule, core::LineFormat::TextFile, sink);
            inserter.Transform(source);
            inserter.Flush();
        } else if constexpr (kOutput == Output::kNone) {
            core::InsertIntoLines(
                core::CrLfLines(data.text), "3", "-",
                [&size](std::string_view a, std::string_view b, std::string_view c) {
                    size += a.size() + b.size() + c.size() + 2;
                });
        } else if constexpr (kOutput == Output::kParts) {
            core::InsertIntoLines(
                core::CrLfLines(data.text), "3", "-",
                [&out](std::string_view a, std::string_view b, std::string_view c) {
                    out.append(a).append(b).append(c).append("\r\n");
                });
        } else {
            core::InsertIntoLines(
                core::CrLfLines(data.text), "3", "-",
                [&out](std::string_view line) { out.append(line).append("\r\n"); });
        }
        benchmark::DoNotOptimize(size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Dataset> datasets = {
        MakeDataset("ascii-words", bench::Letters("abcdefghijklmnopqrstuvwxyz", 1), 1),
        MakeDataset("cyrillic-words", bench::Letters("абвгдеёжзийклмнопрстуфхцчшщъыьэюя", 2), 1),
        MakeDataset("ascii-phrases", bench::Letters("abcdefghijklmnopqrstuvwxyz", 1), 6),
        MakeDataset("cyrillic-phrases", bench::Letters("абвгдеёжзийклмнопрстуфхцчшщъыьэюя", 2), 6),
        // Letters with combining marks, flags and emoji sequences among plain Cyrillic.
        MakeDataset("clusters-words",
                    {"и\u0306", "е\u0308", "e\u0301", "🇷🇺", "👍🏽", "👨\u200D👩\u200D👧",
                     "1\uFE0F\u20E3", "к", "л", "м", "о\u0301", "р", "д", "а", "в"},
                    1),
    };
    const std::vector<std::pair<std::string, void (*)(benchmark::State&, const Dataset&)>> cases = {
        {"memcpy", Memcpy},
        {"CrLfLines, count and read every line", ReadLines},
        {"InsertIntoLines, sink adds sizes only", Insert<Output::kNone>},
        {"InsertIntoLines, one-view sink appends", Insert<Output::kOneView>},
        {"InsertIntoLines, parts sink appends", Insert<Output::kParts>},
        {"CrLfTextSink, clusters", Insert<Output::kFused>},
        {"CrLfTextSink, code points", Insert<Output::kFused, core::CharacterRule::CodePoints>},
        {"CrLfTextSink, bytes", Insert<Output::kFused, core::CharacterRule::Bytes>},
        {"LineInserter, text file in pieces, clusters", Insert<Output::kStream>}};
    for (const Dataset& data : datasets) {
        for (const auto& [caseName, function] : cases) {
            bench::RegisterCase(
                data.name + ": " + caseName,
                [&data, function = function](benchmark::State& state) { function(state, data); },
                kRepetitions);
        }
    }

    const auto run = bench::RunForMedians(argc, argv);
    if (!run) {
        return 1;
    }
    const std::map<std::string, double>& medians = *run;

    std::printf("\n%-64s %10s %9s %9s\n", "case (1,000,000 lines, position 3, insertion -)",
                "median ms", "MB/s", "x memcpy");
    for (const Dataset& data : datasets) {
        const auto baseline = medians.find(data.name + ": memcpy");
        for (const auto& [caseName, function] : cases) {
            const auto found = medians.find(data.name + ": " + caseName);
            if (found == medians.end()) {
                continue;
            }
            const double seconds = found->second;
            const double ratio = baseline == medians.end() ? 0.0 : seconds / baseline->second;
            std::printf("%-64s %10.2f %9.0f %9.2f\n", (data.name + ": " + caseName).c_str(),
                        seconds * 1e3, static_cast<double>(data.text.size()) / seconds / 1e6,
                        ratio);
        }
        std::printf("  %s: %.1f MB of text\n", data.name.c_str(),
                    static_cast<double>(data.text.size()) / 1e6);
    }
    return 0;
}
