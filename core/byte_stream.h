#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace core {

// The byte readers and writers that lines are streamed through: files and standard streams in
// morvelin-cli, memory in the window program, the benchmarks and the tests.

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to buffer.size() bytes into `buffer` and returns how many; 0 only at the end.
    // Throws when the source cannot be read.
    virtual std::size_t Read(std::span<char> buffer) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Writes all of `bytes` or throws.
    virtual void Write(std::string_view bytes) = 0;
};

// Hands out a piece of memory, as much as each read asks for.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view text) noexcept : text_(text) {}

    std::size_t Read(std::span<char> buffer) override
    {
        const std::size_t size = buffer.size() < text_.size() ? buffer.size() : text_.size();
        text_.copy(buffer.data(), size);
        text_.remove_prefix(size);
        return size;
    }

private:
    std::string_view text_;
};

// Appends to a string, which a caller may have reserved room for.
class AppendingSink : public ByteSink {
public:
    explicit AppendingSink(std::string& out) noexcept : out_(out) {}

    void Write(std::string_view bytes) override { out_.append(bytes); }

private:
    std::string& out_;
};

}  // namespace core
