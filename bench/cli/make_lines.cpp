// Writes a reproducible list for the command-line benchmark to standard output: `lines` lines
// of one to seven words, about 5% of them empty, in ASCII or in Cyrillic (UTF-8), LF line breaks.
//
//   cli_bench_lines ascii|cyrillic LINES [SEED]

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "ascii") != 0 && std::strcmp(argv[1], "cyrillic") != 0)) {
        std::fputs("usage: cli_bench_lines ascii|cyrillic LINES [SEED]\n", stderr);
        return 2;
    }
    const auto& syllables =
        std::strcmp(argv[1], "ascii") == 0 ? kAsciiSyllables : kCyrillicSyllables;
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
