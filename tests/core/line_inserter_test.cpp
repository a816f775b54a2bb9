#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/line_inserter.h"
#include "core/line_insertion.h"
#include "tests/chunked_source.h"
#include "tests/core/case_constants.h"
#include "tests/stream_reference.h"
#include "tests/table_rows.h"

namespace core {

using tests::ChunkedSource;
using tests::ReadFailed;
using tests::ReferenceOutput;
using tests::RowName;
using tests::StreamInput;

namespace {

using namespace test_constants;
constexpr LineFormat kTextFile = LineFormat::TextFile;
constexpr LineFormat kEditBox = LineFormat::EditBox;
constexpr std::size_t kWhole = std::string_view::npos;

// Reads of at most `chunk` bytes each, failing after `failAt`.
[[nodiscard]] auto Chunked(std::string_view text, std::size_t chunk, std::size_t failAt = kWhole)
{
    return ChunkedSource(text, failAt, [chunk](std::size_t) { return chunk; });
}

// How the inserter meets its inputs: its buffer size, how many bytes each read brings (kWhole:
// the input lies in memory and is handed over whole), whether the caller flushes after each, and
// whether it pushes the pieces to the inserter rather than letting it read them.
struct Streaming {
    std::size_t bufferSize;
    std::size_t chunk;
    bool flushEach = false;
    bool pushed = false;
};

void PrintTo(const Streaming& streaming, std::ostream* out)
{
    *out << "buffer " << streaming.bufferSize << ", reads of " << streaming.chunk
         << (streaming.flushEach ? ", flushed after each input" : "")
         << (streaming.pushed ? ", pushed" : "");
}

// Buffers from the smallest, so that lines run across many buffers and reads, to one that holds
// every test text whole, as the real one does.
constexpr std::array<Streaming, 10> kStreamings = {{
    {LineInserter::kMinBufferSize, kWhole},
    {LineInserter::kMinBufferSize, 1},
    {LineInserter::kMinBufferSize, 1000},
    {LineInserter::kMinBufferSize + 1, 7, true},
    {50, 1000},
    {256, 3, true},
    {8192, 1000},
    {8192, kWhole},
    {LineInserter::kMinBufferSize, 1000, false, true},
    {50, 7, true, true},
}};

struct Input {
    std::string text;
    // The source throws after this many bytes.
    std::size_t failAt = kWhole;
    base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject;
};

struct Settings {
    std::int32_t position;
    std::string_view insertion;
    CharacterRule rule;
    LineFormat format;
};

// Runs the inserter over the inputs, going on after each failed read as a caller does.
[[nodiscard]] std::string Transform(const std::vector<Input>& inputs, const Settings& settings,
                                    Streaming streaming)
{
    std::string out;
    AppendingSink sink(out);
    LineInserter inserter(settings.position, settings.insertion, settings.rule, settings.format,
                          sink, streaming.bufferSize);
    for (const Input& input : inputs) {
        if (streaming.chunk == kWhole && input.failAt == kWhole) {
            inserter.Transform(std::string_view(input.text), input.surrogates);
        } else if (streaming.pushed) {
            // A failed read ends the input where it stands, as it does for a pulled one.
            const std::string_view text = std::string_view(input.text).substr(0, input.failAt);
            inserter.BeginInput(input.surrogates);
            for (std::size_t at = 0; at < text.size(); at += streaming.chunk) {
                inserter.Feed(text.substr(at, streaming.chunk));
            }
            inserter.EndInput();
        } else {
            auto source = Chunked(input.text, streaming.chunk, input.failAt);
            try {
                inserter.Transform(source, input.surrogates);
                EXPECT_EQ(input.failAt, kWhole) << "no failure";
            } catch (const ReadFailed&) {
                EXPECT_NE(input.failAt, kWhole) << "a failure of its own";
            }
        }
        if (streaming.flushEach) {
            inserter.Flush();
        }
    }
    inserter.Flush();
    return out;
}

// What the inserter must produce, with each insertion point found in the whole line.
[[nodiscard]] std::string Expected(const std::vector<Input>& inputs, const Settings& settings)
{
    std::vector<StreamInput> views;
    for (const Input& input : inputs) {
        views.push_back({input.text, input.failAt, input.surrogates});
    }
    return ReferenceOutput(
        views, settings.position, settings.insertion, settings.rule, settings.format,
        [&settings](std::string_view content, std::size_t keep, base::utf8::Surrogates surrogates) {
            return AdvanceCharacters(content, keep, settings.rule, surrogates);
        });
}

[[nodiscard]] std::string Repeated(std::string_view text, std::size_t times)
{
    std::string result;
    while (times-- != 0) {
        result += text;
    }
    return result;
}

struct FilesRow {
    const char* name;
    std::vector<std::string> files;
    std::int32_t position;
    CharacterRule rule;
    std::string expected;
    LineFormat format = kTextFile;
};

void PrintTo(const FilesRow& row, std::ostream* out) { *out << row.name; }

class LineInserterTest : public testing::TestWithParam<FilesRow> {};

TEST_P(LineInserterTest, WritesLinesWithInsertion)
{
    const FilesRow& row = GetParam();
    std::vector<Input> inputs;
    for (const std::string& file : row.files) {
        inputs.push_back({file});
    }
    for (const Streaming streaming : kStreamings) {
        EXPECT_EQ(Transform(inputs, {row.position, "|", row.rule, row.format}, streaming),
                  row.expected)
            << testing::PrintToString(streaming);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, LineInserterTest, testing::Values(
    FilesRow{"EmptyText", {""}, 1, kClusters, ""},
    FilesRow{"EmptyLinesKept", {"a\n\nb\r\n\r\nc"}, 1, kClusters, "|a\n\n|b\r\n\r\n|c"},
    FilesRow{"LoneCrIsACharacter", {"ab\rcd\n"}, 4, kClusters, "ab\r|cd\n"},
    FilesRow{"CrAtEndOfTextIsACharacter", {"ab\r"}, 9, kClusters, "ab\r|"},
    FilesRow{"LongLineInside", {std::string(100, 'a') + "\r\nb"}, 60, kClusters,
             std::string(59, 'a') + "|" + std::string(41, 'a') + "\r\nb|"},
    FilesRow{"LongLineBeyondEnd", {std::string(100, 'a') + "\r\nb"}, 101, kClusters,
             std::string(100, 'a') + "|\r\nb|"}),
    RowName());
// clang-format on

// A byte-order mark is one of UTF-8: it opens a file, and only there is it not a character.
// clang-format off
INSTANTIATE_TEST_SUITE_P(ByteOrderMark, LineInserterTest, testing::Values(
    FilesRow{"KeptNotCounted", {"\xEF\xBB\xBF" "ab\n"}, 1, kClusters, "\xEF\xBB\xBF|ab\n"},
    FilesRow{"AloneIsEmptyText", {"\xEF\xBB\xBF"}, 1, kClusters, "\xEF\xBB\xBF"},
    FilesRow{"BeforeEmptyLine", {"\xEF\xBB\xBF\nab"}, 1, kClusters, "\xEF\xBB\xBF\n|ab"},
    FilesRow{"LaterLineCountsIt", {"a\n\xEF\xBB\xBF" "b"}, 2, kClusters, "a|\n\xEF\xBB\xBF|b"},
    FilesRow{"PartOfOneIsText", {"\xEF\xBB"}, 2, kClusters, "\xEF|\xBB"},
    FilesRow{"EachFileKeepsItsOwn", {"\xEF\xBB\xBF" "a\n", "\xEF\xBB\xBF" "b"}, 1, kClusters,
             "\xEF\xBB\xBF|a\n\xEF\xBB\xBF|b"},
    FilesRow{"CodePointsAlike", {"\xEF\xBB\xBF" "ab"}, 2, kCodePoints, "\xEF\xBB\xBF" "a|b"},
    FilesRow{"BytesCountItsBytes", {"\xEF\xBB\xBF" "ab"}, 2, kBytes, "\xEF|\xBB\xBF" "ab"},
    FilesRow{"EditBoxCountsIt", {"\xEF\xBB\xBF" "ab"}, 2, kClusters, "\xEF\xBB\xBF|ab\r\n",
             kEditBox}),
    RowName());
// clang-format on

// Lines never run on from one file into the next.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, LineInserterTest, testing::Values(
    FilesRow{"LastLineWithoutBreakGetsOne", {"a", "b\n"}, 1, kClusters, "|a\n|b\n"},
    FilesRow{"AddedBreakIsLastSeen", {"a\r\nb", "c"}, 1, kClusters, "|a\r\n|b\r\n|c"},
    FilesRow{"AddedBreakIsLastSeenAcrossFiles", {"a\r\n", "b", "c"}, 1, kClusters,
             "|a\r\n|b\r\n|c"},
    FilesRow{"NoBreakBeforeEmptyFile", {"a", ""}, 1, kClusters, "|a"},
    FilesRow{"EmptyFileBetween", {"a", "", "b"}, 1, kClusters, "|a\n|b"},
    FilesRow{"NoBreakAfterEmptyLastLine", {"a\n", "b"}, 1, kClusters, "|a\n|b"},
    FilesRow{"CrEndingFileStaysCharacter", {"a\r", "\nb"}, 9, kClusters, "a\r|\n\nb|"}),
    RowName());
// clang-format on

struct OwedRow {
    const char* name;
    std::vector<std::string> files;
    std::string_view insertion;
    std::string_view owed;
    LineFormat format = kTextFile;
};

void PrintTo(const OwedRow& row, std::ostream* out) { *out << row.name; }

class OwedLineBreakTest : public testing::TestWithParam<OwedRow> {};

// What a caller that puts each input into an output of its own must know: whether the break
// that ends the last line is yet to come. The bytes written cannot tell it.
TEST_P(OwedLineBreakTest, SaysWhetherTheLastLineIsOpen)
{
    const OwedRow& row = GetParam();
    std::string out;
    AppendingSink sink(out);
    LineInserter inserter(9, row.insertion, kClusters, row.format, sink);
    for (const std::string& file : row.files) {
        inserter.Transform(std::string_view(file));
    }
    EXPECT_EQ(inserter.OwedLineBreak(), row.owed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, OwedLineBreakTest, testing::Values(
    OwedRow{"EndsInsideLine", {"a\nb"}, "|", "\n"},
    OwedRow{"LastBreakSeenAcrossFiles", {"a\r\n", "b"}, "|", "\r\n"},
    OwedRow{"InsertedBreakEndsNoLine", {"a"}, "\n", "\n"},
    OwedRow{"StillOwedPastEmptyFile", {"a", ""}, "|", "\n"},
    OwedRow{"PaidByNextFile", {"a", "b\n"}, "|", ""},
    OwedRow{"MarkAloneIsNoLine", {"\xEF\xBB\xBF"}, "|", ""},
    OwedRow{"EditBoxEndsEveryLine", {"a"}, "|", "", kEditBox}),
    RowName());
// clang-format on

// Clusters in lines longer than the smallest buffers, so that the insertion point is counted on
// from one buffer into the next, with what is known of the cluster carried along.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Clusters, LineInserterTest, testing::Values(
    FilesRow{"DecomposedLetter", {std::string(40, 'x') + "и\u0306ог\n"}, 42, kClusters,
             std::string(40, 'x') + "и\u0306|ог\n"},
    FilesRow{"DecomposedLetterByCodePoints", {std::string(40, 'x') + "и\u0306ог\n"}, 42,
             kCodePoints, std::string(40, 'x') + "и|\u0306ог\n"},
    FilesRow{"JoinerAfterAsciiAfterEmoji", {std::string(40, 'x') + "😀ab\u200D😀z\n"}, 44,
             kClusters, std::string(40, 'x') + "😀ab\u200D|😀z\n"},
    FilesRow{"FlagAfterAsciiAfterIndicator", {std::string(40, 'x') + "🇷ab🇺🇺z\n"}, 44, kClusters,
             std::string(40, 'x') + "🇷ab|🇺🇺z\n"},
    FilesRow{"ZwjSequence", {std::string(30, 'x') + "👨\u200D👩\u200D👧x\r\n"}, 32, kClusters,
             std::string(30, 'x') + "👨\u200D👩\u200D👧|x\r\n"},
    FilesRow{"ClusterLongerThanABuffer", {"a" + Repeated("\u0301", 40) + "b\n"}, 2, kClusters,
             "a" + Repeated("\u0301", 40) + "|b\n"}),
    RowName());
// clang-format on

// The text of an edit box: only CR LF breaks a line, and every line comes out with one.
// clang-format off
INSTANTIATE_TEST_SUITE_P(EditBox, LineInserterTest, testing::Values(
    FilesRow{"LoneCrAndLfAreCharacters", {"a\nb\rc\r\nd"}, 2, kClusters,
             "a|\nb\rc\r\nd|\r\n", kEditBox},
    FilesRow{"LastLineGetsBreak", {"ab\r\n\r\ncd"}, 2, kClusters, "a|b\r\n\r\nc|d\r\n", kEditBox},
    FilesRow{"EndsWithBreak", {"ab\r\n"}, 9, kClusters, "ab|\r\n", kEditBox},
    FilesRow{"CrBeforeBreakIsACharacter", {"ab\r\r\n"}, 9, kClusters, "ab\r|\r\n", kEditBox},
    FilesRow{"OnlyBreaks", {"\r\n\r\n"}, 1, kClusters, "\r\n\r\n", kEditBox},
    FilesRow{"EachInputEndsItsLines", {"a", "", "b"}, 1, kClusters, "|a\r\n|b\r\n", kEditBox},
    FilesRow{"LongLines", {std::string(100, 'a') + "\r\n" + std::string(99, 'b') + "\r"}, 100,
             kClusters, std::string(99, 'a') + "|a\r\n" + std::string(99, 'b') + "|\r\r\n",
             kEditBox}),
    RowName());
// clang-format on

// A read that fails ends its input there: what the input gave is written as a whole input,
// flushed, before the exception reaches the caller, and the next input goes on after it.
TEST(LineInserterFailureTest, FailedReadEndsTheInputWhereItStands)
{
    const std::string longLine = "x" + std::string(80, 'y');
    const struct {
        std::string text;
        std::size_t failAt;
        std::string written;
        // Between it and the next input.
        std::string_view lineBreak;
    } cases[] = {
        {"abcd\nefgh\r\nijkl", 13, "ab|cd\nef|gh\r\nij|", "\r\n"},
        {"abcd\nefgh\r\nijkl", 11, "ab|cd\nef|gh\r\n", ""},
        {"ab\r", 3, "ab|\r", "\n"},
        {longLine, 60, "xy|" + longLine.substr(2, 58), "\n"},
        {std::string(70, 'z') + "\n" + longLine, 100,
         "zz|" + std::string(68, 'z') + "\nxy|" + longLine.substr(2, 27), "\n"},
    };
    for (const auto& [text, failAt, written, lineBreak] : cases) {
        for (const Streaming streaming : kStreamings) {
            SCOPED_TRACE(testing::PrintToString(streaming) + ", " + text.substr(0, failAt));
            std::string out;
            AppendingSink sink(out);
            LineInserter inserter(3, "|", kClusters, kTextFile, sink, streaming.bufferSize);
            auto failing = Chunked(text, streaming.chunk, failAt);
            EXPECT_THROW(inserter.Transform(failing), ReadFailed);
            EXPECT_EQ(out, written);
            auto next = Chunked("mnop\n", streaming.chunk);
            inserter.Transform(next);
            inserter.Flush();
            EXPECT_EQ(out, written + std::string(lineBreak) + "mn|op\n");
        }
    }
}

// Random texts of the bytes that matter, against the line-at-a-time rule: every position that
// matters, every rule and format, UTF-16 input with its lone surrogates, reads that fail
// anywhere, buffers and reads cut anywhere, lines many buffers long.
TEST(LineInserterStreamingTest, MatchesLineAtATimeRule)
{
    static constexpr std::array<std::string_view, 24> kPieces = {
        "a",
        "bc",
        "\xD0\x96",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\n",
        "\r\n",
        "\r",
        "\xFF",
        "\xF0\x9F",
        "\xE2\x82",
        "\x80",
        "\xEF\xBB\xBF",
        " ",
        "\xCC\x81",          // a combining acute accent
        "\xCC\x86",          // a combining breve
        "\xF0\x9F\x87\xB7",  // a regional indicator
        "\xE2\x80\x8D",      // a zero-width joiner
        "\xF0\x9F\x8F\xBD",  // a skin tone
        "\xE1\x84\x80",      // a Hangul leading consonant
        "\xE1\x85\xA1",      // a Hangul vowel
        "\xE0\xA4\xBE",      // a Devanagari spacing mark
        "\xED\xA0\xBD",      // a lone high surrogate
        "\xED\xB8\x80",      // a lone low surrogate
    };
    static constexpr std::array<std::int32_t, 12> kPositions = {kMin, -1, 1,  2,  3,   7,
                                                                31,   33, 40, 64, 200, kMax};
    std::mt19937 random(20240611);
    for (int round = 0; round < 120; ++round) {
        std::vector<Input> inputs(1 + random() % 3);
        for (Input& input : inputs) {
            const std::size_t pieces = random() % 200;
            const bool longLines = random() % 2 == 0;
            for (std::size_t i = 0; i < pieces; ++i) {
                const std::size_t piece = random() % kPieces.size();
                // Mostly characters, so that lines grow longer than the small buffers.
                if ((piece == 5 || piece == 6) && longLines && random() % 8 != 0) {
                    input.text += 'x';
                    continue;
                }
                input.text += kPieces[piece];
            }
            if (random() % 6 == 0) {
                input.failAt = random() % (input.text.size() + 1);
            }
            if (random() % 3 == 0) {
                input.surrogates = base::utf8::Surrogates::Accept;
            }
        }
        // Now and then also an insertion longer than the inserter copies in one piece.
        std::vector<std::string> insertions = {"<+>"};
        if (round % 5 == 0) {
            insertions.push_back(std::string(40, '+'));
        }
        for (const std::string& insertion : insertions) {
            for (const std::int32_t position : kPositions) {
                for (const CharacterRule rule : {kClusters, kCodePoints, kBytes}) {
                    for (const LineFormat format : {kTextFile, kEditBox}) {
                        const Settings settings{position, insertion, rule, format};
                        const std::string expected = Expected(inputs, settings);
                        for (const Streaming streaming : kStreamings) {
                            ASSERT_EQ(Transform(inputs, settings, streaming), expected)
                                << "round " << round << ", position " << position << ", rule "
                                << static_cast<int>(rule) << ", format " << static_cast<int>(format)
                                << ", " << testing::PrintToString(streaming) << ", insertion of "
                                << insertion.size();
                        }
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
    for (const bool inMemory : {false, true}) {
        CountingSink sink;
        LineInserter inserter(3, "|", kClusters, kTextFile, sink, 1000);
        if (inMemory) {
            inserter.Transform(std::string_view(text));
        } else {
            MemorySource source(text);
            inserter.Transform(source);
        }
        inserter.Flush();
        EXPECT_EQ(sink.size, 6000u);
        EXPECT_LE(sink.writes, 7u);
        EXPECT_LE(sink.largest, 1000u);
    }
}

}  // namespace

}  // namespace core
