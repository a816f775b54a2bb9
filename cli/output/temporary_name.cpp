#include "cli/output/temporary_name.h"

#include "base/utf8.h"

namespace cli {

namespace {

constexpr std::string_view kMark = ".morvelin-";
constexpr std::string_view kExtension = ".tmp";
constexpr std::size_t kMaxNameBytes = 255;

}  // namespace

std::string TemporaryNameFor(std::string_view targetName, std::string_view letters)
{
    const std::size_t room = kMaxNameBytes - kMark.size() - kTemporaryLetters - kExtension.size();
    std::size_t kept = 0;
    while (kept < targetName.size()) {
        const std::size_t length = base::utf8::CharLength(targetName.substr(kept));
        if (kept + length > room) {
            break;
        }
        kept += length;
    }
    std::string name(targetName.substr(0, kept));
    return name.append(kMark).append(letters).append(kExtension);
}

bool IsTemporaryName(std::string_view name) noexcept
{
    if (!name.ends_with(kExtension)) {
        return false;
    }
    name.remove_suffix(kExtension.size());
    if (name.size() < kMark.size() + kTemporaryLetters) {
        return false;
    }
    const std::string_view letters = name.substr(name.size() - kTemporaryLetters);
    for (const char c : letters) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    name.remove_suffix(kTemporaryLetters);
    return name.ends_with(kMark);
}

}  // namespace cli
