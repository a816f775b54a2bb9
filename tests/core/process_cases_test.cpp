#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "core/byte_stream.h"
#include "core/line_inserter.h"
#include "core/line_insertion.h"
#include "tests/table_rows.h"

// The cases of tests/process_cases.tsv, which the web page's tests run in the browsers too: the
// position converted first, then the lines of a text file through the streaming inserter.

namespace core {

using tests::RowName;

namespace {

struct ProcessCase {
    std::string name;
    std::string input;
    std::string positionText;
    std::string insertion;
    std::string result;
    // Whether `result` is the message of a failure rather than the output.
    bool fails = false;
};

void PrintTo(const ProcessCase& row, std::ostream* out) { *out << row.name; }

// A field with its escapes replaced: \n, \r, \t, \\ and \u{XXXX}.
std::string Unescaped(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char kind = field[++i];
        if (kind == 'n') {
            out += '\n';
        } else if (kind == 'r') {
            out += '\r';
        } else if (kind == 't') {
            out += '\t';
        } else if (kind == 'u' && field.substr(i + 1, 1) == "{") {
            const std::size_t close = field.find('}', i);
            const std::string digits(field.substr(i + 2, close - i - 2));
            base::utf8::AppendChar(static_cast<char32_t>(std::stoul(digits, nullptr, 16)), out);
            i = close;
        } else {
            out += kind;
        }
    }
    return out;
}

std::vector<ProcessCase> LoadCases()
{
    std::ifstream file(MORVELIN_PROCESS_CASES, std::ios::binary);
    std::vector<ProcessCase> cases;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) {
            fields.push_back(Unescaped(field));
        }
        // A line that ends in an empty field leaves it out.
        fields.resize(5);
        ProcessCase row{fields[0], fields[1], fields[2], fields[3], fields[4]};
        if (row.result.starts_with('!')) {
            row.result.erase(0, 1);
            row.fails = true;
        }
        cases.push_back(std::move(row));
    }
    return cases;
}

class ProcessCasesTest : public testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessCasesTest, GivesTheResult)
{
    const ProcessCase& row = GetParam();
    std::int32_t position = 0;
    try {
        position = TextToInteger(row.positionText);
        EXPECT_FALSE(row.fails) << "converted to " << position;
    } catch (const EConvertError& e) {
        EXPECT_TRUE(row.fails) << e.Message();
        EXPECT_EQ(e.Message(), row.result);
        return;
    }
    // Lines across buffers as well as in one.
    for (const std::size_t bufferSize :
         {LineInserter::kMinBufferSize, LineInserter::kDefaultBufferSize}) {
        std::string out;
        AppendingSink sink(out);
        LineInserter inserter(position, row.insertion, CharacterRule::Clusters,
                              LineFormat::TextFile, sink, bufferSize);
        MemorySource source(row.input);
        inserter.Transform(source);
        inserter.Flush();
        EXPECT_EQ(out, row.result) << "buffer " << bufferSize;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessCasesTest, testing::ValuesIn(LoadCases()), RowName());

TEST(ProcessCasesFile, IsRead) { EXPECT_TRUE(std::ifstream(MORVELIN_PROCESS_CASES).good()); }

}  // namespace

}  // namespace core
