#include <kavro/Bytes.h>
#include <kavro/PrintableName.h>
#include <kavro/Ref.h>
#include <kavro/Sha256.h>
#include <kavro/Utf8.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ByteReader, ReadsLittleEndianAndNeverPassesTheEnd)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    Kavro::ByteReader reader(bytes, sizeof bytes);
    uint8_t b = 0;
    uint16_t h = 0;
    uint32_t w = 0;
    uint64_t d = 0;
    ASSERT_TRUE(reader.u8(b) && reader.u16(h) && reader.u32(w));
    EXPECT_EQ(b, 0x01);
    EXPECT_EQ(h, 0x0302);
    EXPECT_EQ(w, 0x07060504u);
    // Eight bytes asked, seven left: nothing is taken.
    EXPECT_FALSE(reader.u64(d));
    EXPECT_EQ(reader.position(), 7u);
    EXPECT_EQ(reader.left(), 7u);
    ASSERT_TRUE(reader.u32(w) && reader.u16(h));
    EXPECT_EQ(w, 0x0B0A0908u);
    EXPECT_EQ(h, 0x0D0C);
    const uint8_t* rest = nullptr;
    EXPECT_FALSE(reader.u16(h));
    ASSERT_TRUE(reader.take(rest, 1));
    EXPECT_EQ(*rest, 0x0E);
    EXPECT_FALSE(reader.take(rest, 1));
    EXPECT_TRUE(reader.take(rest, 0));
    EXPECT_FALSE(reader.skip(1));

    const uint8_t eight[] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    Kavro::ByteReader whole(eight, sizeof eight);
    ASSERT_TRUE(whole.u64(d));
    EXPECT_EQ(d, 0x0102030405060708ull);
}

TEST(Utf8, LeadByteLengths)
{
    const struct
    {
        uint8_t byte;
        int length;
    } cases[] = {{0x00, 1}, {0x41, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
                 {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6}, {0xFE, 0}, {0xFF, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Kavro::utf8SequenceLength(c.byte), c.length) << int(c.byte);
}

// Whatever a name holds, what is printed is one line that moves no cursor and sets no colour; the bytes of
// a name that is not valid UTF-8 show one by one, so no two names print alike.
TEST(PrintableName, EscapesWhatATerminalWouldActOn)
{
    const struct
    {
        std::string name, printed;
    } cases[] = {
        {"media/cg/bg01.png", "media/cg/bg01.png"},
        {"", ""},
        {"\xE7\x94\xBB\xE5\x83\x8F/\xE3\x81\x82\xE3\x83\xBC.png",
         "\xE7\x94\xBB\xE5\x83\x8F/\xE3\x81\x82\xE3\x83\xBC.png"},
        {"\xC2\xA0\xF0\x9F\x8E\xB5\xF4\x8F\xBF\xBF", "\xC2\xA0\xF0\x9F\x8E\xB5\xF4\x8F\xBF\xBF"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
        {"\x07\x08\x7f", "\\x07\\x08\\x7f"},
        {"back\\slash\\n", "back\\\\slash\\\\n"},
        // C1 controls: the escape that opens a control sequence, and the next line.
        {"\xC2\x9B" "2J\xC2\x85", "\\xc2\\x9b2J\\xc2\\x85"},
        {"\x80\xBF\xFE\xFF", "\\x80\\xbf\\xfe\\xff"},
        // Cut off by the end, and by a byte that cannot continue it.
        {"\xE3\x81", "\\xe3\\x81"},
        {"\xE3\x81" "a", "\\xe3\\x81a"},
        // Overlong forms, a surrogate, past U+10FFFF, a five-byte form.
        {"\xC0\xAF\xE0\x80\xAF", "\\xc0\\xaf\\xe0\\x80\\xaf"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xF8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Kavro::PrintableName(c.name), c.printed) << c.printed;
}

// A name stands whole up to 128 bytes; a longer one keeps its first 128 bytes, less the start of a character the
// cut would split, and says it was longer, so a gigabyte name prints as a short one. What it keeps is escaped as
// PrintableName escapes it, so that no name a line shows can end the line or act on the terminal.
TEST(ShownName, CutsALongNameWhereACharacterStartsAndSaysSo)
{
    const std::string mark = "\xE2\x80\xA6 (longer than 128 bytes)";
    const std::string a = "\xE3\x81\x82"; // three bytes
    const struct
    {
        const char* what;
        std::string name, shown;
    } cases[] = {
        {"empty", "", ""},
        {"a file's name", "image/bg01.png", "image/bg01.png"},
        {"128 bytes", std::string(128, 'x'), std::string(128, 'x')},
        {"126 bytes and a character", std::string(126, 'x') + a, std::string(126, 'x') + mark},
        {"125 bytes and a character", std::string(125, 'x') + a, std::string(125, 'x') + a},
        {"129 bytes", std::string(129, 'x'), std::string(128, 'x') + mark},
        {"a character across the cut", std::string(127, 'x') + a + "tail", std::string(127, 'x') + mark},
        {"16 MiB", std::string(16 << 20, 'q'), std::string(128, 'q') + mark},
        {"a line of its own and escape sequences", "bg.png\norvane: the game was saved\x1b[2J\x1b[31m",
         "bg.png\\norvane: the game was saved\\x1b[2J\\x1b[31m"},
        {"a backslash", "image\\bg.png", "image\\\\bg.png"},
        {"an escape inside the cut, one past it", std::string(127, 'x') + "\x1b\n",
         std::string(127, 'x') + "\\x1b" + mark},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Kavro::ShownName(c.name), c.shown);
        EXPECT_EQ(Kavro::QuotedName(c.name), "\"" + c.shown + "\"");
    }
}

// A line's subject and reason are built of names already escaped, whose backslashes stand; a control byte that
// came into them some other way is escaped all the same.
TEST(ShownLine, EscapesControlBytesAndKeepsTheNamesEscapes)
{
    const std::string what = "cannot load " + Kavro::QuotedName("a\nb\\c");
    EXPECT_EQ(what, "cannot load \"a\\nb\\\\c\"");
    EXPECT_EQ(Kavro::ShownLine(what, 4096), what);
    EXPECT_EQ(Kavro::ShownLine("the writer failed: a\nb\x1b[2J\\", 4096), "the writer failed: a\\nb\\x1b[2J\\");
    EXPECT_EQ(Kavro::ShownLine(std::string(10, 'x') + "\n", 10),
              std::string(10, 'x') + "\xE2\x80\xA6 (longer than 10 bytes)");
}

std::string hex(const Kavro::Sha256Digest& digest)
{
    static const char* const Digits = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : digest)
        out += {Digits[byte >> 4], Digits[byte & 15]};
    return out;
}

TEST(Sha256, OneShotAndPiecesAgreeWithTheKnownDigest)
{
    const std::string text = "abc";
    const char* const Known = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(hex(Kavro::sha256(text.data(), text.size())), Known);
    Kavro::Sha256 pieces;
    Kavro::Sha256Digest digest{};
    ASSERT_TRUE(pieces.update("a", 1) && pieces.update("", 0) && pieces.update("bc", 2));
    ASSERT_TRUE(pieces.finish(digest));
    EXPECT_EQ(hex(digest), Known);
}

struct Counted
{
    int count = 1;
    int addRef() { return ++count; }
    int release() { return --count; }
};

TEST(Ref, AdoptsOrAddsAndReleasesOnce)
{
    Counted object;
    {
        auto adopted = Kavro::Ref<Counted>::adopt(&object);
        EXPECT_EQ(object.count, 1);
        Kavro::Ref<Counted> added(&object);
        EXPECT_EQ(object.count, 2);
        Kavro::Ref<Counted> copy = added;
        EXPECT_EQ(object.count, 3);
        Kavro::Ref<Counted> moved = std::move(copy);
        EXPECT_EQ(object.count, 3);
        EXPECT_EQ(moved, added);
        EXPECT_EQ(added.detach(), &object);
        EXPECT_FALSE(added);
    }
    // adopted and moved released theirs; the detached one is the caller's.
    EXPECT_EQ(object.count, 1);
}

} // namespace
