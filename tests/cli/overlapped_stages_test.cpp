#include <atomic>
#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>

#include <cstring>
#endif

#include "cli/concurrency.h"
#include "cli/input/read_ahead.h"
#include "cli/io_error.h"
#include "cli/output/write_behind.h"
#include "tests/chunked_source.h"
#include "tests/string_streams.h"

namespace cli {

using tests::StringSink;

// The stages that read ahead of the transform and write behind it, each on a thread of its own:
// what comes out is what went in, in order, a failure where it happened, and nothing waits for
// ever, whoever stops first. Small buffers, so that the ring goes round many times.

namespace {

constexpr std::size_t kBuffer = 64;

[[nodiscard]] std::string Text(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    text.resize(size);
    return text;
}

// Reads of 1 to `most` bytes, as a pipe may give them or a reader ask for them.
class Sizes {
public:
    explicit Sizes(unsigned seed) : random_(seed) {}

    [[nodiscard]] std::size_t operator()(std::size_t most) { return 1 + random_() % most; }

private:
    std::minstd_rand random_;
};

[[nodiscard]] std::string NextAll(ReadAhead& ahead)
{
    std::string out;
    while (true) {
        const std::string_view next = ahead.Next();
        if (next.empty()) {
            return out;
        }
        out.append(next);
    }
}

TEST(ReadAheadTest, GivesWhatTheSourceGives)
{
    for (const std::size_t buffers : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        for (const std::size_t size :
             {std::size_t{0}, std::size_t{1}, kBuffer, 100 * kBuffer + 7}) {
            const std::string text = Text(size);
            Sizes sizes(static_cast<unsigned>(size + buffers));
            tests::ChunkedSource source(text, std::string_view::npos, sizes);
            std::vector<char> memory(buffers * kBuffer);
            ReadAhead ahead(source, memory, buffers);
            EXPECT_EQ(NextAll(ahead), text) << buffers << " buffers, " << size << " bytes";
        }
    }
}

// As without the thread: the bytes the source gave before it failed, then its failure.
TEST(ReadAheadTest, FailureComesAfterTheBytesBeforeIt)
{
    const std::string text = Text(50 * kBuffer);
    for (const std::size_t failAt : {std::size_t{0}, kBuffer, 17 * kBuffer + 5}) {
        Sizes sizes(static_cast<unsigned>(failAt));
        tests::ChunkedSource source(text, failAt, sizes);
        std::vector<char> memory(4 * kBuffer);
        ReadAhead ahead(source, memory);
        std::string got;
        EXPECT_THROW(
            {
                for (std::string_view next; !(next = ahead.Next()).empty();) {
                    got.append(next);
                }
            },
            tests::ReadFailed);
        EXPECT_EQ(got, text.substr(0, failAt));
    }
}

// Stopped after a little: it has read no more than its buffers hold, and is waited for.
TEST(ReadAheadTest, StopsWithinItsBuffers)
{
    const std::string text = Text(1000 * kBuffer);
    std::atomic<std::size_t> given = 0;
    {
        tests::ChunkedSource source(text, std::string_view::npos, [&](std::size_t most) {
            given += most;
            return most;
        });
        std::vector<char> memory(4 * kBuffer);
        ReadAhead ahead(source, memory);
        ASSERT_FALSE(ahead.Next().empty());
    }
    EXPECT_LE(given.load(), 6 * kBuffer);
}

// A sink that fails at its `failAt`th write, and counts the writes that reach it.
class FailingSink : public core::ByteSink {
public:
    explicit FailingSink(int failAt) : failAt_(failAt) {}

    void Write(std::string_view bytes) override
    {
        if (++writes == failAt_) {
            throw IoError("cannot write 'out': No space left on device");
        }
        text.append(bytes);
    }

    std::string text;
    std::atomic<int> writes = 0;

private:
    int failAt_;
};

TEST(WriteBehindTest, WritesWhatWasWrittenInOrder)
{
    // Straight through up to `from`, then behind, on its thread.
    for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{10 * kBuffer}}) {
        const std::string text = Text(200 * kBuffer + 3);
        StringSink sink;
        std::vector<char> memory(4 * kBuffer);
        WriteBehind behind(sink, memory, from);
        Sizes sizes(static_cast<unsigned>(from) + 1);
        for (std::string_view rest = text; !rest.empty();) {
            const std::size_t size = std::min(rest.size(), sizes(3 * kBuffer));
            behind.Write(rest.substr(0, size));
            rest.remove_prefix(size);
        }
        behind.Drain();
        EXPECT_EQ(sink.text, text) << from;
        behind.Write("more");
        behind.Drain();
        EXPECT_EQ(sink.text, text + "more") << from;
    }
}

// The sink's failure comes out of the next Write or Drain, however far the writes have run on;
// none waits for a writer that has stopped, and nothing reaches the sink after the failure.
TEST(WriteBehindTest, SinkFailureComesOut)
{
    for (const int failAt : {1, 2, 30}) {
        FailingSink sink(failAt);
        std::vector<char> memory(4 * kBuffer);
        WriteBehind behind(sink, memory, 0);
        std::string message;
        try {
            for (int i = 0; i < 1000; ++i) {
                behind.Write(std::string(kBuffer / 2, 'x'));
            }
            behind.Drain();
        } catch (const IoError& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "cannot write 'out': No space left on device") << failAt;
        EXPECT_EQ(sink.writes.load(), failAt);
    }
}

TEST(WriteBehindTest, DestroyedWithoutDrainWaitsForNothing)
{
    StringSink sink;
    std::vector<char> memory(4 * kBuffer);
    {
        WriteBehind behind(sink, memory, 0);
        behind.Write(Text(100 * kBuffer));
    }
    EXPECT_LE(sink.text.size(), 100 * kBuffer);
}

#ifndef _WIN32
// A signal sent to the program is handled on its main thread, never on one of these: there it
// is held back while -o puts its file in place, and a thread that took it then would remove the
// file half renamed or end the program with a failure.
TEST(WorkerTest, HandlesNoEndingSignal)
{
    sigset_t mask;
    sigemptyset(&mask);
    std::thread worker = StartWorker([&mask] { ::pthread_sigmask(SIG_BLOCK, nullptr, &mask); });
    worker.join();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}) {
        EXPECT_EQ(sigismember(&mask, signal), 1) << sigabbrev_np(signal);
    }
    sigset_t own;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &own);
    EXPECT_EQ(sigismember(&own, SIGTERM), 0);
}
#endif

}  // namespace

}  // namespace cli
