#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <thread>

#include "cli/buffer_ring.h"
#include "core/byte_stream.h"

namespace cli {

// A source read ahead, on a thread of its own, into a few buffers, while what was read before
// is transformed: the reading of a file overlapped with the work on it. What comes out is what
// the source gives, where it was read into, and where the source fails, the failure comes out
// after the bytes it gave before it, as it would have without the thread.
//
// For sources whose reads end by themselves (a file on disk): the thread is stopped and waited
// for when this is destroyed, which a read that waits on another program could hold up.
class ReadAhead {
public:
    // Reads into `memory`, which it takes `buffers` buffers of.
    ReadAhead(core::ByteSource& source, std::span<char> memory,
              std::size_t buffers = BufferRing::kStageBuffers);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    // The next bytes the source gave, where they were read into, with no copy: valid until the
    // next call. Empty at the end of the source; its failure is thrown after the bytes before it.
    [[nodiscard]] std::string_view Next();

private:
    void ReadAll() noexcept;

    core::ByteSource& source_;
    std::span<char> memory_;
    BufferRing ring_;
    // Whether the caller has a buffer, which goes back to the ring at the next call.
    bool holding_ = false;
    bool ended_ = false;
    // Where the system gives no thread, the source is read here, into the whole of the memory.
    bool direct_ = false;
    std::thread reader_;
};

}  // namespace cli
