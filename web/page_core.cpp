// The core as the web page calls it, from a Web Worker: one input a run, read from the page and
// written back to it a buffer at a time, in the encodings morvelin-cli reads and writes, so that
// a file gives the same bytes through the page as through the program. No exception leaves for
// JavaScript: each call returns how it ended.

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/text_rules.h"
#include "base/utf8.h"
#include "core/byte_stream.h"
#include "core/cp1251.h"
#include "core/exception.h"
#include "core/line_inserter.h"
#include "core/line_insertion.h"
#include "core/utf16_stream.h"

// The worker's side, in web/worker.js. Reading waits, for the next bytes of the input and for
// the output to take more, while the worker's other work goes on: a run is called through
// Asyncify, which unwinds and rewinds the calls from morvelin_run down to here (the functions in
// asyncify_only.txt). Gives how many bytes it put into `buffer`, 0 at the end of the input, -1
// when it cannot be read.
EM_ASYNC_JS(int, morvelin_read_input, (char* buffer, std::size_t size),
            { return await Module.readInput(buffer, size); });
// Takes the next bytes of the output.
EM_JS(void, morvelin_write_output, (const char* bytes, std::size_t size),
      { Module.writeOutput(bytes, size); });

namespace web {

namespace {

// How a run ended; the worker reads the same numbers.
enum Outcome : int {
    kDone = 0,
    kPositionNotAnInteger = 1,  // the message is the error box's text for it
    kInputUnreadable = 2,       // the worker knows why
    kOutOfMemory = 3,
    kFailed = 4,                // the message says why
    kInsertionUnencodable = 5,  // the message is the first character the encoding cannot hold
};

// The input's encoding as the user chose it, the same numbers in the worker.
enum class Encoding : int {
    Utf8 = 0,  // or UTF-16 where the input begins with a UTF-16 byte-order mark
    Cp1251 = 1,
};

struct InputUnreadable : std::exception {};

class PageInput : public core::ByteSource {
public:
    std::size_t Read(std::span<char> buffer) override
    {
        const int read = morvelin_read_input(buffer.data(), buffer.size());
        if (read < 0) {
            throw InputUnreadable();
        }
        return static_cast<std::size_t>(read);
    }
};

class PageOutput : public core::ByteSink {
public:
    void Write(std::string_view bytes) override
    {
        morvelin_write_output(bytes.data(), bytes.size());
    }
};

// Counts the lines of the text written through it, as the output box reports them: a last line
// without a break counts too, and a byte-order mark at the start, which is no character, opens
// none.
class LineCounter : public core::ByteSink {
public:
    explicit LineCounter(core::ByteSink& sink) : sink_(sink) {}

    void Write(std::string_view bytes) override
    {
        if (bytes.empty()) {
            return;
        }
        sink_.Write(bytes);
        if (std::exchange(atStart_, false) && bytes.starts_with(kMark)) {
            bytes.remove_prefix(kMark.size());
        }
        if (!bytes.empty()) {
            breaks_ += static_cast<double>(std::count(bytes.begin(), bytes.end(), '\n'));
            openLine_ = bytes.back() != '\n';
        }
    }

    [[nodiscard]] double Lines() const noexcept { return breaks_ + (openLine_ ? 1 : 0); }

private:
    static constexpr std::string_view kMark = "\xEF\xBB\xBF";

    core::ByteSink& sink_;
    bool atStart_ = true;
    double breaks_ = 0;
    bool openLine_ = false;
};

std::string g_message;
double g_lines = 0;

// A failure with a message, which may itself fail to be made for want of memory.
template <class Message>
[[nodiscard]] int Failed(int outcome, Message message) noexcept
{
    try {
        g_message = message();
        return outcome;
    } catch (...) {
        return kOutOfMemory;
    }
}

// Larger than the native programs' buffers: each buffer costs a call into JavaScript, which costs
// more than the cache that a smaller one would keep warm.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// One input through the inserter; gives the number of lines written.
double Insert(core::ByteSource& source, core::ByteSink& sink, std::int32_t position,
              std::string_view insertion, core::CharacterRule rule,
              base::utf8::Surrogates surrogates = base::utf8::Surrogates::Reject)
{
    LineCounter counted(sink);
    core::LineInserter inserter(position, insertion, rule, core::LineFormat::TextFile, counted,
                                kBufferSize);
    inserter.Transform(source, surrogates);
    inserter.Flush();
    return counted.Lines();
}

void Transform(std::int32_t position, std::string_view insertion, Encoding encoding)
{
    PageInput input;
    PageOutput output;
    if (encoding == Encoding::Cp1251) {
        // One byte is one character, and the insertion is in cp1251 already.
        g_lines = Insert(input, output, position, insertion, core::CharacterRule::Bytes);
        return;
    }
    core::MarkDetector marked(input);
    const std::optional<core::ByteOrder> order = marked.Mark();
    if (!order) {
        g_lines = Insert(marked, output, position, insertion, core::CharacterRule::Clusters);
        return;
    }
    core::Utf16Encoder encoder(output, *order);
    core::Utf16Decoder decoder(marked, *order);
    // An unpaired surrogate is one character, never split by the insertion.
    g_lines = Insert(decoder, encoder, position, insertion, core::CharacterRule::Clusters,
                     base::utf8::Surrogates::Accept);
    encoder.Finish();
    if (const std::optional<char> odd = decoder.OddByte()) {
        output.Write(std::string_view(&*odd, 1));
    }
}

// The texts of a run as the core takes them.
struct RunTexts {
    std::int32_t position = 0;
    std::string insertion;
};

// Reads the position as the window does, then puts the UTF-8 insertion into the input's
// encoding, in the order morvelin-cli checks them. Gives kDone, or how it failed with the message
// for it.
[[nodiscard]] int Prepare(std::string_view positionText, std::string_view insertion,
                          Encoding encoding, RunTexts& texts) noexcept
{
    g_message.clear();
    try {
        texts.position = core::TextToInteger(positionText);
        texts.insertion = encoding == Encoding::Cp1251 ? core::cp1251::FromUtf8(insertion)
                                                       : std::string(insertion);
        return kDone;
    } catch (const core::EConvertError& e) {
        return Failed(kPositionNotAnInteger, [&e] { return app::ErrorBoxText(e.Message()); });
    } catch (const core::cp1251::UnencodableError& e) {
        return Failed(kInsertionUnencodable, [&e] { return e.Character(); });
    } catch (...) {
        return kOutOfMemory;
    }
}

}  // namespace

}  // namespace web

extern "C" {

// Whether a run with these texts can start: kDone, kPositionNotAnInteger with the error box's
// text for it as the message, or kInsertionUnencodable.
EMSCRIPTEN_KEEPALIVE int morvelin_check(const char* positionText, std::size_t positionSize,
                                        const char* insertion, std::size_t insertionSize,
                                        int encoding) noexcept
{
    web::RunTexts texts;
    return web::Prepare(std::string_view(positionText, positionSize),
                        std::string_view(insertion, insertionSize),
                        static_cast<web::Encoding>(encoding), texts);
}

// Runs the input through the core: the position text as the window reads it, the insertion text
// in UTF-8, written in the input's encoding.
EMSCRIPTEN_KEEPALIVE int morvelin_run(const char* positionText, std::size_t positionSize,
                                      const char* insertion, std::size_t insertionSize,
                                      int encoding) noexcept
{
    web::g_lines = 0;
    web::RunTexts texts;
    if (const int prepared = web::Prepare(std::string_view(positionText, positionSize),
                                          std::string_view(insertion, insertionSize),
                                          static_cast<web::Encoding>(encoding), texts);
        prepared != web::kDone) {
        return prepared;
    }
    try {
        web::Transform(texts.position, texts.insertion, static_cast<web::Encoding>(encoding));
        return web::kDone;
    } catch (const web::InputUnreadable&) {
        return web::kInputUnreadable;
    } catch (const std::bad_alloc&) {
        return web::kOutOfMemory;
    } catch (const std::exception& e) {
        return web::Failed(web::kFailed, [&e] { return std::string(e.what()); });
    } catch (...) {
        return web::kFailed;
    }
}

// The message of the last call that ended with one, UTF-8 with a terminating NUL.
EMSCRIPTEN_KEEPALIVE const char* morvelin_message() noexcept { return web::g_message.c_str(); }

// The lines of the last run's output.
EMSCRIPTEN_KEEPALIVE double morvelin_lines() noexcept { return web::g_lines; }

}  // extern "C"
