#include "cli/windows/interrupts.h"

#include <windows.h>

#include <atomic>

namespace cli {

namespace {

CRITICAL_SECTION g_commitLock;
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_outcomeDecided{false};
constexpr DWORD kNoEvent = 0xFFFFFFFF;
std::atomic<DWORD> g_lateEvent{kNoEvent};

BOOL WINAPI WaitForCommit(DWORD event)
{
    g_interrupted = true;
    EnterCriticalSection(&g_commitLock);
    LeaveCriticalSection(&g_commitLock);
    if (g_outcomeDecided && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) {
        DWORD none = kNoEvent;
        g_lateEvent.compare_exchange_strong(none, event);
        return TRUE;
    }
    // The default handling goes on: the process ends.
    return FALSE;
}

}  // namespace

void InstallConsoleInterruptHandler()
{
    static const bool installed = [] {
        InitializeCriticalSection(&g_commitLock);
        SetConsoleCtrlHandler(WaitForCommit, TRUE);
        return true;
    }();
    (void)installed;
}

void HoldConsoleInterrupts() { EnterCriticalSection(&g_commitLock); }

void ReleaseConsoleInterrupts() { LeaveCriticalSection(&g_commitLock); }

bool ConsoleInterruptCame() { return g_interrupted; }

void NoteConsoleInterrupts() { g_outcomeDecided = true; }

std::string NotedConsoleInterrupt()
{
    switch (g_lateEvent.load()) {
    case CTRL_C_EVENT:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT:
        return "Ctrl+Break";
    default:
        return {};
    }
}

}  // namespace cli
