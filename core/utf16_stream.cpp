#include "core/utf16_stream.h"

#include <algorithm>
#include <cstring>

#include "base/utf16.h"
#include "base/utf8.h"

namespace core {

namespace {

// Large enough that a file costs few reads, small enough to stay in the cache beside the
// inserter's buffers.
constexpr std::size_t kRawSize = std::size_t{1} << 16;
constexpr std::size_t kOutFlush = std::size_t{1} << 16;

constexpr char32_t kReplacement = 0xFFFD;

using base::IsHighSurrogate;
using base::IsLowSurrogate;

}  // namespace

std::size_t EndOfWholeCharacters(std::string_view text) noexcept
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 3 && (byte(lead - 1) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead == 0) {
        return text.size();
    }
    --lead;
    const unsigned char first = byte(lead);
    const std::size_t declared = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    const bool mayBegin = first >= 0xC2 && first <= 0xF4;
    return mayBegin && text.size() - lead < declared ? lead : text.size();
}

std::optional<ByteOrder> Utf16MarkOf(std::string_view head) noexcept
{
    if (head.starts_with("\xFF\xFE")) {
        return ByteOrder::LittleEndian;
    }
    if (head.starts_with("\xFE\xFF")) {
        return ByteOrder::BigEndian;
    }
    return std::nullopt;
}

char32_t Utf16ToUtf8::UnitAt(const char* bytes) const noexcept
{
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    return order_ == ByteOrder::LittleEndian ? char32_t{first} | char32_t{second} << 8
                                             : char32_t{second} | char32_t{first} << 8;
}

std::size_t Utf16ToUtf8::DecodeUnits(const char* bytes, std::size_t size, bool ended,
                                     char*& out) const noexcept
{
    const auto put = [&out](char32_t byte) { *out++ = static_cast<char>(byte); };
    std::size_t at = 0;
    while (size - at >= 2) {
        char32_t c = UnitAt(bytes + at);
        if (c < 0x80) {
            put(c);
            at += 2;
            continue;
        }
        std::size_t units = 1;
        if (IsHighSurrogate(c)) {
            if (size - at < 4) {
                if (!ended) {
                    break;
                }
            } else if (const char32_t low = UnitAt(bytes + at + 2); IsLowSurrogate(low)) {
                c = base::CombineSurrogates(c, low);
                units = 2;
            }
        }
        at += 2 * units;
        // An unpaired surrogate gets its 3-byte form, as base::utf8::AppendChar gives it.
        if (c < 0x800) {
            put(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
        }
        put(0x80 | (c & 0x3F));
    }
    return at;
}

void Utf16ToUtf8::Decode(std::string_view bytes, std::string& out)
{
    const std::size_t start = out.size();
    out.resize(start + MaxOutput(heldSize_ + bytes.size()));
    char* next = out.data() + start;
    // What is held, completed from the start of `bytes`, a byte at a time: at most three.
    while (heldSize_ != 0 && !bytes.empty()) {
        held_[heldSize_++] = bytes.front();
        bytes.remove_prefix(1);
        const std::size_t used = DecodeUnits(held_, heldSize_, false, next);
        std::memmove(held_, held_ + used, heldSize_ - used);
        heldSize_ -= used;
    }
    const std::size_t used = DecodeUnits(bytes.data(), bytes.size(), false, next);
    bytes.remove_prefix(used);
    if (!bytes.empty()) {
        std::memcpy(held_ + heldSize_, bytes.data(), bytes.size());
        heldSize_ += bytes.size();
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
}

std::optional<char> Utf16ToUtf8::End(std::string& out)
{
    const std::size_t start = out.size();
    out.resize(start + MaxOutput(heldSize_));
    char* next = out.data() + start;
    const std::size_t used = DecodeUnits(held_, heldSize_, true, next);
    out.resize(static_cast<std::size_t>(next - out.data()));
    std::optional<char> odd;
    if (used < heldSize_) {
        odd = held_[used];
    }
    heldSize_ = 0;
    return odd;
}

Utf16Decoder::Utf16Decoder(ByteSource& source, ByteOrder order)
    : source_(source), decoder_(order), raw_(kRawSize)
{
}

std::size_t Utf16Decoder::Read(std::span<char> buffer)
{
    // Reads on only when nothing decoded is left: a reader that already has something gets it
    // now rather than wait for more input.
    while (decodedStart_ == decoded_.size()) {
        if (ended_) {
            return 0;
        }
        decoded_.clear();
        decodedStart_ = 0;
        const std::size_t read = source_.Read(raw_);
        if (read == 0) {
            oddByte_ = decoder_.End(decoded_);
            ended_ = true;
        } else {
            decoder_.Decode(std::string_view(raw_.data(), read), decoded_);
        }
    }
    const std::size_t size = std::min(buffer.size(), decoded_.size() - decodedStart_);
    std::memcpy(buffer.data(), decoded_.data() + decodedStart_, size);
    decodedStart_ += size;
    return size;
}

Utf16Encoder::Utf16Encoder(ByteSink& sink, ByteOrder order) : sink_(sink), order_(order) {}

void Utf16Encoder::Write(std::string_view utf8)
{
    if (!held_.empty()) {
        // The held bytes begin a character of up to four bytes: complete it, or hold on.
        const std::size_t take = std::min(utf8.size(), 4 - held_.size());
        const std::string joined = held_ + std::string(utf8.substr(0, take));
        const std::size_t whole = EndOfWholeCharacters(joined);
        if (whole == 0 && take == utf8.size()) {
            held_ = joined;
            return;
        }
        const std::size_t length = base::utf8::CharLength(joined, base::utf8::Surrogates::Accept);
        Encode(std::string_view(joined).substr(0, length));
        if (length < held_.size()) {
            // The held bytes were no character: what follows the first of them starts over.
            const std::string rest = held_.substr(length);
            held_.clear();
            Write(rest);
            Write(utf8);
            return;
        }
        utf8.remove_prefix(length - held_.size());
        held_.clear();
    }
    const std::size_t whole = EndOfWholeCharacters(utf8);
    Encode(utf8.substr(0, whole));
    held_.assign(utf8.substr(whole));
}

void Utf16Encoder::Finish()
{
    Encode(held_);
    held_.clear();
    Drain();
}

void Utf16Encoder::Drain()
{
    if (!out_.empty()) {
        sink_.Write(out_);
        out_.clear();
    }
}

void Utf16Encoder::PutUnit(char32_t unit)
{
    const auto low = static_cast<char>(unit & 0xFF);
    const auto high = static_cast<char>(unit >> 8);
    if (order_ == ByteOrder::LittleEndian) {
        out_ += low;
        out_ += high;
    } else {
        out_ += high;
        out_ += low;
    }
}

void Utf16Encoder::Encode(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = base::utf8::CharLength(text, base::utf8::Surrogates::Accept);
        char32_t c = base::utf8::DecodeChar(text.substr(0, length));
        text.remove_prefix(length);
        if (c == base::utf8::kNotACodePoint) {
            c = kReplacement;
        }
        base::PutUtf16(c, [this](char32_t unit) { PutUnit(unit); });
        // Between characters, so that a surrogate pair is never split between two writes.
        if (out_.size() >= kOutFlush) {
            sink_.Write(out_);
            out_.clear();
        }
    }
}

}  // namespace core
