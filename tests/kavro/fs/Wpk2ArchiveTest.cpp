/*
 * Loads WPK2 archives and checks what the loader accepts, what it refuses and why. Bytes come from
 * FixedWriter or from a hand-built RawArchive and are opened in memory or on disk through
 * Wpk2File. They then go to Wpk2Archive::load with the archive key, after which find, readBlock
 * and readWhole work on the loaded entries, each time with the file that was loaded. A refusal is
 * checked both by its return code and by a fragment of failure(), and the index tests also bound
 * how many bytes load asked of the file.
 */
#include "Wpk2TestArchives.h"
#include "support/TempDirectory.h"

#include <kavro/Wpk2Archive.h>
#include <kavro/Wpk2DigestIndex.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

using namespace Kavro;
using OrvaneTest::FixedWriter;
using OrvaneTest::RawArchive;
using OrvaneTest::RawEntry;

namespace
{

// The Wpk2File lives only for this call, so callers can inspect the entries afterwards; tests that
// read block data keep their own file, since readBlock and readWhole take the file again.
int LoadBytes(std::vector<uint8_t> bytes, Wpk2Archive& archive)
{
    Wpk2File file;
    file.openMemory(std::move(bytes));
    return archive.load(file, BuildArchiveKey());
}

int LoadBytes(std::vector<uint8_t> bytes)
{
    Wpk2Archive archive;
    return LoadBytes(std::move(bytes), archive);
}

// Arguments run offset, stored, packed, decoded; the rejection cases depend on that order, as in
// Record(32, 16, 20, 40), which stores 16 bytes that claim 20 packed.
Wpk2BlockRecord Record(uint64_t offset, uint32_t stored, uint32_t packed, uint32_t decoded)
{
    Wpk2BlockRecord r;
    r.offset = offset;
    r.storedLength = stored;
    r.packedLength = packed;
    r.decodedLength = decoded;
    return r;
}

} // namespace

// Names match exactly, with no case folding: "setting.ini" and "Setting.ini" are two entries with
// sizes of their own, and "SETTING.INI" finds nothing. The writer keeps the small text in one
// piece, splits the 200000-byte file into blocks and gives the empty file no block.
TEST(Wpk2Archive, WriterOutputLoadsWithEveryEntryFoundByItsStoredName)
{
    auto writer = FixedWriter();
    writer.add("setting.ini", OrvaneTest::TextBytes(300, 1));
    writer.add("media/cg/big.png", OrvaneTest::NoiseBytes(200000, 2));
    writer.add("Setting.ini", OrvaneTest::TextBytes(10, 3));
    writer.add("empty.txt", {});
    Wpk2Archive archive;
    ASSERT_EQ(LoadBytes(writer.build(), archive), Wpk2::Ok);
    ASSERT_EQ(archive.entries().size(), 4u);
    const Wpk2Entry* big = archive.find("media/cg/big.png");
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(big->onePiece);
    // 200000 bytes over 65536-byte blocks: three whole blocks hold 196608, so a fourth holds the
    // last 3392.
    EXPECT_EQ(big->blocks.size(), 4u);
    EXPECT_EQ(archive.find("setting.ini")->size, 300u);
    EXPECT_TRUE(archive.find("setting.ini")->onePiece);
    EXPECT_EQ(archive.find("Setting.ini")->size, 10u);
    EXPECT_EQ(archive.find("SETTING.INI"), nullptr);
    EXPECT_TRUE(archive.find("empty.txt")->blocks.empty());
}

// Only ASCII letters are lowered; a lead byte (0xC3, 0xE3, 0xF0 below) makes the bytes after it
// count as the rest of its sequence, and those pass through unchanged.
TEST(Wpk2Archive, LowerCasingSkipsMultiByteSequences)
{
    EXPECT_EQ(Wpk2DigestIndex::lowerCaseName("Media/CG/BG01.PNG"), "media/cg/bg01.png");
    // 0xC3 opens a two-byte sequence: the byte after it is skipped, even a letter.
    EXPECT_EQ(Wpk2DigestIndex::lowerCaseName("\xC3"
                                             "A"
                                             "B"),
              "\xC3"
              "A"
              "b");
    // 0xE3 opens a three-byte sequence, so the two bytes after it are passed over and the 'Z'
    // after them is lowered.
    EXPECT_EQ(Wpk2DigestIndex::lowerCaseName("\xE3\x81\x82Z"), "\xE3\x81\x82z");
    // A lead byte at the end must not step past the string.
    EXPECT_EQ(Wpk2DigestIndex::lowerCaseName("X\xF0"), "x\xF0");
}

// One malformed archive, the code load must return for it and a fragment its failure text must
// contain; `what` also becomes the test's name.
struct BadArchiveCase
{
    const char* what;
    RawArchive archive;
    // A raw number: 3 is what the duplicate-name check returns, which ShortFileAndNameLimitEdges
    // expects as Wpk2::BadFormat, and 8 is returned for the index that runs past the file.
    int expected;
    const char* reason; // part of what the archive says is wrong
};

// gtest prints a parameter through PrintTo, so a failing case is reported by its description
// instead of a dump of the struct's bytes.
void PrintTo(const BadArchiveCase& c, std::ostream* out)
{
    *out << c.what;
}

class Wpk2ArchiveRejects : public ::testing::TestWithParam<BadArchiveCase>
{
};

// Matching the failure text as well as the code catches a case refused for another reason than the
// one it was built for, since every format refusal returns the same 3.
TEST_P(Wpk2ArchiveRejects, ArchiveBreakingTheFormat)
{
    Wpk2Archive archive;
    EXPECT_EQ(LoadBytes(GetParam().archive.build(), archive), GetParam().expected) << GetParam().what;
    EXPECT_NE(archive.failure().find(GetParam().reason), std::string::npos) << archive.failure();
}

// The blocked-length cases give a tail of 70000 so that their large stored lengths stay within the
// file, and the length rule, not the file's end, is what refuses them.
RawArchive WithEntry(RawEntry entry, size_t tail = 0)
{
    RawArchive a;
    a.entries.push_back(std::move(entry));
    a.tail = tail;
    return a;
}

// Takes the archive by value, applies a lambda without captures (which converts to the function
// pointer) and returns the copy, so each case stays one expression.
RawArchive Modified(RawArchive a, void (*change)(RawArchive&))
{
    change(a);
    return a;
}

// A sound blocked entry (first field 0; the one-piece cases set 1) with one block at offset 32,
// whose 16 stored bytes hold 5 packed bytes decoding to 5. The cases break one field each: packed
// may not exceed stored, a blocked entry's block stores at most 65552 and decodes at most 65536,
// inner blocks decode a full 65536, blocks add up to the entry's size, and a name runs to 260
// bytes.
const RawEntry small{0, "a.txt", 5, {Record(32, 16, 5, 5)}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Wpk2ArchiveRejects,
    ::testing::Values(
        BadArchiveCase{"wrong magic", Modified(WithEntry(small), [](RawArchive& a) { a.magic = "WPK1"; }), 3,
                       "not a WPK2 archive"},
        BadArchiveCase{"version 3", Modified(WithEntry(small), [](RawArchive& a) { a.version = 3; }), 3,
                       "of version 3, and version 2 is read"},
        BadArchiveCase{"name of 261 bytes", WithEntry({0, std::string(261, 'n'), 0, {}}), 3,
                       "entry 0 has a name of 261 bytes, more than 260"},
        BadArchiveCase{"name length beyond the index", WithEntry({0, "a", 0, {}, UINT32_MAX, 200}), 3,
                       "it ends within entry 0 of 1"},
        BadArchiveCase{"two entries with one name",
                       Modified(WithEntry(small), [](RawArchive& a) { a.entries.push_back(a.entries[0]); }),
                       3, "two entries are named \"a.txt\""},
        BadArchiveCase{"two entries with one name that writes lines of its own",
                       Modified(WithEntry({0, "a\n\x1b[2Jb", 5, {Record(32, 16, 5, 5)}}),
                                [](RawArchive& a) { a.entries.push_back(a.entries[0]); }),
                       3, "two entries are named \"a\\n\\x1b[2Jb\""},
        BadArchiveCase{"more entries than the index holds",
                       Modified(WithEntry(small), [](RawArchive& a) { a.entryCount = 2; }), 3,
                       "its header counts 2 entries, more than its index of 80 bytes can hold"},
        BadArchiveCase{"entry count that would overflow",
                       Modified(WithEntry(small), [](RawArchive& a) { a.entryCount = 0xFFFFFFFF - 1; }), 3,
                       "its header counts 4294967294 entries, more than its index of"},
        BadArchiveCase{"block count beyond the index", WithEntry({0, "a", 5, {}, 1000000}), 3,
                       "entry 0 counts 1000000 blocks, more than the index holds"},
        BadArchiveCase{"index longer than the file",
                       Modified(WithEntry(small), [](RawArchive& a) { a.indexLength = 0x7FFFFFF0; }), 8,
                       "its index of 2147483632 bytes runs past the end of the file"},
        BadArchiveCase{"block past the end of the file", WithEntry({0, "a", 5, {Record(32, 4096, 5, 5)}}), 3,
                       "block 0 of entry 0 lies past the end of the file"},
        BadArchiveCase{"block offset that wraps", WithEntry({0, "a", 5, {Record(UINT64_MAX - 4, 16, 5, 5)}}),
                       3, "block 0 of entry 0 lies past the end of the file"},
        BadArchiveCase{"packed longer than stored", WithEntry({0, "a", 40, {Record(32, 16, 20, 40)}}), 3,
                       "block 0 of entry 0 has lengths that do not fit together"},
        BadArchiveCase{"stored data longer than stored bytes",
                       WithEntry({0, "a", 40, {Record(32, 16, 40, 40)}}), 3,
                       "block 0 of entry 0 has lengths that do not fit together"},
        BadArchiveCase{"blocked stored length over 65552",
                       WithEntry({0, "a", 65536, {Record(32, 65568, 100, 65536)}}, 70000), 3,
                       "entry 0's blocks do not make up its 65536 bytes"},
        BadArchiveCase{"blocked decoded length over 65536",
                       WithEntry({0, "a", 65537, {Record(32, 65552, 65537, 65537)}}, 70000), 3,
                       "entry 0's blocks do not make up its 65537 bytes"},
        BadArchiveCase{"blocked entry missing a block",
                       WithEntry({0, "a", 70000, {Record(32, 65536, 65536, 65536)}}, 70000), 3,
                       "entry 0's blocks do not make up its 70000 bytes"},
        BadArchiveCase{"inner block shorter than 64 KiB",
                       WithEntry({0, "a", 65546, {Record(32, 16, 10, 10), Record(32, 16, 10, 10)}}), 3,
                       "entry 0's blocks do not make up its 65546 bytes"},
        BadArchiveCase{"one-piece entry without a block", WithEntry({1, "a", 5, {}}), 3,
                       "entry 0's blocks do not make up its 5 bytes"},
        BadArchiveCase{"one-piece block shorter than the entry",
                       WithEntry({1, "a", 50, {Record(32, 16, 10, 10)}}), 3,
                       "entry 0's blocks do not make up its 50 bytes"},
        BadArchiveCase{"decoded length no DEFLATE stream can reach",
                       WithEntry({1, "a", 1u << 24, {Record(32, 16, 16, 1u << 24)}}), 3,
                       "block 0 of entry 0 has lengths that do not fit together"}),
    [](const ::testing::TestParamInfo<BadArchiveCase>& info)
    {
        // gtest allows only letters, digits and underscores in a parameter's name, so any other
        // character of `what` becomes '_': "version 3" turns into "version_3".
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(uint8_t(*c)) ? *c : '_';
        return name;
    });

// Cut to 20 or to 40 bytes, the archive fails as a read (ReadFailed), not as a bad format. A name
// of exactly 260 bytes loads, where the case list refuses 261.
TEST(Wpk2Archive, ShortFileAndNameLimitEdges)
{
    auto writer = FixedWriter();
    writer.add("a", {1, 2, 3});
    std::vector<uint8_t> bytes = writer.build();
    EXPECT_EQ(LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20)), Wpk2::ReadFailed);
    EXPECT_EQ(LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)), Wpk2::ReadFailed);
    EXPECT_EQ(LoadBytes(WithEntry({0, std::string(260, 'n'), 0, {}}).build()), Wpk2::Ok);
    // A name ends at its first zero byte: "a\0b" and "a" are one name.
    RawArchive twins = WithEntry({0, std::string("a\0b", 3), 0, {}});
    twins.entries.push_back({0, "a", 0, {}});
    EXPECT_EQ(LoadBytes(twins.build()), Wpk2::BadFormat);
}

// A key with one bit changed fails with BadFormat, and the failed load leaves the entry list
// empty.
TEST(Wpk2Archive, WrongKeyIsRefused)
{
    auto writer = FixedWriter();
    for (int i = 0; i < 4; ++i)
        writer.add("file" + std::to_string(i), OrvaneTest::TextBytes(100, i));
    Wpk2File file;
    file.openMemory(writer.build());
    Wpk2Key other = BuildArchiveKey();
    other[0] ^= 1;
    Wpk2Archive archive;
    EXPECT_EQ(archive.load(file, other), Wpk2::BadFormat);
    EXPECT_TRUE(archive.entries().empty());
}

// The first BlockSize bytes are noise, which does not compress, so its block is stored as is
// (packed equals decoded); the second is text, which deflates smaller. readBlock must copy the
// first and inflate the second, each back to BlockSize bytes, and refuses block numbers -1 and 2
// outside the entry's two blocks.
TEST(Wpk2Archive, StoredBlockIsCopiedAndDeflatedBlockInflated)
{
    std::vector<uint8_t> data = OrvaneTest::NoiseBytes(Wpk2::BlockSize, 7);
    const auto text = OrvaneTest::TextBytes(Wpk2::BlockSize, 8);
    data.insert(data.end(), text.begin(), text.end());
    auto writer = FixedWriter();
    writer.add("mixed.bin", data, Wpk2Writer::Blocked);
    Wpk2File file;
    file.openMemory(writer.build());
    Wpk2Archive archive;
    ASSERT_EQ(archive.load(file, BuildArchiveKey()), Wpk2::Ok);
    const Wpk2Entry& entry = *archive.find("mixed.bin");
    ASSERT_EQ(entry.blocks.size(), 2u);
    EXPECT_EQ(entry.blocks[0].packedLength, entry.blocks[0].decodedLength);
    EXPECT_LT(entry.blocks[1].packedLength, entry.blocks[1].decodedLength);

    std::vector<uint8_t> out(Wpk2::BlockSize);
    for (int block = 0; block < 2; ++block)
    {
        uint32_t length = 0;
        ASSERT_EQ(archive.readBlock(file, entry, block, out.data(), &length), Wpk2::Ok);
        EXPECT_EQ(length, Wpk2::BlockSize);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + block * Wpk2::BlockSize)) << block;
    }
    uint32_t length = 0;
    EXPECT_EQ(archive.readBlock(file, entry, -1, out.data(), &length), Wpk2::OutOfRange);
    EXPECT_EQ(archive.readBlock(file, entry, 2, out.data(), &length), Wpk2::OutOfRange);
}

// readWhole refuses a destination one byte short of the entry's 150000 bytes with
// DestinationTooSmall and fills one of exactly that size.
TEST(Wpk2Archive, OnePieceEntryIsReadWholeButNotAsABlock)
{
    const auto data = OrvaneTest::TextBytes(150000, 9);
    auto writer = FixedWriter();
    writer.add("big.txt", data, Wpk2Writer::OnePiece);
    Wpk2File file;
    file.openMemory(writer.build());
    Wpk2Archive archive;
    ASSERT_EQ(archive.load(file, BuildArchiveKey()), Wpk2::Ok);
    const Wpk2Entry& entry = *archive.find("big.txt");
    std::vector<uint8_t> out(data.size());
    EXPECT_EQ(archive.readWhole(file, entry, out.data(), out.size() - 1), Wpk2::DestinationTooSmall);
    ASSERT_EQ(archive.readWhole(file, entry, out.data(), out.size()), Wpk2::Ok);
    EXPECT_EQ(out, data);
    // Its one record is far over 64 KiB: it does not fit a block buffer.
    uint32_t length = 0;
    EXPECT_EQ(archive.readBlock(file, entry, 0, out.data(), &length), Wpk2::OutOfRange);
}

// Only the block's stored bytes change; the index and its lengths stay, so load succeeds again and
// the damage shows only when readWhole decrypts and inflates the block, failing with
// InflateFailed.
TEST(Wpk2Archive, DamagedDeflateStreamFailsWithTen)
{
    auto writer = FixedWriter();
    writer.add("text.txt", OrvaneTest::TextBytes(5000, 4));
    std::vector<uint8_t> bytes = writer.build();
    Wpk2Archive archive;
    ASSERT_EQ(LoadBytes(bytes, archive), Wpk2::Ok);
    // Copied, because the bytes it describes are overwritten below.
    const Wpk2BlockRecord record = archive.entries()[0].blocks[0];
    ASSERT_TRUE(record.isCompressed());
    // Encrypted noise in place of the stream: it decrypts, but does not inflate.
    std::vector<uint8_t> noise = OrvaneTest::NoiseBytes(record.storedLength, 5);
    noise[0] = 0xFF; // block type 3 is invalid in DEFLATE
    Wpk2Cipher(BuildArchiveKey(), OrvaneTest::FixedIv()).encrypt(noise.data(), noise.size());
    std::copy(noise.begin(), noise.end(), bytes.begin() + long(record.offset));

    Wpk2File file;
    file.openMemory(bytes);
    ASSERT_EQ(archive.load(file, BuildArchiveKey()), Wpk2::Ok);
    std::vector<uint8_t> out(5000);
    EXPECT_EQ(archive.readWhole(file, archive.entries()[0], out.data(), out.size()), Wpk2::InflateFailed);
}

// After the load the file on disk loses its last 10 bytes. Block 0 of the 100000 noise bytes still
// reads; block 1 reaches into the removed bytes, and its read reports ReadFailed.
TEST(Wpk2Archive, ArchiveTruncatedAfterLoadingFailsWithEight)
{
    OrvaneTest::TempDirectory dir;
    auto writer = FixedWriter();
    writer.add("a.bin", OrvaneTest::NoiseBytes(100000, 6));
    ASSERT_TRUE(writer.writeFile(dir.file("t.wpk"), nullptr));
    Wpk2File file;
    ASSERT_TRUE(file.open(dir.file("t.wpk")));
    Wpk2Archive archive;
    ASSERT_EQ(archive.load(file, BuildArchiveKey()), Wpk2::Ok);
    // file.size() is evaluated before resize_file runs.
    std::filesystem::resize_file(dir.file("t.wpk"), file.size() - 10);
    std::vector<uint8_t> out(Wpk2::BlockSize);
    uint32_t length = 0;
    EXPECT_EQ(archive.readBlock(file, archive.entries()[0], 0, out.data(), &length), Wpk2::Ok);
    EXPECT_EQ(archive.readBlock(file, archive.entries()[0], 1, out.data(), &length), Wpk2::ReadFailed);
}

// A header may claim gigabytes of index (a sparse file costs nothing on disk): the index is read no
// further than its entries hold up, and a sound index of any length still loads whole.
TEST(Wpk2Archive, AnIndexIsReadNoFurtherThanItsEntriesHoldUp)
{
    // The two lying cases claim 16 MiB of index over zeros and must be refused having asked for no
    // more than 32 + 65536 bytes; the 6000 sound entries fill several such stretches and load
    // whole with no bound.
    constexpr uint32_t Claimed = 16u << 20;
    RawArchive many;
    for (int i = 0; i < 6000; ++i)
        many.entries.push_back({0, "file/number" + std::to_string(i) + ".txt", 5, {Record(32, 16, 5, 5)}});
    const struct
    {
        const char* name;
        RawArchive archive;
        int expected;
        uint64_t mostRead;
    } cases[] = {
        {"one entry, then zeros to the claimed length",
         Modified(WithEntry(small, Claimed),
                  [](RawArchive& a)
                  {
                      a.indexLength = Claimed;
                      a.entryCount = 2;
                  }),
         Wpk2::BadFormat, 32 + 65536},
        {"300,000 entries claimed over zeros",
         Modified(WithEntry(small, Claimed),
                  [](RawArchive& a)
                  {
                      a.indexLength = Claimed;
                      a.entryCount = 300000;
                  }),
         Wpk2::BadFormat, 32 + 65536},
        {"6,000 sound entries over several windows", many, Wpk2::Ok, UINT64_MAX},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Wpk2File file;
        file.openMemory(c.archive.build());
        Wpk2Archive archive;
        EXPECT_EQ(archive.load(file, BuildArchiveKey()), c.expected);
        // bytesRequested counts what load asked of the file, so the bound holds even where the
        // claimed bytes were there to read.
        EXPECT_LE(file.bytesRequested(), c.mostRead);
        // A refused load keeps no entries; a good one keeps every entry written.
        EXPECT_EQ(archive.entries().size(), c.expected == Wpk2::Ok ? c.archive.entries.size() : 0u);
    }
    Wpk2Archive archive;
    // Loaded again so the last of the 6000 names, in the last stretch of index, can be looked up.
    ASSERT_EQ(LoadBytes(many.build(), archive), Wpk2::Ok);
    EXPECT_NE(archive.find("file/number5999.txt"), nullptr);

    // The case as it reached us: 4 GiB of sparse file behind a header claiming all of it as index.
    OrvaneTest::TempDirectory dir;
    std::vector<uint8_t> head = WithEntry(small).build();
    // The fields are little-endian: 0x10 in byte 2 of the count gives 0x10 << 16 = 1,048,576
    // entries, and four 0xF0 bytes give 0xF0F0F0F0 = 4,042,322,160 bytes of index.
    for (int b = 0; b < 4; ++b)
    {
        head[24 + b] = b == 2 ? 0x10 : 0x00; // a million entries
        head[28 + b] = 0xF0;                 // 4,042,322,160 bytes of index
    }
    dir.write("sparse.wpk", head);
    // At 4 GiB (4,294,967,296 bytes) the file is longer than the claimed index, so the index fits
    // and only the bounded reading can stop the load early.
    std::filesystem::resize_file(dir.path() / "sparse.wpk", uint64_t(1) << 32);
    Wpk2File sparse;
    ASSERT_TRUE(sparse.open(dir.file("sparse.wpk")));
    EXPECT_EQ(archive.load(sparse, BuildArchiveKey()), Wpk2::BadFormat);
    EXPECT_LE(sparse.bytesRequested(), 32u + 65536u);
}
