#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/file_pipeline.h"
#include "tests/string_streams.h"
#include "tests/table_rows.h"

namespace core {

using tests::RowName;
using tests::StringSink;
using namespace std::string_literals;

namespace {

using Outcome = FilePipeline::Outcome;

// The ways a front end hands an input over: a piece of any size through Feed, or read straight
// into InputSpace.
enum class Push { Bytes, Triples, Whole, IntoSpace };

[[nodiscard]] Outcome PushInput(FilePipeline& pipeline, std::string_view bytes, Push push)
{
    Outcome outcome = Outcome::Done;
    while (!bytes.empty() && outcome == Outcome::Done) {
        std::size_t size = push == Push::Bytes ? 1 : push == Push::Triples ? 3 : bytes.size();
        if (push == Push::IntoSpace) {
            const std::span<char> space = pipeline.InputSpace();
            size = std::min(size, space.size());
            bytes.copy(space.data(), size);
            outcome = pipeline.CommitInput(size);
        } else {
            size = std::min(size, bytes.size());
            outcome = pipeline.Feed(bytes.substr(0, size));
        }
        bytes.remove_prefix(size);
    }
    return outcome;
}

struct Result {
    std::string output;
    std::uint64_t lines = 0;
    std::vector<Outcome> outcomes;
};

[[nodiscard]] Result RunFiles(const std::vector<std::string>& files, std::int32_t position,
                              std::string_view insertion, Push push,
                              FilePipeline::Encoding encoding = FilePipeline::Encoding::Utf8,
                              CharacterRule rule = CharacterRule::Clusters, bool countLines = true)
{
    StringSink sink;
    FilePipeline pipeline(sink, {position, insertion, rule, encoding, false,
                                 LineInserter::kMinBufferSize, countLines});
    Result run;
    for (const std::string& file : files) {
        pipeline.BeginInput();
        run.outcomes.push_back(PushInput(pipeline, file, push));
        pipeline.EndInput();
    }
    pipeline.Finish();
    run.output = sink.text;
    run.lines = pipeline.Lines();
    return run;
}

struct FilesRow {
    const char* name;
    std::vector<std::string> files;
    std::int32_t position;
    std::string insertion;
    std::string expected;
    std::uint64_t lines;
};

void PrintTo(const FilesRow& row, std::ostream* out) { *out << row.name; }

class FilePipelineTest : public testing::TestWithParam<FilesRow> {};

// Whatever the files hold, each one's bytes come out in its own encoding: the line break added
// after a file that ends inside a line is that file's, and so is an odd last byte of a UTF-16
// file, which comes after that break. The same however the bytes are pushed.
TEST_P(FilePipelineTest, KeepsEachFileInItsEncoding)
{
    const FilesRow& row = GetParam();
    for (const Push push : {Push::Bytes, Push::Triples, Push::Whole, Push::IntoSpace}) {
        const Result run = RunFiles(row.files, row.position, row.insertion, push);
        EXPECT_EQ(run.output, row.expected) << static_cast<int>(push);
        EXPECT_EQ(run.lines, row.lines) << static_cast<int>(push);
    }
    // Lines left uncounted change nothing written.
    const Result uncounted = RunFiles(row.files, row.position, row.insertion, Push::Whole,
                                      FilePipeline::Encoding::Utf8, CharacterRule::Clusters, false);
    EXPECT_EQ(uncounted.output, row.expected);
    EXPECT_EQ(uncounted.lines, 0U);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, FilePipelineTest, testing::Values(
    // Notepad saves an empty "Unicode" file as its mark alone: no line, so no break after it.
    FilesRow{"MarkOnlyThenUtf8", {"\xFF\xFE", "\nabc\n"}, 1, ">", "\xFF\xFE\n>abc\n", 2},
    FilesRow{"Utf16MarkOnly", {"\xFF\xFE"}, 1, ">", "\xFF\xFE", 0},
    FilesRow{"Utf8MarkOnly", {"\xEF\xBB\xBF"}, 1, ">", "\xEF\xBB\xBF", 0},
    FilesRow{"StartOfMarkIsText", {"\xEF\xBB"}, 1, ">", ">\xEF\xBB", 1},
    FilesRow{"OneByte", {"a"}, 1, ">", ">a", 1},
    FilesRow{"CrIsNoBreak", {"a\rb\rc"}, 9, ">", "a\rb\rc>", 1},
    FilesRow{"Empty", {""}, 1, ">", "", 0},
    // The inserted line break ends the line's text, not the line: the file still owes one.
    FilesRow{"InsertedBreakThenUtf16", {"abc", "\xFF\xFE" "b\0\n\0"s}, 9, "\n",
             "abc\n\n\xFF\xFE" "b\0\n\0\n\0"s, 4},
    FilesRow{"Utf16InsertedBreakThenUtf8", {"\xFF\xFE" "b\0"s, "abc\n"}, 9, "\n",
             "\xFF\xFE" "b\0\n\0\n\0" "abc\n\n"s, 4},
    FilesRow{"Utf16CrLfBreakThenUtf8", {"\xFF\xFE" "a\0\r\0\n\0" "b\0"s, "c"}, 1, ">",
             "\xFF\xFE>\0a\0\r\0\n\0>\0b\0\r\0\n\0>c"s, 3},
    FilesRow{"BigEndianThenLittleEndian", {"\xFE\xFF\0a"s, "\xFF\xFE" "b\0"s}, 1, ">",
             "\xFE\xFF\0>\0a\0\n\xFF\xFE>\0b\0"s, 2},
    FilesRow{"SurrogatePairIsOneCharacter", {"\xFF\xFE\x3D\xD8\x00\xDE" "a\0"s}, 2, "|",
             "\xFF\xFE\x3D\xD8\x00\xDE|\0a\0"s, 1},
    FilesRow{"LoneSurrogateIsOneCharacter", {"\xFF\xFE\x3D\xD8" "a\0"s}, 2, "|",
             "\xFF\xFE\x3D\xD8|\0a\0"s, 1},
    FilesRow{"OddByteAfterAddedBreak", {"\xFF\xFE" "a\0X"s, "b\n"}, 9, "|",
             "\xFF\xFE" "a\0|\0\n\0X" "b|\n"s, 2},
    FilesRow{"OddByteWaitsPastEmptyFile", {"\xFF\xFE" "a\0X"s, "", "c"}, 9, "|",
             "\xFF\xFE" "a\0|\0\n\0X" "c|"s, 2},
    FilesRow{"OddByteOfLastFile", {"b", "\xFF\xFE" "a\0X"s, ""}, 9, "|",
             "b|\n\xFF\xFE" "a\0|\0X"s, 2}),
    RowName());
// clang-format on

// A file in cp1251 is bytes, each a character, the bytes of a UTF-8 mark included.
TEST(FilePipelineEncodingTest, Cp1251BytesAreCharacters)
{
    for (const Push push : {Push::Bytes, Push::Whole, Push::IntoSpace}) {
        const Result run = RunFiles({"\xEF\xBB\xBF\xCF\xF0\n\xFF\xFE"}, 2, "\xE6", push,
                                    FilePipeline::Encoding::Cp1251, CharacterRule::Bytes);
        EXPECT_EQ(run.output, "\xEF\xE6\xBB\xBF\xCF\xF0\n\xFF\xE6\xFE");
        EXPECT_EQ(run.lines, 2U);
    }
}

// An insertion that UTF-16 cannot hold rejects a UTF-16 file, and nothing of it is written;
// the next file goes through.
TEST(FilePipelineEncodingTest, Utf16FileNeedsUtf8Insertion)
{
    for (const Push push : {Push::Bytes, Push::Whole, Push::IntoSpace}) {
        const Result run = RunFiles({"\xFF\xFE"
                                     "b\0"s,
                                     "a\n"},
                                    1, "\xFF", push);
        EXPECT_EQ(run.outcomes, (std::vector{Outcome::InsertionNotUtf16, Outcome::Done}));
        EXPECT_EQ(run.output,
                  "\xFF"
                  "a\n");
    }
}

struct CheckRow {
    const char* name;
    std::string position;
    std::string insertion;
    FilePipeline::Encoding encoding;
    Outcome outcome;
    std::string insertionOut;
};

void PrintTo(const CheckRow& row, std::ostream* out) { *out << row.name; }

class FilePipelineCheckTest : public testing::TestWithParam<CheckRow> {};

// The position first, as the window reads it, then the insertion in the input's encoding.
TEST_P(FilePipelineCheckTest, ChecksPositionThenInsertion)
{
    const CheckRow& row = GetParam();
    const FilePipeline::Texts texts =
        FilePipeline::Check(row.position, row.insertion, row.encoding);
    EXPECT_EQ(texts.outcome, row.outcome);
    EXPECT_EQ(texts.insertion, row.insertionOut);
    if (row.outcome == Outcome::Done) {
        EXPECT_EQ(texts.position, 12);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, FilePipelineCheckTest, testing::Values(
    CheckRow{"Utf8", " $c", "Ж", FilePipeline::Encoding::Utf8, Outcome::Done, "Ж"},
    CheckRow{"Cp1251", "12", "Ж", FilePipeline::Encoding::Cp1251, Outcome::Done, "\xC6"},
    CheckRow{"Utf16", "12", "\xED\xA0\xBD", FilePipeline::Encoding::Utf16Le, Outcome::Done,
             "\xED\xA0\xBD"},
    CheckRow{"PositionFirst", "1,5", "中", FilePipeline::Encoding::Cp1251,
             Outcome::PositionNotAnInteger, ""},
    CheckRow{"Cp1251HasNoCharacter", "1", "a中", FilePipeline::Encoding::Cp1251,
             Outcome::InsertionUnencodable, ""},
    CheckRow{"Utf16NeedsUtf8", "1", "a\xFF", FilePipeline::Encoding::Utf16Be,
             Outcome::InsertionNotUtf16, ""}),
    RowName());
// clang-format on

TEST(FilePipelineCheckTest, NamesTheCharacterCp1251Lacks)
{
    EXPECT_EQ(FilePipeline::Check("1", "a中b", FilePipeline::Encoding::Cp1251).character, "中");
}

}  // namespace

}  // namespace core
