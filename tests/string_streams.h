#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/byte_stream.h"

namespace tests {

// Byte streams over strings, for running the programs' parts in-process.

// Hands out its text at most `chunk` bytes per read, as a pipe may.
class StringSource : public core::ByteSource {
public:
    explicit StringSource(std::string_view text, std::size_t chunk = std::string_view::npos)
        : text_(text), chunk_(chunk)
    {
    }

    std::size_t Read(std::span<char> buffer) override
    {
        ++reads_;
        const std::size_t size = std::min({buffer.size(), text_.size(), chunk_});
        std::copy_n(text_.data(), size, buffer.data());
        text_.remove_prefix(size);
        return size;
    }

    [[nodiscard]] std::size_t Reads() const noexcept { return reads_; }

private:
    std::string_view text_;
    std::size_t chunk_;
    std::size_t reads_ = 0;
};

class StringSink : public core::ByteSink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }

    std::string text;
};

}  // namespace tests
