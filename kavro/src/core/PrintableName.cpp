#include "kavro/PrintableName.h"

#include "kavro/Utf8.h"

#include <cstdint>

namespace Kavro
{

namespace
{

// The length of the character of two to four bytes that opens text, when it is valid UTF-8 and not a C1
// control; else 0.
size_t PrintableSequence(std::string_view text)
{
    const int length = utf8SequenceLength(uint8_t(text[0]));
    if (length < 2 || length > 4 || text.size() < size_t(length)) return 0;
    uint32_t code = uint8_t(text[0]) & (0x7F >> length);
    for (size_t i = 1; i < size_t(length); ++i)
    {
        if ((uint8_t(text[i]) & 0xC0) != 0x80) return 0;
        code = code << 6 | (uint8_t(text[i]) & 0x3F);
    }
    // The least code each length may carry: below it an overlong form, or for two bytes a C1 control.
    constexpr uint32_t Least[] = {0, 0, 0xA0, 0x800, 0x10000};
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return size_t(length);
}

void AppendEscape(std::string& out, uint8_t byte)
{
    switch (byte)
    {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\\':
        out += "\\\\";
        return;
    }
    static const char Digits[] = "0123456789abcdef";
    out += {'\\', 'x', Digits[byte >> 4], Digits[byte & 15]};
}

// The text with what a terminal would act on escaped; the backslash too when backslashToo, so that escapes read
// back unambiguously.
std::string Escaped(std::string_view text, bool backslashToo)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty())
    {
        const uint8_t byte = uint8_t(text[0]);
        const size_t kept = byte < 0x80 ? size_t(byte >= 0x20 && byte < 0x7F && (byte != '\\' || !backslashToo))
                                        : PrintableSequence(text);
        if (kept > 0)
            out.append(text.substr(0, kept));
        else
            AppendEscape(out, byte);
        text.remove_prefix(kept > 0 ? kept : 1);
    }
    return out;
}

std::string Shown(std::string_view text, size_t limit, bool backslashToo)
{
    std::string shown = Escaped(CutText(text, limit), backslashToo);
    if (text.size() > limit)
        shown += "… (longer than " + std::to_string(limit) + " bytes)";
    return shown;
}

} // namespace

std::string PrintableName(std::string_view name)
{
    return Escaped(name, true);
}

std::string_view CutText(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // A character is at most four bytes: a longer run of continuation bytes is no character to keep whole.
    size_t cut = limit;
    for (int step = 0; step < 3 && cut > 0 && utf8SequenceLength(uint8_t(text[cut])) == 0; ++step)
        --cut;
    return text.substr(0, cut);
}

std::string ShownName(std::string_view name, size_t limit)
{
    return Shown(name, limit, true);
}

std::string ShownLine(std::string_view text, size_t limit)
{
    return Shown(text, limit, false);
}

std::string QuotedName(std::string_view name)
{
    std::string quoted = "\"";
    quoted += ShownName(name);
    quoted += '"';
    return quoted;
}

std::string CountOf(uint64_t count, std::string_view one, std::string_view many)
{
    std::string text = std::to_string(count) + " ";
    text += count == 1 ? one : many;
    return text;
}

} // namespace Kavro
