// Stands in for the web browser in the tests: registered as the handler of http addresses, it
// appends each address it is asked to open, as a UTF-8 line, to the file named by its first
// argument.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        return 2;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, line.data(), size, nullptr, nullptr);
    line.push_back('\n');
    FILE* log = _wfopen(argv[1], L"ab");
    if (log == nullptr) {
        return 1;
    }
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
    return 0;
}
