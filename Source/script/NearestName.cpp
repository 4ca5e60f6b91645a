#include "script/NearestName.h"

#include <algorithm>
#include <cctype>

namespace Orvane
{

namespace
{

std::string folded(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// A slip changes a short name by one letter, a longer one by two, a long one by three.
size_t slipLimit(size_t length)
{
    return length <= 4 ? 1 : length <= 9 ? 2 : 3;
}

size_t lengthGap(size_t a, size_t b)
{
    return a > b ? a - b : b - a;
}

// Edits from a to b, a swap of two neighbours counting as one (optimal string alignment), when they are at
// most limit; limit + 1 when more. Only the cells within limit of the diagonal can stay within it, so a row
// costs at most 2 * limit + 1 cells, whatever the lengths. cells counts the cells computed.
size_t editDistanceWithin(const std::string& a, const std::string& b, size_t limit, size_t& cells)
{
    const size_t beyond = limit + 1;
    if (lengthGap(a.size(), b.size()) > limit) return beyond;
    // Three rows: the one before the last (for swaps), the last, and the one being filled; a cell outside the
    // band reads as past the limit.
    std::vector<size_t> before(b.size() + 1, beyond), last(b.size() + 1, beyond), row(b.size() + 1, beyond);
    for (size_t j = 0; j <= std::min(b.size(), limit); ++j)
        last[j] = j;
    size_t lastLeast = 0;
    for (size_t i = 1; i <= a.size(); ++i)
    {
        const size_t from = i > limit ? i - limit : 1;
        const size_t to = std::min(b.size(), i + limit);
        row[from - 1] = i <= limit ? i : beyond;
        size_t rowLeast = row[from - 1];
        for (size_t j = from; j <= to; ++j)
        {
            ++cells;
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            size_t d = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d = std::min(d, before[j - 2] + 1);
            row[j] = std::min(d, beyond);
            rowLeast = std::min(rowLeast, row[j]);
        }
        // Every later cell comes from this row or the one before it.
        if (rowLeast > limit && lastLeast > limit) return beyond;
        lastLeast = rowLeast;
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

} // namespace

std::string NearestName(const std::string& typed, const std::vector<std::string>& names,
                        size_t* cellsComputed)
{
    const size_t limit = slipLimit(typed.size());
    size_t cells = 0;
    std::string wanted; // folded once a name comes near enough in length
    std::string best;
    size_t bestDistance = limit + 1;
    for (const std::string& name : names)
    {
        if (name == typed || lengthGap(name.size(), typed.size()) > limit) continue;
        if (wanted.empty()) wanted = folded(typed);
        const size_t distance = editDistanceWithin(wanted, folded(name), limit, cells);
        if (distance < bestDistance || (distance == bestDistance && !best.empty() && name < best))
        {
            best = name;
            bestDistance = distance;
        }
    }
    if (cellsComputed) *cellsComputed = cells;
    return best;
}

} // namespace Orvane
