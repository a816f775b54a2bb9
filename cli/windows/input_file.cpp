#include "cli/input/input_file.h"

#include <windows.h>

#include "base/wide_text.h"
#include "cli/io_error.h"
#include "cli/long_path.h"
#include "cli/shown_text.h"
#include "cli/system_streams.h"
#include "cli/windows/io.h"

namespace cli {

std::unique_ptr<core::ByteSource> OpenInputFile(const std::string& name)
{
    const std::wstring path = ExtendedLengthPath(base::ToWide(name));
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Windows refuses a directory as "Access denied", which would send the user looking at
        // its permissions.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw IoError("cannot open " + Quoted(name) + ": it is a directory");
        }
        throw IoError(Failure("cannot open", Quoted(name), error));
    }
    return std::make_unique<SystemSource>(handle, Quoted(name), true);
}

bool InputIsOutput(core::ByteSource& input, core::ByteSink& output)
{
    const auto* source = dynamic_cast<const SystemSource*>(&input);
    const auto* sink = dynamic_cast<const SystemSink*>(&output);
    BY_HANDLE_FILE_INFORMATION in{};
    BY_HANDLE_FILE_INFORMATION out{};
    if (source == nullptr || sink == nullptr || GetFileType(sink->Handle()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(source->Handle(), &in) ||
        !GetFileInformationByHandle(sink->Handle(), &out)) {
        return false;
    }
    if ((out.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        in.dwVolumeSerialNumber != out.dwVolumeSerialNumber ||
        in.nFileIndexHigh != out.nFileIndexHigh || in.nFileIndexLow != out.nFileIndexLow) {
        return false;
    }
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(source->Handle(), LARGE_INTEGER{}, &at, FILE_CURRENT)) {
        return false;
    }
    const auto size = static_cast<ULONGLONG>(in.nFileSizeHigh) << 32 | in.nFileSizeLow;
    return static_cast<ULONGLONG>(at.QuadPart) < size;
}

std::optional<std::uint64_t> BytesLeftToRead(core::ByteSource& input)
{
    const auto* source = dynamic_cast<const SystemSource*>(&input);
    LARGE_INTEGER size{};
    LARGE_INTEGER at{};
    if (source == nullptr || IsMissing(source->Handle()) ||
        GetFileType(source->Handle()) != FILE_TYPE_DISK ||
        !GetFileSizeEx(source->Handle(), &size) ||
        !SetFilePointerEx(source->Handle(), LARGE_INTEGER{}, &at, FILE_CURRENT) ||
        at.QuadPart > size.QuadPart) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart - at.QuadPart);
}

}  // namespace cli
