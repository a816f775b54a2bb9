// The price of counting extended grapheme clusters rather than code points: AdvanceClusters
// beside code_points::AdvanceChars over the same million lines, for a position near the start of a
// line and one further in. Prints Google Benchmark's own report, then one table of medians with the
// ratio of clusters to code points for each kind of text and position.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/core/medians.h"
#include "bench/core/word_lines.h"
#include "core/code_points.h"
#include "core/grapheme.h"

namespace {

constexpr std::size_t kLines = 1'000'000;
constexpr int kRepetitions = 10;

// Lines as offsets into the text rather than views, which a copy of the dataset would leave
// pointing at the text it was copied from.
struct Dataset {
    std::string name;
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // start and size
};

// kLines lines of 1 to 6 words of 3 to 10 letters each, about one line in twenty empty. Each
// letter is one cluster.
Dataset MakeDataset(std::string name, const std::vector<std::string_view>& letters)
{
    bench::FixedRandom random;
    Dataset dataset{std::move(name), {}, {}};
    for (std::size_t line = 0; line < kLines; ++line) {
        const std::size_t start = dataset.text.size();
        bench::AppendWordLine(random, letters, 6, dataset.text);
        dataset.lines.emplace_back(start, dataset.text.size() - start);
    }
    return dataset;
}

enum class Rule { kCodePoints, kClusters };

template <Rule kRule>
void Advance(benchmark::State& state, const Dataset& data, std::size_t count)
{
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& [start, size] : data.lines) {
            const std::string_view line(data.text.data() + start, size);
            if constexpr (kRule == Rule::kClusters) {
                total += core::grapheme::AdvanceClusters(line, count);
            } else {
                total += core::code_points::AdvanceChars(line, count);
            }
        }
        benchmark::DoNotOptimize(total);
    }
}

std::string CaseName(const Dataset& data, std::size_t count, const char* rule)
{
    return data.name + ", position " + std::to_string(count + 1) + ": " + rule;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Dataset> datasets = {
        MakeDataset("ascii", bench::Letters("abcdefghijklmnopqrstuvwxyz", 1)),
        MakeDataset("cyrillic", bench::Letters("абвгдеёжзийклмнопрстуфхцчшщъыьэюя", 2)),
        // Every й and ё, and an accented vowel now and then, as base letter and combining mark.
        MakeDataset("decomposed cyrillic",
                    {"а",       "б", "в", "г", "д",       "е",       "е\u0308", "ж", "з", "и",
                     "и\u0306", "к", "л", "м", "н",       "о",       "о\u0301", "п", "р", "с",
                     "т",       "у", "ф", "х", "ц",       "ч",       "ш",       "щ", "ъ", "ы",
                     "ь",       "э", "ю", "я", "а\u0301", "и\u0306", "е\u0308"}),
        // Flags, ZWJ sequences, skin tones and keycaps among plain emoji and letters.
        MakeDataset("emoji", {"🇷🇺", "🇫🇷", "👨\u200D👩\u200D👧", "👍🏽", "1\uFE0F\u20E3", "😀",
                              "❤\uFE0F", "🧑\u200D💻", "a", "я"}),
    };
    const std::vector<std::size_t> counts = {2, 12};
    const std::vector<
        std::pair<const char*, void (*)(benchmark::State&, const Dataset&, std::size_t)>>
        rules = {{"AdvanceChars", Advance<Rule::kCodePoints>},
                 {"AdvanceClusters", Advance<Rule::kClusters>}};
    for (const Dataset& data : datasets) {
        for (const std::size_t count : counts) {
            for (const auto& [ruleName, function] : rules) {
                bench::RegisterCase(
                    CaseName(data, count, ruleName),
                    [&data, count, function = function](benchmark::State& state) {
                        function(state, data, count);
                    },
                    kRepetitions);
            }
        }
    }

    const auto run = bench::RunForMedians(argc, argv);
    if (!run) {
        return 1;
    }
    const std::map<std::string, double>& medians = *run;

    std::printf("\n%-36s %16s %16s %12s\n", "1,000,000 lines", "AdvanceChars ms",
                "AdvanceClusters ms", "x chars");
    for (const Dataset& data : datasets) {
        for (const std::size_t count : counts) {
            const auto chars = medians.find(CaseName(data, count, "AdvanceChars"));
            const auto clusters = medians.find(CaseName(data, count, "AdvanceClusters"));
            if (chars == medians.end() || clusters == medians.end()) {
                continue;
            }
            std::printf("%-36s %16.2f %18.2f %12.2f\n",
                        (data.name + ", position " + std::to_string(count + 1)).c_str(),
                        chars->second * 1e3, clusters->second * 1e3,
                        clusters->second / chars->second);
        }
    }
    return 0;
}
