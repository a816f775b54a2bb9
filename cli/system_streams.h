#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cli/output/output_file.h"
#include "core/byte_stream.h"

namespace cli {

// The system's files, pipes and devices as byte sources and sinks, for the files the program
// opens and the standard streams alike: declared here, defined once per system
// (cli/posix/system_streams.cpp, cli/windows/system_streams.cpp). Nothing is translated on the
// way. Every failure is an IoError that names what failed and says why in the system's words.

// What the system calls a stream by: a descriptor, or a Win32 handle.
#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

class SystemSource : public core::ByteSource {
public:
    // `what` names it in messages; `owned`: closed with this.
    SystemSource(NativeHandle handle, std::string what, bool owned)
        : handle_(handle), what_(std::move(what)), owned_(owned)
    {
    }
    SystemSource(const SystemSource&) = delete;
    SystemSource& operator=(const SystemSource&) = delete;
    ~SystemSource() override;

    [[nodiscard]] NativeHandle Handle() const noexcept { return handle_; }

    std::size_t Read(std::span<char> buffer) override;

private:
    NativeHandle handle_;
    std::string what_;
    bool owned_;
};

class SystemSink : public core::ByteSink {
public:
    SystemSink(NativeHandle handle, std::string what) : handle_(handle), what_(std::move(what)) {}

    [[nodiscard]] NativeHandle Handle() const noexcept { return handle_; }

    void Write(std::string_view bytes) override;

private:
    NativeHandle handle_;
    std::string what_;
};

// What -o writes straight through: a device, a FIFO or pipe, a descriptor of the program's own,
// a console (which takes text), by way of `sink`. Owns `handle`.
class StreamOutput : public OutputFile {
public:
    StreamOutput(NativeHandle handle, std::string what, std::unique_ptr<core::ByteSink> sink,
                 bool console = false)
        : handle_(handle), what_(std::move(what)), sink_(std::move(sink)), console_(console)
    {
    }
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;
    ~StreamOutput() override;

    [[nodiscard]] NativeHandle Handle() const noexcept { return handle_; }

    void Write(std::string_view bytes) override { sink_->Write(bytes); }
    [[nodiscard]] bool WritesThrough() const noexcept override { return true; }
    [[nodiscard]] bool IsConsole() const noexcept override { return console_; }
    // Closes the handle, and fails where the system says that what was written is lost.
    void Commit() override;

private:
    NativeHandle handle_;
    std::string what_;
    std::unique_ptr<core::ByteSink> sink_;
    bool console_;
    bool open_ = true;
};

}  // namespace cli
