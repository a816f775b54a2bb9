// Writes a reproducible list for the command-line benchmark to standard output: `lines` lines
// of one to seven words, about 5% of them empty, in ASCII, in Cyrillic (UTF-8), or in clusters of
// several code points (Cyrillic and Latin letters with combining marks, flags, emoji with skin
// tones and ZWJ sequences, keycaps, among plain Cyrillic), LF line breaks.
//
//   cli_bench_lines ascii|cyrillic|clusters LINES [SEED]

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// SplitMix64: fully defined by its seed on every compiler and library, unlike the standard
// distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    [[nodiscard]] std::uint64_t Below(std::uint64_t bound)
    {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return (z ^ (z >> 31)) % bound;
    }

private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 20> kAsciiSyllables = {
    "ka",  "lo", "mi", "ne",  "ru", "sta", "vo", "pri", "de", "to",
    "gor", "an", "el", "ski", "va", "no",  "bu", "tre", "li", "zo"};
constexpr std::array<std::string_view, 20> kCyrillicSyllables = {
    "ка",  "ло", "ми", "не",  "ру", "ста", "во", "при", "де", "то",
    "гор", "ан", "ел", "ски", "ва", "но",  "бу", "тре", "ли", "зё"};
// Clusters of several code points, among plain Cyrillic.
// clang-format off
constexpr std::array<std::string_view, 20> kClusterSyllables = {
    "и\u0306", "е\u0308ж", "e\u0301", "🇷🇺", "👍🏽", "👨\u200D👩\u200D👧", "1\uFE0F\u20E3", "ка", "ло", "ми",
    "и\u0306о", "ру", "🇫🇷", "о\u0301н", "де", "👩\u200D💻", "во", "a\u0308", "ста", "ли"};
// clang-format on

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view kind = argc < 3 ? "" : argv[1];
    if (kind != "ascii" && kind != "cyrillic" && kind != "clusters") {
        std::fputs("usage: cli_bench_lines ascii|cyrillic|clusters LINES [SEED]\n", stderr);
        return 2;
    }
    const auto& syllables = kind == "ascii"      ? kAsciiSyllables
                            : kind == "cyrillic" ? kCyrillicSyllables
                                                 : kClusterSyllables;
    const unsigned long long lines = std::strtoull(argv[2], nullptr, 10);
    Random random(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1251);

    std::string out;
    for (unsigned long long i = 0; i < lines; ++i) {
        if (random.Below(20) != 0) {
            const std::uint64_t words = 1 + random.Below(7);
            for (std::uint64_t w = 0; w < words; ++w) {
                if (w != 0) {
                    out += ' ';
                }
                const std::uint64_t parts = 1 + random.Below(4);
                for (std::uint64_t s = 0; s < parts; ++s) {
                    out += syllables[random.Below(syllables.size())];
                }
            }
        }
        out += '\n';
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
