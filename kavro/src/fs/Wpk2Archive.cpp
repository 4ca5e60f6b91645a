/*
 * Loads a WPK2 archive's header and encrypted index, then decodes its entries' data on request.
 * load reads the header, checks the index's claimed size against the file, and has readIndex
 * decrypt the index in growing windows while parseIndex and parseBlocks turn it into entries. Each
 * entry is checked against the file size before it is kept and registered by name digest, and
 * sealing the digest index refuses duplicate names. After a load that returned Ok, find looks
 * entries up, and readBlock or readWhole decrypt records through decodeRecord, inflating
 * compressed ones. On any load failure no entries remain, and failure_ holds a sentence saying
 * why.
 */
#include "kavro/Wpk2Archive.h"

#include "kavro/Bytes.h"
#include "kavro/PrintableName.h"
#include "kavro/Wpk2Cipher.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace Kavro
{

namespace
{

// A record's stored bytes must lie wholly in the file; the offset is tested first so that fileSize
// - offset cannot wrap. A compressed record must pack into its stored bytes and may claim at most
// MaxInflateRatio times its packed length plus 64 decoded bytes. A stored record copies
// decodedLength of its stored bytes.
bool RecordFitsFile(const Wpk2BlockRecord& record, uint64_t fileSize)
{
    if (record.offset > fileSize || record.storedLength > fileSize - record.offset) return false;
    if (record.isCompressed())
        return record.packedLength <= record.storedLength &&
               uint64_t(record.decodedLength) <= uint64_t(record.packedLength) * Wpk2::MaxInflateRatio + 64;
    return record.decodedLength <= record.storedLength;
}

// A blocked entry has one block per started 64 KiB, each decoding to its share of the size.
bool BlockedLayoutIsSound(const Wpk2Entry& entry)
{
    const uint64_t expected = (uint64_t(entry.size) + Wpk2::BlockSize - 1) / Wpk2::BlockSize;
    if (entry.blocks.size() != expected) return false;
    for (size_t i = 0; i < entry.blocks.size(); ++i)
    {
        const Wpk2BlockRecord& block = entry.blocks[i];
        // A rounded-up count with each block's share of the size: a 150000-byte entry needs 3
        // blocks, decoding to 65536, 65536 and 18928 bytes.
        const uint64_t share =
            std::min<uint64_t>(Wpk2::BlockSize, entry.size - uint64_t(i) * Wpk2::BlockSize);
        if (block.storedLength > Wpk2::MaxStoredBlock || block.decodedLength != share) return false;
    }
    return true;
}

// A one-piece entry decodes its first record to the whole entry; an empty one may have none.
bool OnePieceLayoutIsSound(const Wpk2Entry& entry)
{
    // readWhole decodes only this first record, so any further records are never read.
    if (entry.blocks.empty()) return entry.size == 0;
    return entry.blocks.front().decodedLength == entry.size;
}

// Raw DEFLATE that must fill exactly length bytes and end there.
bool Inflate(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t length)
{
    z_stream stream{};
    // Negative window bits make zlib expect raw DEFLATE, with no zlib header or checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = inputLength;
    stream.next_out = output;
    stream.avail_out = length;
    const int result = inflate(&stream, Z_FINISH);
    // The single Z_FINISH call must reach the stream's end with exactly length bytes out. Data
    // that stops early or still has output pending when the buffer is full is refused.
    const bool complete = result == Z_STREAM_END && stream.total_out == length;
    inflateEnd(&stream);
    return complete;
}

// Decrypted bytes of the index parsed first; each further window is four times larger.
constexpr size_t FirstIndexWindow = 65536;
// parseIndex's answer when the entries so far are sound but run past the bytes decrypted so far.
constexpr int NeedMoreIndex = -1;

// Stored bytes of one block, per thread: a read either fills what it uses or fails, so nothing is zeroed.
uint8_t* BlockScratch()
{
    // Allocated once per thread on first use and freed when the thread ends. It is sized for the
    // largest stored block that readBlock and a blocked readWhole accept.
    thread_local std::unique_ptr<uint8_t[]> scratch(new uint8_t[Wpk2::MaxStoredBlock]);
    return scratch.get();
}

} // namespace

int Wpk2Archive::load(const Wpk2File& file, const Wpk2Key& key)
{
    // Clearing all parse state lets load run again on the same object. parsed_ must restart at
    // zero because parseIndex resumes from it.
    entries_.clear();
    index_.clear();
    parsed_ = 0;
    failure_.clear();
    key_ = key;
    if (const int code = readHeader(file)) return code;
    // The index must lie inside the file before a byte of it is allocated.
    if (header_.indexLength > file.size() - Wpk2::IndexOffset)
        return refuse(Wpk2::ReadFailed, "its index of " + std::to_string(header_.indexLength) +
                                            " bytes runs past the end of the file (" +
                                            std::to_string(file.size()) + " bytes)");
    // Every entry takes at least MinEntrySize bytes, so an impossible count is refused before
    // anything is reserved. The product is widened to 64 bits so that a huge count cannot wrap.
    if (uint64_t(header_.entryCount) * Wpk2::MinEntrySize > header_.indexLength)
        return refuse(Wpk2::BadFormat, "its header counts " + std::to_string(header_.entryCount) +
                                           " entries, more than its index of " +
                                           std::to_string(header_.indexLength) + " bytes can hold");
    int code = readIndex(file);
    if (code == Wpk2::Ok)
    {
        // seal names one of two entries that share a digest. PrintableName makes that entry's name
        // fit the message.
        if (const std::optional<uint32_t> twin = index_.seal())
            code = refuseIndex("two entries are named \"" + PrintableName(entries_[*twin].name) + "\"");
    }
    // No partly parsed index is kept: after a failure find returns null for every name.
    if (code != Wpk2::Ok)
    {
        entries_.clear();
        index_.clear();
    }
    return code;
}

// Stores the reason and passes the code through, so each check can simply return refuse(...).
int Wpk2Archive::refuse(int code, std::string why)
{
    failure_ = std::move(why);
    return code;
}

int Wpk2Archive::refuseIndex(std::string why)
{
    return refuse(Wpk2::BadFormat, "its index breaks the format (a wrong key, or a damaged archive): " + why);
}

// The index is read, decrypted and parsed in growing windows: a header may claim gigabytes of index in a
// sparse file, and the parse of what is there fails long before. The chain carries on from window to
// window, and so does the parse, from the entry the last window cut.
int Wpk2Archive::readIndex(const Wpk2File& file)
{
    std::vector<uint8_t> index;
    // The chain is what the cipher continues from. It starts at the header's IV, and each later
    // window continues from the last whole cipher block of ciphertext read before it.
    Wpk2Iv chain = header_.iv;
    size_t window = std::min<size_t>(header_.indexLength, FirstIndexWindow);
    for (;;)
    {
        const size_t had = index.size();
        index.resize(window);
        uint8_t* fresh = index.data() + had;
        const size_t length = window - had;
        if (!file.readAt(Wpk2::IndexOffset + had, fresh, length))
            return refuse(Wpk2::ReadFailed, "its index cannot be read");
        // The next chain value is copied before decrypt overwrites fresh in place. A window whose
        // length is not a multiple of CipherBlock takes its last whole block and ignores the
        // partial tail.
        Wpk2Iv next = chain;
        if (length >= Wpk2::CipherBlock)
            std::memcpy(next.data(), fresh + (length - length % Wpk2::CipherBlock) - Wpk2::CipherBlock,
                        next.size());
        if (!Wpk2Cipher(key_, chain).decrypt(fresh, length))
            return refuse(Wpk2::ReadFailed, "its index cannot be decrypted");
        chain = next;
        // The whole decrypted prefix is passed each time. parseIndex skips to parsed_, so entries
        // it already kept are not read again.
        const int code = parseIndex(index.data(), index.size(), file.size());
        if (code != NeedMoreIndex) return code;
        // Windows grow 64 KiB, 256 KiB, 1 MiB and so on, capped at indexLength. Once the whole
        // index is decrypted, parseIndex cannot answer NeedMoreIndex, so the loop ends.
        window = size_t(std::min<uint64_t>(header_.indexLength, uint64_t(window) * 4));
    }
}

int Wpk2Archive::readHeader(const Wpk2File& file)
{
    uint8_t raw[Wpk2::IndexOffset];
    // The size is checked before the read so that a short file is reported with its length rather
    // than as a bare read failure.
    if (file.size() < Wpk2::IndexOffset)
        return refuse(Wpk2::ReadFailed, "the file is " + CountOf(file.size(), "byte", "bytes") +
                                            ", shorter than the " + std::to_string(Wpk2::IndexOffset) +
                                            "-byte header");
    if (!file.readAt(0, raw, sizeof raw)) return refuse(Wpk2::ReadFailed, "its header cannot be read");
    // The raw HeaderSize bytes are kept as they are beside the little-endian fields decoded from
    // fixed offsets.
    std::memcpy(header_.bytes, raw, Wpk2::HeaderSize);
    header_.version = loadLE32(raw + 4);
    std::memcpy(header_.iv.data(), raw + 8, header_.iv.size());
    header_.entryCount = loadLE32(raw + 24);
    header_.indexLength = loadLE32(raw + 28);
    if (std::memcmp(raw, Wpk2::Magic, 4) != 0) return refuse(Wpk2::BadFormat, "it is not a WPK2 archive");
    if (header_.version != Wpk2::Version)
        return refuse(Wpk2::BadFormat, "it is of version " + std::to_string(header_.version) +
                                           ", and version " + std::to_string(Wpk2::Version) + " is read");
    return Wpk2::Ok;
}

int Wpk2Archive::parseIndex(const uint8_t* index, size_t length, uint64_t fileSize)
{
    // Capacity is bounded by what the bytes decrypted so far could hold, so a false count cannot
    // force a large allocation.
    entries_.reserve(std::min<size_t>(header_.entryCount, length / Wpk2::MinEntrySize));
    index_.reserve(entries_.capacity());
    // A take past the bytes decrypted so far asks for more of the index; past the whole index it is broken.
    const bool whole = length >= header_.indexLength;
    ByteReader reader(index, length);
    // Resumes after the last complete entry; an entry cut by the window's end is parsed again from
    // its start.
    reader.skip(parsed_);
    for (uint32_t n = uint32_t(entries_.size()); n < header_.entryCount; ++n)
    {
        const auto number = [n] { return "entry " + std::to_string(n); };
        // A short read means the window ended, unless the whole index is already here, in which
        // case the index is broken.
        const auto cut = [&]
        {
            return whole ? refuseIndex("it ends within " + number() + " of " +
                                       std::to_string(header_.entryCount))
                         : NeedMoreIndex;
        };
        Wpk2Entry entry;
        uint8_t flag = 0;
        uint16_t nameLength = 0;
        // The spare byte keeps the name zero-terminated at MaxNameLength; a name with an embedded
        // zero is cut there.
        char name[Wpk2::MaxNameLength + 1] = {};
        if (!reader.u8(flag) || !reader.u16(nameLength)) return cut();
        if (nameLength > Wpk2::MaxNameLength)
            return refuseIndex(number() + " has a name of " + std::to_string(nameLength) +
                               " bytes, more than " + std::to_string(Wpk2::MaxNameLength));
        if (!reader.bytes(name, nameLength)) return cut();
        entry.onePiece = flag != 0;
        entry.name = name; // up to its first zero byte
        uint32_t blockCount = 0;
        if (!reader.u32(entry.size) || !reader.bytes(entry.digest.data(), entry.digest.size()) ||
            !reader.u32(blockCount))
            return cut();
        const uint64_t records = uint64_t(blockCount) * Wpk2::BlockRecordSize;
        // Block records are checked first against the rest of the whole index, which is a refusal,
        // and only then against the decrypted bytes, which asks for more. An impossible count
        // therefore never grows the window.
        if (records > header_.indexLength - reader.position())
            return refuseIndex(number() + " counts " + std::to_string(blockCount) +
                               " blocks, more than the index holds");
        if (records > reader.left()) return cut();
        if (const int code = parseBlocks(reader, entry, blockCount, fileSize)) return code;
        // n equals the entry's position in entries_ once it is pushed, so find can index entries_
        // with it.
        index_.add(Wpk2DigestIndex::digestOf(entry.name), n);
        entries_.push_back(std::move(entry));
        // parsed_ moves only after a whole entry is read and checked.
        parsed_ = reader.position();
    }
    return Wpk2::Ok;
}

int Wpk2Archive::parseBlocks(ByteReader& reader, Wpk2Entry& entry, uint32_t blockCount, uint64_t fileSize)
{
    // entries_.size() is the number this entry will take, since it is not yet pushed.
    const auto number = [this] { return "entry " + std::to_string(entries_.size()); };
    entry.blocks.resize(blockCount);
    for (size_t i = 0; i < entry.blocks.size(); ++i)
    {
        Wpk2BlockRecord& block = entry.blocks[i];
        // These reads cannot run short: parseIndex has checked that blockCount records lie in the
        // decrypted bytes.
        reader.u64(block.offset);
        reader.u32(block.storedLength);
        reader.u32(block.packedLength);
        reader.u32(block.decodedLength);
        if (block.offset > fileSize || block.storedLength > fileSize - block.offset)
            return refuseIndex("block " + std::to_string(i) + " of " + number() +
                               " lies past the end of the file");
        if (!RecordFitsFile(block, fileSize))
            return refuseIndex("block " + std::to_string(i) + " of " + number() +
                               " has lengths that do not fit together");
    }
    if (!(entry.onePiece ? OnePieceLayoutIsSound(entry) : BlockedLayoutIsSound(entry)))
        return refuseIndex(number() + "'s blocks do not make up its " + std::to_string(entry.size) +
                           " bytes");
    return Wpk2::Ok;
}

const Wpk2Entry* Wpk2Archive::find(std::string_view storedName) const
{
    return find(Wpk2DigestIndex::digestOf(storedName));
}

const Wpk2Entry* Wpk2Archive::find(const Wpk2Digest& digest) const
{
    const auto found = index_.find(digest);
    return found ? &entries_[*found] : nullptr;
}

int Wpk2Archive::decodeRecord(const Wpk2File& file, const Wpk2BlockRecord& record, uint8_t* scratch,
                              uint8_t* output) const
{
    // Every record is decrypted from the header's IV, not from the chain used for the index.
    if (!file.readAt(record.offset, scratch, record.storedLength)) return Wpk2::ReadFailed;
    if (!Wpk2Cipher(key_, header_.iv).decrypt(scratch, record.storedLength)) return Wpk2::ReadFailed;
    // The count is only a tally and orders nothing, so relaxed ordering is enough.
    blocksDecoded_.fetch_add(1, std::memory_order_relaxed);
    if (!record.isCompressed())
    {
        if (record.decodedLength > 0) std::memcpy(output, scratch, record.decodedLength);
        return Wpk2::Ok;
    }
    return Inflate(scratch, record.packedLength, output, record.decodedLength) ? Wpk2::Ok
                                                                               : Wpk2::InflateFailed;
}

int Wpk2Archive::readBlock(const Wpk2File& file, const Wpk2Entry& entry, int64_t blockIndex, uint8_t* output,
                           uint32_t* decodedLength) const
{
    // Rejects indexes outside the entry, and records too big for the per-thread scratch or a
    // BlockSize output, before decodedLength is written.
    if (blockIndex < 0 || uint64_t(blockIndex) >= entry.blocks.size()) return Wpk2::OutOfRange;
    const Wpk2BlockRecord& record = entry.blocks[size_t(blockIndex)];
    // A one-piece entry's record has no 64 KiB limit; it does not fit a block buffer.
    if (record.storedLength > Wpk2::MaxStoredBlock || record.decodedLength > Wpk2::BlockSize)
        return Wpk2::OutOfRange;
    *decodedLength = record.decodedLength;
    return decodeRecord(file, record, BlockScratch(), output);
}

int Wpk2Archive::readWhole(const Wpk2File& file, const Wpk2Entry& entry, uint8_t* destination,
                           uint64_t capacity) const
{
    // Blocked entries write block i at i * BlockSize. BlockedLayoutIsSound made the blocks' shares
    // add up to size, so capacity must cover size.
    if (entry.size > capacity) return Wpk2::DestinationTooSmall;
    if (entry.blocks.empty()) return Wpk2::Ok;
    if (entry.onePiece)
    {
        // A one-piece record may exceed MaxStoredBlock, so it gets a buffer of its own stored
        // length rather than the per-thread scratch.
        std::vector<uint8_t> scratch(entry.blocks.front().storedLength);
        return decodeRecord(file, entry.blocks.front(), scratch.data(), destination);
    }
    uint8_t* scratch = BlockScratch();
    for (size_t i = 0; i < entry.blocks.size(); ++i)
    {
        if (const int code = decodeRecord(file, entry.blocks[i], scratch, destination + i * Wpk2::BlockSize))
            return code;
    }
    return Wpk2::Ok;
}

} // namespace Kavro
