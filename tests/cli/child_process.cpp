#include "tests/cli/child_process.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "base/system_error.h"
#include "base/wide_text.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
#endif

namespace tests {
namespace {

constexpr std::string_view kInput = "child-stdin";
constexpr std::string_view kOutput = "child-stdout";
constexpr std::string_view kError = "child-stderr";

#ifdef _WIN32

// The quoting that the C runtime's parsing of a command line undoes.
[[nodiscard]] std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        result += c;
        backslashes = 0;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

// Under Wine the build's own paths are Unix ones, which Windows sees on drive Z:.
[[nodiscard]] std::wstring WindowsPath(const std::string& path)
{
    std::wstring result = base::ToWide(path);
    if (result.starts_with(L"/")) {
        result.insert(0, L"Z:");
    }
    for (wchar_t& c : result) {
        c = c == L'/' ? L'\\' : c;
    }
    return result;
}

}  // namespace

std::wstring CommandLineOf(const std::string& program, const std::vector<std::string>& arguments)
{
    std::wstring commandLine = Quoted(WindowsPath(program));
    for (const std::string& argument : arguments) {
        commandLine += L' ';
        commandLine += Quoted(base::ToWide(argument));
    }
    return commandLine;
}

namespace {

SECURITY_ATTRIBUTES g_inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

[[nodiscard]] HANDLE OpenStream(const TempDir& dir, std::string_view name, DWORD access,
                                DWORD disposition)
{
    return CreateFileW(base::ToWide(dir.Path(name)).c_str(), access, FILE_SHARE_READ, &g_inherited,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

[[nodiscard]] PROCESS_INFORMATION Start(const std::string& program,
                                        const std::vector<std::string>& arguments, HANDLE input,
                                        const TempDir& dir)
{
    const HANDLE output = OpenStream(dir, kOutput, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = OpenStream(dir, kError, GENERIC_WRITE, CREATE_ALWAYS);
    if (output == INVALID_HANDLE_VALUE || error == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open the program's output: " +
                                 base::SystemErrorText(GetLastError()));
    }
    std::wstring commandLine = CommandLineOf(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    // With no console: one made for it would be served by a process of its own, which under
    // Wine inherits the handles above and may hold the files open after the program has ended.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        DETACHED_PROCESS, nullptr, nullptr, &startup, &process);
    const DWORD failure = GetLastError();
    CloseHandle(output);
    CloseHandle(error);
    if (!started) {
        throw std::runtime_error("cannot start " + program + ": " + base::SystemErrorText(failure));
    }
    CloseHandle(process.hThread);
    return process;
}

[[nodiscard]] int WaitFor(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    return static_cast<int>(status);
}

[[nodiscard]] int Spawn(const std::string& program, const std::vector<std::string>& arguments,
                        const TempDir& dir, const ChildOptions& /*options*/)
{
    const HANDLE input = OpenStream(dir, kInput, GENERIC_READ, OPEN_EXISTING);
    const PROCESS_INFORMATION process = Start(program, arguments, input, dir);
    CloseHandle(input);
    const int status = WaitFor(process.hProcess);
    CloseHandle(process.hProcess);
    return status;
}

#else

[[nodiscard]] int StatusOf(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Between fork and exec only calls that are safe there: no allocation.
[[nodiscard]] pid_t Fork(const std::string& program, const std::vector<std::string>& arguments,
                         int input, const TempDir& dir, const ChildOptions& options)
{
    const std::string output = dir.Path(kOutput);
    const std::string error = dir.Path(kError);
    std::vector<std::string> strings = {program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    const std::vector<gid_t> groups(options.groups.begin(), options.groups.end());

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot start " + program);
    }
    if (pid != 0) {
        return pid;
    }
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (input < 0 || out < 0 || err < 0 || ::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
        ::_exit(126);
    }
    for (const int fd : {input, out, err}) {
        if (fd > 2) {
            ::close(fd);
        }
    }
    for (const int fd : options.closedStreams) {
        ::close(fd);
    }
    if (options.errorToClosedPipe) {
        int pipe[2] = {-1, -1};
        if (::pipe(pipe) != 0 || ::dup2(pipe[1], 2) < 0) {
            ::_exit(126);
        }
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
    // Whatever this test process ignores (a pipe's end while it feeds the program) is not the
    // program's to inherit.
    for (int signal = 1; signal < NSIG; ++signal) {
        ::signal(signal, SIG_DFL);
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (options.fileSizeLimit) {
        const rlimit size{*options.fileSizeLimit, *options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    }
    if (options.user &&
        (::setgroups(groups.size(), groups.data()) != 0 ||
         ::setgid(options.group.value_or(*options.user)) != 0 || ::setuid(*options.user) != 0)) {
        ::_exit(126);
    }
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
}

[[nodiscard]] int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return StatusOf(status);
}

[[nodiscard]] int Spawn(const std::string& program, const std::vector<std::string>& arguments,
                        const TempDir& dir, const ChildOptions& options)
{
    const int input = ::open(dir.Path(kInput).c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t pid = Fork(program, arguments, input, dir, options);
    ::close(input);
    return WaitFor(pid);
}

#endif

}  // namespace

ProcessOutcome RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                          std::string_view input, const TempDir& dir, const ChildOptions& options)
{
    dir.Write(kInput, input);
    const int status = Spawn(program, arguments, dir, options);
    return {status, dir.Read(kOutput), dir.Read(kError)};
}

#ifdef _WIN32

RunningProcess::RunningProcess(const std::string& program,
                               const std::vector<std::string>& arguments, const TempDir& dir)
{
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &g_inherited, 0)) {
        throw std::runtime_error("cannot make a pipe");
    }
    SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    input_ = write;
    const PROCESS_INFORMATION process = Start(program, arguments, read, dir);
    CloseHandle(read);
    process_ = process.hProcess;
}

RunningProcess::~RunningProcess()
{
    CloseInput();
    if (!status_) {
        TerminateProcess(process_, 1);
        (void)Wait();
    }
    CloseHandle(process_);
}

void RunningProcess::CloseInput()
{
    if (input_ != nullptr) {
        CloseHandle(input_);
        input_ = nullptr;
    }
}

void RunningProcess::WriteInput(std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
            throw std::runtime_error("cannot write to the program");
        }
        bytes.remove_prefix(written);
    }
}

void RunningProcess::Stop(int /*signal*/) { TerminateProcess(process_, 1); }

int RunningProcess::Wait()
{
    CloseInput();
    if (!status_) {
        status_ = WaitFor(process_);
    }
    return *status_;
}

ConsoleOutcome RunOnConsole(const std::string& program, const std::vector<std::string>& arguments,
                            std::wstring_view typed, unsigned codePage,
                            const std::function<bool()>& pressCtrlC)
{
    std::wstring commandLine = CommandLineOf(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &process)) {
        throw std::runtime_error("cannot start " + program);
    }
    CloseHandle(process.hThread);
    // The program waits for what is typed, so the code page is set before it writes anything.
    FreeConsole();
    bool attached = false;
    for (int attempt = 0; attempt < 100 && !attached; ++attempt) {
        attached = AttachConsole(process.dwProcessId) != 0;
        if (!attached) {
            Sleep(50);
        }
    }
    if (!attached) {
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        throw std::runtime_error("cannot attach to the program's console");
    }
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE output =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    SetConsoleOutputCP(codePage);
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : typed) {
        INPUT_RECORD key{};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = TRUE;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.uChar.UnicodeChar = c;
        key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
        keys.push_back(key);
        key.Event.KeyEvent.bKeyDown = FALSE;
        keys.push_back(key);
    }
    DWORD written = 0;
    WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written);
    if (pressCtrlC) {
        for (int attempt = 0; attempt < 200 && !pressCtrlC(); ++attempt) {
            Sleep(50);
        }
        // Every process on the console gets it, this one too, which lets it pass.
        SetConsoleCtrlHandler(nullptr, TRUE);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
    int status = -1;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0) {
        status = WaitFor(process.hProcess);
    } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hProcess);
    if (pressCtrlC) {
        SetConsoleCtrlHandler(nullptr, FALSE);
    }

    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output, &info);
    std::string screen;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(output, line.data(), static_cast<DWORD>(line.size()),
                                    COORD{0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        screen += base::ToUtf8(line) + "\n";
    }
    CloseHandle(input);
    CloseHandle(output);
    FreeConsole();
    return {status, screen};
}

#else

RunningProcess::RunningProcess(const std::string& program,
                               const std::vector<std::string>& arguments, const TempDir& dir)
{
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    input_ = pipe[1];
    pid_ = Fork(program, arguments, pipe[0], dir, {});
    ::close(pipe[0]);
}

RunningProcess::~RunningProcess()
{
    CloseInput();
    if (!status_) {
        ::kill(pid_, SIGKILL);
        (void)Wait();
    }
}

void RunningProcess::CloseInput()
{
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void RunningProcess::WriteInput(std::string_view bytes)
{
    // A program that has ended takes no more: SIGPIPE would end the test instead.
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    while (!bytes.empty()) {
        const ssize_t written = ::write(input_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            ::signal(SIGPIPE, previous);
            throw std::runtime_error("cannot write to the program");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    ::signal(SIGPIPE, previous);
}

void RunningProcess::Stop(int signal) { ::kill(pid_, signal); }

int RunningProcess::Wait()
{
    CloseInput();
    if (!status_) {
        status_ = WaitFor(pid_);
    }
    return *status_;
}

#endif

}  // namespace tests
