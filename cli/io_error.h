#pragma once

#include "core/exception.h"

namespace cli {

// The program streams through the core's ByteSource and ByteSink: files and standard streams
// here, strings in its tests. Its own sources and sinks fail with IoError.

// A file or standard stream that could not be opened, read or written. The message names it and
// says why, ready to be shown after the program's name.
class IoError : public core::Exception {
public:
    using core::Exception::Exception;
};

}  // namespace cli
