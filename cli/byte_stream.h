#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "core/exception.h"

// The byte readers and writers the command-line program streams through: files and standard
// streams in the program, strings in its tests.

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to buffer.size() bytes into `buffer` and returns how many; 0 only at the end.
    // Throws IoError when the source cannot be read.
    virtual std::size_t Read(std::span<char> buffer) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Writes all of `bytes` or throws IoError.
    virtual void Write(std::string_view bytes) = 0;
};

// A file or standard stream that could not be opened, read or written. The message names it and
// says why, ready to be shown after the program's name.
class IoError : public Exception {
public:
    using Exception::Exception;
};
