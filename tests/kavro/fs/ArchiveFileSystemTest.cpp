/*
 * Tests the archive file system from CreateArchiveFileSystem: WPK2 archives are written into a
 * temp directory, mounted with the 32-byte key from BuildArchiveKey or with none, and their
 * entries read back through streams alongside plain files. SetUp moves the working directory into
 * the temp directory before creating the file system, so every relative name a test passes
 * resolves there. TearDown releases the file system before moving back. Several tests capture
 * stderr around a single call to check the one line the engine prints for a refused mount, folder
 * or mount bound.
 */
#include "fs/ArchiveFileSystem.h"
#include "Wpk2TestArchives.h"
#include "support/TempDirectory.h"

#include <kavro/CFile.h>
#include <kavro/IFileSystem.h>
#include <kavro/Limits.h>
#include <kavro/PrintableName.h>
#include <kavro/Wpk2Archive.h>
#include <kavro/Wpk2File.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Kavro;
using OrvaneTest::TempDirectory;

namespace
{

// A unique_ptr deleter that hands the object back through its release method instead of deleting
// it, so FileSystemPtr and StreamPtr end each object's life the way the interface expects.
struct Releaser
{
    void operator()(IInterface* object) const { object->release(); }
};
using FileSystemPtr = std::unique_ptr<IFileSystem, Releaser>;
using StreamPtr = std::unique_ptr<IFileStream, Releaser>;

// Copies each char of text as one byte, with no terminator added.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Loops until read returns 0, appending only the n bytes each call gave. A failed read also
// returns 0, as the damaged-block test shows, so ReadAll stops there too. A 300000-byte entry
// takes 300 reads of the default 1000.
std::string ReadAll(IFileStream& stream, uint32_t piece = 1000)
{
    std::string all;
    std::vector<char> buffer(piece);
    while (const uint32_t n = stream.read(buffer.data(), piece))
        all.append(buffer.data(), n);
    return all;
}

// Works in a temp directory: archive and plain-file names are relative, as the engine gives them.
class ArchiveFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The previous directory is saved before changing it, so TearDown can restore it even
        // though every test works relative to the temp directory.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        fs.reset(CreateArchiveFileSystem());
    }
    void TearDown() override
    {
        // The file system goes first, while the working directory is still the temp directory it
        // was created in.
        fs.reset();
        std::filesystem::current_path(previous);
    }

    // Each file is added under its entry name, and the archive is written to the temp directory.
    // An ASSERT inside this void helper only returns from pack, so a failed write marks the test
    // failed but the caller still runs on.
    void pack(const std::string& name, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
    {
        auto writer = OrvaneTest::FixedWriter();
        for (const auto& [entry, data] : files)
            writer.add(entry, data);
        ASSERT_TRUE(writer.writeFile(dir.file(name), nullptr));
    }
    // Mode 0 reads; the tests also use 1 to write a plain file and show that 2 is refused for an
    // archived name.
    StreamPtr open(const char* path, int mode = 0) { return StreamPtr(fs->open(path, 0, mode, 0)); }
    // With the defaults no key is given and the length is 0. The length is passed by the address
    // of this local copy, so anything mount writes there is dropped.
    int mount(const char* name, const uint8_t* key = nullptr, uint32_t length = 0)
    {
        return fs->mount(name, key, &length);
    }

    // Members are destroyed in reverse order, so fs goes before the temp directory it reads from.
    TempDirectory dir;
    std::filesystem::path previous;
    FileSystemPtr fs;
};

} // namespace

TEST_F(ArchiveFileSystemTest, OpensEntriesByLowerCasedPathAndReadsThemWhole)
{
    // 300000 bytes, several times the 65536-byte block size used elsewhere in these tests.
    const auto big = OrvaneTest::TextBytes(300000, 1);
    pack("cg.wpk", {{"media/cg/bg01.png", big}, {"Media/Upper.txt", Bytes("stored with capitals")}});
    const auto key = BuildArchiveKey();
    ASSERT_EQ(mount("cg.wpk", key.data(), 32), 0);
    EXPECT_EQ(fs->isMounted("cg.wpk"), 1);

    // Mixed case still finds the entry stored as media/cg/bg01.png.
    StreamPtr stream = open("Media/CG/BG01.PNG");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->isOpened(), 1);
    EXPECT_EQ(stream->getFileSize(), big.size());
    EXPECT_EQ(ReadAll(*stream), std::string(big.begin(), big.end()));
    // Nothing is loaded until load is called. After load the whole entry is in one buffer and the
    // position sits at its end.
    EXPECT_EQ(stream->getLoadData(), nullptr);
    ASSERT_EQ(stream->load(), 0);
    ASSERT_NE(stream->getLoadData(), nullptr);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), stream->getLoadData()));
    EXPECT_EQ(stream->getFilePosition(), int64_t(big.size()));
    // Archive entries are read-only, so write takes no bytes.
    EXPECT_EQ(stream->write("x", 1), 0u);
    stream->close();
    EXPECT_EQ(stream->isOpened(), 0);
    // Closing drops the loaded buffer as well.
    EXPECT_EQ(stream->getLoadData(), nullptr);

    // The index stores this one with capitals, so the lower-cased lookup cannot find it.
    EXPECT_FALSE(open("Media/Upper.txt"));
}

TEST_F(ArchiveFileSystemTest, LaterMountsWinAndUnmountUncoversTheEarlier)
{
    pack("base.wpk", {{"a.txt", Bytes("base")}, {"only-base.txt", Bytes("b")}});
    pack("patch.wpk", {{"a.txt", Bytes("patched")}});
    ASSERT_EQ(mount("base.wpk"), 0);
    ASSERT_EQ(mount("patch.wpk"), 0);
    // The name is in both archives, and the later mount, patch.wpk, answers.
    StreamPtr held = open("a.txt");
    EXPECT_EQ(ReadAll(*held), "patched");
    StreamPtr other = open("only-base.txt");
    EXPECT_EQ(ReadAll(*other), "b");

    EXPECT_EQ(fs->unmount("patch.wpk"), 0);
    EXPECT_EQ(fs->isMounted("patch.wpk"), 0);
    // Unmounting a name that is no longer mounted answers -4.
    EXPECT_EQ(fs->unmount("patch.wpk"), -4);
    EXPECT_EQ(ReadAll(*open("a.txt")), "base");
    // A stream opened before the unmount stays readable.
    ASSERT_EQ(held->seekStart(0), 0);
    EXPECT_EQ(ReadAll(*held), "patched");
}

TEST_F(ArchiveFileSystemTest, PlainFilesBesideArchivesAndWritesGoToPlainFiles)
{
    pack("script.wpk", {{"main.nut", Bytes("archived")}});
    dir.write("main.nut", Bytes("plain"));
    dir.write("save/plain.txt", Bytes("on disk"));
    ASSERT_EQ(mount("script.wpk"), 0);
    // An archived entry answers before a plain file of the same name.
    EXPECT_EQ(ReadAll(*open("main.nut")), "archived");
    EXPECT_EQ(ReadAll(*open("save/plain.txt")), "on disk");
    EXPECT_FALSE(open("missing.txt"));
    // Mode 2 on a name that is in an archive gives no stream.
    EXPECT_FALSE(open("main.nut", 2));

    // Mode 1 creates system.dat as a plain file in the working directory.
    StreamPtr out = open("system.dat", 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->write("abc", 3), 3u);
    EXPECT_EQ(out->flush(), 0);
    // The stream is released before the file is read back from disk.
    out.reset();
    EXPECT_EQ(dir.read("system.dat"), Bytes("abc"));
}

// A save folder that cannot be made answers 0 and the terminal says which folder and why.
TEST_F(ArchiveFileSystemTest, AFolderThatCannotBeMadeIsSaidWithItsReason)
{
    // A file named save stands where the save folder would go.
    dir.write("save", Bytes("a file where the save folder goes"));
    dir.write("slot.txt", Bytes("x"));
    std::filesystem::create_directories(dir.path() / "locked");
    std::filesystem::permissions(dir.path() / "locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const struct
    {
        const char* what;
        const char* path;
        // Root ignores the missing write bit, so that case would succeed and is skipped at 442.
        bool needsPermissions; // the super-user writes into a read-only folder all the same
    } cases[] = {
        {"the save folder is a file", "save/slot/1", false},
        {"a file holds the name", "slot.txt", false},
        {"the parent is read-only", "locked/slot", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.needsPermissions && ::geteuid() == 0) continue;
        testing::internal::CaptureStderr();
        // Each refusal answers 0, and the captured line must name both the cause phrase and the
        // path.
        EXPECT_EQ(fs->createDirectory(c.path), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("cannot make the folder"), std::string::npos) << said;
        EXPECT_NE(said.find(c.path), std::string::npos) << said;
    }
    // Write permission is restored so the temp directory's contents can be removed afterwards.
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_all);
}

TEST_F(ArchiveFileSystemTest, CreatesFoldersWithParentsAndReadsFileTimes)
{
    // Missing parents are made too, and an existing folder also answers 1.
    EXPECT_EQ(fs->createDirectory("save/common/deep"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "save/common/deep"));
    EXPECT_EQ(fs->createDirectory("save/common"), 1);
    dir.write("file.txt", Bytes("x"));
    // A path under a regular file and an empty path both answer 0.
    EXPECT_EQ(fs->createDirectory("file.txt/below"), 0);
    EXPECT_EQ(fs->createDirectory(""), 0);

    Kavro::FileTime time = {};
    ASSERT_EQ(fs->getFileTime("file.txt", &time), 1);
    EXPECT_GE(time.year, 2020);
    // Month counts from 0 and weekday from 0 to 6, the same ranges as struct tm.
    EXPECT_GE(time.month, 0);
    EXPECT_LE(time.month, 11);
    EXPECT_GE(time.day, 1);
    EXPECT_LE(time.weekday, 6);

    Kavro::FileTime untouched = {};
    // A missing file answers 0 and leaves the struct as it was.
    EXPECT_EQ(fs->getFileTime("missing.txt", &untouched), 0);
    EXPECT_EQ(untouched.year, 0);
}

TEST_F(ArchiveFileSystemTest, MountFailuresAreNegativeCodes)
{
    pack("good.wpk", {{"a.txt", Bytes("a")}});
    auto bytes = dir.read("good.wpk");
    // Changing the first byte breaks the archive's magic.
    bytes[0] = 'X';
    dir.write("badmagic.wpk", bytes);
    bytes = dir.read("good.wpk");
    // 30 bytes is shorter than the 32-byte header.
    dir.write("short.wpk", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30));
    auto wrong = BuildArchiveKey();
    // Flipping the top bit of the last key byte gives a key of the right length with a wrong
    // value.
    wrong[31] ^= 0x80;
    uint32_t length = 31;

    EXPECT_EQ(mount("missing.wpk"), -1);
    EXPECT_EQ(mount("badmagic.wpk"), -3);
    EXPECT_EQ(mount("short.wpk"), -8);
    // A wrong 32-byte key answers -3, the same code as a bad magic. A 31-byte length or a null
    // name answers -6 instead.
    EXPECT_EQ(mount("good.wpk", wrong.data(), 32), -3);
    EXPECT_EQ(fs->mount("good.wpk", wrong.data(), &length), -6);
    EXPECT_EQ(fs->mount(nullptr, nullptr, nullptr), -6);
    EXPECT_EQ(fs->isMounted("good.wpk"), 0);
    // A null length pointer together with a null key mounts as though no key were given.
    EXPECT_EQ(fs->mount("good.wpk", nullptr, nullptr), 0);
    // Mounting the same name twice answers -2.
    EXPECT_EQ(mount("good.wpk"), -2);
}

// A refused mount keeps its code and says on the terminal, in one line, which archive and what is wrong with
// it; a wrong key reads as a damaged index and is named as either.
TEST_F(ArchiveFileSystemTest, RefusedMountsSayWhichArchiveAndWhatIsWrong)
{
    pack("good.wpk", {{"a.txt", Bytes("abc")}, {"b.txt", std::vector<uint8_t>(70000, 7)}});
    const std::vector<uint8_t> good = dir.read("good.wpk");
    // cut keeps the first length bytes of good.wpk; changed copies it with one byte replaced.
    const auto cut = [&](size_t length)
    { return std::vector<uint8_t>(good.begin(), good.begin() + long(length)); };
    const auto changed = [&](size_t at, uint8_t value)
    {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    OrvaneTest::RawArchive lying;
    // lying holds one entry but claims 3 in its header, more than its 80-byte index can hold.
    lying.entries.push_back({0, "a.txt", 5, {{32, 16, 5, 5}}});
    lying.entryCount = 3;
    OrvaneTest::RawArchive pastTheEnd;
    // The block offset 1 << 20 is 1048576, far past this small file's end.
    pastTheEnd.entries.push_back({0, "a.txt", 5, {{1u << 20, 16, 5, 5}}});
    auto wrong = BuildArchiveKey();
    wrong[31] ^= 0x80;
    const struct
    {
        const char* file;
        std::vector<uint8_t> bytes;
        const uint8_t* key;
        int code;
        const char* line;
    } cases[] = {
        {"empty.wpk", {}, nullptr, -8, "the file is 0 bytes, shorter than the 32-byte header"},
        {"one-byte.wpk", cut(1), nullptr, -8, "the file is 1 byte, shorter than the 32-byte header"},
        {"header.wpk", cut(32), nullptr, -8, "its index of"},
        {"index-cut.wpk", cut(60), nullptr, -8, "runs past the end of the file (60 bytes)"},
        {"data-cut.wpk", cut(good.size() - 100), nullptr, -3, "lies past the end of the file"},
        {"version3.wpk", changed(4, 3), nullptr, -3, "it is of version 3, and version 2 is read"},
        {"magic.wpk", changed(0, 'X'), nullptr, -3, "it is not a WPK2 archive"},
        {"lying-count.wpk", lying.build(), nullptr, -3,
         "its header counts 3 entries, more than its index of 80 bytes"},
        {"past-the-end.wpk", pastTheEnd.build(), nullptr, -3,
         "block 0 of entry 0 lies past the end of the file"},
        {"wrong-key.wpk", good, wrong.data(), -3,
         "its index breaks the format (a wrong key, or a damaged archive)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        dir.write(c.file, c.bytes);
        testing::internal::CaptureStderr();
        // The key length is 32 when a key is given and 0 otherwise, matching how the fixture
        // mounts.
        EXPECT_EQ(mount(c.file, c.key, c.key ? 32 : 0), c.code);
        const std::string said = testing::internal::GetCapturedStderr();
        // The line must start with the archive's name, and the count at 549 must show exactly one
        // newline, so the reason stays on the same line.
        EXPECT_EQ(said.find("orvane: cannot mount \"" + std::string(c.file) + "\": "), 0u) << said;
        EXPECT_NE(said.find(c.line), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    // None of the refused files left a mount behind, so good.wpk still mounts.
    EXPECT_EQ(mount("good.wpk"), 0);
}

namespace
{

size_t OpenFiles()
{
    // The iterator holds a descriptor of its own while counting, but it is counted equally on
    // every call, so the differences the tests compare are unaffected.
    const std::filesystem::directory_iterator files("/proc/self/fd");
    return size_t(std::distance(begin(files), end(files)));
}

// "name", "./name", "././name", ...: one archive under as many names as a script likes.
std::string Spelling(const std::string& name, size_t index)
{
    std::string spelled;
    for (size_t i = 0; i < index; ++i)
        spelled += "./";
    return spelled + name;
}

} // namespace

// One archive mounted under many names (and in another case) holds one file open: a game does not run out of
// files by mounting, and every name reads it until the last is unmounted. A file replaced under its name is
// another file.
TEST_F(ArchiveFileSystemTest, OneArchiveMountedUnderManyNamesIsOpenOnce)
{
    pack("system.wpk", {{"a.txt", Bytes("first")}});
    const size_t before = OpenFiles();
    constexpr size_t Names = 500;
    for (size_t i = 0; i < Names; ++i)
        ASSERT_EQ(mount(Spelling("system.wpk", i).c_str()), 0) << i;
    ASSERT_EQ(mount("SYSTEM.WPK"), 0);
    // 501 mounts under different spellings, one of them in capitals, add exactly one open file.
    EXPECT_EQ(OpenFiles(), before + 1);
    EXPECT_EQ(ReadAll(*open("a.txt")), "first");

    // Repacking writes a new file under the same name; mounting it by absolute path opens it as a
    // second archive.
    pack("system.wpk", {{"a.txt", Bytes("second")}});
    const std::string replaced = (dir.path() / "system.wpk").string();
    ASSERT_EQ(mount(replaced.c_str()), 0);
    EXPECT_EQ(ReadAll(*open("a.txt")), "second");
    EXPECT_EQ(OpenFiles(), before + 2);
    ASSERT_EQ(fs->unmount(replaced.c_str()), 0);
    // Unmounting the replaced file uncovers the first one again, which is still held open by the
    // other names.
    EXPECT_EQ(ReadAll(*open("a.txt")), "first");

    ASSERT_EQ(fs->unmount("SYSTEM.WPK"), 0);
    for (size_t i = 1; i < Names; ++i)
        ASSERT_EQ(fs->unmount(Spelling("system.wpk", i).c_str()), 0) << i;
    EXPECT_EQ(ReadAll(*open("a.txt")), "first");
    ASSERT_EQ(fs->unmount("system.wpk"), 0);
    EXPECT_FALSE(open("a.txt"));
    EXPECT_EQ(OpenFiles(), before);
}

// Mounts are bounded far above the dozen or two a game mounts: one past the bound answers -1 and says why, once;
// a file that is in none of them names the newest few and counts the rest.
TEST_F(ArchiveFileSystemTest, MountsPastTheBoundAreRefusedAndAMissingFileNamesAFewOfThem)
{
    pack("system.wpk", {{"a.txt", Bytes("a")}});
    const size_t bound = size_t(MaxMountedArchives);
    for (size_t i = 0; i < bound; ++i)
        ASSERT_EQ(mount(Spelling("system.wpk", i).c_str()), 0) << i;
    testing::internal::CaptureStderr();
    // Both calls past the bound answer -1, but the captured output holds only one line, so the
    // reason is said once.
    EXPECT_EQ(mount(Spelling("system.wpk", bound).c_str()), -1);
    EXPECT_EQ(mount(Spelling("system.wpk", bound + 1).c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orvane: cannot mount more than " + std::to_string(bound) +
                  " archives at once: the archives mounted past them are refused until one is unmounted\n");
    EXPECT_EQ(fs->isMounted(Spelling("system.wpk", bound).c_str()), 0);

    // With bound names mounted, the message names the newest 16, starting with the last one
    // mounted, and counts the remaining bound − 16. It stays under 4096 bytes.
    const std::string why = fs->explainMissing("gone.png");
    EXPECT_LT(why.size(), 4096u);
    EXPECT_EQ(why.rfind("not in " + ShownName(Spelling("system.wpk", bound - 1)) + ", " +
                            ShownName(Spelling("system.wpk", bound - 2)) + ", ",
                        0),
              0u)
        << why.substr(0, 1000);
    EXPECT_NE(why.find(" and " + std::to_string(bound - 16) + " more (the mounted archives, newest first), and no file "),
              std::string::npos)
        << why.substr(0, 1000);

    // Unmounting one name frees a slot, so the name refused earlier now mounts.
    ASSERT_EQ(fs->unmount("system.wpk"), 0);
    EXPECT_EQ(mount(Spelling("system.wpk", bound).c_str()), 0);
    EXPECT_EQ(ReadAll(*open("a.txt")), "a");
}

TEST_F(ArchiveFileSystemTest, ArchiveNameIsFoundLowerCasedOnDisk)
{
    pack("w4_sys.wpk", {{"a.txt", Bytes("a")}});
    // The file on disk is w4_sys.wpk; the capitalised name finds it, and isMounted answers to the
    // name as it was given.
    ASSERT_EQ(mount("W4_sys.wpk"), 0);
    EXPECT_EQ(fs->isMounted("W4_sys.wpk"), 1);
    EXPECT_EQ(ReadAll(*open("a.txt")), "a");
}

TEST_F(ArchiveFileSystemTest, StreamSeeksStayInsideTheEntry)
{
    pack("a.wpk", {{"ten.txt", Bytes("0123456789")}, {"empty.txt", {}}});
    ASSERT_EQ(mount("a.wpk"), 0);
    StreamPtr s = open("ten.txt");
    struct Case
    {
        int (IFileStream::*op)(int64_t);
        int64_t offset;
        int result;
        int64_t position;
    };
    // Each case runs on the position the previous one left. A refused seek answers -1 and keeps
    // that position: from 4, seek 6 reaches 10, then seek 1 would reach 11 and is refused.
    const Case cases[] = {
        {&IFileStream::seekStart, 10, 0, 10},  {&IFileStream::seekStart, 11, -1, 10},
        {&IFileStream::seekStart, -1, -1, 10}, {&IFileStream::seekEnd, 0, 0, 10},
        {&IFileStream::seekEnd, -10, 0, 0},    {&IFileStream::seekEnd, -11, -1, 0},
        {&IFileStream::seekEnd, 1, -1, 0},     {&IFileStream::seekEnd, INT64_MIN, -1, 0},
        {&IFileStream::seek, 4, 0, 4},         {&IFileStream::seek, -5, -1, 4},
        {&IFileStream::seek, 6, 0, 10},        {&IFileStream::seek, 1, -1, 10},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(((*s).*c.op)(c.offset), c.result) << c.offset;
        EXPECT_EQ(s->getFilePosition(), c.position) << c.offset;
    }
    char byte = 0;
    // At the end of the entry a read gives 0 bytes.
    EXPECT_EQ(s->read(&byte, 1), 0u);

    StreamPtr empty = open("empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getFileSize(), 0u);
    EXPECT_EQ(empty->read(&byte, 1), 0u);
    // An empty entry still loads successfully.
    EXPECT_EQ(empty->load(), 0);
}

// A damaged block is an error, not an early end: nothing is counted, the position stays, getError says so.
TEST_F(ArchiveFileSystemTest, ABlockThatDoesNotDecodeFailsTheReadInsteadOfEndingTheFile)
{
    // 3 × 65536 bytes stored Blocked, so entries()[0].blocks[1] is the second of the three blocks.
    const auto text = OrvaneTest::TextBytes(3 * 65536, 8);
    auto writer = OrvaneTest::FixedWriter();
    writer.add("story.txt", text, Wpk2Writer::Blocked);
    auto bytes = writer.build();
    Wpk2File file;
    file.openMemory(bytes);
    Wpk2Archive archive;
    ASSERT_EQ(archive.load(file, BuildArchiveKey()), Wpk2::Ok);
    const Wpk2BlockRecord second = archive.entries()[0].blocks[1];
    ASSERT_TRUE(second.isCompressed());
    // The noise has the same stored length as the real block, so the index still fits and the
    // mount succeeds.
    auto noise = OrvaneTest::NoiseBytes(second.storedLength, 9);
    noise[0] = 0xFF; // block type 3 does not exist in DEFLATE
    // It is encrypted with the same key and IV, so after decryption the inflater receives the
    // noise itself, beginning with 0xFF.
    Wpk2Cipher(BuildArchiveKey(), OrvaneTest::FixedIv()).encrypt(noise.data(), noise.size());
    // The noise overwrites the second block in place, at the offset its record gives.
    std::copy(noise.begin(), noise.end(), bytes.begin() + long(second.offset));
    dir.write("data.wpk", bytes);
    ASSERT_EQ(mount("data.wpk"), 0);

    StreamPtr stream = open("story.txt");
    ASSERT_TRUE(stream);
    std::vector<uint8_t> out(65536);
    EXPECT_EQ(stream->read(out.data(), 65536), 65536u);
    EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.begin() + 65536), out);
    EXPECT_EQ(stream->getError(), 0);
    EXPECT_EQ(stream->read(out.data(), 1000), 0u);
    // The failure is reported as the negated Wpk2 code, and the position stays at the start of the
    // bad block.
    EXPECT_EQ(stream->getError(), -Wpk2::InflateFailed);
    EXPECT_EQ(stream->getFilePosition(), 65536);
    // A read spanning the good first block and the bad second one moves nothing either.
    ASSERT_EQ(stream->seekStart(60000), 0);
    EXPECT_EQ(stream->read(out.data(), 10000), 0u);
    EXPECT_EQ(stream->getFilePosition(), 60000);
    EXPECT_EQ(stream->load(), -1);
    EXPECT_EQ(stream->getLoadData(), nullptr);

    // The third block is sound and still reads.
    ASSERT_EQ(stream->seekStart(2 * 65536), 0);
    EXPECT_EQ(stream->read(out.data(), 65536), 65536u);
}

// A FIFO would block an open until another process wrote to it, freezing the game: every way a game
// names a file refuses it at once, as it refuses devices. Folders still open as before.
TEST_F(ArchiveFileSystemTest, FifosAndDevicesAreRefusedWithoutBlocking)
{
    // A FIFO in the temp directory, readable by the owner only.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_EQ(mount("pipe"), -1);
    // The same refusal must hold for the relative name, the absolute path and a device, through
    // the file system, CFile and Wpk2File alike.
    for (const std::string& path : {std::string("pipe"), dir.file("pipe"), std::string("/dev/zero")})
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(open(path.c_str()));
        Kavro::CFile file;
        EXPECT_EQ(file.Open(path.c_str(), Kavro::CFile::ModeRead), -1);
        Kavro::Wpk2File archive;
        EXPECT_FALSE(archive.open(path));
    }
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_TRUE(open("folder"));
}

// Loading a one-piece entry whole takes memory as its bytes decode, never the size its index claims: an
// entry claiming a gigabyte over two megabytes of anything fails to load; a sound one loads whole.
TEST_F(ArchiveFileSystemTest, LoadingAOnePieceEntryTakesOnlyWhatDecodes)
{
    OrvaneTest::RawArchive claim;
    // The archive gets 2 MiB of trailing bytes for the block to point into.
    claim.tail = 2 << 20;
    Wpk2BlockRecord record;
    // The block starts right after the 32-byte header and the 80-byte index of a single entry, at
    // byte 112.
    record.offset = 32 + 80;
    record.storedLength = 2 << 20;
    record.packedLength = (2 << 20) - 16;
    // The record claims 1 GiB decoded from 2 MiB stored.
    record.decodedLength = 1u << 30;
    claim.entries.push_back({1, "claim.bin", 1u << 30, {record}});
    dir.write("claim.wpk", claim.build());
    auto writer = OrvaneTest::FixedWriter();
    const std::vector<uint8_t> text = OrvaneTest::TextBytes(300000, 5);
    writer.add("whole.txt", text, Wpk2Writer::OnePiece);
    ASSERT_TRUE(writer.writeFile(dir.file("whole.wpk"), nullptr));
    ASSERT_EQ(mount("claim.wpk"), 0);
    ASSERT_EQ(mount("whole.wpk"), 0);

    StreamPtr claimed = open("claim.bin");
    ASSERT_TRUE(claimed);
    // The claimed size is never reached, so load fails, and a read gives nothing as well.
    EXPECT_EQ(claimed->load(), -1);
    uint8_t four[4];
    EXPECT_EQ(claimed->read(four, 4), 0u);

    StreamPtr whole = open("whole.txt");
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->load(), 0);
    ASSERT_EQ(whole->getFileSize(), text.size());
    EXPECT_TRUE(std::equal(text.begin(), text.end(), whole->getLoadData()));
    // load places a zero byte right after the data, at index text.size().
    EXPECT_EQ(whole->getLoadData()[text.size()], 0) << "a zero byte after the data";
}
