#include "cli/directory_names.h"

#include <string_view>

namespace cli {

namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/:";
#else
constexpr std::string_view kSeparators = "/";
#endif

}  // namespace

std::string DirectoryPrefix(const std::string& path)
{
    const std::size_t separator = path.find_last_of(kSeparators);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string DirectoryNamed(const std::string& prefix)
{
    if (prefix.empty()) {
        return ".";
    }
    if (prefix.back() == ':' || prefix.size() == 1 || prefix[prefix.size() - 2] == ':') {
        return prefix;
    }
    return prefix.substr(0, prefix.size() - 1);
}

}  // namespace cli
