#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>

#include "core/byte_stream.h"

namespace tests {

// A source that hands out a text in reads of the sizes a test chooses, as a pipe may, and fails
// where the test says.

struct ReadFailed : std::runtime_error {
    ReadFailed() : std::runtime_error("read failed") {}
};

// Each read brings at most chunk(n) bytes, where n >= 2 is what it could bring; once `failAt`
// bytes are out, the next read throws ReadFailed.
template <class Chunk>
class ChunkedSource : public core::ByteSource {
public:
    ChunkedSource(std::string_view text, std::size_t failAt, Chunk chunk)
        : text_(text), failAt_(failAt), chunk_(chunk)
    {
    }

    std::size_t Read(std::span<char> buffer) override
    {
        if (given_ == failAt_) {
            throw ReadFailed();
        }
        std::size_t size = std::min({buffer.size(), text_.size(), failAt_ - given_});
        if (size > 1) {
            size = std::min(size, chunk_(size));
        }
        std::copy_n(text_.data(), size, buffer.data());
        text_.remove_prefix(size);
        given_ += size;
        return size;
    }

private:
    std::string_view text_;
    std::size_t failAt_;
    Chunk chunk_;
    std::size_t given_ = 0;
};

}  // namespace tests
