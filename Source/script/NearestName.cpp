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

// Edits from a to b, a swap of two neighbours counting as one (optimal string alignment).
size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
        {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// A slip changes a short name by one letter, a longer one by two, a long one by three.
size_t slipLimit(size_t length)
{
    return length <= 4 ? 1 : length <= 9 ? 2 : 3;
}

} // namespace

std::string NearestName(const std::string& typed, const std::vector<std::string>& names)
{
    const std::string wanted = folded(typed);
    std::string best;
    size_t bestDistance = slipLimit(typed.size()) + 1;
    for (const std::string& name : names)
    {
        if (name == typed) continue;
        const size_t distance = editDistance(wanted, folded(name));
        if (distance < bestDistance || (distance == bestDistance && !best.empty() && name < best))
        {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace Orvane
