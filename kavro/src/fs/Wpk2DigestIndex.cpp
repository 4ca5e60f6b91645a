/*
 * Maps SHA-256 digests of entry names to 32-bit values. Entries gather in entries_, seal sorts
 * them and reports the first clash, and find then looks a digest up by binary search, so find
 * relies on the order seal leaves. lowerCaseName folds single-byte ASCII letters only and steps
 * over multi-byte UTF-8 sequences whole.
 */
#include "kavro/Wpk2DigestIndex.h"

#include "kavro/Sha256.h"
#include "kavro/Utf8.h"

#include <algorithm>

namespace Kavro
{

namespace
{

// Bytes a UTF-8 lead byte opens, itself included; 1 for anything else.
size_t SequenceLength(uint8_t lead)
{
    // Answers below 1 become 1, so the loop in lowerCaseName always moves forward.
    return size_t(std::max(utf8SequenceLength(lead), 1));
}

} // namespace

Wpk2Digest Wpk2DigestIndex::digestOf(std::string_view name)
{
    return sha256(name.data(), name.size());
}

std::string Wpk2DigestIndex::lowerCaseName(std::string_view name)
{
    std::string lower(name);
    size_t i = 0;
    while (i < lower.size())
    {
        const uint8_t byte = uint8_t(lower[i]);
        const size_t length = SequenceLength(byte);
        // Only one-byte characters are folded, so "Map.DAT" becomes "map.dat" while bytes inside a
        // longer sequence are never touched.
        if (length == 1 && byte >= 'A' && byte <= 'Z') lower[i] = char(byte - 'A' + 'a');
        i += length;
    }
    return lower;
}

std::optional<uint32_t> Wpk2DigestIndex::seal()
{
    // Ties are broken by value, so of two equal digests the smaller value sorts first.
    const auto before = [](const Entry& a, const Entry& b)
    { return a.digest != b.digest ? a.digest < b.digest : a.value < b.value; };
    std::sort(entries_.begin(), entries_.end(), before);
    const auto twin = std::adjacent_find(entries_.begin(), entries_.end(),
                                         [](const Entry& a, const Entry& b) { return a.digest == b.digest; });
    // With no two equal digests there is no clash. Otherwise the answer is the larger value of the
    // first equal pair, e.g. 7 for values 3 and 7 that share a digest.
    if (twin == entries_.end()) return std::nullopt;
    return (twin + 1)->value;
}

std::optional<uint32_t> Wpk2DigestIndex::find(const Wpk2Digest& digest) const
{
    // lower_bound gives the first entry not below the digest. When digests are duplicated, it
    // lands on the smallest value.
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), digest,
                                        [](const Entry& e, const Wpk2Digest& d) { return e.digest < d; });
    if (found == entries_.end() || found->digest != digest) return std::nullopt;
    return found->value;
}

} // namespace Kavro
