// Every case of the Unicode Consortium's GraphemeBreakTest.txt, read at run time from the
// installed Unicode Character Database: the Scanner, AdvanceClusters for every count, and the
// slow reference the fuzz targets check against must all give exactly its boundaries.

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "core/grapheme.h"
#include "tests/fuzz/grapheme_reference.h"

namespace core {

namespace {

struct Case {
    int lineNumber = 0;
    std::string text;  // the line as the file has it, for messages
    std::vector<char32_t> codePoints;
    std::vector<bool> starts;  // for each code point, whether a cluster starts there
};

// The path CMake found; a Windows build under Wine sees the Unix root as drive Z:.
std::string DataPath()
{
    std::string path = MORVELIN_GRAPHEME_BREAK_TEST;
#ifdef _WIN32
    if (path.starts_with('/')) {
        path.insert(0, "Z:");
    }
#endif
    return path;
}

struct Data {
    std::vector<Case> cases;
    std::string error;  // why there are none
};

// Lines such as "÷ 0020 × 0308 ÷ 0020 ÷	# comment": ÷ a boundary, × none, code points in
// hex.
Data ReadCases(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {{},
                "cannot open " + path +
                    "; it comes with Debian's unicode-data package (scripts/setup installs it)"};
    }
    Data data;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const std::string fields = line.substr(0, line.find('#'));
        if (fields.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        Case c{number, line, {}, {}};
        std::istringstream tokens(fields);
        bool boundary = false;
        for (std::string token; tokens >> token;) {
            if (token == "÷" || token == "×") {
                boundary = token == "÷";
            } else {
                c.codePoints.push_back(static_cast<char32_t>(std::stoul(token, nullptr, 16)));
                c.starts.push_back(boundary);
            }
        }
        data.cases.push_back(std::move(c));
    }
    if (data.cases.empty()) {
        data.error = path + " holds no test case";
    }
    return data;
}

// Read once for all the tests below; a missing file fails each of them with the reason.
const Data& Loaded()
{
    static const Data data = ReadCases(DataPath());
    return data;
}

std::string Where(const Case& c) { return "line " + std::to_string(c.lineNumber) + ": " + c.text; }

TEST(GraphemeConformance, ScannerStartsClustersWhereTheFileBreaks)
{
    const Data& data = Loaded();
    ASSERT_TRUE(data.error.empty()) << data.error;
    for (const Case& c : data.cases) {
        grapheme::Scanner scanner;
        std::vector<bool> starts;
        for (const char32_t codePoint : c.codePoints) {
            starts.push_back(scanner.StartsCluster(codePoint));
        }
        EXPECT_EQ(starts, c.starts) << Where(c);
    }
}

TEST(GraphemeConformance, AdvanceClustersStopsAtEachBoundaryOfTheFile)
{
    const Data& data = Loaded();
    ASSERT_TRUE(data.error.empty()) << data.error;
    for (const Case& c : data.cases) {
        // The bytes of the case and, in order, the offset at which each cluster starts.
        std::string text;
        std::vector<std::size_t> clusters;
        for (std::size_t i = 0; i < c.codePoints.size(); ++i) {
            if (c.starts[i]) {
                clusters.push_back(text.size());
            }
            base::utf8::AppendChar(c.codePoints[i], text);
        }
        // Held without a terminating NUL, so that a read past the end shows.
        const std::vector<char> exact(text.begin(), text.end());
        const std::string_view view(exact.data(), exact.size());
        for (std::size_t count = 0; count <= clusters.size() + 1; ++count) {
            const std::size_t expected = count < clusters.size() ? clusters[count] : text.size();
            // A surrogate, should the file hold one, is kept in the 3-byte form AppendChar gives.
            EXPECT_EQ(grapheme::AdvanceClusters(view, count, base::utf8::Surrogates::Accept),
                      expected)
                << Where(c) << "\n"
                << count << " clusters";
        }
    }
}

TEST(GraphemeConformance, ReferenceStartsClustersWhereTheFileBreaks)
{
    const Data& data = Loaded();
    ASSERT_TRUE(data.error.empty()) << data.error;
    for (const Case& c : data.cases) {
        EXPECT_EQ(tests::grapheme_reference::ClusterStarts(c.codePoints), c.starts) << Where(c);
    }
}

}  // namespace

}  // namespace core
