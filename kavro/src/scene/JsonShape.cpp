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

// What the scan keeps of an open array or object near the outermost one: what it is, the key it is the value
// of, and for an array the count of the objects in it.
struct Opened
{
    char kind = 0;
    std::string_view key;
    size_t* elements = nullptr;
};

// Counted arrays open at depth 2 or 4, their objects at 3 or 5.
constexpr size_t kTrackedDepth = 5;

// The count of the array named outer (and inner), if it is counted.
size_t* countOf(JsonShape& shape, std::span<const JsonArrayName> counted, std::string_view outer,
                std::string_view inner)
{
    for (size_t i = 0; i < counted.size(); ++i)
        if (counted[i].outer == outer && counted[i].inner == inner) return &shape.elements[i];
    return nullptr;
}

// An array or object opened at depth (1 the outermost) as the value of key: an object in a counted array is
// counted, and an array at depth 2 or 4 finds its count.
void open(JsonShape& shape, std::span<const JsonArrayName> counted, Opened* opened, size_t depth, char kind,
          std::string_view key)
{
    Opened& here = opened[depth];
    here = {kind, opened[depth - 1].kind == '{' ? key : std::string_view()};
    if (kind == '{' && opened[depth - 1].elements) ++*opened[depth - 1].elements;
    if (kind != '[') return;
    if (depth == 2 && opened[1].kind == '{')
        here.elements = countOf(shape, counted, here.key, {});
    else if (depth == 4 && opened[3].kind == '{' && opened[2].kind == '[' && opened[1].kind == '{')
        here.elements = countOf(shape, counted, opened[2].key, here.key);
}

} // namespace

JsonShape MeasureJson(std::string_view text, std::span<const JsonArrayName> counted)
{
    JsonShape shape;
    shape.elements.assign(counted.size(), 0);
    size_t depth = 0;
    bool inString = false;
    size_t stringStart = 0;
    // The last key read was "uri", and its value has not begun.
    bool uriValue = false;
    std::string_view key;
    Opened opened[kTrackedDepth + 1];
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
                {
                    uriValue = string == "uri";
                    key = string;
                }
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
            if (depth <= kTrackedDepth) open(shape, counted, opened, depth, c, std::exchange(key, {}));
            break;
        case '}':
        case ']':
            if (depth > 0) --depth;
            break;
        case ',':
            ++shape.values;
            uriValue = false;
            key = {};
            break;
        default:
            break;
        }
    }
    return shape;
}

} // namespace Kavro
