#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <thread>

namespace cli {

// What the system gives the stages that read and write beside the one that transforms
// (cli/input/read_ahead.h, cli/output/write_behind.h): declared here, defined once per system.

// How many processors this process may run on.
[[nodiscard]] unsigned AvailableProcessors();

// Runs `work` on a thread of its own, which handles no interrupt: they all go to the program's
// main thread, which holds them back while -o puts its file in place. Throws std::system_error
// when the system gives no thread.
[[nodiscard]] std::thread StartWorker(std::function<void()> work);

// Memory for the buffers the stages pass between them, in as few pages as the system will give:
// each page a program first touches costs it a fault, which in a virtual machine may cost more
// than reading the page's worth of a file. Untouched, it costs nothing.
class BufferMemory {
public:
    explicit BufferMemory(std::size_t size);
    BufferMemory(const BufferMemory&) = delete;
    BufferMemory& operator=(const BufferMemory&) = delete;
    ~BufferMemory();

    [[nodiscard]] std::span<char> Bytes() const noexcept { return {data_, size_}; }

private:
    // What was mapped, and the part of it that is handed out.
    void* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace cli
