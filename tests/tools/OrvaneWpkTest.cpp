/*
 * Runs the orvane-wpk tool as a child process, as a user would, and checks its exit code, the
 * exact text it writes to standard output and standard error, and what it leaves on disk. Each
 * test builds folders or archives inside the fixture's temporary directory, with the test writers,
 * zlib and the WPK2 cipher when an archive must be hand-made or damaged. It runs the tool there,
 * then reads results back through Wpk2File and Wpk2Archive, the start-up settings reader, the
 * archive file system or ExtractFolder itself. There are two runners: one goes through the shell
 * for plain words, and one uses posix_spawn for arguments that hold control bytes or newlines.
 * Both send the tool's output to stdout.txt and stderr.txt in the same directory, and each run
 * overwrites them.
 */
#include "fs/ArchiveFileSystem.h"
#include "core/SystemArchive.h"
#include "kavro/fs/Wpk2TestArchives.h"
#include "support/TempDirectory.h"

#include "ExtractFolder.h"

#include <kavro/ArchiveKey.h>
#include <kavro/PrintableName.h>
#include <kavro/Wpk2Archive.h>
#include <kavro/Wpk2Cipher.h>
#include <kavro/Wpk2File.h>

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Kavro;
using OrvaneTest::TempDirectory;

namespace
{

// One run of the tool: its exit code, and the whole text of each output stream, read back after
// the child has ended.
struct ToolResult
{
    // Stays -1 unless the child exited normally, so a run killed by a signal or one that never
    // started matches no expected code.
    int exit = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes into a string. If the file cannot be opened, the stream reads
// nothing and the result is empty.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes each byte as two upper-case digits, high half first, which is the form the key command
// prints and --key reads. For example, byte 0x2C gives "2C" and byte 8 gives "08", so a key of n
// bytes becomes 2n characters.
std::string Hex(const Wpk2Key& key)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t b : key)
    {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// A case of a table: what it is, what it makes in a folder, and the line the tool ends with.
struct FolderCase
{
    // A short label, printed with each failing expectation so the case can be told apart.
    const char* what;
    // Fills the folder it is given: in/media for the pack tables and out for the extract table.
    std::function<void(const std::filesystem::path&)> make;
    // The expected message without the "orvane-wpk: " prefix and without the ending the loops add.
    std::string message;
};

// A line a terminal shows as it is: one line, no byte below 0x20 but its end.
bool OneCleanLine(const std::string& text)
{
    // Empty text fails, and so does text with a second line, because an inner '\n' is below 0x20.
    // Casting to uint8_t keeps UTF-8 bytes of 0x80 and up from reading as negative, and so as
    // control bytes, where char is signed.
    return !text.empty() && text.back() == '\n' &&
           std::none_of(text.begin(), text.end() - 1, [](char c) { return uint8_t(c) < 0x20; });
}

// Each test gets a fresh TempDirectory, and every run starts inside it, so relative names in
// arguments such as "game.wpk" or "in" resolve there.
class OrvaneWpkTest : public ::testing::Test
{
protected:
    // Runs the tool in the temp directory; arguments are simple words, so no quoting is needed.
    ToolResult tool(const std::string& arguments)
    {
        // The tool runs after the cd, so it starts in the directory, while the redirections use
        // full paths. An empty argument string, as in the first bad-input case, runs the tool with
        // no arguments at all.
        const std::string command = "cd " + dir.path().string() + " && " + ORVANE_WPK_PATH + " " + arguments +
                                    " >" + dir.file("stdout.txt") + " 2>" + dir.file("stderr.txt");
        // std::system returns a wait status, not the exit code. The shell's status is the tool's,
        // because the tool is the last command it runs.
        const int status = std::system(command.c_str());
        ToolResult result;
        // Only a normal exit yields a code; a run ended by a signal leaves -1.
        result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read only after the child has ended. The '>' redirections truncate first, so the text
        // belongs to this run alone.
        result.out = ReadText(dir.file("stdout.txt"));
        result.err = ReadText(dir.file("stderr.txt"));
        return result;
    }
    // The same with arguments that may hold any byte but zero, passed to the tool as they are.
    ToolResult tool(const std::vector<std::string>& arguments)
    {
        // The first word is both argv[0] and the file that posix_spawn runs. posix_spawn, unlike
        // posix_spawnp, searches no PATH, so ORVANE_WPK_PATH must be a usable path.
        std::vector<std::string> words{ORVANE_WPK_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // argv points into the buffers of words, so words must outlive the spawn. That is why the
        // strings are copied into a local vector instead of pointing at the const arguments.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        // exec-style argument lists must end with a null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child starts in the directory, as the cd does for the shell runner. This is a
        // non-portable extension of the spawn file actions.
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        // O_TRUNC gives the same per-run behaviour as the shell's '>', so an earlier run's text
        // cannot be read as this run's.
        posix_spawn_file_actions_addopen(&actions, 1, dir.file("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, dir.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = -1;
        ToolResult result;
        // The child gets the test's own environment.
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        {
            int status = 0;
            // The exit code is kept only when waitpid reaped this child and the child exited
            // normally; otherwise it stays -1.
            if (waitpid(child, &status, 0) == child && WIFEXITED(status))
                result.exit = WEXITSTATUS(status);
        }
        // Releases the file actions whether or not the spawn succeeded.
        posix_spawn_file_actions_destroy(&actions);
        result.out = ReadText(dir.file("stdout.txt"));
        result.err = ReadText(dir.file("stderr.txt"));
        return result;
    }
    // True only when the file opens and its index parses under the given key, which defaults to
    // the built-in one. The caller owns both objects;
    // ExtractReplacesAnExistingFileWholeAndKeepsItOnFailure closes the file itself before
    // rewriting the archive's bytes.
    bool load(const std::string& name, Wpk2Archive& archive, Wpk2File& file, const Wpk2Key& key = BuildArchiveKey())
    {
        return file.open(dir.file(name)) && archive.load(file, key) == Wpk2::Ok;
    }

    // Working directory of every run and home of all inputs and outputs for one test.
    TempDirectory dir;
};

} // namespace

TEST_F(OrvaneWpkTest, PacksListsAndExtractsADirectory)
{
    // 200000 bytes ends up in several blocks (four are expected below), while the 500-byte
    // settings file is stored as one piece.
    const auto big = OrvaneTest::TextBytes(200000, 1);
    const auto noise = OrvaneTest::NoiseBytes(3000, 2);
    dir.write("in/Media/CG/BG01.png", big);
    dir.write("in/setting.ini", OrvaneTest::TextBytes(500, 3));
    dir.write("in/noise.bin", noise);
    // An empty file must still get an entry of its own: four files give four entries.
    dir.write("in/empty.txt", {});
    const ToolResult packed = tool("pack game.wpk in");
    ASSERT_EQ(packed.exit, 0) << packed.err;

    Wpk2File file;
    Wpk2Archive archive;
    ASSERT_TRUE(load("game.wpk", archive, file));
    ASSERT_EQ(archive.entries().size(), 4u);
    // Names are looked up as stored. The folder given to pack is not part of the name, and
    // capitals are lower-cased, so "in/Media/CG/BG01.png" becomes "media/cg/bg01.png".
    const Wpk2Entry* bg = archive.find("media/cg/bg01.png");
    ASSERT_NE(bg, nullptr);
    EXPECT_FALSE(bg->onePiece);
    EXPECT_EQ(bg->blocks.size(), 4u);
    const Wpk2Entry* settings = archive.find("setting.ini");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->onePiece);
    // Text shrinks under DEFLATE, so its one block is stored compressed.
    EXPECT_TRUE(settings->blocks[0].isCompressed());
    // DEFLATE does not shorten noise: stored as it is.
    EXPECT_EQ(archive.find("noise.bin")->blocks[0].packedLength, 3000u);

    const ToolResult listed = tool("list game.wpk");
    ASSERT_EQ(listed.exit, 0) << listed.err;
    // list is only required to mention each stored name; its exact layout is checked in
    // EntryNamesArePrintedEscaped.
    for (const char* name : {"media/cg/bg01.png", "setting.ini", "noise.bin", "empty.txt"})
        EXPECT_NE(listed.out.find(name), std::string::npos) << name;

    const ToolResult extracted = tool("extract game.wpk out");
    ASSERT_EQ(extracted.exit, 0) << extracted.err;
    // Extract writes the lower-cased path, and bytes come back exactly even across the four
    // blocks.
    EXPECT_EQ(dir.read("out/media/cg/bg01.png"), big);
    EXPECT_EQ(dir.read("out/noise.bin"), noise);
    // The empty entry is recreated as a file of size 0, not skipped.
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/empty.txt")));
    EXPECT_EQ(std::filesystem::file_size(dir.file("out/empty.txt")), 0u);
}

// The count agrees with its noun: "1 file", "2 files".
TEST_F(OrvaneWpkTest, PackAndExtractSayHowManyFiles)
{
    dir.write("one/setting.ini", OrvaneTest::TextBytes(50, 4));
    dir.write("two/a.txt", OrvaneTest::TextBytes(50, 5));
    dir.write("two/b.txt", OrvaneTest::TextBytes(50, 6));
    // The two-file run is checked by its output alone; the runs below also require exit 0.
    EXPECT_EQ(tool("pack two.wpk two").out, "packed 2 files into two.wpk\n");
    const ToolResult packed = tool("pack one.wpk one");
    ASSERT_EQ(packed.exit, 0) << packed.err;
    EXPECT_EQ(packed.out, "packed 1 file into one.wpk\n");
    const ToolResult extracted = tool("extract one.wpk back");
    ASSERT_EQ(extracted.exit, 0) << extracted.err;
    EXPECT_EQ(extracted.out, "extracted 1 file into back\n");
}

TEST_F(OrvaneWpkTest, KeyCommandAndKeyOption)
{
    // With no --key, the key command prints the built-in key in hex followed by a newline.
    const ToolResult key = tool("key");
    EXPECT_EQ(key.exit, 0);
    EXPECT_EQ(key.out, Hex(BuildArchiveKey()) + "\n");

    // A key unlike the built-in one: byte i is 7i+1 (mod 256), so it starts 01 08 0F 16 in hex.
    Wpk2Key other{};
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = uint8_t(i * 7 + 1);
    dir.write("in/a.txt", {'a'});
    // --key comes before the command word here and after the archive name at 260, so the option is
    // read in either place.
    ASSERT_EQ(tool("pack --key " + Hex(other) + " own.wpk in").exit, 0);
    Wpk2File file;
    Wpk2Archive archive;
    // Reading with the given key passes, which shows the archive was written with it and not with
    // the built-in key.
    EXPECT_TRUE(load("own.wpk", archive, file, other));
    EXPECT_EQ(tool("list own.wpk --key " + Hex(other)).exit, 0);
    // Without --key, the built-in key is tried, and the run ends with exit 1 and a message that
    // mentions another key.
    const ToolResult wrong = tool("list own.wpk");
    EXPECT_EQ(wrong.exit, 1);
    EXPECT_NE(wrong.err.find("another key"), std::string::npos) << wrong.err;
    // --key also changes what the key command prints.
    EXPECT_EQ(tool("--key " + Hex(other) + " key").out, Hex(other) + "\n");
}

TEST_F(OrvaneWpkTest, BadInputEndsWithAMessageAndNonZeroExit)
{
    // Fixtures for the table. A.txt and a.txt both lower-case to a.txt. The long file's stored
    // name is 200 d's, '/' and 60 f's, which is 261 bytes, one more than 260.
    dir.write("in/a.txt", {'a'});
    dir.write("clash/A.txt", {'1'});
    dir.write("clash/a.txt", {'2'});
    dir.write("long/" + std::string(200, 'd') + "/" + std::string(60, 'f'), {'x'});
    dir.write("notanarchive.wpk", OrvaneTest::TextBytes(100, 1));
    struct Case
    {
        const char* arguments;
        int exit;
        const char* message;
    };
    // Exit 2 marks a command line the tool cannot parse; exit 1 marks a failure while running.
    // Each message is only required to be contained in standard error.
    const Case cases[] = {
        {"", 2, "usage"},
        {"unpack x.wpk", 2, "usage"},
        {"pack only-one-argument", 2, "usage"},
        {"--key 12 key", 2, "64 hexadecimal"},
        {"--key", 2, "64 hexadecimal"},
        {"pack out.wpk missing", 1, "missing: No such file or directory"},
        {"pack out.wpk in/a.txt", 1, "in/a.txt: Not a directory"},
        {"list missing.wpk", 1, "missing.wpk cannot be opened: No such file or directory"},
        {"list in", 1, "in cannot be opened: Is a directory"},
        {"list notanarchive.wpk", 1, "not a WPK2 archive"},
        {"extract notanarchive.wpk out", 1, "not a WPK2 archive"},
        {"pack out.wpk clash", 1, "both become"},
        {"pack out.wpk long", 1, "longer than 260"},
    };
    for (const Case& c : cases)
    {
        const ToolResult result = tool(c.arguments);
        // The loop stops at no failure, so each case is checked even when an earlier one failed.
        EXPECT_EQ(result.exit, c.exit) << c.arguments;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments << ": " << result.err;
    }
    // No pack case left out.wpk behind, not even those that fail only after reading the folder
    // (the clash and the long name).
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wpk")));
}

TEST_F(OrvaneWpkTest, ExtractRefusesNamesLeavingTheDirectory)
{
    // A parent step, an absolute path, a climb past the top through a folder, and an empty part
    // between slashes. Each archive is rebuilt with fine.txt first, so the check has to cover
    // every name before any file is written.
    for (const char* name : {"../evil.txt", "/abs.txt", "a/../../evil.txt", "a//b"})
    {
        // Builds the archive without the tool, so its entry names are exactly what is added here.
        auto writer = OrvaneTest::FixedWriter();
        writer.add("fine.txt", {'f'});
        writer.add(name, {'e'});
        ASSERT_TRUE(writer.writeFile(dir.file("evil.wpk"), nullptr));
        const ToolResult result = tool("extract evil.wpk out");
        EXPECT_EQ(result.exit, 1) << name;
        EXPECT_NE(result.err.find("leaves the directory"), std::string::npos) << name;
        // For "../evil.txt" and "a/../../evil.txt", this is where the file would land if written
        // out of out.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil.txt"));
        EXPECT_FALSE(std::filesystem::exists(dir.file("out/fine.txt"))) << "nothing is written before the check";
    }
}

// Names that would write lines of their own, clear the screen or set the window's title are printed escaped,
// in the list and in extract's refusal alike.
TEST_F(OrvaneWpkTest, EntryNamesArePrintedEscaped)
{
    // One name holds a newline followed by text that looks like a list line, one holds
    // screen-clearing and colour sequences, and the last starts with ../ and sets a window title,
    // ending in BEL.
    auto writer = OrvaneTest::FixedWriter();
    writer.add("plain.txt", {'p'});
    writer.add("forged\n         1  whole  setting.ini", {'f'});
    writer.add("\x1b[2J\x1b[31mred.txt", {'r'});
    writer.add("../\x1b]0;title\x07", {'e'});
    ASSERT_TRUE(writer.writeFile(dir.file("names.wpk"), nullptr));

    const ToolResult listed = tool("list names.wpk");
    ASSERT_EQ(listed.exit, 0) << listed.err;
    // Each line is the size right-aligned in ten columns, two spaces, "whole", two spaces, then
    // the name. Control bytes are shown as \n or \x followed by two lower-case hex digits, so the
    // forged name stays on its own line.
    EXPECT_EQ(listed.out, "         1  whole  plain.txt\n"
                          "         1  whole  forged\\n         1  whole  setting.ini\n"
                          "         1  whole  \\x1b[2J\\x1b[31mred.txt\n"
                          "         1  whole  ../\\x1b]0;title\\x07\n");

    const ToolResult extracted = tool("extract names.wpk out");
    EXPECT_EQ(extracted.exit, 1);
    // The refusal is the only text on standard error, and its name is escaped the same way as in
    // the list.
    EXPECT_EQ(extracted.err,
              "orvane-wpk: refusing entry name that leaves the directory: ../\\x1b]0;title\\x07\n");
}

TEST_F(OrvaneWpkTest, PackReplacesAnExistingArchiveWhole)
{
    // The old file is not an archive at all, so pack has to replace it without reading it first.
    dir.write("game.wpk", OrvaneTest::TextBytes(1000, 9));
    dir.write("in/a.txt", {'a'});
    ASSERT_EQ(tool("pack game.wpk in").exit, 0);
    Wpk2File file;
    Wpk2Archive archive;
    ASSERT_TRUE(load("game.wpk", archive, file));
    EXPECT_EQ(archive.entries().size(), 1u);
    // Pack writes through a temporary; none named ".tmp" may be left beside the new archive.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(OrvaneWpkTest, PackedSystemArchiveIsReadByTheStartUpReaderAndTheFileSystem)
{
    // On disk with capitals, as the game ships it; the tool stores the name lower-cased.
    const auto settings = OrvaneTest::TextBytes(150000, 11);
    // 150000 bytes, so the settings reader must join several blocks.
    dir.write("in/Setting.ini", settings);
    dir.write("in/media/script/main.nut", {'m'});
    ASSERT_EQ(tool("pack system.wpk in").exit, 0);

    // ArchiveReadSettings gets no path, so it runs with the process's current directory set to the
    // one holding system.wpk; mount at 373 also uses a relative name.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::string text;
    // The reader takes only a pointer to the key's bytes, so it uses its own idea of the key's
    // length.
    EXPECT_EQ(Orvane::ArchiveReadSettings(BuildArchiveKey().data(), text), Wpk2::Ok);
    EXPECT_EQ(text, std::string(settings.begin(), settings.end()));

    IFileSystem* fs = CreateArchiveFileSystem();
    uint32_t keyLength = 32;
    // The key length goes in by pointer; 32 matches the 64 hex digits the tool asks for.
    EXPECT_EQ(fs->mount("system.wpk", BuildArchiveKey().data(), &keyLength), 0);
    // Opened by its on-disk spelling with capitals; the file system has to find the lower-cased
    // name the tool stored.
    IFileStream* stream = fs->open("Setting.ini", 0, 0, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->load(), 0);
    EXPECT_TRUE(std::equal(settings.begin(), settings.end(), stream->getLoadData()));
    stream->release();
    fs->release();
    // Restores the directory the test started in, for the tests that run after it.
    std::filesystem::current_path(previous);
}

TEST_F(OrvaneWpkTest, HelpGoesToStandardOutputAndSucceeds)
{
    // Both spellings of help print the usage to standard output, exit 0 and leave standard error
    // empty.
    for (const char* option : {"--help", "-h"})
    {
        const ToolResult result = tool(option);
        EXPECT_EQ(result.exit, 0) << option;
        EXPECT_NE(result.out.find("usage: orvane-wpk"), std::string::npos) << option;
        EXPECT_EQ(result.err, "") << option;
    }
}

// /dev/null, a folder: pack never replaces what is not a regular file, and reads nothing first.
TEST_F(OrvaneWpkTest, PackRefusesTargetsThatAreNotRegularFiles)
{
    dir.write("in/a.txt", {'a'});
    std::filesystem::create_directory(dir.path() / "folder.wpk");
    // Each target is refused before anything is written: /dev/null remains a character device
    // (405) and the folder stays empty (406).
    for (const std::string target : {"/dev/null", "folder.wpk"})
    {
        const ToolResult result = tool("pack " + target + " in");
        EXPECT_EQ(result.exit, 1) << target;
        EXPECT_EQ(result.err, "orvane-wpk: refusing to replace " + target + ": not a regular file\n");
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "folder.wpk"));
}

// A small archive whose single deflated piece declares far more than it inflates to.
TEST_F(OrvaneWpkTest, ExtractRefusesAnEntryLargerThanItsBlocksHold)
{
    // 2048 bytes is plenty, because a mebibyte of zeros deflates to a small fraction of that.
    std::vector<uint8_t> packed(2048);
    uLongf packedLength = packed.size();
    const std::vector<uint8_t> zeros(1 << 20, 0);
    z_stream stream{};
    // Negative window bits give raw DEFLATE with no zlib header or checksum, the form the blocks
    // are expected to hold.
    ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = uInt(zeros.size());
    stream.next_out = packed.data();
    stream.avail_out = uInt(packed.size());
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    packedLength = stream.total_out;
    deflateEnd(&stream);
    // The cipher works on whole 16-byte units, so the stored length is rounded up. For example,
    // 1030 deflated bytes become (1030 + 15) / 16 * 16 = 1040, and the padding bytes are the
    // vector's zeros.
    const uint32_t stored = uint32_t((packedLength + 15) / 16 * 16);
    packed.resize(stored);
    // Encrypted with the built-in key, so the tool reads it with no --key.
    Wpk2Cipher(BuildArchiveKey(), OrvaneTest::FixedIv()).encrypt(packed.data(), packed.size());

    OrvaneTest::RawArchive archive;
    const uint32_t claim = uint32_t(packedLength) * 1000; // within what the format allows: about 200 MB
    // The entry and its one block both declare claim as the size, though the block inflates to
    // only 1 << 20 bytes.
    archive.entries.push_back({1, "big.bin", claim, {{0, stored, uint32_t(packedLength), claim}}});
    // Leaves room for the piece's stored bytes at the end of the built archive.
    archive.tail = stored;
    // The first build only gives the total size, and from it the block's offset at the start of
    // the tail. The second build must have the same length, since the offset is a fixed-width
    // field, so the tail stays where it was.
    std::vector<uint8_t> bytes = archive.build();
    archive.entries[0].blocks[0].offset = bytes.size() - stored;
    bytes = archive.build();
    // Fills the tail with the encrypted piece.
    std::copy(packed.begin(), packed.end(), bytes.end() - stored);
    dir.write("big.wpk", bytes);

    const ToolResult result = tool("extract big.wpk out");
    EXPECT_EQ(result.exit, 1);
    // 1048576 is the length of zeros, 1 << 20: the size the tool found after inflating, set
    // against what the entry declares.
    EXPECT_EQ(result.err, "orvane-wpk: refusing big.bin in big.wpk: it declares " + std::to_string(claim) +
                              " bytes, its blocks hold 1048576\n");
    // The refusal comes before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/big.bin")));
}

TEST_F(OrvaneWpkTest, ExtractReplacesAnExistingFileWholeAndKeepsItOnFailure)
{
    const auto text = OrvaneTest::TextBytes(200000, 12);
    dir.write("in/story.txt", text);
    ASSERT_EQ(tool("pack story.wpk in").exit, 0);
    // A short old file stands where the archive's file goes, so the first extract must replace it
    // whole.
    dir.write("out/story.txt", {'o', 'l', 'd'});
    ASSERT_EQ(tool("extract story.wpk out").exit, 0);
    EXPECT_EQ(dir.read("out/story.txt"), text);

    // Damage the second block: the extracted file stays as it was.
    Wpk2File file;
    Wpk2Archive archive;
    ASSERT_TRUE(load("story.wpk", archive, file));
    // The second block's record is copied out, because archive and file are not used after file is
    // closed.
    const Wpk2BlockRecord second = archive.entries()[0].blocks[1];
    // Closed before the archive's bytes are rewritten.
    file.close();
    auto bytes = dir.read("story.wpk");
    // Random bytes as long as the stored block, so every other block keeps its offset.
    auto noise = OrvaneTest::NoiseBytes(second.storedLength, 13);
    // Encryption runs after this, so 0xFF is the block's first byte once the tool decrypts it. In
    // DEFLATE, that byte selects the reserved block type 3, so inflating fails at once.
    noise[0] = 0xFF;
    // Encrypted with the IV from the archive's own header, the one the tool uses to decrypt.
    Wpk2Cipher(BuildArchiveKey(), archive.header().iv).encrypt(noise.data(), noise.size());
    std::copy(noise.begin(), noise.end(), bytes.begin() + long(second.offset));
    dir.write("story.wpk", bytes);
    dir.write("out/story.txt", {'o', 'l', 'd'});
    const ToolResult result = tool("extract story.wpk out");
    EXPECT_EQ(result.exit, 1);
    // The first block is fine, yet the count shows nothing was written: the file is judged only
    // once all its blocks have inflated.
    EXPECT_EQ(result.err, "orvane-wpk: story.txt in story.wpk holds a block that does not decompress; extract stopped "
                          "with 0 of 1 file written into out\n");
    // The old file keeps its three bytes, so a failed write never touches the target.
    EXPECT_EQ(dir.read("out/story.txt"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Only story.txt is in out, so the temporary the failed write used was removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "out"),
                            std::filesystem::directory_iterator()),
              1);
}

// Shared art kept as links: a linked file is packed with the target's bytes under the link's own name, whether
// the link is absolute or relative, to a file or to a folder, inside DIR or outside it.
TEST_F(OrvaneWpkTest, PacksWhatALinkLeadsToUnderTheLinksOwnName)
{
    namespace fs = std::filesystem;
    // The links: an absolute one to a file in another folder, a relative one to a file beside it,
    // an absolute one to a folder outside game, and a relative one to a folder inside game. The
    // contents differ, so each listed size tells which target was read.
    const auto chara = OrvaneTest::NoiseBytes(300, 21), real = OrvaneTest::NoiseBytes(200, 22),
               shared = OrvaneTest::TextBytes(100, 23);
    dir.write("upd/image/chara.png", chara);
    dir.write("shared/sky.png", shared);
    dir.write("game/image/real.png", real);
    fs::create_symlink(dir.path() / "upd/image/chara.png", dir.path() / "game/image/chara.png");
    fs::create_symlink("real.png", dir.path() / "game/image/copy.png");
    fs::create_symlink(dir.path() / "shared", dir.path() / "game/shared");
    fs::create_directory(dir.path() / "game/media");
    fs::create_directory_symlink("../image", dir.path() / "game/media/alias");
    ASSERT_EQ(tool("pack game.wpk game").exit, 0);

    const ToolResult listed = tool("list game.wpk");
    // Entries are sorted by name. Each linked file keeps the link's name and carries the target's
    // size, and media/alias repeats every file of image under its own name.
    EXPECT_EQ(listed.out, "       300  whole  image/chara.png\n"
                          "       200  whole  image/copy.png\n"
                          "       200  whole  image/real.png\n"
                          "       300  whole  media/alias/chara.png\n"
                          "       200  whole  media/alias/copy.png\n"
                          "       200  whole  media/alias/real.png\n"
                          "       100  whole  shared/sky.png\n");
    ASSERT_EQ(tool("extract game.wpk out").exit, 0);
    const std::pair<const char*, const std::vector<uint8_t>*> extracted[] = {
        {"image/chara.png", &chara},       {"image/copy.png", &real},       {"image/real.png", &real},
        {"media/alias/chara.png", &chara}, {"media/alias/copy.png", &real}, {"media/alias/real.png", &real},
        {"shared/sky.png", &shared},
    };
    for (const auto& [name, bytes] : extracted)
        EXPECT_EQ(dir.read(std::string("out/") + name), *bytes) << name;
}

// Nothing under DIR is left out without a word: the pack fails naming it, and the archive it would replace stays.
TEST_F(OrvaneWpkTest, PackFailsOnWhatCannotBeReadAndKeepsTheOldArchive)
{
    namespace fs = std::filesystem;
    // A valid archive that every failing case must leave byte for byte.
    dir.write("good/a.txt", {'a'});
    ASSERT_EQ(tool("pack keep.wpk good").exit, 0);
    const auto kept = dir.read("keep.wpk");
    // Messages name the resolved folder, which can differ from dir.path() when that path itself
    // passes through a link.
    const std::string real = fs::canonical(dir.path()).string();
    const FolderCase cases[] = {
        {"an absolute link to nothing", [](const fs::path& in) { fs::create_symlink("/nonexistent", in / "x.png"); },
         "cannot read in/media/x.png: a link to /nonexistent, which leads nowhere (No such file or directory)"},
        {"a relative link to nothing", [](const fs::path& in) { fs::create_symlink("gone.png", in / "x.png"); },
         "cannot read in/media/x.png: a link to gone.png, which leads nowhere (No such file or directory)"},
        {"a link to itself", [](const fs::path& in) { fs::create_symlink("x.png", in / "x.png"); },
         "cannot read in/media/x.png: a link to x.png, which leads nowhere (Too many levels of symbolic links)"},
        {"a link to a folder above it", [](const fs::path& in) { fs::create_directory_symlink("..", in / "up"); },
         "cannot pack in/media/up: a link to .., which leads back to " + real + "/in, a folder it lies in"},
        {"a pipe", [](const fs::path& in) { ASSERT_EQ(::mkfifo((in / "pipe").c_str(), 0600), 0); },
         "cannot pack in/media/pipe: neither a file nor a folder"},
        // Extract could write only one of the two.
        {"a file and a folder that become one name",
         [](const fs::path& in) {
             // A file "image" and a folder "IMAGE" beside it: lower-cased, both are media/image.
             OrvaneTest::WriteTextFile(in / "image", "f");
             fs::create_directories(in / "IMAGE");
             OrvaneTest::WriteTextFile(in / "IMAGE/x.png", "g");
         },
         "in/media/image and in/media/IMAGE/x.png make media/image both a file and a folder in the archive, whose "
         "names are lower-cased"},
        {"the same deeper, with names that sort between",
         [](const fs::path& in) {
             // Sorted, these names read "art", "art-2.png", "art.png", "art/sub/x.png". '-' (0x2D)
             // and '.' (0x2E) come before '/' (0x2F), so the file and the folder's contents are
             // not neighbours, and the clash must be found across the names between them.
             OrvaneTest::WriteTextFile(in / "Art", "f");
             OrvaneTest::WriteTextFile(in / "art-2.png", "2");
             OrvaneTest::WriteTextFile(in / "art.png", "p");
             fs::create_directories(in / "ART/sub");
             OrvaneTest::WriteTextFile(in / "ART/sub/x.png", "g");
         },
         "in/media/Art and in/media/ART/sub/x.png make media/art both a file and a folder in the archive, whose "
         "names are lower-cased"},
    };
    for (const FolderCase& c : cases)
    {
        // Each case starts from a fresh in holding one good file, so the failure comes from that
        // case alone.
        fs::remove_all(dir.path() / "in");
        dir.write("in/media/script/main.nut", {'m'});
        // A FIFO has to be refused without being opened: opening it for reading would wait for a
        // writer.
        c.make(dir.path() / "in/media");
        const ToolResult result = tool("pack keep.wpk in");
        EXPECT_EQ(result.exit, 1) << c.what;
        EXPECT_EQ(result.err, "orvane-wpk: " + c.message + "\n") << c.what;
        // Pack prints nothing to standard output when it fails.
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_TRUE(dir.read("keep.wpk") == kept) << c.what << ": the old archive was replaced";
    }
}

// A name that would set the terminal's title, clear its screen and start a line of its own, as pack finds it in
// the folder or is given it: every line that shows it shows it escaped, and the archive it would replace stays.
TEST_F(OrvaneWpkTest, PackLinesShowNamesEscaped)
{
    namespace fs = std::filesystem;
    // `evil` is 18 bytes: a title-setting sequence ended by BEL, a screen clear, and a newline.
    const std::string evil = "x\x1b]0;pwned\x07\x1b[2Jy\nz";
    const std::string shown = "x\\x1b]0;pwned\\x07\\x1b[2Jy\\nz";
    // Checks the escaping that every expected message below relies on.
    ASSERT_EQ(Kavro::PrintableName(evil), shown);
    dir.write("good/a.txt", {'a'});
    ASSERT_EQ(tool("pack keep.wpk good").exit, 0);
    const auto kept = dir.read("keep.wpk");
    const std::string real = fs::canonical(dir.path()).string();
    // With the media/ prefix, a '/' and the 18 bytes of `evil`, this name is stored as 6 + 18 + 1
    // + 250 = 275 bytes, over 260, while each part alone fits a file name.
    const std::string longName(250, 'f');
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> arguments;
        std::string message;
    };
    // Most cases pack in into keep.wpk; the last two pass arguments of their own.
    const std::vector<std::string> packIn{"pack", "keep.wpk", "in"};
    const Case cases[] = {
        {"a link to nothing", [&](const fs::path& in) { fs::create_symlink("gone.png", in / (evil + ".png")); },
         packIn,
         "cannot read in/media/" + shown + ".png: a link to gone.png, which leads nowhere (No such file or directory)"},
        {"a link to a name", [&](const fs::path& in) { fs::create_symlink(evil, in / "x.png"); }, packIn,
         "cannot read in/media/x.png: a link to " + shown + ", which leads nowhere (No such file or directory)"},
        {"a name too long",
         [&](const fs::path& in) {
             fs::create_directory(in / evil);
             OrvaneTest::WriteTextFile(in / evil / longName, "x");
         },
         packIn, "cannot pack in/media/" + shown + "/" + longName + ": its name in the archive is longer than 260 bytes"},
        {"a pipe", [&](const fs::path& in) { ASSERT_EQ(::mkfifo((in / evil).c_str(), 0600), 0); }, packIn,
         "cannot pack in/media/" + shown + ": neither a file nor a folder"},
        {"two names that become one",
         [&](const fs::path& in) {
             // The two names differ only in their first letter's case. Lower-casing also turns the
             // J of "[2J" into j, so the stored name in the message is escaped from the
             // lower-cased bytes.
             OrvaneTest::WriteTextFile(in / ("A" + evil), "1");
             OrvaneTest::WriteTextFile(in / ("a" + evil), "2");
         },
         packIn,
         "in/media/A" + shown + " and in/media/a" + shown + " both become media/a" +
             Kavro::PrintableName("x\x1b]0;pwned\x07\x1b[2jy\nz")}, // stored lower-cased
        {"a link to a folder above it", [&](const fs::path& in) { fs::create_directory_symlink("..", in / evil); },
         packIn, "cannot pack in/media/" + shown + ": a link to .., which leads back to " + real + "/in, a folder it lies in"},
        {"a folder that is not there", [](const fs::path&) {}, {"pack", "keep.wpk", evil},
         shown + ": No such file or directory"},
        {"a target that is a folder", [&](const fs::path&) { fs::create_directory(dir.path() / (evil + ".wpk")); },
         {"pack", evil + ".wpk", "in"}, "refusing to replace " + shown + ".wpk: not a regular file"},
    };
    // Each case goes through the spawn runner, because the arguments and names hold bytes the
    // shell runner would misread.
    for (const Case& c : cases)
    {
        fs::remove_all(dir.path() / "in");
        dir.write("in/media/script/main.nut", {'m'});
        c.make(dir.path() / "in/media");
        const ToolResult result = tool(c.arguments);
        EXPECT_EQ(result.exit, 1) << c.what;
        EXPECT_EQ(result.err, "orvane-wpk: " + c.message + "\n") << c.what;
        // Besides matching, the message must be one line with every control byte escaped.
        EXPECT_TRUE(OneCleanLine(result.err)) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_TRUE(dir.read("keep.wpk") == kept) << c.what << ": the old archive was replaced";
    }

    // The archive's own name, in the writer's failure and in the line of success.
    const ToolResult unwritable = tool({"pack", "no" + evil + "/game.wpk", "good"});
    EXPECT_EQ(unwritable.exit, 1);
    EXPECT_NE(unwritable.err.find("no" + shown + "/game.wpk"), std::string::npos) << unwritable.err;
    EXPECT_TRUE(OneCleanLine(unwritable.err)) << unwritable.err;
    // A name with control bytes packs fine; only its display is escaped.
    const ToolResult packed = tool({"pack", evil + ".pack", "good"});
    EXPECT_EQ(packed.exit, 0) << packed.err;
    EXPECT_EQ(packed.out, "packed 1 file into " + shown + ".pack\n");
}

// Two links on each level to the next folder, twenty levels deep: no loop, but a path for every choice of
// link, over a million of them. Pack stops, naming where, and replaces nothing.
TEST_F(OrvaneWpkTest, PackStopsWhereLinksMultiplyWithoutEnd)
{
    namespace fs = std::filesystem;
    // Every folder but the last holds links a and b to the next, and the last holds f.txt. Every
    // choice of link is a distinct path, so level k is reached 2^k ways, and all twenty levels
    // together 2^20 - 1 = 1048575 ways, above the 1000000 in the message.
    constexpr int Levels = 20;
    const auto named = [](int level) { return fs::path("d").concat(std::to_string(level)); };
    for (int level = 0; level < Levels; ++level)
    {
        const fs::path folder = dir.path() / "bomb" / named(level);
        fs::create_directories(folder);
        if (level + 1 < Levels)
            for (const char* link : {"a", "b"})
                fs::create_directory_symlink(".." / named(level + 1), folder / link);
        else
            OrvaneTest::WriteTextFile(folder / "f.txt", "hello");
    }
    fs::create_directories(dir.path() / "in");
    // The only way in from in is through this link, so every path counted starts with in/top/.
    fs::create_directory_symlink("../bomb/d0", dir.path() / "in/top");
    dir.write("keep.wpk", OrvaneTest::TextBytes(1000, 31));
    const auto kept = dir.read("keep.wpk");

    const ToolResult result = tool("pack keep.wpk in");
    EXPECT_EQ(result.exit, 1);
    EXPECT_TRUE(OneCleanLine(result.err)) << result.err;
    const std::string head = "orvane-wpk: cannot pack more than 1000000 files and folders (links that lead into the "
                             "same folders again and again multiply them); stopped at ";
    ASSERT_EQ(result.err.substr(0, head.size()), head) << result.err;
    // The text after the fixed head, without the final newline, is the path where the walk
    // stopped.
    const std::string where = result.err.substr(head.size(), result.err.size() - head.size() - 1);
    EXPECT_EQ(where.substr(0, 7), "in/top/") << where;
    // The path is relative to the directory, and it has to lead somewhere real through the links.
    EXPECT_TRUE(fs::exists(dir.path() / where)) << where;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(dir.read("keep.wpk") == kept) << "the old archive was replaced";
}

// Every name pack stores, extract writes back; a name extract would refuse, pack refuses to store. A backslash
// separates folders in archives made on other systems, so it is in neither.
TEST_F(OrvaneWpkTest, PackAndExtractAgreeOnNames)
{
    // Each pair is a file under in and its name as stored and extracted. They cover a space, a
    // leading dot, runs of dots that are not "..", multi-byte UTF-8, control bytes whose J is
    // lower-cased, and capitals.
    const std::pair<std::string, std::string> sound[] = {
        {"in/media/a b.txt", "media/a b.txt"},         {"in/media/.hidden", "media/.hidden"},
        {"in/media/a..b/...", "media/a..b/..."},       {"in/media/\xe6\x97\xa5\xe6\x9c\xac.png", "media/\xe6\x97\xa5\xe6\x9c\xac.png"},
        {"in/media/x\x1b[2Jy\nz", "media/x\x1b[2jy\nz"}, {"in/Media/CG/BG.png", "media/cg/bg.png"},
    };
    for (size_t i = 0; i < std::size(sound); ++i)
        dir.write(sound[i].first, {uint8_t('0' + i)});
    const ToolResult packed = tool("pack game.wpk in");
    ASSERT_EQ(packed.exit, 0) << packed.err;
    const ToolResult extracted = tool("extract game.wpk out");
    ASSERT_EQ(extracted.exit, 0) << extracted.err;
    EXPECT_EQ(extracted.out, "extracted 6 files into out\n");
    for (size_t i = 0; i < std::size(sound); ++i)
        EXPECT_EQ(dir.read("out/" + sound[i].second), (std::vector<uint8_t>{uint8_t('0' + i)})) << sound[i].second;

    const auto kept = dir.read("game.wpk");
    // A backslash is allowed in a name on this system but refused in the archive. The message
    // escapes it as two backslashes.
    dir.write("in/media/bs\\name", {'b'});
    const ToolResult refused = tool("pack game.wpk in");
    EXPECT_EQ(refused.exit, 1);
    EXPECT_EQ(refused.err, "orvane-wpk: cannot pack in/media/bs\\\\name: its name in the archive holds a backslash, "
                           "which other systems read as a folder separator\n");
    EXPECT_TRUE(OneCleanLine(refused.err));
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(dir.read("game.wpk") == kept) << "the old archive was replaced";

    // An archive made elsewhere, its folders separated by backslashes.
    auto writer = OrvaneTest::FixedWriter();
    writer.add("fine.txt", {'f'});
    // An entry added straight to an archive, with a backslash where pack would put '/'.
    writer.add("media\\bg.png", {'b'});
    ASSERT_TRUE(writer.writeFile(dir.file("foreign.wpk"), nullptr));
    const ToolResult foreign = tool("extract foreign.wpk elsewhere");
    EXPECT_EQ(foreign.exit, 1);
    EXPECT_EQ(foreign.err, "orvane-wpk: refusing entry name that holds a backslash, which other systems read as a "
                           "folder separator: media\\\\bg.png\n");
    // The target folder is not even created before the names are checked.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere")) << "nothing is written before the check";
}

// Shared art kept as a link, to a file or to a folder outside DIR (as for pack), or a link inside DIR: extract
// writes through none of them. It refuses with a line naming the link before anything is written, and what the
// link leads to stays byte for byte.
TEST_F(OrvaneWpkTest, ExtractWritesThroughNoLinkInsideItsFolder)
{
    namespace fs = std::filesystem;
    // The archive holds image/chara.png, which every case below sets a link in the way of.
    dir.write("src/image/chara.png", {'n', 'e', 'w'});
    dir.write("src/a.txt", {'a'});
    ASSERT_EQ(tool("pack a.wpk src").exit, 0);
    const std::string real = fs::canonical(dir.path()).string();
    const FolderCase cases[] = {
        {"a file linked outside",
         [](const fs::path& out) {
             fs::create_directories(out / "image");
             // Relative from out/image, this leads to dir/art/chara.png, a file outside out.
             fs::create_symlink("../../art/chara.png", out / "image/chara.png");
         },
         "refusing to write through out/image/chara.png, a link to ../../art/chara.png"},
        {"a folder linked outside", [&](const fs::path& out) { fs::create_directory_symlink(real + "/art", out / "image"); },
         "refusing to write through out/image, a link to " + real + "/art"},
        {"a link to nothing outside",
         [](const fs::path& out) {
             fs::create_directories(out / "image");
             // Leads nowhere yet, so following it would create a new file in art.
             fs::create_symlink("../../art/new.png", out / "image/chara.png");
         },
         "refusing to write through out/image/chara.png, a link to ../../art/new.png"},
        {"a folder linked inside",
         [](const fs::path& out) {
             fs::create_directory(out / "pictures");
             // Stays inside out and still refuses: the rule is no link anywhere under out, not
             // only links that leave it.
             fs::create_directory_symlink("pictures", out / "image");
         },
         "refusing to write through out/image, a link to pictures"},
    };
    for (const FolderCase& c : cases)
    {
        fs::remove_all(dir.path() / "out");
        fs::remove_all(dir.path() / "art");
        dir.write("art/chara.png", {'s', 'h', 'a', 'r', 'e', 'd'});
        dir.write("art/sky.png", {'s', 'k', 'y'});
        fs::create_directory(dir.path() / "out");
        c.make(dir.path() / "out");
        // Taken after the case's setup and before the run, so any change the run makes shows.
        const auto art = OrvaneTest::FolderSnapshot(dir.path() / "art");
        const auto out = OrvaneTest::FolderSnapshot(dir.path() / "out");

        const ToolResult result = tool("extract a.wpk out");
        EXPECT_EQ(result.exit, 1) << c.what;
        // Every refusal ends the same way, saying that nothing was written.
        EXPECT_EQ(result.err, "orvane-wpk: " + c.message + ": extract follows no link inside out; nothing was written\n")
            << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(OrvaneTest::FolderSnapshot(dir.path() / "art"), art) << c.what;
        EXPECT_EQ(OrvaneTest::FolderSnapshot(dir.path() / "out"), out) << c.what << ": something was written";
    }
    // DIR itself is the author's to name: a link to a folder is extracted into.
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "elsewhere");
    // out itself is a link to a folder; the run goes through it and writes into elsewhere.
    fs::create_directory_symlink("elsewhere", dir.path() / "out");
    const ToolResult linked = tool("extract a.wpk out");
    EXPECT_EQ(linked.exit, 0) << linked.err;
    EXPECT_EQ(dir.read("elsewhere/image/chara.png"), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

// Whatever in DIR stands where the archive puts a file or a folder, and a name that is a file and a folder at
// once, is found before anything is written: no half-extracted folder is left.
TEST_F(OrvaneWpkTest, ExtractChecksEveryNameBeforeWritingAny)
{
    namespace fs = std::filesystem;
    auto writer = OrvaneTest::FixedWriter();
    writer.add("a.txt", {'a'});
    writer.add("media/bg.png", {'b'});
    ASSERT_TRUE(writer.writeFile(dir.file("game.wpk"), nullptr));
    auto clash = OrvaneTest::FixedWriter();
    clash.add("a.txt", {'a'});
    // "media" is a file, and "media/bg.png" needs it to be a folder.
    clash.add("media", {'m'});
    clash.add("media/bg.png", {'b'});
    ASSERT_TRUE(clash.writeFile(dir.file("clash.wpk"), nullptr));
    struct Case
    {
        const char* what;
        const char* archive;
        std::function<void(const fs::path&)> make;
        std::string message;
    };
    const Case cases[] = {
        {"a folder where a file goes", "game.wpk",
         [](const fs::path& out) { fs::create_directories(out / "media/bg.png"); },
         "refusing to replace out/media/bg.png: not a regular file"},
        {"a file where a folder goes", "game.wpk", [](const fs::path& out) { OrvaneTest::WriteTextFile(out / "media", "m"); },
         "cannot make the folder out/media: a file of that name is in the way"},
        {"a name that is a file and a folder", "clash.wpk", [](const fs::path&) {},
         "refusing media/bg.png: the archive holds media as a file, so it cannot be a folder too"},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(dir.path() / "out");
        fs::create_directory(dir.path() / "out");
        c.make(dir.path() / "out");
        // Taken after setup, so the run must leave out exactly as it was, whichever check fails.
        const auto before = OrvaneTest::FolderSnapshot(dir.path() / "out");
        const ToolResult result = tool(std::string("extract ") + c.archive + " out");
        EXPECT_EQ(result.exit, 1) << c.what;
        EXPECT_EQ(result.err, "orvane-wpk: " + c.message + "; nothing was written\n") << c.what;
        EXPECT_EQ(OrvaneTest::FolderSnapshot(dir.path() / "out"), before) << c.what;
    }
}

// The longest names pack takes, alone and in a folder, come back byte for byte: the temporary each is written to
// first fits in a file name too, and none is left.
TEST_F(OrvaneWpkTest, ExtractWritesTheLongestNamesPackTakes)
{
    namespace fs = std::filesystem;
    // The names are 250 and 255 bytes alone, 6 + 246 = 252 bytes in a folder, and 83 × 3 + 4 = 253
    // bytes of UTF-8. 255 bytes is the most a single file name holds on common file systems.
    const std::string names[] = {std::string(250, 'n'), std::string(255, 'x'),
                                 "voice/" + std::string(246, 'v'),
                                 // 83 three-byte characters
                                 [] {
                                     std::string name;
                                     for (int i = 0; i < 83; ++i)
                                         name += "\xe5\xa3\xb0";
                                     return name + ".ogg";
                                 }()};
    for (size_t i = 0; i < std::size(names); ++i)
        dir.write("in/" + names[i], OrvaneTest::NoiseBytes(100 + i, uint32_t(40 + i)));
    const ToolResult packed = tool("pack long.wpk in");
    ASSERT_EQ(packed.exit, 0) << packed.err;
    const ToolResult extracted = tool("extract long.wpk out");
    EXPECT_EQ(extracted.exit, 0) << extracted.err;
    EXPECT_EQ(extracted.out, "extracted 4 files into out\n");
    // The snapshots compare every name and content, so a leftover temporary in out would also show
    // as a difference.
    EXPECT_EQ(OrvaneTest::FolderSnapshot(dir.path() / "out"), OrvaneTest::FolderSnapshot(dir.path() / "in"));
    // Again over the files extracted before: each is replaced.
    EXPECT_EQ(tool("extract long.wpk out").exit, 0);
    EXPECT_EQ(OrvaneTest::FolderSnapshot(dir.path() / "out"), OrvaneTest::FolderSnapshot(dir.path() / "in"));

    // A name made elsewhere with a part longer than a file name can be: refused before anything is written.
    auto writer = OrvaneTest::FixedWriter();
    writer.add("a.txt", {'a'});
    // "m/" plus 257 bytes is 259 in all, within the 260 limit, but its last part is longer than
    // any file name.
    writer.add("m/" + std::string(257, 'z'), {'z'});
    ASSERT_TRUE(writer.writeFile(dir.file("foreign.wpk"), nullptr));
    const ToolResult foreign = tool("extract foreign.wpk elsewhere");
    EXPECT_EQ(foreign.exit, 1);
    EXPECT_EQ(foreign.err, "orvane-wpk: refusing entry name that has a part longer than 255 bytes, the most a file name "
                           "holds: m/" + std::string(257, 'z') + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

// The archive's own name and DIR, as given on the command line, in every line list and extract print.
TEST_F(OrvaneWpkTest, ListAndExtractShowTheArchivesNameEscaped)
{
    const std::string evil = "x\x1b]0;pwned\x07\x1b[2Jy\nz";
    const std::string shown = "x\\x1b]0;pwned\\x07\\x1b[2Jy\\nz";
    // Text bytes under a name ending in .bad, so opening it succeeds and reading it as an archive
    // fails.
    dir.write(evil + ".bad", OrvaneTest::TextBytes(100, 1));
    dir.write("in/a.txt", {'a'});
    // Packed through the spawn runner, so the archive's name holds the raw control bytes.
    ASSERT_EQ(tool({"pack", evil + ".wpk", "in"}).exit, 0);
    struct Case
    {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"list", evil + ".none"}, shown + ".none cannot be opened: No such file or directory"},
        {{"list", evil + ".bad"}, shown + ".bad is not a WPK2 archive, is damaged, or needs another key"},
        {{"extract", evil + ".none", "out"}, shown + ".none cannot be opened: No such file or directory"},
        {{"extract", evil + ".bad", "out"}, shown + ".bad is not a WPK2 archive, is damaged, or needs another key"},
    };
    for (const Case& c : cases)
    {
        const ToolResult result = tool(c.arguments);
        EXPECT_EQ(result.exit, 1) << c.arguments[0];
        EXPECT_EQ(result.err, "orvane-wpk: " + c.message + "\n") << c.arguments[0];
        EXPECT_TRUE(OneCleanLine(result.err)) << result.err;
    }
    // DIR named `evil`: the folder is made with that name and shown escaped in the success line.
    const ToolResult extracted = tool({"extract", evil + ".wpk", evil});
    EXPECT_EQ(extracted.exit, 0) << extracted.err;
    EXPECT_EQ(extracted.out, "extracted 1 file into " + shown + "\n");
}

// A folder made a link after extract looked at it, as by another program while extract runs: the file meant for
// it is not written, and what the link leads to stays as it was.
TEST_F(OrvaneWpkTest, ExtractFollowsNoLinkPutInPlaceWhileItRuns)
{
    namespace fs = std::filesystem;
    dir.write("out/image/old.png", {'o'});
    dir.write("art/chara.png", {'s'});
    std::vector<Wpk2Entry> entries(1);
    entries[0].name = "image/chara.png";
    // ExtractFolder is driven directly, so the check, the prepare step and the opening of a folder
    // can be split apart, with the link swapped in between them.
    ExtractFolder into(dir.path() / "out");
    // Both steps report success with an empty string.
    ASSERT_EQ(into.check(entries), "");
    std::vector<RemovedTemporary> removed;
    ASSERT_EQ(into.prepare(removed), "");
    // Swapped after check and prepare have already seen out/image as a real folder.
    fs::remove_all(dir.path() / "out/image");
    fs::create_directory_symlink(dir.path() / "art", dir.path() / "out/image");
    std::string error;
    // A refused folder gives -1, and the error has no program prefix and no newline. Since out was
    // given as a full path, the message names full paths.
    EXPECT_EQ(into.openFolderOf(entries[0].name, error), -1);
    EXPECT_EQ(error, "refusing to write through " + dir.file("out/image") + ", a link to " + dir.file("art") +
                         ": extract follows no link inside " + dir.file("out"));
    // art still holds only its own file: nothing was created through the link.
    EXPECT_EQ(OrvaneTest::FolderSnapshot(dir.path() / "art"), (std::map<std::string, std::string>{{"chara.png", "s"}}));
}

// A write killed midway leaves "<name>.tmp<process>-<n>" beside its file; the next write of that file removes it
// and says so. Files of the author's own that only look alike stay, in the folders written to and elsewhere, and
// so does the temporary of a process still running.
TEST_F(OrvaneWpkTest, ExtractAndPackRemoveOnlyTheirOwnLeftoversAndSaySo)
{
    namespace fs = std::filesystem;
    // The child exits at once and is reaped, so its pid belongs to no running process; getpid at
    // 918 gives a pid that is still running.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead), running = std::to_string(::getpid());
    const std::string longName(250, 'n');
    // The writer cuts a long name to fit its suffix into 255 bytes.
    const std::string cutTemporary = longName.substr(0, 255 - (4 + gone.size() + 2)) + ".tmp" + gone + "-0";
    dir.write("in/image/a.png", {'a'});
    dir.write("in/image/" + longName, {'l'});
    ASSERT_EQ(tool("pack game.wpk in").exit, 0);

    // Leftovers of writes to files the archive holds, made by the dead pid with a numeric counter.
    const std::vector<std::string> removed = {"image/a.png.tmp" + gone + "-3", "image/" + cutTemporary};
    // Kept because each fails one test: sketch and b.png are not in the archive, notes lies where
    // no archive file is written, one pid is still running, and "x" is not a number.
    const std::vector<std::string> kept = {"image/sketch.tmp" + gone + "-12", "notes.tmp" + gone + "-1",
                                           "image/a.png.tmp" + running + "-2", "image/a.png.tmp" + gone + "-x",
                                           "image/b.png.tmp" + gone + "-0"};
    for (const std::string& name : removed)
        dir.write("out/" + name, {'t'});
    for (const std::string& name : kept)
        dir.write("out/" + name, {'k'});
    const ToolResult extracted = tool("extract game.wpk out");
    ASSERT_EQ(extracted.exit, 0) << extracted.err;
    const std::string why = " that was cut short (its process, " + gone + ", no longer runs)\n";
    // One line per removed leftover, a.png's first, then the usual count; none goes to standard
    // error.
    EXPECT_EQ(extracted.out, "removed out/image/a.png.tmp" + gone + "-3: left by a write of out/image/a.png" + why +
                                 "removed out/image/" + cutTemporary + ": left by a write of out/image/" + longName +
                                 why + "extracted 2 files into out\n");
    EXPECT_EQ(extracted.err, "");
    for (const std::string& name : removed)
        EXPECT_FALSE(fs::exists(dir.path() / "out" / name)) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(dir.read("out/" + name), std::vector<uint8_t>{'k'}) << name;

    // Of the two leftovers beside the archive, only the one named for the archive pack writes is
    // removed.
    dir.write("game.wpk.tmp" + gone + "-0", {'t'});
    dir.write("other.wpk.tmp" + gone + "-0", {'k'});
    const ToolResult packed = tool("pack game.wpk in");
    ASSERT_EQ(packed.exit, 0) << packed.err;
    EXPECT_EQ(packed.out, "removed game.wpk.tmp" + gone + "-0: left by a write of game.wpk" + why +
                              "packed 2 files into game.wpk\n");
    EXPECT_FALSE(fs::exists(dir.path() / ("game.wpk.tmp" + gone + "-0")));
    EXPECT_TRUE(fs::exists(dir.path() / ("other.wpk.tmp" + gone + "-0")));
}
