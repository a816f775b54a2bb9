// Checks the core's FilePipeline, which morvelin-cli and the web page push the files of a run
// through, one streaming LineInserter for them all, each file's bytes in its own encoding, against
// a reference that works a whole file at a time: each file's encoding told by its first two bytes,
// UTF-16 decoded by base::ToUtf8 and encoded again by base::ToWide, its lines by
// tests::ReferenceOutput over character_reference, and the files put together as cat would, the
// line break added after a file that ends inside a line written in that file's encoding, with the
// odd last byte of a UTF-16 file after it. The files mix UTF-8 with and without a mark, UTF-16LE
// and BE with theirs, odd lengths, empty files and files that end without a break, read in chunks
// of any size into buffers down to the smallest, and pushed as the front ends push them: a read
// straight into the pipeline's space, or a piece fed from memory of the reader's own. A read may
// fail at any byte, which ends the file there, as the program's reports do.
//
// Input: one byte of flags (bit 0: count code points rather than clusters; bit 1: UTF-16 comes
// out as UTF-8 text, as on a console), one byte choosing the buffer size, two bytes of position,
// one byte seeding the read sizes and failures, one byte of insertion length, the insertion
// (UTF-8, as the program demands where a file is UTF-16), then the files: for each a byte naming
// the mark put before it (bits 0-1: none, FF FE, FE FF, EF BB BF), a byte of length and that
// many bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/wide_text.h"
#include "core/file_pipeline.h"
#include "core/line_insertion.h"
#include "core/utf16_stream.h"
#include "tests/chunked_source.h"
#include "tests/fuzz/character_reference.h"
#include "tests/stream_reference.h"

namespace {

using core::ByteOrder;

constexpr std::size_t kWhole = std::string_view::npos;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

struct File {
    std::string bytes;
    std::size_t failAt = kWhole;
};

// Pushes one file into the pipeline, each read into the pipeline's space or fed from a buffer
// of its own, as `random` chooses; a failed read ends the file.
template <class Source, class Random>
void PushFile(core::FilePipeline& pipeline, Source& source, Random& random)
{
    pipeline.BeginInput();
    std::vector<char> own(1 + random() % 300);
    for (;;) {
        const bool intoSpace = random() % 2 == 0;
        std::size_t read = 0;
        try {
            read = source.Read(intoSpace ? pipeline.InputSpace() : std::span<char>(own));
        } catch (const tests::ReadFailed&) {
        }
        if (read == 0) {
            break;
        }
        // The insertion is UTF-8, so every file goes through.
        Check((intoSpace ? pipeline.CommitInput(read)
                         : pipeline.Feed(std::string_view(own.data(), read))) ==
                  core::FilePipeline::Outcome::Done,
              "an input with a UTF-8 insertion is transformed");
    }
    pipeline.EndInput();
}

[[nodiscard]] std::optional<ByteOrder> MarkOf(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE")) {
        return ByteOrder::LittleEndian;
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return ByteOrder::BigEndian;
    }
    return std::nullopt;
}

// UTF-8 text in the encoding of a file: as it is for UTF-8 (or a console), else UTF-16.
[[nodiscard]] std::string Encoded(std::string_view text, std::optional<ByteOrder> order)
{
    if (!order) {
        return std::string(text);
    }
    std::string bytes;
    for (const wchar_t unit : base::ToWide(text)) {
        const auto low = static_cast<char>(unit & 0xFF);
        const auto high = static_cast<char>((unit >> 8) & 0xFF);
        bytes += order == ByteOrder::LittleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

struct Settings {
    std::int32_t position;
    std::string_view insertion;
    core::CharacterRule rule;
    bool asText;
};

[[nodiscard]] std::string Reference(const std::vector<File>& files, const Settings& settings)
{
    std::string out;
    std::string_view lastBreak = "\n";
    // The encoding of the file whose last line is open, and what goes after its line break.
    std::optional<std::optional<ByteOrder>> openLine;
    std::string heldBack;
    for (const File& file : files) {
        const std::string_view bytes = std::string_view(file.bytes).substr(0, file.failAt);
        const std::optional<ByteOrder> mark = MarkOf(bytes);
        std::string text(bytes);
        std::string tail;
        if (mark) {
            std::wstring units;
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
                const auto first = static_cast<unsigned char>(bytes[i]);
                const auto second = static_cast<unsigned char>(bytes[i + 1]);
                units += static_cast<wchar_t>(
                    *mark == ByteOrder::LittleEndian ? first | second << 8 : second | first << 8);
            }
            text = base::ToUtf8(units);
            tail = bytes.substr(bytes.size() - bytes.size() % 2);
        }
        if (text.empty()) {
            continue;
        }
        const std::optional<ByteOrder> order = settings.asText ? std::nullopt : mark;
        if (openLine) {
            out += Encoded(lastBreak, *openLine) + heldBack;
            openLine.reset();
            heldBack.clear();
        }
        const tests::StreamInput input{
            text, kWhole, mark ? base::utf8::Surrogates::Accept : base::utf8::Surrogates::Reject};
        out += Encoded(tests::ReferenceOutput({input}, settings.position, settings.insertion,
                                              settings.rule, core::LineFormat::TextFile,
                                              [&](std::string_view content, std::size_t keep,
                                                  base::utf8::Surrogates surrogates) {
                                                  return tests::character_reference::InsertionPoint(
                                                      content, keep, settings.rule, surrogates);
                                              }),
                       order);
        if (const std::size_t lf = text.rfind('\n'); lf != std::string::npos) {
            lastBreak = lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
        }
        const std::string_view lines =
            std::string_view(text).substr(text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0);
        if (!lines.empty() && !lines.ends_with('\n')) {
            openLine = order;
            heldBack = tail;
        } else {
            out += tail;
        }
    }
    return out + heldBack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6) {
        return 0;
    }
    const core::CharacterRule rule =
        (data[0] & 1) != 0 ? core::CharacterRule::CodePoints : core::CharacterRule::Clusters;
    const bool asText = (data[0] & 2) != 0;
    // Mostly small buffers, where lines and line breaks run across many of them.
    const std::size_t bufferSize =
        core::LineInserter::kMinBufferSize + (data[1] & 0x3F) * ((data[1] & 0x40) != 0 ? 61 : 1);
    const std::int32_t position = static_cast<std::int16_t>(data[2] | data[3] << 8);
    std::minstd_rand random(data[4] + 1U);
    std::string_view rest(reinterpret_cast<const char*>(data) + 6, size - 6);
    const std::string_view insertion = rest.substr(0, std::min<std::size_t>(data[5], rest.size()));
    if (base::ToUtf8(base::ToWide(insertion)) != insertion) {
        return 0;
    }
    rest.remove_prefix(insertion.size());

    std::vector<File> files;
    while (rest.size() >= 2) {
        constexpr std::string_view kMarks[] = {"", "\xFF\xFE", "\xFE\xFF", kUtf8Mark};
        File file{std::string(kMarks[rest[0] & 3])};
        const std::string_view body = rest.substr(2, static_cast<unsigned char>(rest[1]));
        file.bytes += body;
        if (random() % 5 == 0) {
            file.failAt = random() % (file.bytes.size() + 1);
        }
        files.push_back(std::move(file));
        rest.remove_prefix(2 + body.size());
    }

    std::string out;
    core::AppendingSink sink(out);
    core::FilePipeline pipeline(
        sink, {position, insertion, rule, core::FilePipeline::Encoding::Utf8, asText, bufferSize});
    for (const File& file : files) {
        tests::ChunkedSource chunked(file.bytes, file.failAt, [&random](std::size_t most) {
            return random() % 4 == 0 ? most : 1 + random() % most;
        });
        PushFile(pipeline, chunked, random);
    }
    pipeline.Finish();
    Check(out == Reference(files, {position, insertion, rule, asText}),
          "each file's bytes come out in its own encoding, as the whole-file reference has them");
    return 0;
}
