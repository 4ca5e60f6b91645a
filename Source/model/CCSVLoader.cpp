#include "model/CCSVLoader.h"

#include "core/CFile.h"
#include "core/TextEncoding.h"

#include <kavro/Limits.h>
#include <kavro/LoadReport.h>

#include <algorithm>
#include <cstring>

namespace Orvane
{

namespace
{

constexpr char16_t LineFeed = u'\n';
constexpr char16_t CarriageReturn = u'\r';
constexpr char16_t Quote = u'"';
constexpr char16_t Comma = u',';

// The lines of the text; quotes keep line ends inside a line and are not kept themselves.
std::vector<std::u16string> splitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (quoted)
        {
            if (c != Quote)
                line += c;
            else if (i + 1 < text.size() && text[i + 1] == Quote)
                line += text[++i];
            else
                quoted = false;
        }
        else if (c == LineFeed)
        {
            lines.push_back(std::move(line));
            line.clear();
        }
        else if (c == Quote)
        {
            quoted = true;
        }
        else if (c != CarriageReturn)
        {
            line += c;
        }
    }
    // Only a line feed ends a row: text after the last one is not a row.
    return lines;
}

std::vector<std::string> splitFields(const std::u16string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = line.find(Comma, start);
        std::string field;
        utf16ToUtf8(line.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start),
                    field);
        fields.push_back(std::move(field));
        if (comma == std::u16string::npos)
            return fields;
        start = comma + 1;
    }
}

} // namespace

int32_t CCSVLoader::Load(const char* path, const Services* services)
{
    CFile file(services);
    if (!path || file.open(path, 0, 0, 0) < 0)
        return -3;
    // The text is held three times over while it is split, and every field costs far more than its
    // comma or line feed: a small file of nothing else would take tens of times its size.
    if (file.getWholeSize() > Kavro::MaxTableBytes)
    {
        Kavro::ReportLoadFailure(path, "the table is larger than " +
                                           std::to_string(Kavro::MaxTableBytes >> 20) + " MiB");
        return -3;
    }
    if (file.load() < 0)
        return -3;
    const uint32_t size = file.getFileSize();
    const uint8_t* data = file.getLoadData();
    if (size == 0 || !data)
        return -3;
    const int32_t result = Parse(data, size);
    if (result < 0)
        Kavro::ReportLoadFailure(path, "the table has more than " + std::to_string(Kavro::MaxTableFields) + " fields");
    file.close();
    return result;
}

int32_t CCSVLoader::Parse(const uint8_t* bytes, size_t size)
{
    const void* zero = std::memchr(bytes, 0, size);
    const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - bytes) : size;
    // Neither byte occurs inside a multibyte character of the code pages read here.
    const auto separators = std::count_if(bytes, bytes + length, [](uint8_t b) { return b == ',' || b == '\n'; });
    if (separators >= Kavro::MaxTableFields)
        return -3;
    std::u16string text;
    toWide(getEngineCodePage(), std::string(reinterpret_cast<const char*>(bytes), length), text);
    for (const std::u16string& line : splitLines(text))
        rows.push_back(splitFields(line));
    return 0;
}

} // namespace Orvane
