// Checks LineInserter, the streaming loop behind the window's process command and morvelin-cli,
// against a reference as plain as can be: each input split into lines by a plain search, each
// line's insertion point taken from tests/fuzz/character_reference (code points decoded by value,
// clusters by the slow segmentation). Several inputs go through one inserter in buffers of any
// size down to the smallest, read in chunks of any size, or handed over whole from memory; an
// input may be UTF-16 converted (lone surrogates kept whole), and its source may fail at any byte,
// after which the run goes on with the next input.
//
// Input: one byte of flags (character rule, line format, whether whole inputs come from memory,
// whether the caller flushes after each input), one byte choosing the buffer size, two bytes of
// position, one byte seeding the chunk sizes, failures and surrogate choices, one byte of
// insertion length, the insertion, then the inputs, separated by 0xFE bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_inserter.h"
#include "core/line_insertion.h"
#include "tests/chunked_source.h"
#include "tests/fuzz/character_reference.h"
#include "tests/stream_reference.h"

namespace {

constexpr char kSeparator = '\xFE';
constexpr std::size_t kWhole = std::string_view::npos;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

std::string Reference(const std::vector<tests::StreamInput>& inputs, std::int32_t position,
                      std::string_view insertion, core::CharacterRule rule, core::LineFormat format)
{
    return tests::ReferenceOutput(
        inputs, position, insertion, rule, format,
        [rule](std::string_view content, std::size_t keep, base::utf8::Surrogates surrogates) {
            return tests::character_reference::InsertionPoint(content, keep, rule, surrogates);
        });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6) {
        return 0;
    }
    const core::CharacterRule rule = tests::character_reference::RuleOf(data[0]);
    const core::LineFormat format =
        (data[0] & 4) != 0 ? core::LineFormat::EditBox : core::LineFormat::TextFile;
    const bool fromMemory = (data[0] & 8) != 0;
    const bool flushEach = (data[0] & 16) != 0;
    // Mostly small buffers, where lines run across many of them.
    const std::size_t bufferSize =
        core::LineInserter::kMinBufferSize + (data[1] & 0x3F) * ((data[1] & 0x40) != 0 ? 61 : 1);
    const auto position16 = static_cast<std::int16_t>(data[2] | data[3] << 8);
    const std::int32_t position = position16 == std::numeric_limits<std::int16_t>::max()
                                      ? std::numeric_limits<std::int32_t>::max()
                                  : position16 == std::numeric_limits<std::int16_t>::min()
                                      ? std::numeric_limits<std::int32_t>::min()
                                      : position16;
    std::minstd_rand random(data[4] + 1U);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 6, size - 6);
    const std::string_view insertion = rest.substr(0, std::min<std::size_t>(data[5], rest.size()));

    std::vector<tests::StreamInput> inputs;
    std::string_view texts = rest.substr(insertion.size());
    while (true) {
        const std::size_t end = texts.find(kSeparator);
        tests::StreamInput input{texts.substr(0, end)};
        if (random() % 5 == 0) {
            input.failAt = random() % (input.text.size() + 1);
        }
        if (random() % 3 == 0) {
            input.surrogates = base::utf8::Surrogates::Accept;
        }
        inputs.push_back(input);
        if (end == std::string_view::npos) {
            break;
        }
        texts.remove_prefix(end + 1);
    }

    std::string out;
    core::AppendingSink sink(out);
    core::LineInserter inserter(position, insertion, rule, format, sink, bufferSize);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const tests::StreamInput& input = inputs[i];
        if (fromMemory && input.failAt == kWhole) {
            inserter.Transform(input.text, input.surrogates);
        } else {
            tests::ChunkedSource source(input.text, input.failAt, [&random](std::size_t most) {
                return random() % 4 == 0 ? most : 1 + random() % most;
            });
            bool failed = false;
            try {
                inserter.Transform(source, input.surrogates);
            } catch (const tests::ReadFailed&) {
                failed = true;
            }
            Check(failed == (input.failAt != kWhole), "the source's failure, and only it, leaves");
            // All that the inputs gave is out, without a Flush by the caller.
            const std::vector<tests::StreamInput> done(inputs.data(), inputs.data() + i + 1);
            Check(!failed || out == Reference(done, position, insertion, rule, format),
                  "a failed read leaves its input's lines written and flushed");
        }
        if (flushEach) {
            inserter.Flush();
        }
    }
    inserter.Flush();
    Check(out == Reference(inputs, position, insertion, rule, format),
          "LineInserter agrees with the plain line split and the reference characters");
    return 0;
}
