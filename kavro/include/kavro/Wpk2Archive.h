#pragma once

#include "kavro/Bytes.h"
#include "kavro/Wpk2DigestIndex.h"
#include "kavro/Wpk2File.h"
#include "kavro/Wpk2Format.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kavro
{

// The index of a WPK2 archive and the decoding of its entries. Every length in the file is checked
// before it is used: against the file's size, against the index's bytes, and against the limits of the
// format, so a damaged or hostile archive fails with a code instead of reading outside a buffer.
// Reading is const and thread-safe: the file reads at absolute offsets.
class Wpk2Archive
{
public:
    // Reads, decrypts and checks header and index. Codes: 8 short file or read error, 3 wrong magic or
    // version, a name over 260 bytes, two names with one digest, or an index that breaks the format.
    int load(const Wpk2File& file, const Wpk2Key& key);
    // Why the last load failed, in words (empty after a load that did not).
    const std::string& failure() const { return failure_; }

    const Wpk2Header& header() const { return header_; }
    const Wpk2Key& key() const { return key_; }
    const std::vector<Wpk2Entry>& entries() const { return entries_; }
    // The entry whose stored name has the digest of this name (no case folding here), or null.
    const Wpk2Entry* find(std::string_view storedName) const;
    // The same by the digest of the name (Wpk2DigestIndex::digestOf), for looking one name up in many archives.
    const Wpk2Entry* find(const Wpk2Digest& digest) const;

    // One block into output (room for its decoded length, at most 64 KiB); its decoded length goes to
    // *decodedLength. 7 block outside the entry or over the block limits, 8 read failed, 10 bad DEFLATE.
    int readBlock(const Wpk2File& file, const Wpk2Entry& entry, int64_t blockIndex, uint8_t* output,
                  uint32_t* decodedLength) const;
    // The whole entry, of either kind, into destination. 13 when capacity is below the entry's size.
    int readWhole(const Wpk2File& file, const Wpk2Entry& entry, uint8_t* destination,
                  uint64_t capacity) const;

    // Blocks decrypted and decoded so far, for checking that readers decode each block once.
    uint64_t blocksDecoded() const { return blocksDecoded_.load(std::memory_order_relaxed); }

private:
    int readHeader(const Wpk2File& file);
    int readIndex(const Wpk2File& file);
    // The entries in the first length bytes of the decrypted index (header_.indexLength in all), from where
    // the last call stopped: an entry that runs past length is read again from its start by the next call.
    int parseIndex(const uint8_t* index, size_t length, uint64_t fileSize);
    // One entry's block records, checked against the file and the entry's layout.
    int parseBlocks(ByteReader& reader, Wpk2Entry& entry, uint32_t blockCount, uint64_t fileSize);
    // code, with why in words.
    int refuse(int code, std::string why);
    // The same for an index that breaks the format: a wrong key reads as one.
    int refuseIndex(std::string why);
    int decodeRecord(const Wpk2File& file, const Wpk2BlockRecord& record, uint8_t* scratch,
                     uint8_t* output) const;

    Wpk2Header header_;
    Wpk2Key key_{};
    std::vector<Wpk2Entry> entries_;
    Wpk2DigestIndex index_;
    size_t parsed_ = 0; // bytes of the index whose entries are in entries_
    std::string failure_;
    mutable std::atomic<uint64_t> blocksDecoded_{0};
};

} // namespace Kavro
