// The core as the web page calls it, from a Web Worker: one input a run, through the core's file
// pipeline, the same as morvelin-cli's, so that a file gives the same bytes through the page as
// through the program. The worker drives the run: it begins it, puts each piece of the input it
// reads straight into the pipeline's memory and hands it over, and ends it; the output comes back
// to it as the pipeline writes it. Each call returns how it ended, by a number whose name the
// worker reads from here; no exception leaves for JavaScript.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/byte_stream.h"
#include "core/file_pipeline.h"
#include "core/line_insertion.h"

// The worker's side, in web/worker.js: takes the next bytes of the output.
EM_JS(void, morvelin_write_output, (const char* bytes, std::size_t size),
      { Module.writeOutput(bytes, size); });

// How a call ends: the pipeline's outcomes, then the page's own: memory ran out; anything else,
// which a test would have caught, where the page says only that the run failed.
#define MORVELIN_PAGE_OUTCOMES(X) \
    MORVELIN_PIPELINE_OUTCOMES(X) \
    X(OutOfMemory)                \
    X(Failed)

namespace web {

namespace {

#define MORVELIN_PAGE_OUTCOME_ENUM(name) k##name,
enum Outcome : int { MORVELIN_PAGE_OUTCOMES(MORVELIN_PAGE_OUTCOME_ENUM) };
#undef MORVELIN_PAGE_OUTCOME_ENUM

#define MORVELIN_PAGE_OUTCOME_NAME(name) #name,
constexpr const char* kOutcomeNames[] = {MORVELIN_PAGE_OUTCOMES(MORVELIN_PAGE_OUTCOME_NAME)};
#undef MORVELIN_PAGE_OUTCOME_NAME

// The pipeline's outcomes come first, in their own order.
static_assert(static_cast<int>(core::FilePipeline::Outcome::InsertionNotUtf16) ==
              kInsertionNotUtf16);

[[nodiscard]] int From(core::FilePipeline::Outcome outcome) noexcept
{
    return static_cast<int>(outcome);
}

class PageOutput : public core::ByteSink {
public:
    void Write(std::string_view bytes) override
    {
        morvelin_write_output(bytes.data(), bytes.size());
    }
};

// Larger than the native programs' buffers: each buffer costs a call into JavaScript, which costs
// more than the cache that a smaller one would keep warm.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// The run under way, and what the last call that failed had to say.
struct Run {
    PageOutput output;
    std::string insertion;
    core::FilePipeline pipeline;

    // `insertionText` in the input's encoding; in cp1251 a byte is a character.
    Run(std::int32_t position, std::string insertionText, core::FilePipeline::Encoding encoding)
        : insertion(std::move(insertionText)),
          pipeline(output, {position, insertion,
                            encoding == core::FilePipeline::Encoding::Cp1251
                                ? core::CharacterRule::Bytes
                                : core::CharacterRule::Clusters,
                            encoding, false, kBufferSize})
    {
    }
};

std::unique_ptr<Run> g_run;
std::span<char> g_space;
std::string g_message;
double g_lines = 0;

// The encodings the page offers, by the names the page gives them.
[[nodiscard]] bool EncodingNamed(std::string_view name, core::FilePipeline::Encoding& encoding)
{
    if (name == "utf-8") {
        // Or UTF-16 where the input begins with a UTF-16 byte-order mark.
        encoding = core::FilePipeline::Encoding::Utf8;
    } else if (name == "cp1251") {
        encoding = core::FilePipeline::Encoding::Cp1251;
    } else {
        return false;
    }
    return true;
}

// Calls `call`, which gives an outcome, and turns what it throws into one.
template <class Call>
[[nodiscard]] int Guarded(Call call) noexcept
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kFailed;
    }
}

// Checks the texts: the position as the window reads it, then the UTF-8 insertion in the input's
// encoding, in the order morvelin-cli checks them. For InsertionUnencodable the message is the
// first character the encoding cannot hold.
[[nodiscard]] int Check(std::string_view positionText, std::string_view insertion,
                        std::string_view encodingName, core::FilePipeline::Texts& texts,
                        core::FilePipeline::Encoding& encoding)
{
    g_message.clear();
    if (!EncodingNamed(encodingName, encoding)) {
        return kFailed;
    }
    texts = core::FilePipeline::Check(positionText, insertion, encoding);
    if (texts.outcome == core::FilePipeline::Outcome::InsertionUnencodable) {
        g_message = texts.character;
    }
    return From(texts.outcome);
}

}  // namespace

}  // namespace web

extern "C" {

// The name of outcome `number`, or null past the last: the worker reads them all at start-up.
EMSCRIPTEN_KEEPALIVE const char* morvelin_outcome_name(int number) noexcept
{
    if (number < 0 || static_cast<std::size_t>(number) >= std::size(web::kOutcomeNames)) {
        return nullptr;
    }
    return web::kOutcomeNames[number];
}

// Whether a run with these texts can start. The position text as the window reads it, the
// insertion in UTF-8, the encoding by its name on the page.
EMSCRIPTEN_KEEPALIVE int morvelin_check(const char* positionText, std::size_t positionSize,
                                        const char* insertion, std::size_t insertionSize,
                                        const char* encoding, std::size_t encodingSize) noexcept
{
    return web::Guarded([&] {
        core::FilePipeline::Texts texts;
        core::FilePipeline::Encoding chosen{};
        return web::Check(std::string_view(positionText, positionSize),
                          std::string_view(insertion, insertionSize),
                          std::string_view(encoding, encodingSize), texts, chosen);
    });
}

// Begins a run with these texts, checked as morvelin_check does; any run before it is dropped.
EMSCRIPTEN_KEEPALIVE int morvelin_begin(const char* positionText, std::size_t positionSize,
                                        const char* insertion, std::size_t insertionSize,
                                        const char* encoding, std::size_t encodingSize) noexcept
{
    web::g_run.reset();
    web::g_lines = 0;
    return web::Guarded([&] {
        core::FilePipeline::Texts texts;
        core::FilePipeline::Encoding chosen{};
        if (const int checked = web::Check(std::string_view(positionText, positionSize),
                                           std::string_view(insertion, insertionSize),
                                           std::string_view(encoding, encodingSize), texts, chosen);
            checked != web::kDone) {
            return checked;
        }
        web::g_run = std::make_unique<web::Run>(texts.position, std::move(texts.insertion), chosen);
        web::g_run->pipeline.BeginInput();
        return static_cast<int>(web::kDone);
    });
}

// Where the worker puts the next bytes of the input, and how many fit: at least one.
EMSCRIPTEN_KEEPALIVE char* morvelin_space() noexcept
{
    web::g_space = web::g_run->pipeline.InputSpace();
    return web::g_space.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t morvelin_space_size() noexcept { return web::g_space.size(); }

// Takes the first `count` bytes put at morvelin_space as the input's next.
EMSCRIPTEN_KEEPALIVE int morvelin_commit(std::size_t count) noexcept
{
    return web::Guarded([count] { return web::From(web::g_run->pipeline.CommitInput(count)); });
}

// The input has ended: the rest of the output is written, and the run is over.
EMSCRIPTEN_KEEPALIVE int morvelin_end() noexcept
{
    const int outcome = web::Guarded([] {
        web::g_run->pipeline.EndInput();
        web::g_run->pipeline.Finish();
        web::g_lines = static_cast<double>(web::g_run->pipeline.Lines());
        return static_cast<int>(web::kDone);
    });
    web::g_run.reset();
    return outcome;
}

// Drops the run under way, after a failure to read or write.
EMSCRIPTEN_KEEPALIVE void morvelin_drop() noexcept { web::g_run.reset(); }

// The message of the last call that ended with one, UTF-8 with a terminating NUL.
EMSCRIPTEN_KEEPALIVE const char* morvelin_message() noexcept { return web::g_message.c_str(); }

// The lines of the last run's output.
EMSCRIPTEN_KEEPALIVE double morvelin_lines() noexcept { return web::g_lines; }

}  // extern "C"
