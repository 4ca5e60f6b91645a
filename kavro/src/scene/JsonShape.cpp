#include "JsonShape.h"

#include <algorithm>
#include <utility>

namespace Kavro
{

namespace
{

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What a data URI's base64 text after its comma decodes to: three bytes for four letters, the padding not
// counted.
size_t decodedSize(std::string_view uri)
{
    const size_t comma = uri.find(',');
    std::string_view text = comma == std::string_view::npos ? uri : uri.substr(comma + 1);
    for (int pad = 0; pad < 2 && text.ends_with('='); ++pad)
        text.remove_suffix(1);
    return text.size() / 4 * 3 + (text.size() % 4 ? text.size() % 4 - 1 : 0);
}

} // namespace

JsonShape MeasureJson(std::string_view text)
{
    JsonShape shape;
    size_t depth = 0;
    bool inString = false;
    size_t stringStart = 0;
    // The last key read was "uri", and its value has not begun.
    bool uriValue = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
            {
                inString = false;
                const std::string_view string = text.substr(stringStart, i - stringStart);
                size_t next = i + 1;
                while (next < text.size() && isSpace(text[next]))
                    ++next;
                if (next < text.size() && text[next] == ':')
                    uriValue = string == "uri";
                else if (std::exchange(uriValue, false) && string.starts_with("data:"))
                    shape.largestDataUri = std::max(shape.largestDataUri, decodedSize(string));
            }
            continue;
        }
        switch (c)
        {
        case '"':
            inString = true;
            stringStart = i + 1;
            break;
        case '{':
        case '[':
            shape.depth = std::max(shape.depth, ++depth);
            ++shape.values;
            uriValue = false;
            break;
        case '}':
        case ']':
            if (depth > 0)
                --depth;
            break;
        case ',':
            ++shape.values;
            uriValue = false;
            break;
        default: break;
        }
    }
    return shape;
}

} // namespace Kavro
