// Runs the program itself, with its real windows, under an allocator that refuses every single
// allocation of at least the number of bytes given on the command line, so that a command
// running out of memory can be seen without any test hook in the program.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <new>

#include "app/main_routine.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

std::size_t refusedFrom = SIZE_MAX;

}  // namespace

// The replaceable allocation functions; the library's other forms of new and delete call these.
void* operator new(std::size_t size)
{
    if (size < refusedFrom) {
        if (void* memory = std::malloc(size == 0 ? 1 : size)) {
            return memory;
        }
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR commandLine, int /*show*/)
{
    refusedFrom = static_cast<std::size_t>(std::wcstoull(commandLine, nullptr, 10));
    return app::MainRoutine(ui::Form1, ui::Form2);
}
