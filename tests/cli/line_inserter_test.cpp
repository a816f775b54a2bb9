#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/line_inserter.h"
#include "core/line_insertion.h"
#include "tests/cli/string_streams.h"
#include "tests/table_rows.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr TextEncoding kUtf8 = TextEncoding::Utf8;
constexpr TextEncoding kCp1251 = TextEncoding::SingleByte;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// How the inserter meets its input: its buffer size, and how many bytes each read brings.
struct Streaming {
    std::size_t bufferSize;
    std::size_t chunk;
};

// Buffers from the smallest, so that lines run across many buffers and reads, to one that holds
// every test text whole, as the real one does.
constexpr std::array<Streaming, 6> kStreamings = {{
    {LineInserter::kMinBufferSize, std::string_view::npos},
    {LineInserter::kMinBufferSize, 1},
    {LineInserter::kMinBufferSize + 1, 7},
    {50, std::string_view::npos},
    {256, 3},
    {8192, std::string_view::npos},
}};

[[nodiscard]] std::string Transform(const std::vector<std::string>& files, std::int32_t position,
                                    std::string_view insertion, TextEncoding encoding,
                                    Streaming streaming)
{
    StringSink sink;
    LineInserter inserter(position, insertion, encoding, sink, streaming.bufferSize);
    for (const std::string& file : files) {
        StringSource source(file, streaming.chunk);
        inserter.Transform(source);
    }
    inserter.Flush();
    return sink.text;
}

// What the inserter must produce, worked out a whole line at a time by the window program's
// rule (the core's InsertIntoLine), with no buffers to get wrong.
[[nodiscard]] std::string Expected(const std::vector<std::string>& files, std::int32_t position,
                                   std::string_view insertion, TextEncoding encoding)
{
    const std::string positionText = std::to_string(position);
    std::string result;
    bool lastBreakCrLf = false;
    bool breakOwed = false;
    for (std::string_view text : files) {
        if (text.empty()) {
            continue;
        }
        if (breakOwed) {
            result += lastBreakCrLf ? "\r\n" : "\n";
        }
        if (encoding == kUtf8 && text.starts_with(kBom)) {
            result += kBom;
            text.remove_prefix(kBom.size());
        }
        breakOwed = false;
        while (!text.empty()) {
            const std::size_t lf = text.find('\n');
            std::string_view line = text.substr(0, lf);
            std::string_view lineBreak;
            if (lf == std::string_view::npos) {
                text = {};
                breakOwed = !line.empty();
            } else {
                text.remove_prefix(lf + 1);
                lastBreakCrLf = line.ends_with('\r');
                lineBreak = lastBreakCrLf ? "\r\n" : "\n";
                line.remove_suffix(lastBreakCrLf ? 1 : 0);
            }
            result += InsertIntoLine(line, positionText, insertion, encoding);
            result += lineBreak;
        }
    }
    return result;
}

struct FilesRow {
    const char* name;
    std::vector<std::string> files;
    std::int32_t position;
    TextEncoding encoding;
    std::string expected;
};

void PrintTo(const FilesRow& row, std::ostream* out) { *out << row.name; }

class LineInserterTest : public testing::TestWithParam<FilesRow> {};

TEST_P(LineInserterTest, WritesLinesWithInsertion)
{
    const FilesRow& row = GetParam();
    for (const Streaming streaming : kStreamings) {
        EXPECT_EQ(Transform(row.files, row.position, "|", row.encoding, streaming), row.expected)
            << "buffer " << streaming.bufferSize << ", reads of " << streaming.chunk;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, LineInserterTest, testing::Values(
    FilesRow{"EmptyText", {""}, 1, kUtf8, ""},
    FilesRow{"EmptyLinesKept", {"a\n\nb\r\n\r\nc"}, 1, kUtf8, "|a\n\n|b\r\n\r\n|c"},
    FilesRow{"LoneCrIsACharacter", {"ab\rcd\n"}, 4, kUtf8, "ab\r|cd\n"},
    FilesRow{"CrAtEndOfTextIsACharacter", {"ab\r"}, 9, kUtf8, "ab\r|"},
    FilesRow{"LongLineInside", {std::string(100, 'a') + "\r\nb"}, 60, kUtf8,
             std::string(59, 'a') + "|" + std::string(41, 'a') + "\r\nb|"},
    FilesRow{"LongLineBeyondEnd", {std::string(100, 'a') + "\r\nb"}, 101, kUtf8,
             std::string(100, 'a') + "|\r\nb|"}),
    RowName());
// clang-format on

// A byte-order mark is one of UTF-8: it opens a file, and only there is it not a character.
// clang-format off
INSTANTIATE_TEST_SUITE_P(ByteOrderMark, LineInserterTest, testing::Values(
    FilesRow{"KeptNotCounted", {"\xEF\xBB\xBF" "ab\n"}, 1, kUtf8, "\xEF\xBB\xBF|ab\n"},
    FilesRow{"AloneIsEmptyText", {"\xEF\xBB\xBF"}, 1, kUtf8, "\xEF\xBB\xBF"},
    FilesRow{"BeforeEmptyLine", {"\xEF\xBB\xBF\nab"}, 1, kUtf8, "\xEF\xBB\xBF\n|ab"},
    FilesRow{"LaterLineCountsIt", {"a\n\xEF\xBB\xBF" "b"}, 2, kUtf8, "a|\n\xEF\xBB\xBF|b"},
    FilesRow{"PartOfOneIsText", {"\xEF\xBB"}, 2, kUtf8, "\xEF|\xBB"},
    FilesRow{"EachFileKeepsItsOwn", {"\xEF\xBB\xBF" "a\n", "\xEF\xBB\xBF" "b"}, 1, kUtf8,
             "\xEF\xBB\xBF|a\n\xEF\xBB\xBF|b"},
    FilesRow{"Cp1251CountsItsBytes", {"\xEF\xBB\xBF" "ab"}, 2, kCp1251, "\xEF|\xBB\xBF" "ab"}),
    RowName());
// clang-format on

// Lines never run on from one file into the next.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, LineInserterTest, testing::Values(
    FilesRow{"LastLineWithoutBreakGetsOne", {"a", "b\n"}, 1, kUtf8, "|a\n|b\n"},
    FilesRow{"AddedBreakIsLastSeen", {"a\r\nb", "c"}, 1, kUtf8, "|a\r\n|b\r\n|c"},
    FilesRow{"AddedBreakIsLastSeenAcrossFiles", {"a\r\n", "b", "c"}, 1, kUtf8,
             "|a\r\n|b\r\n|c"},
    FilesRow{"NoBreakBeforeEmptyFile", {"a", ""}, 1, kUtf8, "|a"},
    FilesRow{"EmptyFileBetween", {"a", "", "b"}, 1, kUtf8, "|a\n|b"},
    FilesRow{"NoBreakAfterEmptyLastLine", {"a\n", "b"}, 1, kUtf8, "|a\n|b"},
    FilesRow{"CrEndingFileStaysCharacter", {"a\r", "\nb"}, 9, kUtf8, "a\r|\n\nb|"}),
    RowName());
// clang-format on

// Random texts of the bytes that matter, against the line-at-a-time rule: every position that
// matters, both encodings, buffers and reads cut anywhere, lines many buffers long.
TEST(LineInserterStreamingTest, MatchesLineAtATimeRule)
{
    static constexpr std::array<std::string_view, 14> kPieces = {
        "a",    "bc",       "\xD0\x96", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n", "\r\n", "\r",
        "\xFF", "\xF0\x9F", "\xE2\x82", "\x80",         "\xEF\xBB\xBF",     " "};
    static constexpr std::array<std::int32_t, 13> kPositions = {kMin, -1, 0,  1,  2,   3,   7,
                                                                31,   33, 40, 64, 200, kMax};
    std::mt19937 random(20240611);
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> files(1 + random() % 3);
        for (std::string& file : files) {
            const std::size_t pieces = random() % 300;
            const bool longLines = random() % 2 == 0;
            for (std::size_t i = 0; i < pieces; ++i) {
                const std::size_t piece = random() % kPieces.size();
                // Mostly characters, so that lines grow longer than the small buffers.
                if ((piece == 5 || piece == 6) && longLines && random() % 8 != 0) {
                    file += 'x';
                    continue;
                }
                file += kPieces[piece];
            }
        }
        // Now and then also an insertion longer than the inserter copies in one piece.
        std::vector<std::string> insertions = {"<+>"};
        if (round % 5 == 0) {
            insertions.push_back(std::string(40, '+'));
        }
        for (const std::string& insertion : insertions) {
            for (const std::int32_t position : kPositions) {
                for (const TextEncoding encoding : {kUtf8, kCp1251}) {
                    const std::string expected = Expected(files, position, insertion, encoding);
                    for (const Streaming streaming : kStreamings) {
                        ASSERT_EQ(Transform(files, position, insertion, encoding, streaming),
                                  expected)
                            << "round " << round << ", position " << position << ", "
                            << (encoding == kUtf8 ? "UTF-8" : "cp1251") << ", buffer "
                            << streaming.bufferSize << ", reads of " << streaming.chunk
                            << ", insertion of " << insertion.size();
                    }
                }
            }
        }
    }
}

// The output goes a buffer at a time: a long text costs as many writes as it has buffers, not
// lines.
TEST(LineInserterStreamingTest, WritesWholeBuffers)
{
    class CountingSink : public ByteSink {
    public:
        void Write(std::string_view bytes) override
        {
            ++writes;
            largest = std::max(largest, bytes.size());
            size += bytes.size();
        }
        std::size_t writes = 0;
        std::size_t largest = 0;
        std::size_t size = 0;
    };
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "line\n";
    }
    CountingSink sink;
    LineInserter inserter(3, "|", kUtf8, sink, 1000);
    StringSource source(text);
    inserter.Transform(source);
    inserter.Flush();
    EXPECT_EQ(sink.size, 6000u);
    EXPECT_LE(sink.writes, 7u);
    EXPECT_LE(sink.largest, 1000u);
}

}  // namespace
