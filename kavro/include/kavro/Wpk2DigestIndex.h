#pragma once

#include "kavro/Wpk2Format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro
{

// Entries found by the SHA-256 digest of their name: the digests are gathered, then sorted once and
// searched, a flat table that costs its entries' bytes and a sort however many names an archive holds.
class Wpk2DigestIndex
{
public:
    static Wpk2Digest digestOf(std::string_view name);
    // The lookup form of a name: ASCII letters lower-cased, the bytes of a multi-byte UTF-8 sequence
    // skipped as a whole (by the length its lead byte announces).
    static std::string lowerCaseName(std::string_view name);

    void reserve(size_t count) { entries_.reserve(count); }
    // Gathered, then found once sealed.
    void add(const Wpk2Digest& digest, uint32_t value) { entries_.push_back({digest, value}); }
    // Sorts what was added; the value of an entry whose digest another has already, if there is one.
    std::optional<uint32_t> seal();
    std::optional<uint32_t> find(const Wpk2Digest& digest) const;
    void clear() { entries_.clear(); }

private:
    struct Entry
    {
        Wpk2Digest digest;
        uint32_t value;
    };
    std::vector<Entry> entries_;
};

} // namespace Kavro
