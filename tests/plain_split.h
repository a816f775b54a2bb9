#pragma once

#include <string_view>
#include <vector>

namespace tests {

// Texts split into lines by a plain search, one break after another: what the tests and fuzz
// targets hold the fast line scanning against.

struct PlainLine {
    std::string_view content;
    // Empty for a last line without one.
    std::string_view lineBreak;
};

// The lines as an edit box holds them: only CR LF breaks one, and a text that ends with CR LF
// has no empty line after it.
inline std::vector<PlainLine> PlainCrLfSplit(std::string_view text)
{
    std::vector<PlainLine> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos;) {
        lines.push_back({text.substr(start, end - start), text.substr(end, 2)});
        start = end + 2;
    }
    if (start < text.size()) {
        lines.push_back({text.substr(start), {}});
    }
    return lines;
}

// The lines of a text file: LF breaks one, and a CR just before the LF belongs to the break.
inline std::vector<PlainLine> PlainLfSplit(std::string_view text)
{
    std::vector<PlainLine> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string_view::npos;) {
        const std::size_t end = lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
        lines.push_back({text.substr(start, end - start), text.substr(end, lf + 1 - end)});
        start = lf + 1;
    }
    if (start < text.size()) {
        lines.push_back({text.substr(start), {}});
    }
    return lines;
}

// The contents alone.
inline std::vector<std::string_view> Contents(const std::vector<PlainLine>& lines)
{
    std::vector<std::string_view> contents;
    for (const PlainLine& line : lines) {
        contents.push_back(line.content);
    }
    return contents;
}

}  // namespace tests
