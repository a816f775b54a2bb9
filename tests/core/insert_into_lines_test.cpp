/*
 * Drives InsertIntoLines with a source and sinks that write each call into one shared log, so a
 * test can compare the exact interleaving of reading and handing on. The typed suite runs each of
 * its cases twice, once with a sink taking a joined line and once with a sink taking three parts.
 * A counting replacement of the global operator new lets one case compare the allocations of a
 * short and a long run. The untyped tests at the end look at where the parts are cut and which
 * call form wins.
 */
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/line_insertion.h"
#include "core/text_lines.h"

// Counts every allocation of the test program, so that a test can see whether processing a line
// allocates.
namespace {
// Relaxed increments are enough because only the total is used; the counter orders no other
// memory. It is constant-initialized, so allocations made while other globals are being
// constructed already find it ready.
std::atomic<std::size_t> allocationCount{0};
}  // namespace

// The default array and nothrow forms forward here, so they are counted too.
void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// GCC, having inlined both, takes this free() of memory from the operator new above for a
// mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Must stay paired with the malloc above: memory from the replaced operator new has to go back
// through free.
void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace core {
namespace {

// Every call made to the source and to the sink, in the order made.
using Log = std::vector<std::string>;

// Holds the log by reference, so the log must outlive it, and the const methods can still append
// to it.
class RecordingSource {
public:
    RecordingSource(std::vector<std::string> lines, Log& log) : lines_(std::move(lines)), log_(log)
    {
    }

    std::size_t Count() const
    {
        log_.push_back("count");
        return lines_.size();
    }

    std::string_view Line(std::size_t i) const
    {
        log_.push_back(std::string("read ").append(std::to_string(i)));
        // The view points into lines_ and lasts as long as the source; at() throws on an index
        // past the end, so a read too far fails the test.
        return lines_.at(i);
    }

private:
    std::vector<std::string> lines_;
    Log& log_;
};

struct ViewSink {
    Log& log;

    void operator()(std::string_view line) const
    {
        log.push_back(std::string("hand ").append(line));
    }
};

// Joins the parts so that its entries match those of ViewSink: "a", "-" and "b" are logged as
// "hand a-b".
struct PartsSink {
    Log& log;

    void operator()(std::string_view front, std::string_view insertion, std::string_view rest) const
    {
        log.push_back(std::string("hand ").append(front).append(insertion).append(rest));
    }
};

// The order of calls must not depend on which way the sink takes a line.
template <class Sink>
class InsertIntoLinesTest : public testing::Test {
protected:
    void Run(std::vector<std::string> lines, std::string_view position, std::string_view insertion)
    {
        const RecordingSource source(std::move(lines), log_);
        InsertIntoLines(source, position, insertion, Sink{log_});
    }

    // Runs expecting EConvertError of exactly that type, with the message for `position`.
    void RunFailing(std::vector<std::string> lines, std::string_view position,
                    std::string_view insertion)
    {
        try {
            Run(std::move(lines), position, insertion);
            ADD_FAILURE() << "no failure";
        } catch (const EConvertError& e) {
            // The handler would also accept a derived class; comparing typeid rules that out.
            EXPECT_TRUE(typeid(e) == typeid(EConvertError)) << typeid(e).name();
            EXPECT_EQ(e.Message(),
                      std::string("'").append(position).append("' is not a valid integer value"));
        }
    }

    // Source and sink share it, which is what makes their relative order visible. Each test gets a
    // new fixture and so an empty log.
    Log log_;
};

struct SinkName {
    template <class Sink>
    static std::string GetName(int)
    {
        return std::is_same_v<Sink, ViewSink> ? "OneView" : "Parts";
    }
};

using SinkKinds = testing::Types<ViewSink, PartsSink>;
TYPED_TEST_SUITE(InsertIntoLinesTest, SinkKinds, SinkName);

TYPED_TEST(InsertIntoLinesTest, HandsOnEachLineBeforeReadingTheNext)
{
    this->Run({"ab", "", "cd"}, "2", "-");
    EXPECT_EQ(this->log_,
              (Log{"count", "read 0", "hand a-b", "read 1", "hand ", "read 2", "hand c-d"}));
}

TYPED_TEST(InsertIntoLinesTest, StopsAtTheLineWhosePositionFails)
{
    this->RunFailing({"", "", "ab", "cd"}, "1x", "-");
    EXPECT_EQ(this->log_, (Log{"count", "read 0", "hand ", "read 1", "hand ", "read 2"}));
}

TYPED_TEST(InsertIntoLinesTest, NoLinesNeedNoPosition)
{
    this->Run({}, "", "-");
    EXPECT_EQ(this->log_, Log{"count"});
}

TYPED_TEST(InsertIntoLinesTest, EmptyLinesNeverConvertThePosition)
{
    this->Run({"", ""}, "q", "-");
    EXPECT_EQ(this->log_, (Log{"count", "read 0", "hand ", "read 1", "hand "}));
}

// Guards against a shortcut that skips the conversion when there is nothing to insert.
TYPED_TEST(InsertIntoLinesTest, EmptyInsertionStillConvertsThePosition)
{
    this->RunFailing({"", "ab", "cd"}, "q", "");
    EXPECT_EQ(this->log_, (Log{"count", "read 0", "hand ", "read 1"}));
}

TYPED_TEST(InsertIntoLinesTest, EmptyInsertionHandsOnLinesUnchanged)
{
    this->Run({"ab", "", "cd"}, "5", "");
    EXPECT_EQ(this->log_,
              (Log{"count", "read 0", "hand ab", "read 1", "hand ", "read 2", "hand cd"}));
}

TYPED_TEST(InsertIntoLinesTest, PositionOutsideTheLineGoesToItsEdge)
{
    for (const auto& [position, expected] :
         {std::pair{"100", "hand ab!"}, std::pair{"0", "hand !ab"}, std::pair{"-5", "hand !ab"}}) {
        SCOPED_TRACE(position);
        // The three rounds share one fixture, so the entries of the previous round have to go.
        this->log_.clear();
        this->Run({"ab"}, position, "!");
        EXPECT_EQ(this->log_, (Log{"count", "read 0", expected}));
    }
}

// A source may hand out each line as a temporary string; the result must be made from it before
// it is gone (lines too long for the short-string buffer, so that a dangling view shows).
TYPED_TEST(InsertIntoLinesTest, TakesLinesHandedOutByValue)
{
    struct Source {
        std::size_t Count() const { return 2; }
        std::string Line(std::size_t i) const { return std::string(40, i == 0 ? 'a' : 'b'); }
    };
    InsertIntoLines(Source(), "3", "-", TypeParam{this->log_});
    // Position 3 leaves two of the 40 letters in front and 38 behind. This source logs nothing, so
    // only the sink's entries appear.
    EXPECT_EQ(this->log_, (Log{std::string("hand aa-").append(38, 'a'),
                               std::string("hand bb-").append(38, 'b')}));
}

// Every tenth line empty, the others longer than any short-string buffer.
std::string ManyLines(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += i % 10 == 0 ? "" : "слово-word-слово";
        text += "\r\n";
    }
    return text;
}

TYPED_TEST(InsertIntoLinesTest, AllocatesNothingPerLine)
{
    const auto allocations = [](std::size_t lineCount) {
        const std::string text = ManyLines(lineCount);
        std::string output;
        // Inserting "<>" adds two bytes to a 26-byte line, so this is room enough and appending
        // does not reallocate during the count.
        output.reserve(2 * text.size());
        const auto append = [&output](auto... pieces) { (output.append(pieces), ...); };
        // Taken after the text is built and the output reserved, so neither is counted.
        const std::size_t before = allocationCount.load();
        if constexpr (std::is_same_v<TypeParam, PartsSink>) {
            InsertIntoLines(CrLfLines(text), "3", "<>",
                            [&](std::string_view a, std::string_view b, std::string_view c) {
                                append(a, b, c);
                            });
        } else {
            InsertIntoLines(CrLfLines(text), "3", "<>",
                            [&](std::string_view line) { append(line); });
        }
        return allocationCount.load() - before;
    };
    // Equal counts allow a fixed cost per call, but one allocation per non-empty line would give
    // 9000 against 9.
    EXPECT_EQ(allocations(10000), allocations(10));
}

TEST(InsertIntoLinesParts, SplitsEachLineAtTheInsertion)
{
    std::vector<std::string> pieces;
    const auto record = [&](std::string_view a, std::string_view b, std::string_view c) {
        pieces.push_back(std::string(a).append("|").append(b).append("|").append(c));
    };
    Log log;
    InsertIntoLines(RecordingSource({"ab", "", "я"}, log), "2", "-", record);
    InsertIntoLines(RecordingSource({"ab"}, log), "2", "", record);
    // "я" is two bytes but one character, so position 2 lies past its end and the rest is empty.
    // An empty insertion leaves the whole line in the first part.
    EXPECT_EQ(pieces, (std::vector<std::string>{"a|-|b", "||", "я|-|", "ab||"}));
}

TEST(InsertIntoLinesParts, PreferredWhenTheSinkTakesBoth)
{
    struct BothWays {
        std::string* out;
        // Reports a failure if the one-view form is chosen; the output is built by the three-part
        // form alone.
        void operator()(std::string_view) const { ADD_FAILURE() << "one view"; }
        void operator()(std::string_view a, std::string_view b, std::string_view c) const
        {
            out->append(a).append(b).append(c);
        }
    };
    std::string out;
    Log log;
    InsertIntoLines(RecordingSource({"ab"}, log), "2", "-", BothWays{&out});
    EXPECT_EQ(out, "a-b");
}

}  // namespace

}  // namespace core
