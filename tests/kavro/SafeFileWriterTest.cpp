#include <kavro/CFile.h>
#include <kavro/Limits.h>
#include <kavro/SafeFileWriter.h>

#include "value/SafeFileFaults.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Faults = Kavro::SafeFileFaults::Step;
using OrvaneTest::TempDirectory;

namespace
{

std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<uint8_t> OldSave = OrvaneTest::NoiseBytes(5000, 1);
const std::vector<uint8_t> NewSave = OrvaneTest::NoiseBytes(7000, 2);

} // namespace

TEST(SafeFileWriter, ReplacesTheFileAndLeavesNothingElse)
{
    TempDirectory dir;
    dir.write("save.dat", OldSave);
    std::string error = "untouched";
    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file("save.dat"), NewSave.data(), NewSave.size(), &error), 0);
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(dir.read("save.dat"), NewSave);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.dat"});
}

TEST(SafeFileWriter, CreatesAMissingFileAndKeepsPermissionsOfAReplacedOne)
{
    TempDirectory dir;
    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file("new.dat"), "abc", 3), 0);
    EXPECT_EQ(dir.read("new.dat"), (std::vector<uint8_t>{'a', 'b', 'c'}));

    fs::permissions(dir.file("new.dat"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file("new.dat"), "de", 2), 0);
    EXPECT_EQ(fs::status(dir.file("new.dat")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Writing what the file already holds replaces nothing: the same file stays, and it never waits for the disk.
TEST(SafeFileWriter, TheSameBytesLeaveTheFileAsItIs)
{
    TempDirectory dir;
    dir.write("save.dat", OldSave);
    const auto inode = [&] {
        struct stat status{};
        return ::stat(dir.file("save.dat").c_str(), &status) == 0 ? status.st_ino : 0;
    };
    const ino_t before = inode();
    Kavro::SafeFileFaults::failNext(Faults::Sync, EIO);
    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file("save.dat"), OldSave.data(), OldSave.size()), 0);
    EXPECT_EQ(Kavro::SafeFileFaults::take(Faults::Sync), EIO) << "the unchanged file was synced";
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(dir.read("save.dat"), OldSave);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.dat"});

    // One byte apart is a change, and it is replaced as any other.
    std::vector<uint8_t> changed = OldSave;
    changed.back() ^= 1;
    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file("save.dat"), changed.data(), changed.size()), 0);
    EXPECT_NE(inode(), before);
    EXPECT_EQ(dir.read("save.dat"), changed);
}

// While syncs are held a new file, which can lose no old one, is in place at once and reaches the disk when
// the holding ends; a file that replaces another is still synced before its rename.
TEST(SafeFileWriter, ANewFileLeavesItsSyncForLaterWhileSyncsAreHeld)
{
    TempDirectory dir;
    dir.write("old.dat", OldSave);
    Kavro::HoldNewFileSyncs();
    Kavro::SafeFileFaults::failNext(Faults::Sync, EIO);
    EXPECT_EQ(Kavro::WriteFileReplacing(dir.file("new.dat"), NewSave.data(), NewSave.size()), 0);
    EXPECT_EQ(dir.read("new.dat"), NewSave);
    EXPECT_EQ(Kavro::WriteFileReplacing(dir.file("old.dat"), NewSave.data(), NewSave.size()), -1)
        << "a replacing write skipped its sync";
    EXPECT_EQ(dir.read("old.dat"), OldSave);

    Kavro::SafeFileFaults::failNext(Faults::Sync, EIO);
    Kavro::SyncHeldFiles();
    EXPECT_EQ(Kavro::SafeFileFaults::take(Faults::Sync), 0) << "the held sync never ran";

    // The holding is over: a new file is synced before its rename again.
    Kavro::SafeFileFaults::failNext(Faults::Sync, EIO);
    EXPECT_EQ(Kavro::WriteFileReplacing(dir.file("later.dat"), "x", 1), -1);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"new.dat", "old.dat"}));
}

TEST(SafeFileWriter, ASymbolicLinkIsFollowedAndKept)
{
    TempDirectory dir;
    dir.write("real.dat", OldSave);
    fs::create_symlink("real.dat", dir.path() / "link.dat");
    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file("link.dat"), NewSave.data(), NewSave.size()), 0);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.dat"));
    EXPECT_EQ(dir.read("real.dat"), NewSave);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"link.dat", "real.dat"}));
}

TEST(SafeFileWriter, RefusesToReplaceWhatIsNotARegularFile)
{
    TempDirectory dir;
    fs::create_directory(dir.path() / "folder");
    for (const std::string& target : {std::string("/dev/null"), dir.file("folder")})
    {
        SCOPED_TRACE(target);
        Kavro::SafeFileWriter out;
        EXPECT_EQ(out.open(target), -1);
        EXPECT_NE(out.error().find(target), std::string::npos) << out.error();
        EXPECT_NE(out.error().find("not a regular file"), std::string::npos) << out.error();
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"folder"});
}

TEST(SafeFileWriter, AFolderThatCannotBeWrittenNamesThePathAndTheReason)
{
    std::string error;
    EXPECT_EQ(Kavro::WriteFileReplacing("/nonexistent-folder/save.dat", "x", 1, &error), -1);
    EXPECT_EQ(error, std::string("cannot create a file beside /nonexistent-folder/save.dat: ") + std::strerror(ENOENT));
}

TEST(SafeFileWriter, AbandoningKeepsTheOldFile)
{
    TempDirectory dir;
    dir.write("save.dat", OldSave);
    {
        Kavro::SafeFileWriter out;
        ASSERT_EQ(out.open(dir.file("save.dat")), 0);
        ASSERT_EQ(out.write(NewSave.data(), NewSave.size()), 0);
        ASSERT_EQ(out.flush(), 0);
    }
    EXPECT_EQ(dir.read("save.dat"), OldSave);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.dat"});
}

// A write that failed above the writer (a script state save through it) is marked so: whatever is written after
// the mark, the commit keeps the old file; the next file the writer opens is committed as usual.
TEST(SafeFileWriter, AWriteMarkedForDiscardKeepsTheOldFile)
{
    TempDirectory dir;
    dir.write("save.dat", OldSave);
    Kavro::SafeFileWriter out;
    ASSERT_EQ(out.open(dir.file("save.dat")), 0);
    ASSERT_EQ(out.write(NewSave.data(), NewSave.size() / 2), 0);
    out.discardAtCommit();
    EXPECT_EQ(out.write(NewSave.data() + NewSave.size() / 2, NewSave.size() - NewSave.size() / 2), 0);
    EXPECT_EQ(out.commit(), -1);
    EXPECT_NE(out.error().find(dir.file("save.dat")), std::string::npos) << out.error();
    EXPECT_EQ(dir.read("save.dat"), OldSave);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.dat"});
    ASSERT_EQ(out.open(dir.file("save.dat")), 0);
    ASSERT_EQ(out.write(NewSave.data(), NewSave.size()), 0);
    EXPECT_EQ(out.commit(), 0);
    EXPECT_EQ(dir.read("save.dat"), NewSave);
}

struct InjectedFailure
{
    const char* name;
    Faults step;
    int error;
};

void PrintTo(const InjectedFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class SafeFileWriterFailure : public ::testing::TestWithParam<InjectedFailure>
{
};

// Every step that can fail keeps the old save byte-identical, removes the temporary file and says why.
TEST_P(SafeFileWriterFailure, KeepsTheOldFileAndReportsTheReason)
{
    TempDirectory dir;
    dir.write("save.dat", OldSave);
    Kavro::SafeFileWriter out;
    ASSERT_EQ(out.open(dir.file("save.dat")), 0);
    Kavro::SafeFileFaults::failNext(GetParam().step, GetParam().error);
    const bool written = out.write(NewSave.data(), NewSave.size()) == 0 && out.flush() == 0;
    EXPECT_EQ(out.commit(), -1);
    EXPECT_EQ(written, GetParam().step != Faults::Write && GetParam().step != Faults::Flush);
    EXPECT_EQ(Kavro::SafeFileFaults::take(GetParam().step), 0) << "the failure was never reached";
    EXPECT_NE(out.error().find(dir.file("save.dat") + ": " + std::strerror(GetParam().error)), std::string::npos)
        << out.error();
    EXPECT_EQ(dir.read("save.dat"), OldSave);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.dat"});
    // A failed writer stays failed.
    EXPECT_EQ(out.write("x", 1), -1);
    EXPECT_EQ(out.commit(), -1);
}

INSTANTIATE_TEST_SUITE_P(Steps, SafeFileWriterFailure,
                         ::testing::Values(InjectedFailure{"Write", Faults::Write, ENOSPC},
                                           InjectedFailure{"Flush", Faults::Flush, ENOSPC},
                                           InjectedFailure{"Fsync", Faults::Sync, EIO},
                                           InjectedFailure{"Close", Faults::Close, EDQUOT},
                                           InjectedFailure{"Rename", Faults::Rename, EXDEV}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KavroCFileSave, AFailedRenameAtCloseKeepsTheOldFile)
{
    TempDirectory dir;
    dir.write("save.dat", OldSave);
    Kavro::CFile file;
    ASSERT_EQ(file.Open(dir.file("save.dat").c_str(), Kavro::CFile::ModeWrite), 0);
    EXPECT_EQ(file.Write(NewSave.data(), uint32_t(NewSave.size())), NewSave.size());
    EXPECT_EQ(file.Flush(), 0);
    EXPECT_EQ(dir.read("save.dat"), OldSave) << "nothing replaced before Close";
    Kavro::SafeFileFaults::failNext(Faults::Rename, EACCES);
    EXPECT_EQ(file.Close(), -1);
    EXPECT_NE(file.GetWriteError().find(std::strerror(EACCES)), std::string::npos);
    EXPECT_EQ(dir.read("save.dat"), OldSave);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.dat"});
}

TEST(KavroCFileSave, WritingSeeksAndRewritesBeforeClose)
{
    TempDirectory dir;
    Kavro::CFile file;
    ASSERT_EQ(file.Open(dir.file("save.dat").c_str(), Kavro::CFile::ModeWrite), 0);
    EXPECT_EQ(file.Write("....body", 8), 8u);
    EXPECT_EQ(file.GetFilePosition(), 8);
    ASSERT_EQ(file.SeekStart(0), 0);
    EXPECT_EQ(file.Write("head", 4), 4u);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(dir.read("save.dat"), (std::vector<uint8_t>{'h', 'e', 'a', 'd', 'b', 'o', 'd', 'y'}));
}

// A sparse file; the folder's file system must support holes (ext4, tmpfs, xfs and btrfs do).
TEST(KavroCFileSave, FilesOfFourGibibytesAndMoreFailToLoadClearly)
{
    TempDirectory dir;
    const std::string path = dir.file("huge.bin");
    dir.write("huge.bin", {});
    ASSERT_EQ(::truncate(path.c_str(), (int64_t(1) << 32) + 10), 0) << std::strerror(errno);
    Kavro::CFile file;
    ASSERT_EQ(file.Open(path.c_str(), Kavro::CFile::ModeRead), 0);
    EXPECT_EQ(file.GetFileSize(), 0u);
    EXPECT_EQ(file.Load(), -1);
    EXPECT_EQ(file.GetLoadData(), nullptr);
    // Seeking past 4 GiB still works.
    ASSERT_EQ(file.SeekEnd(-1), 0);
    EXPECT_EQ(file.GetFilePosition(), (int64_t(1) << 32) + 9);
}

// A written file holds at most MaxWrittenFileBytes, the last position a script's integer names: the write
// that would pass it fails as on a full disk, and the old file stays. Sparse, as above.
TEST(KavroCFileSave, AWriteThatWouldPassTheLargestWrittenFileKeepsTheOldFile)
{
    TempDirectory dir;
    dir.write("save.dat", OldSave);
    Kavro::CFile file;
    ASSERT_EQ(file.Open(dir.file("save.dat").c_str(), Kavro::CFile::ModeWrite), 0);
    ASSERT_EQ(file.SeekStart(Kavro::MaxWrittenFileBytes - 4), 0);
    EXPECT_EQ(file.Write("last", 4), 4u) << "the last four bytes a file may hold";
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.Close(), -1);
    EXPECT_EQ(file.GetWriteError(), "cannot write " + dir.file("save.dat") +
                                        ": it would pass 2147483647 bytes, the most a file written here holds");
    EXPECT_EQ(dir.read("save.dat"), OldSave);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.dat"});
}

namespace
{

// A file-size limit stands in for a full disk: a write past it fails with EFBIG (the signal that would
// end the process is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace

// A seek between the writes flushes the buffer; when the disk is full that flush fails inside the
// seek. The save must fail and the old file must stay, whatever the write pattern.
TEST(KavroCFileSave, AFullDiskKeepsTheOldFileWhereverTheWritesFail)
{
    struct Case
    {
        const char* name;
        bool seekInTheMiddle;
        bool checkEveryWrite;
    };
    const Case cases[] = {
        {"plain writes", false, false},
        {"a seek in the middle", true, false},
        {"a seek in the middle, every result checked", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        const std::vector<uint8_t> old = OrvaneTest::NoiseBytes(3000, 3);
        dir.write("save.dat", old);
        const std::vector<uint8_t> save = OrvaneTest::NoiseBytes(40000, 4);
        int result = 0;
        {
            FileSizeLimit full(12288);
            Kavro::CFile file;
            ASSERT_EQ(file.Open(dir.file("save.dat").c_str(), Kavro::CFile::ModeWrite), 0);
            bool allWritten = true;
            for (size_t at = 0; at < save.size(); at += 1000)
            {
                allWritten = file.Write(save.data() + at, 1000) == 1000 && allWritten;
                if (c.seekInTheMiddle && at == 20000)
                    allWritten = file.SeekStart(0) == 0 && file.SeekEnd(0) == 0 && allWritten;
                if (c.checkEveryWrite && !allWritten)
                    break;
            }
            result = file.Close();
            EXPECT_FALSE(file.GetWriteError().empty());
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(dir.read("save.dat"), old);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.dat"});
    }
}

// A byte lost to a seek on the stream taken from the writer is still noticed at commit.
TEST(SafeFileWriter, AnErrorOnTheStreamIsNeverRenamedIntoPlace)
{
    TempDirectory dir;
    dir.write("save.dat", OldSave);
    Kavro::SafeFileWriter out;
    ASSERT_EQ(out.open(dir.file("save.dat")), 0);
    ASSERT_EQ(out.write(NewSave.data(), NewSave.size()), 0);
    {
        FileSizeLimit full(1024);
        ::fseeko(out.stream(), 0, SEEK_SET);
    }
    ASSERT_TRUE(std::ferror(out.stream()));
    EXPECT_EQ(out.commit(), -1);
    EXPECT_EQ(dir.read("save.dat"), OldSave);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"save.dat"});
}

// A save killed midway leaves its temporary file; the next write of that file removes it and tells which. The
// writes of other files leave it (a save of another slot, the settings), and the write of the file leaves what
// is not its own: a temporary of a process still running, files of the author's that only look alike.
TEST(SafeFileWriter, TheNextWriteOfAFileRemovesTheTemporariesItsKilledWritesLeft)
{
    TempDirectory dir;
    dir.write("save.dat", OldSave);
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead);
    const std::vector<std::string> own = {"save.dat.tmp" + gone + "-0", "save.dat.tmp" + gone + "-7"};
    const std::vector<std::string> kept = {"other.dat.tmp" + gone + "-1", "slot.sav.tmp" + gone + "-0",
                                           "save.dat.tmp" + gone + "-x", "save.dat.tmpbackup", ".tmp" + gone + "-1",
                                           "save.tmp" + gone + "-1", "xsave.dat.tmp" + gone + "-1",
                                           "save.dat.tmp" + std::to_string(::getppid()) + "-3",
                                           "save.dat.tmp0" + gone + "-1", "save.dat.tmp" + gone + "-01",
                                           "save.dat.tmp" + gone + "-" + std::string(21, '9')};
    for (const std::string& name : own)
        dir.write(name, NewSave);
    for (const std::string& name : kept)
        dir.write(name, NewSave);
    fs::create_directory(dir.path() / ("save.dat.tmp" + gone + "-2"));
    std::vector<std::string> expected = own;
    expected.insert(expected.end(), kept.begin(), kept.end());
    expected.insert(expected.end(), {"save.dat", "save.dat.tmp" + gone + "-2", "settings.dat"});
    std::sort(expected.begin(), expected.end());

    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file("settings.dat"), "new", 3), 0);
    EXPECT_EQ(Listing(dir.path()), expected);

    Kavro::SafeFileWriter out;
    ASSERT_EQ(out.open(dir.file("save.dat")), 0);
    ASSERT_EQ(out.removedTemporaries().size(), own.size());
    for (size_t i = 0; i < own.size(); ++i)
    {
        EXPECT_EQ(out.removedTemporaries()[i].name, dir.file(own[i]));
        EXPECT_EQ(out.removedTemporaries()[i].target, dir.file("save.dat"));
        EXPECT_EQ(Kavro::ExplainRemovedTemporary(out.removedTemporaries()[i]),
                  "left by a write of " + dir.file("save.dat") + " that was cut short (its process, " + gone +
                      ", no longer runs)");
    }
    ASSERT_EQ(out.write(NewSave.data(), NewSave.size()), 0);
    ASSERT_EQ(out.commit(), 0);
    for (const std::string& name : own)
        expected.erase(std::find(expected.begin(), expected.end(), name));
    EXPECT_EQ(Listing(dir.path()), expected);
}

// A file's name may be as long as names go (255 bytes): its temporary's name is cut to fit, where a character
// starts, and one left by a killed write is still known as that file's and removed by its next write.
TEST(SafeFileWriter, TheLongestNamesAreWrittenAndTheirTemporariesStillSwept)
{
    TempDirectory dir;
    const std::string longest(255, 's');
    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file(longest), NewSave.data(), NewSave.size()), 0);
    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file(longest), OldSave.data(), OldSave.size()), 0);
    EXPECT_EQ(dir.read(longest), OldSave);

    std::string voice; // 83 characters of three bytes, 253 bytes in all
    for (int i = 0; i < 83; ++i)
        voice += "\xe5\xa3\xb0";
    voice += ".ogg";
    const pid_t killed = ::fork();
    if (killed == 0)
    {
        Kavro::SafeFileWriter out;
        const bool written = out.open(dir.file(voice)) == 0 && out.write(NewSave.data(), NewSave.size()) == 0 &&
                             out.flush() == 0;
        ::_exit(written ? 0 : 1); // killed before its commit: the temporary stays
    }
    ASSERT_GT(killed, 0);
    int status = -1;
    ::waitpid(killed, &status, 0);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> left = Listing(dir.path());
    ASSERT_EQ(left.size(), 2u);
    const std::string& temporary = left[0] == longest ? left[1] : left[0];
    EXPECT_LE(temporary.size(), 255u);
    const std::string suffix = ".tmp" + std::to_string(killed) + "-";
    const size_t kept = temporary.find(suffix);
    ASSERT_NE(kept, std::string::npos) << temporary;
    EXPECT_EQ(kept % 3, 0u) << "a character was cut";
    EXPECT_EQ(temporary.substr(0, kept), voice.substr(0, kept));

    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file(longest), "new", 3), 0);
    EXPECT_EQ(Listing(dir.path()), left) << "only the file's own write removes its temporary";
    ASSERT_EQ(Kavro::WriteFileReplacing(dir.file(voice), "new", 3), 0);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{longest, voice}));
}

// Opened in a folder by name, the writer follows no link: one there is refused, and one put there while the file
// is written is replaced by the file, never written through.
TEST(SafeFileWriter, OpenedInAFolderItWritesThroughNoLink)
{
    TempDirectory dir;
    dir.write("outside/art.png", OldSave);
    fs::create_directory(dir.path() / "game");
    fs::create_symlink("../outside/art.png", dir.path() / "game/linked.png");
    const int folder = ::open(dir.file("game").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    Kavro::SafeFileWriter out;
    EXPECT_EQ(out.openIn(folder, "linked.png", "game/linked.png"), -1);
    EXPECT_EQ(out.error(), "refusing to replace game/linked.png: a link, which is not written through");

    ASSERT_EQ(out.openIn(folder, "new.png", "game/new.png"), 0);
    ::close(folder); // the writer keeps its own
    ASSERT_EQ(out.write(NewSave.data(), NewSave.size()), 0);
    fs::create_symlink("../outside/art.png", dir.path() / "game/new.png");
    ASSERT_EQ(out.commit(), 0) << out.error();
    EXPECT_FALSE(fs::is_symlink(dir.path() / "game/new.png"));
    EXPECT_EQ(dir.read("game/new.png"), NewSave);
    EXPECT_EQ(dir.read("outside/art.png"), OldSave);
    EXPECT_EQ(Listing(dir.path() / "game"), (std::vector<std::string>{"linked.png", "new.png"}));
}
