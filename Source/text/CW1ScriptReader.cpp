/*
 * Loads a W1 file with CFile, turns it into UTF-8 when the engine's code page is another one,
 * drops a leading UTF-8 byte-order mark and hands the bytes to CW1TextParser, which appends to
 * lines.
 */
#include "text/CW1ScriptReader.h"

#include "core/CFile.h"
#include "core/TextEncoding.h"
#include "text/CW1TextParser.h"

#include <kavro/Limits.h>

namespace Orvane
{

void CW1ScriptReader::parse(const uint8_t* data, size_t size)
{
    CW1TextParser::parse(data, size, lines);
}

int CW1ScriptReader::read(const char* path, const Services* services)
{
    CFile file(services);
    if (file.openToLoad(path) < 0 || !file.sizeWithin(Kavro::MaxW1FileBytes, path, "W1 file") ||
        file.load() < 0)
        return 0;
    const uint8_t* data = file.getLoadData();
    std::string text(reinterpret_cast<const char*>(data), data ? file.getFileSize() : 0);
    if (getEngineCodePage() != CodePageUtf8)
    {
        std::u16string wide;
        // When toWide does not return 0, the loaded bytes are parsed unconverted.
        if (toWide(getEngineCodePage(), text, wide) == 0)
            utf16ToUtf8(wide, text);
    }
    const size_t skip = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    parse(reinterpret_cast<const uint8_t*>(text.data()) + skip, text.size() - skip);
    return 1;
}

} // namespace Orvane
