// Checks the operations on lines against one reference: the lines of a plain split, each with the
// insertion at the character boundary that tests/fuzz/character_reference finds (code points
// decoded by value, clusters by the slow segmentation), every byte of the line kept. InsertText
// and InsertIntoLine on the line, and InsertIntoLines over it read as a CR LF text, into a
// one-view sink, a parts sink and a CrLfTextSink, must all give it, failures included.
// (fuzz_line_inserter streams.)
//
// Input: one byte of flags (the character rule, whether the position text is the insertion),
// four bytes of position, one byte of insertion length, the insertion, then the line (also read
// as a CR LF text).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_insertion.h"
#include "core/text_lines.h"
#include "tests/fuzz/character_reference.h"
#include "tests/plain_split.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

struct Outcome {
    std::vector<std::string> lines;
    std::string error;
};

template <class Sink>
Outcome RunInsertIntoLines(std::string_view text, std::string_view positionText,
                           std::string_view insertion, core::CharacterRule rule, Sink makeSink)
{
    Outcome outcome;
    try {
        core::InsertIntoLines(core::CrLfLines(text), positionText, insertion,
                              makeSink(outcome.lines), rule);
    } catch (const core::EConvertError& e) {
        outcome.error = e.Message();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6) {
        return 0;
    }
    const core::CharacterRule rule = tests::character_reference::RuleOf(data[0]);
    const bool positionFromInsertion = (data[0] & 4) != 0;
    const auto position = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
        static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 6, size - 6);
    const std::string_view insertion = rest.substr(0, std::min<std::size_t>(data[5], rest.size()));
    const std::string_view line = rest.substr(insertion.size());

    const std::vector<std::size_t> boundaries =
        tests::character_reference::CharacterOffsets(line, rule, base::utf8::Surrogates::Reject);
    const std::int64_t keep = std::clamp<std::int64_t>(
        std::int64_t{position} - 1, 0, static_cast<std::int64_t>(boundaries.size() - 1));
    const std::size_t at = boundaries[static_cast<std::size_t>(keep)];
    Check(core::InsertionOffset(line, position, rule) == at, "offset on the reference boundary");

    std::string inserted(line);
    core::InsertText(insertion, inserted, position, rule);
    const std::string expected =
        std::string(line.substr(0, at)).append(insertion).append(line.substr(at));
    Check(inserted == expected, "InsertText keeps every byte around the insertion");

    const std::string positionText =
        positionFromInsertion ? std::string(insertion) : std::to_string(position);
    Check(core::InsertIntoLine("", positionText, insertion, rule).empty(), "empty line unchanged");

    // The reference for a whole text: each line of a plain split with the insertion at the
    // reference's boundary, the position converted at the first non-empty line, stopping there
    // when it fails.
    Outcome reference;
    try {
        for (const std::string_view each : tests::Contents(tests::PlainCrLfSplit(line))) {
            if (each.empty()) {
                reference.lines.emplace_back();
                continue;
            }
            const std::size_t eachAt = tests::character_reference::InsertionPoint(
                each, core::CharsBeforeInsertion(core::TextToInteger(positionText)), rule,
                base::utf8::Surrogates::Reject);
            reference.lines.push_back(
                std::string(each.substr(0, eachAt)).append(insertion).append(each.substr(eachAt)));
        }
    } catch (const core::EConvertError& e) {
        reference.error = e.Message();
    }
    if (!positionFromInsertion && !line.empty()) {
        Check(core::InsertIntoLine(line, positionText, insertion, rule) == expected,
              "InsertIntoLine inserts at the reference's boundary");
    }

    const Outcome oneView =
        RunInsertIntoLines(line, positionText, insertion, rule, [](std::vector<std::string>& out) {
            return [&out](std::string_view result) { out.emplace_back(result); };
        });
    Check(oneView.lines == reference.lines && oneView.error == reference.error,
          "InsertIntoLines with a one-view sink gives the reference");
    const Outcome parts =
        RunInsertIntoLines(line, positionText, insertion, rule, [](std::vector<std::string>& out) {
            return [&out](std::string_view a, std::string_view b, std::string_view c) {
                out.push_back(std::string(a).append(b).append(c));
            };
        });
    Check(parts.lines == reference.lines && parts.error == reference.error,
          "InsertIntoLines with a parts sink gives the reference");

    // After what `out` held, each line and CR LF; on failure, the lines before it.
    std::string joined = "kept";
    for (const std::string& each : reference.lines) {
        joined.append(each).append("\r\n");
    }
    std::string out = "kept";
    std::string error;
    try {
        core::InsertIntoLines(core::CrLfLines(line), positionText, insertion,
                              core::CrLfTextSink(out), rule);
    } catch (const core::EConvertError& e) {
        error = e.Message();
    }
    Check(out == joined && error == reference.error,
          "InsertIntoLines into a CrLfTextSink gives the reference");
    return 0;
}
