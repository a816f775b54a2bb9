// The operations on one line, apart from those on many: a program that inserts into whole texts,
// as the window does, links none of them.
#include <string>

#include "core/line_insertion.h"

namespace core {

// Not inlined into InsertText and InsertIntoLine: one copy of the walkers serves all three.
[[gnu::noinline]] std::size_t InsertionOffset(std::string_view line, std::int32_t position,
                                              CharacterRule rule) noexcept
{
    return AdvanceCharacters(line, CharsBeforeInsertion(position), rule);
}

void InsertText(std::string_view insertion, std::string& line, std::int32_t position,
                CharacterRule rule)
{
    if (insertion.empty()) {
        return;
    }
    line.insert(InsertionOffset(line, position, rule), insertion);
}

std::string InsertIntoLine(std::string_view line, std::string_view positionText,
                           std::string_view insertionText, CharacterRule rule)
{
    if (line.empty()) {
        return {};
    }
    const std::int32_t position = TextToInteger(positionText);
    const std::size_t at = InsertionOffset(line, position, rule);
    std::string result;
    result.reserve(line.size() + insertionText.size());
    result.append(line.substr(0, at)).append(insertionText).append(line.substr(at));
    return result;
}

}  // namespace core
