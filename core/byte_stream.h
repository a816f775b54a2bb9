#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The byte readers and writers that lines are streamed through: files and standard streams in
// morvelin-cli, memory in the window program and in tests.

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
