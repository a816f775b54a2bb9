#pragma once

#include <memory>
#include <string>

#include "cli/byte_stream.h"

// The system's files and standard streams as byte sources and sinks. Names are UTF-8 on every
// system; nothing is translated on the way (no CR LF conversion on Windows). Every failure is an
// IoError whose message names the file.

[[nodiscard]] std::unique_ptr<ByteSource> OpenInputFile(const std::string& name);

// A file written under a temporary name in the same directory and renamed over `name` by
// Commit(), so that nothing but a complete file ever appears under `name`. Destroyed before
// Commit(), it removes the temporary file and leaves any file already under `name` as it was.
class OutputFile : public ByteSink {
public:
    [[nodiscard]] static std::unique_ptr<OutputFile> Create(const std::string& name);

    virtual void Commit() = 0;
};

[[nodiscard]] ByteSource& StandardInput();
[[nodiscard]] ByteSink& StandardOutput();
// Writes text the program shows to a person; on a Windows console it appears as UTF-16.
[[nodiscard]] ByteSink& StandardError();
