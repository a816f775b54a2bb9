#include "tests/cli/child_process.h"

#include <stdexcept>

#ifdef _WIN32
#include "base/system_error.h"
#include "base/wide_text.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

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

[[nodiscard]] int Spawn(const std::string& program, const std::vector<std::string>& arguments,
                        const TempDir& dir)
{
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto open = [&](std::string_view name, DWORD access, DWORD disposition) {
        return CreateFileW(base::ToWide(dir.Path(name)).c_str(), access, FILE_SHARE_READ,
                           &inherited, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE input = open(kInput, GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = open(kOutput, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = open(kError, GENERIC_WRITE, CREATE_ALWAYS);

    std::wstring commandLine = CommandLineOf(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);
    if (!started) {
        throw std::runtime_error("cannot start " + program + ": " +
                                 base::SystemErrorText(GetLastError()));
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

#else

[[nodiscard]] int Spawn(const std::string& program, const std::vector<std::string>& arguments,
                        const TempDir& dir)
{
    const std::string input = dir.Path(kInput);
    const std::string output = dir.Path(kOutput);
    const std::string error = dir.Path(kError);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, error.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    std::vector<std::string> strings = {program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#endif

}  // namespace

ProcessOutcome RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                          std::string_view input, const TempDir& dir)
{
    dir.Write(kInput, input);
    const int status = Spawn(program, arguments, dir);
    return {status, dir.Read(kOutput), dir.Read(kError)};
}
