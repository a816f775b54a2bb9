#include "cli/concurrency.h"

#include <windows.h>

#include <bit>
#include <cstdint>
#include <new>
#include <utility>

namespace cli {

unsigned AvailableProcessors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
    }
    return std::thread::hardware_concurrency();
}

// The console's interrupts are handled on a thread the system starts for them.
std::thread StartWorker(std::function<void()> work) { return std::thread(std::move(work)); }

// Large pages take a privilege that users do not have: the pages the system gives anyone.
BufferMemory::BufferMemory(std::size_t size) : size_(size)
{
    mapped_ = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapped_ == nullptr) {
        throw std::bad_alloc();
    }
    mappedSize_ = size;
    data_ = static_cast<char*>(mapped_);
}

BufferMemory::~BufferMemory() { VirtualFree(mapped_, 0, MEM_RELEASE); }

}  // namespace cli
