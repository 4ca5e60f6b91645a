/*
 * Reads a glTF JSON text once, left to right, for its top-level "buffers" array: it counts the
 * entries and, for each one that has no non-empty string URI, records its byteLength and where
 * that length's digits lie. Scan keeps the text and one cursor, at_, which every method moves past
 * what it reads; peek, take and digits skip white space first. Any shape the scan does not know
 * makes it return false, and ScanGltfBufferLengths then returns nothing.
 */
#include "scene/GltfBufferLengths.h"

#include <utility>

namespace Kavro
{

namespace
{

class Scan
{
public:
    explicit Scan(std::string_view text) : text_(text) {}

    bool document(GltfBufferLengths& out)
    {
        bool buffersSeen = false;
        return object([&](std::string_view key) {
            if (key != "buffers")
                return skipValue();
            // A second "buffers" key fails the scan; a value that is not an array is skipped,
            // leaving count at 0.
            if (std::exchange(buffersSeen, true))
                return false;
            return peek() == '[' ? buffers(out) : skipValue();
        });
    }

private:
    // An object whose members member() reads after their key.
    template <typename Member> bool object(Member&& member)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do
        {
            std::string_view key;
            // The raw key is compared, so a key holding a backslash escape could match neither
            // "buffers" nor "uri"; such a key fails the scan.
            if (!string(key) || key.find('\\') != std::string_view::npos || !take(':') || !member(key))
                return false;
        } while (take(','));
        return take('}');
    }

    bool buffers(GltfBufferLengths& out)
    {
        take('[');
        if (take(']'))
            return true;
        do
            if (!buffer(out.count++, out))
                return false;
        while (take(','));
        return take(']');
    }

    // A buffer is the chunk's when its URI is absent, not a string or empty, as the parser decides.
    bool buffer(size_t index, GltfBufferLengths& out)
    {
        bool uriSeen = false, external = false;
        std::optional<ChunkBufferLength> length;
        const bool plain = object([&](std::string_view key) {
            if (key == "uri")
            {
                if (std::exchange(uriSeen, true))
                    return false;
                std::string_view uri;
                // A URI that is not a string is skipped and leaves external false, so the buffer
                // counts as the chunk's.
                if (peek() != '"')
                    return skipValue();
                if (!string(uri))
                    return false;
                external = !uri.empty();
                return true;
            }
            if (key == "byteLength")
            {
                if (length)
                    return false;
                length = digits(index);
                return length.has_value();
            }
            return skipValue();
        });
        // A buffer that is the chunk's but has no byteLength fails the scan.
        if (!plain || (!external && !length))
            return false;
        if (!external)
            out.inChunk.push_back(*length);
        return true;
    }

    // An unsigned integer in plain digits (no sign, fraction, exponent or leading zero) that fits 64 bits.
    std::optional<ChunkBufferLength> digits(size_t buffer)
    {
        space();
        const size_t from = at_;
        uint64_t value = 0;
        for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_)
        {
            // At most 19 digits are taken, since any 19-digit number fits in 64 bits; a 20th digit
            // fails before it is added.
            if (at_ - from == 19)
                return std::nullopt;
            value = value * 10 + uint64_t(text_[at_] - '0');
        }
        const size_t n = at_ - from;
        // "0" is taken, but "007" is not; a leading '-' leaves n at 0 and also fails.
        if (n == 0 || (n > 1 && text_[from] == '0'))
            return std::nullopt;
        // "12.5" or "1e3" fails rather than being read as 12 or 1.
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E'))
            return std::nullopt;
        // from is counted from the start of the JSON text, and n is the number of digits.
        return ChunkBufferLength{buffer, value, from, n};
    }

    // The raw text between a string's quotes.
    bool string(std::string_view& raw)
    {
        if (peek() != '"')
            return false;
        const size_t from = ++at_;
        while (at_ < text_.size() && text_[at_] != '"')
            at_ += text_[at_] == '\\' ? 2 : 1;
        if (at_ >= text_.size())
            return false;
        raw = text_.substr(from, at_ - from);
        ++at_;
        return true;
    }

    // Any value: strings read whole, so that only real brackets count.
    bool skipValue()
    {
        space();
        size_t depth = 0;
        do
        {
            if (at_ >= text_.size())
                return false;
            const char c = text_[at_];
            std::string_view ignored;
            if (c == '"')
            {
                if (!string(ignored))
                    return false;
            }
            else if (c == '{' || c == '[')
                ++depth, ++at_;
            else if (c == '}' || c == ']')
            {
                if (depth == 0)
                    return false;
                --depth, ++at_;
            }
            else if (depth > 0)
                ++at_;
            else
                while (at_ < text_.size() && !ends(text_[at_]))
                    ++at_;
        } while (depth > 0);
        return true;
    }

    static bool ends(char c)
    {
        return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    void space()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    char peek()
    {
        space();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++at_;
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

std::optional<GltfBufferLengths> ScanGltfBufferLengths(std::string_view json)
{
    GltfBufferLengths out;
    if (!Scan(json).document(out))
        return std::nullopt;
    return out;
}

} // namespace Kavro
