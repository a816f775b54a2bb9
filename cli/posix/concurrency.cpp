#include "cli/concurrency.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

#include "cli/posix/signals.h"

namespace cli {

namespace {

// A huge page of Linux on x86-64: one fault for what would take 512.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

unsigned AvailableProcessors()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    return std::thread::hardware_concurrency();
}

std::thread StartWorker(std::function<void()> work)
{
    // A new thread starts with its creator's mask: the ending signals held for as long as it
    // takes to start it, and for good in it.
    const sigset_t previous = HoldEndingSignals();
    try {
        std::thread worker(std::move(work));
        ReleaseEndingSignals(previous);
        return worker;
    } catch (...) {
        ReleaseEndingSignals(previous);
        throw;
    }
}

// Whole huge pages, on a huge page's boundary, which the kernel is asked to back with huge pages
// where it has them; elsewhere the pages it has.
BufferMemory::BufferMemory(std::size_t size) : size_(size)
{
    const std::size_t whole = (size + kHugePage - 1) / kHugePage * kHugePage;
    mappedSize_ = whole + kHugePage;
    mapped_ =
        ::mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped_ == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto at = reinterpret_cast<std::uintptr_t>(mapped_);
    data_ = static_cast<char*>(mapped_) + ((kHugePage - at % kHugePage) % kHugePage);
#ifdef MADV_HUGEPAGE
    ::madvise(data_, whole, MADV_HUGEPAGE);
#endif
}

BufferMemory::~BufferMemory() { ::munmap(mapped_, mappedSize_); }

}  // namespace cli
