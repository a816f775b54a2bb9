#include "cli/long_path.h"

namespace cli {

std::wstring ExtendedLengthForm(std::wstring_view path, std::wstring_view fullPath)
{
    constexpr std::wstring_view kExtended = L"\\\\?\\";
    constexpr std::wstring_view kDevice = L"\\\\.\\";
    constexpr std::wstring_view kNtObject = L"\\??\\";
    const bool saysWhatItMeans =
        path.starts_with(kExtended) || path.starts_with(kDevice) || path.starts_with(kNtObject);
    if (saysWhatItMeans || fullPath.empty() || fullPath.starts_with(kDevice)) {
        return std::wstring(path);
    }
    if (fullPath.starts_with(kExtended)) {
        return std::wstring(fullPath);
    }
    if (fullPath.starts_with(L"\\\\")) {
        return std::wstring(kExtended) + L"UNC" + std::wstring(fullPath.substr(1));
    }
    return std::wstring(kExtended) + std::wstring(fullPath);
}

}  // namespace cli
