#include "cli/posix/signals.h"

#include <unistd.h>

#include <cstring>

namespace cli {

namespace {

// The temporary file, for the signal handler to remove. The path is set and the flag raised
// with the signals held, so that the handler never sees one without the other.
volatile sig_atomic_t g_temporaryArmed = 0;
const char* g_temporaryPath = nullptr;
// Raised once the replacement is done: a signal then is noted rather than obeyed.
volatile sig_atomic_t g_outcomeDecided = 0;
volatile sig_atomic_t g_lateSignal = 0;

// The signals a fault raises: after one the program cannot go on, whatever it was doing.
constexpr int kFaults[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

[[nodiscard]] bool IsFault(int signal) noexcept
{
    for (const int fault : kFaults) {
        if (signal == fault) {
            return true;
        }
    }
    return false;
}

extern "C" void OnEndingSignal(int signal)
{
    if (g_outcomeDecided != 0 && !IsFault(signal)) {
        if (g_lateSignal == 0) {
            g_lateSignal = signal;
        }
        return;
    }
    if (g_temporaryArmed != 0) {
        ::unlink(g_temporaryPath);
    }
    // The default action back, and the signal again, held while this handler runs: it ends the
    // program as it would have without one.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Once, with the first temporary file.
void InstallSignalHandlers()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    const sigset_t ending = EndingSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction old {};
        // Only a signal with its default action: one the program was started to ignore (nohup)
        // stays ignored, and one that has a handler already (a sanitizer's) keeps it.
        if (sigismember(&ending, signal) != 1 || ::sigaction(signal, nullptr, &old) != 0 ||
            old.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        // A signal noted once the outcome is decided leaves the calls it came in to go on.
        action.sa_flags = SA_RESTART;
        action.sa_mask = ending;
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

[[nodiscard]] std::string SignalName(int signal)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
    if (const char* abbreviation = ::sigabbrev_np(signal)) {
        return std::string("SIG") + abbreviation;
    }
#endif
    return "signal " + std::to_string(signal);
}

}  // namespace

// Every signal whose default action ends the program and that a program may catch: the
// interrupts of a terminal (INT, QUIT), the ends asked for by other programs (HUP, TERM, USR1,
// USR2, the real-time ones), timers and limits (ALRM, VTALRM, PROF, XCPU), and the faults.
// PIPE and XFSZ are not here: they are ignored while -o writes, so that a write they would end
// the program in fails instead, with a message.
sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                             SIGVTALRM, SIGPROF}) {
        sigaddset(&set, signal);
    }
    for (const int signal : kFaults) {
        sigaddset(&set, signal);
    }
#ifdef __linux__
    for (const int signal : {SIGSTKFLT, SIGIO, SIGPWR}) {
        sigaddset(&set, signal);
    }
#endif
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        sigaddset(&set, signal);
    }
#endif
    return set;
}

void ArmTemporaryFile(const char* path)
{
    InstallSignalHandlers();
    g_outcomeDecided = 0;
    g_lateSignal = 0;
    g_temporaryPath = path;
    g_temporaryArmed = 1;
}

void DisarmTemporaryFile() { g_temporaryArmed = 0; }

sigset_t HoldEndingSignals()
{
    const sigset_t ending = EndingSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
    return previous;
}

void ReleaseEndingSignals(const sigset_t& previous)
{
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool EndingSignalHeldBack()
{
    sigset_t pending;
    const sigset_t ending = EndingSignals();
    if (::sigpending(&pending) != 0) {
        return false;
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&pending, signal) == 1 && sigismember(&ending, signal) == 1) {
            struct sigaction action {};
            // One the program was started to ignore would be dropped when let through.
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
                return true;
            }
        }
    }
    return false;
}

void NoteEndingSignals() { g_outcomeDecided = 1; }

std::string NotedSignal()
{
    const int signal = g_lateSignal;
    return signal == 0 ? std::string() : SignalName(signal);
}

}  // namespace cli
