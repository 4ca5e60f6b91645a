/*
 * Splits text at line feeds, dropping a trailing CR from each line, then wraps each line greedily:
 * space-separated words join the current line while measure of the joined text stays within width.
 * A word too wide on its own is cut at UTF-8 character boundaries into the longest pieces that
 * fit. Every input line yields at least one output line.
 */
#include "launcher/WrapText.h"

namespace Kavro
{

namespace
{

using Measure = std::function<float(std::string_view)>;

bool continuesCharacter(char c)
{
    // A UTF-8 continuation byte has the bit pattern 10xxxxxx; a cut never lands before one.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest start of token (whole characters, at least one) that fits.
size_t fittingPrefix(std::string_view token, float width, const Measure& measure)
{
    // The first whole character is always taken, so a piece is never empty, even when that one
    // character is wider than width.
    size_t end = 1;
    while (end < token.size() && continuesCharacter(token[end])) ++end;
    size_t fits = end;
    while (end < token.size())
    {
        size_t next = end + 1;
        while (next < token.size() && continuesCharacter(token[next])) ++next;
        if (measure(token.substr(0, next)) > width) break;
        fits = end = next;
    }
    return fits;
}

void wrapLine(std::string_view line, float width, const Measure& measure, std::vector<std::string>& out)
{
    std::string current;
    size_t at = 0;
    while (at < line.size())
    {
        const size_t space = line.find(' ', at);
        const std::string_view token = line.substr(at, space == std::string_view::npos ? line.npos : space - at);
        at = space == std::string_view::npos ? line.size() : space + 1;
        if (token.empty()) continue;
        const std::string joined = current.empty() ? std::string(token) : current + " " + std::string(token);
        if (measure(joined) <= width)
        {
            current = joined;
            continue;
        }
        if (!current.empty()) out.push_back(current);
        std::string_view rest = token;
        // The loop stops on a single remaining byte, or when fittingPrefix returns all of rest
        // because it is one character too wide to fit; that character then stays on its own line
        // instead of looping forever.
        while (measure(rest) > width && rest.size() > 1)
        {
            const size_t cut = fittingPrefix(rest, width, measure);
            if (cut >= rest.size()) break;
            out.emplace_back(rest.substr(0, cut));
            rest.remove_prefix(cut);
        }
        // The last piece starts the next line, so following words may still join it.
        current = std::string(rest);
    }
    // Pushed even when empty, so an empty or all-space line gives one empty output line.
    out.push_back(current);
}

} // namespace

std::vector<std::string> WrapAtSpaces(std::string_view text, float width, const Measure& measure)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // The <= lets empty text, and text ending in a line feed, produce a final empty line.
    while (at <= text.size())
    {
        const size_t feed = text.find('\n', at);
        std::string_view line = text.substr(at, feed == std::string_view::npos ? text.npos : feed - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        wrapLine(line, width, measure, lines);
        if (feed == std::string_view::npos) break;
        at = feed + 1;
    }
    return lines;
}

} // namespace Kavro
