#include "core/utf16_stream.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "base/utf16.h"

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

MarkDetector::MarkDetector(ByteSource& source) : source_(source)
{
    while (headSize_ < sizeof head_) {
        const std::size_t read = source_.Read(std::span<char>(head_ + headSize_, 2 - headSize_));
        if (read == 0) {
            break;
        }
        headSize_ += read;
    }
}

std::optional<ByteOrder> MarkDetector::Mark() const noexcept
{
    if (headSize_ < 2) {
        return std::nullopt;
    }
    const auto first = static_cast<unsigned char>(head_[0]);
    const auto second = static_cast<unsigned char>(head_[1]);
    if (first == 0xFF && second == 0xFE) {
        return ByteOrder::LittleEndian;
    }
    if (first == 0xFE && second == 0xFF) {
        return ByteOrder::BigEndian;
    }
    return std::nullopt;
}

std::size_t MarkDetector::Read(std::span<char> buffer)
{
    if (headRead_ < headSize_ && !buffer.empty()) {
        const std::size_t size = std::min(buffer.size(), headSize_ - headRead_);
        std::memcpy(buffer.data(), head_ + headRead_, size);
        headRead_ += size;
        return size;
    }
    return source_.Read(buffer);
}

Utf16Decoder::Utf16Decoder(ByteSource& source, ByteOrder order)
    : source_(source), order_(order), raw_(kRawSize)
{
}

char32_t Utf16Decoder::UnitAt(std::size_t offset) const noexcept
{
    const auto low = static_cast<unsigned char>(raw_[offset]);
    const auto high = static_cast<unsigned char>(raw_[offset + 1]);
    return order_ == ByteOrder::LittleEndian ? char32_t{low} | char32_t{high} << 8
                                             : char32_t{high} | char32_t{low} << 8;
}

void Utf16Decoder::Refill()
{
    const std::size_t left = rawEnd_ - rawStart_;
    if (left != 0 && rawStart_ != 0) {
        std::memmove(raw_.data(), raw_.data() + rawStart_, left);
    }
    rawStart_ = 0;
    rawEnd_ = left;
    const std::size_t read = source_.Read(std::span<char>(raw_.data() + left, raw_.size() - left));
    rawEnd_ += read;
    sourceEnded_ = read == 0;
}

std::size_t Utf16Decoder::Read(std::span<char> buffer)
{
    std::size_t out = 0;
    while (out < buffer.size()) {
        if (pendingStart_ < pending_.size()) {
            const std::size_t size = std::min(buffer.size() - out, pending_.size() - pendingStart_);
            std::memcpy(buffer.data() + out, pending_.data() + pendingStart_, size);
            pendingStart_ += size;
            out += size;
            continue;
        }
        // A character takes up to two code units: with fewer bytes at hand, read on first. A
        // reader that already has something gets it now rather than wait for more input.
        if (rawEnd_ - rawStart_ < 4 && !sourceEnded_) {
            if (out != 0) {
                break;
            }
            Refill();
            continue;
        }
        if (rawEnd_ - rawStart_ < 2) {
            if (rawEnd_ != rawStart_) {
                oddByte_ = raw_[rawStart_++];
            }
            break;
        }
        out += Decode(buffer.subspan(out));
    }
    return out;
}

std::size_t Utf16Decoder::Decode(std::span<char> buffer)
{
    std::size_t out = 0;
    while (out < buffer.size() && rawEnd_ - rawStart_ >= 2) {
        char32_t c = UnitAt(rawStart_);
        if (c < 0x80) {
            buffer[out++] = static_cast<char>(c);
            rawStart_ += 2;
            continue;
        }
        std::size_t units = 1;
        if (IsHighSurrogate(c)) {
            if (rawEnd_ - rawStart_ < 4) {
                if (!sourceEnded_) {
                    break;
                }
            } else if (const char32_t low = UnitAt(rawStart_ + 2); IsLowSurrogate(low)) {
                c = base::CombineSurrogates(c, low);
                units = 2;
            }
        }
        rawStart_ += 2 * units;
        scratch_.clear();
        base::utf8::AppendChar(c, scratch_);
        const std::size_t fits = std::min(scratch_.size(), buffer.size() - out);
        std::memcpy(buffer.data() + out, scratch_.data(), fits);
        out += fits;
        if (fits < scratch_.size()) {
            pending_.assign(scratch_, fits);
            pendingStart_ = 0;
            break;
        }
    }
    return out;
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
