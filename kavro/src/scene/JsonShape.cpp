#include "JsonShape.h"

#include <algorithm>

namespace Kavro
{

JsonShape MeasureJson(std::string_view text)
{
    JsonShape shape;
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c)
        {
        case '"': inString = true; break;
        case '{':
        case '[':
            shape.depth = std::max(shape.depth, ++depth);
            ++shape.values;
            break;
        case '}':
        case ']':
            if (depth > 0)
                --depth;
            break;
        case ',': ++shape.values; break;
        default: break;
        }
    }
    return shape;
}

} // namespace Kavro
