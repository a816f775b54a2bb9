// Checks the cluster segmentation against the slow reference that applies the annex's rules one
// by one: AdvanceClusters for every count, the Walker for every count over the line handed over in
// pieces as a stream hands over a long line, and the Scanner, also when its state is copied in the
// middle of a line as a stream copies it from one buffer into the next.
//
// Input: one byte of flags, one byte saying after how many code points the Scanner is copied and
// (its low four bits) how far each piece takes the Walker,
// then the line. With flag 2 the line's bytes from 0x80 on each stand for one of the code points
// below, so that random input meets every property and the sequences the rules are about; the
// other bytes, and all of them without the flag, go in as they are, UTF-8 or not. Only the
// first kMaxLine bytes of the line are taken: every count is checked, which costs the square of
// the length, and nothing in the segmentation depends on lines longer than a few words.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "core/grapheme.h"
#include "tests/fuzz/grapheme_reference.h"

namespace {

constexpr std::size_t kMaxLine = 100;

constexpr char32_t kPicks[] = {
    U'я',    U'e',   0x00A9,  0x0300,  0x0301,   0x0306,  0x0308,  0x034F,  0x200C,  0x200D,
    0xFE0F,  0x20E3, 0x1F3FB, 0x1F3FD, 0x1F1F7,  0x1F1FA, 0x1F468, 0x1F469, 0x1F467, 0x2764,
    0x1F44D, 0x0600, 0x0605,  0x0D4E,  0x0903,   0x093F,  0x0915,  0x094D,  0x1100,  0x1161,
    0x11A8,  0xAC00, 0xAC01,  0x00AD,  0x200B,   0x0085,  0x2028,  0xE0001, 0xE0020, 0xD800,
    0xDBFF,  0xDC00, 0xDFFF,  0xFFFD,  0x10FFFF, 0x0E33,  0x0E31,  0x1F9D1, 0x1F3FF,
};

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const base::utf8::Surrogates surrogates =
        (data[0] & 1) != 0 ? base::utf8::Surrogates::Accept : base::utf8::Surrogates::Reject;
    const bool picked = (data[0] & 2) != 0;
    const std::size_t copyAfter = data[1];
    std::string line;
    for (std::size_t i = 2; i < size && line.size() < kMaxLine; ++i) {
        if (picked && data[i] >= 0x80) {
            base::utf8::AppendChar(kPicks[(data[i] - 0x80U) % std::size(kPicks)], line);
        } else {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    // Held without a terminating NUL, so that a read past the end shows.
    const std::vector<char> exact(line.begin(), line.end());
    const std::string_view view(exact.data(), exact.size());

    const std::vector<std::size_t> clusters =
        tests::grapheme_reference::ClusterOffsets(view, surrogates);
    for (std::size_t count = 0; count <= clusters.size(); ++count) {
        const std::size_t expected = count < clusters.size() ? clusters[count] : view.size();
        Check(core::grapheme::AdvanceClusters(view, count, surrogates) == expected,
              "AdvanceClusters stops where the reference's cluster ends");
    }

    // In pieces: each walk goes on where the last stopped, up to a limit a few bytes on, and
    // sees the line only up to 3 bytes past that limit, as a buffer holds it.
    const std::size_t step = 1 + (copyAfter & 15);
    for (std::size_t count = 0; count <= clusters.size(); ++count) {
        core::grapheme::Walker walker;
        std::size_t left = count;
        core::WalkStop stop{0, false};
        while (true) {
            const std::size_t limit = std::min(stop.offset + step, view.size());
            const std::string_view piece = view.substr(0, std::min(limit + 3, view.size()));
            stop = walker.Walk(piece, stop.offset, limit, left, surrogates);
            if (stop.found || limit == view.size()) {
                break;
            }
            Check(stop.offset >= limit, "a walk that finds nothing passes its limit");
        }
        const std::size_t expected = count < clusters.size() ? clusters[count] : view.size();
        Check((stop.found ? stop.offset : view.size()) == expected,
              "the Walker, resumed piece by piece, stops where the reference's cluster ends");
    }

    core::grapheme::Scanner scanner;
    std::size_t next = 0;  // the reference's next cluster
    for (std::size_t offset = 0, index = 0; offset < view.size(); ++index) {
        if (index == copyAfter) {
            const core::grapheme::Scanner copy = scanner;
            scanner.Reset();
            scanner = copy;
        }
        const std::size_t length = base::utf8::CharLength(view.substr(offset), surrogates);
        const bool starts = clusters[next] == offset;
        Check(scanner.StartsCluster(base::utf8::DecodeChar(view.substr(offset, length))) == starts,
              "Scanner starts a cluster where the reference does");
        next += starts ? 1 : 0;
        offset += length;
    }
    return 0;
}
