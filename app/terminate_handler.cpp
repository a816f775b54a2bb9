#include <cstdlib>

// The runtime's default handler for an uncaught exception prints the exception's type to the
// standard error, demangled, before it aborts. The window program has no standard error to print
// to, and the demangler that handler brings along would be a ninth of the program's size. This
// one ends the program the same way, without the message nobody could read.
#if defined(__GLIBCXX__)
namespace __gnu_cxx {
// The name is the runtime's: a definition of our own takes the place of its one.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
[[noreturn]] void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif
