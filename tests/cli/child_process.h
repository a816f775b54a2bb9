#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/cli/temp_dir.h"

namespace tests {

struct ProcessOutcome {
    int status;
    std::string output;
    std::string error;
};

struct ChildOptions {
    // The standard descriptors (0, 1, 2) the program starts without: POSIX only.
    std::vector<int> closedStreams;
    // The user the program runs as, which takes root: POSIX only. Its group is `group`, or the
    // user's own number, and its supplementary groups `groups` alone.
    std::optional<unsigned> user{};
    // The largest file the program may write, in bytes (ulimit -f): POSIX only.
    std::optional<unsigned long> fileSizeLimit{};
    // Standard error a pipe that nobody reads any more: POSIX only.
    bool errorToClosedPipe = false;
    std::optional<unsigned> group{};
    std::vector<unsigned> groups{};
};

// Runs `program` with `arguments` (UTF-8) and `input` as its standard input, and waits for it to
// end. The standard streams go through files in `dir`, so that no pipe can fill up and stall
// both processes. A program ended by a signal has the status 128 + the signal. On POSIX the
// program starts with the default action for every signal, and dumps no core.
[[nodiscard]] ProcessOutcome RunProcess(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        std::string_view input, const TempDir& dir,
                                        const ChildOptions& options = {});

// A program started with a pipe for its standard input, for a test that acts while it runs;
// its standard output and error go to files in `dir`. Stopped and waited for when destroyed.
class RunningProcess {
public:
    RunningProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const TempDir& dir);
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    ~RunningProcess();

    // Returns once the program has taken all of `bytes` but what the pipe holds.
    void WriteInput(std::string_view bytes);
    // POSIX: sends the signal. Windows: ends the process as TerminateProcess does, the
    // hardest way a process can end, with no handler run.
    void Stop(int signal);
    // Waits for the end; the status as RunProcess gives it.
    [[nodiscard]] int Wait();

private:
    void CloseInput();

#ifdef _WIN32
    void* process_ = nullptr;
    void* input_ = nullptr;
#else
    int pid_ = -1;
    int input_ = -1;
#endif
    std::optional<int> status_;
};

#ifdef _WIN32
// The command line that starts `program` with `arguments` (UTF-8) as the C runtime parses it.
[[nodiscard]] std::wstring CommandLineOf(const std::string& program,
                                         const std::vector<std::string>& arguments);

// What a console shows after `program` ran on a console of its own, with `typed` typed into it
// and the console's output code page set to `codePage`; and then, once `pressCtrlC` (if given)
// says so, Ctrl+C pressed. A program that has not ended 10 seconds later is ended, with the
// status -1.
struct ConsoleOutcome {
    int status;
    // The console's screen, line by line, with the spaces that pad each line taken off.
    std::string screen;
};
[[nodiscard]] ConsoleOutcome RunOnConsole(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          std::wstring_view typed, unsigned codePage,
                                          const std::function<bool()>& pressCtrlC = {});
#endif

}  // namespace tests
