// A game changes files only in its own folder and its save folder, however the path is written: absolute,
// climbing with "..", through a link that leads elsewhere, through parents that do not exist yet.
#include "fs/ArchiveFileSystem.h"
#include "support/ChildProcess.h"
#include "support/HostileFiles.h"
#include "support/TempDirectory.h"
#include "Wpk2TestArchives.h"

#include <kavro/GameFolders.h>
#include <kavro/IFileSystem.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace Kavro;
using OrvaneTest::TempDirectory;
namespace fs = std::filesystem;

namespace
{

struct Releaser
{
    void operator()(IInterface* object) const { object->release(); }
};


// A game folder (the working folder), a save folder beside it, and a folder of the player's that the game
// must leave alone, reached also through links inside the game's folder.
class GameFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"game", "save", "player/docs"})
            fs::create_directories(root.path() / folder);
        OrvaneTest::WriteTextFile(game() / "inside.txt", "inside");
        OrvaneTest::WriteTextFile(player() / "docs/letter.txt", "letter");
        fs::create_symlink("../player/docs", game() / "docs");
        fs::create_symlink("../player/docs/letter.txt", game() / "letter");
        fs::create_symlink("../player/docs/new.txt", game() / "dangling");
        fs::create_symlink("loop", game() / "loop");
        fs::create_symlink("../save", game() / "save-link");
        previous = fs::current_path();
        fs::current_path(game());
        files.reset(CreateArchiveFileSystem());
        ASSERT_EQ(files->addGameFolder((root.path() / "save").c_str()), 0);
    }
    void TearDown() override
    {
        files.reset();
        fs::current_path(previous);
    }

    fs::path game() const { return root.path() / "game"; }
    fs::path player() const { return root.path() / "player"; }

    TempDirectory root;
    fs::path previous;
    std::unique_ptr<IFileSystem, Releaser> files;
};

// Writes path through the file system; the result of the open.
int writeThrough(IFileSystem& files, const std::string& path)
{
    IFileStream* stream = files.open(path.c_str(), 0, 1, 0);
    if (!stream)
        return -1;
    stream->write("changed", 7);
    stream->close();
    stream->release();
    return 0;
}

// Every operation that changes a file, with the path it changes, and its answer for a path it refuses: its
// failure value (no stream; 0 for the others, which answer 1 or 0).
struct Operation
{
    const char* name;
    std::function<int(IFileSystem&, const std::string&)> run;
    int refused;
};

const Operation operations[] = {
    {"write", writeThrough, -1},
    {"copy to", [](IFileSystem& f, const std::string& p) { const int no = 0; return f.copyFile("inside.txt", p.c_str(), &no); }, 0},
    {"move", [](IFileSystem& f, const std::string& p) { return f.moveFile(p.c_str(), "moved.txt"); }, 0},
    {"move to", [](IFileSystem& f, const std::string& p) { return f.moveFile("inside.txt", p.c_str()); }, 0},
    {"delete", [](IFileSystem& f, const std::string& p) { return f.deleteFile(p.c_str()); }, 0},
    {"make the folder", [](IFileSystem& f, const std::string& p) { return f.createDirectory(p.c_str()); }, 0},
};


// A folder name of a hundred bytes: a few dozen nested make a path longer than the system takes.
const std::string LongName(100, 'd');

// Makes count nested folders LongName below folder, ten at a time (each step stays inside the system's path
// length), and in the deepest a link name to target.
void linkDeepInside(const fs::path& folder, size_t count, const fs::path& target, const std::string& name)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    for (size_t made = 0; made < count; made += 10)
    {
        const std::string relative = OrvaneTest::Repeated(LongName + "/", std::min<size_t>(10, count - made));
        fs::create_directories(relative);
        fs::current_path(relative);
    }
    fs::create_symlink(target, name);
    fs::current_path(previous);
}

} // namespace

TEST_F(GameFoldersTest, EveryChangeOutsideTheGameFoldersIsRefusedAndTouchesNothing)
{
    const std::string outside = (player() / "docs/letter.txt").string();
    const struct
    {
        const char* what;
        std::string path;
    } paths[] = {
        {"an absolute path", outside},
        {"climbing with ..", "../player/docs/letter.txt"},
        {"climbing from the save folder", "../save/../player/docs/letter.txt"},
        {"a folder link leading out", "docs/letter.txt"},
        {"a file link leading out", "letter"},
        {"a link to a file still to be made", "dangling"},
        {"a parent still to be made, then ..", "new/../../player/docs/letter.txt"},
        {"a parent still to be made, then a link", "new/../docs/made"},
        {"links that loop", "loop/file"},
    };
    const auto before = OrvaneTest::FolderSnapshot(player());
    for (const auto& p : paths)
        for (const Operation& operation : operations)
        {
            SCOPED_TRACE(std::string(p.what) + ": " + operation.name);
            testing::internal::CaptureStderr();
            EXPECT_EQ(operation.run(*files, p.path), operation.refused);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("cannot " + std::string(operation.name) + " \"" + p.path + "\""), std::string::npos)
                << said;
            EXPECT_NE(said.find("outside the game's folders"), std::string::npos) << said;
            EXPECT_EQ(OrvaneTest::FolderSnapshot(player()), before);
            EXPECT_EQ(OrvaneTest::ReadTextFile(game() / "inside.txt"), "inside");
        }
}

TEST_F(GameFoldersTest, ChangesInsideTheGameAndSaveFoldersStillWork)
{
    const std::string save = (root.path() / "save").string();
    const int replace = 0;
    EXPECT_EQ(writeThrough(*files, "written.txt"), 0);
    EXPECT_EQ(OrvaneTest::ReadTextFile(game() / "written.txt"), "changed");
    EXPECT_EQ(writeThrough(*files, save + "/slot.sav"), 0);
    EXPECT_EQ(writeThrough(*files, "save-link/linked.sav"), 0); // a link that stays inside
    EXPECT_EQ(OrvaneTest::ReadTextFile(root.path() / "save/linked.sav"), "changed");
    EXPECT_EQ(files->copyFile("inside.txt", (save + "/copy.txt").c_str(), &replace), 1);
    EXPECT_EQ(files->copyFile("letter", "copied-letter.txt", &replace), 1);
    EXPECT_EQ(OrvaneTest::ReadTextFile(game() / "copied-letter.txt"), "letter"); // reading is not limited
    EXPECT_EQ(files->moveFile((save + "/copy.txt").c_str(), "back.txt"), 1);
    EXPECT_EQ(files->deleteFile("back.txt"), 1);
    EXPECT_EQ(files->createDirectory("new/deep/../folder"), 1);
    EXPECT_TRUE(fs::is_directory(game() / "new/folder"));
    EXPECT_EQ(files->createDirectory((save + "/common").c_str()), 1);
}

// The system takes no path of 4,096 bytes or more: such a path is refused at once, with a line that says
// its length and quotes only its start; one a byte shorter is judged as any other.
TEST_F(GameFoldersTest, APathLongerThanTheSystemTakesIsRefusedAtOnce)
{
    const std::string longest = OrvaneTest::Repeated("a/../", 818) + "xxxxx";
    ASSERT_EQ(longest.size(), 4095u);
    EXPECT_EQ(files->whyOutside(longest.c_str()), "");
    EXPECT_EQ(FollowPath(longest), game() / "xxxxx");
    const struct
    {
        const char* what;
        std::string path;
    } paths[] = {
        {"a byte too long", longest + "x"},
        {"100,000 levels", OrvaneTest::Repeated("a/", 100000)},
        {"2.5 MB of a/../", OrvaneTest::Repeated("a/../", 500000)},
    };
    for (const auto& p : paths)
    {
        EXPECT_FALSE(FollowPath(p.path).has_value()) << p.what;
        for (const Operation& operation : operations)
        {
            SCOPED_TRACE(std::string(p.what) + ": " + operation.name);
            testing::internal::CaptureStderr();
            EXPECT_EQ(operation.run(*files, p.path), operation.refused);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("cannot " + std::string(operation.name) + " \"" + p.path.substr(0, 128) +
                                "… (longer than 128 bytes)\""),
                      std::string::npos)
                << said.substr(0, 500);
            EXPECT_NE(said.find("the path is " + std::to_string(p.path.size()) + " bytes long"), std::string::npos)
                << said.substr(0, 500);
            EXPECT_LT(said.size(), 1000u);
        }
    }
    EXPECT_FALSE(fs::exists(game() / "a"));
}

namespace
{

// What run answers and says on the terminal, in a child process (a fork) whose open files are all taken but
// free of them: "answer N" after what it said.
std::string WithFilesRunOut(int free, const std::function<int()>& run)
{
    return OrvaneTest::InChildProcess(
        [&] {
            int highest = 0;
            for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
                highest = std::max(highest, std::stoi(entry.path().filename().string()));
            const rlimit limit{rlim_t(highest + 64), rlim_t(highest + 64)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            std::vector<int> taken;
            for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
                taken.push_back(fd);
            for (int i = 0; i < free && !taken.empty(); ++i)
            {
                ::close(taken.back());
                taken.pop_back();
            }
            return "answer " + std::to_string(run()) + "\n";
        },
        true);
}

} // namespace

// A game that has used up its open files is told so: not that a path's links loop or lead outside. And a walk
// that cannot open the next folder does not take the rest of the path as it reads, which would let a link to
// elsewhere pass for a folder inside.
TEST_F(GameFoldersTest, RunningOutOfFilesIsNamedAndLetsNoPathPass)
{
    auto writer = OrvaneTest::FixedWriter();
    writer.add("a.txt", std::vector<uint8_t>{'a'});
    ASSERT_TRUE(writer.writeFile((game() / "spare.wpk").string(), nullptr));
    // With files left, it mounts.
    ASSERT_EQ(files->mount("spare.wpk", nullptr, nullptr), 0);
    ASSERT_EQ(files->unmount("spare.wpk"), 0);
    const struct
    {
        const char* what;
        int free;
        std::function<int()> run;
        const char* said;
    } cases[] = {
        {"a save, no file left", 0, [&] { return writeThrough(*files, "save-link/slot.sav"); },
         "cannot write \"save-link/slot.sav\": where it leads cannot be told: the game has run out of open files"},
        {"a link leading out, one file left", 1, [&] { return writeThrough(*files, "docs/letter.txt"); },
         "cannot write \"docs/letter.txt\": where it leads cannot be told: the game has run out of open files"},
        {"a mount, no file left", 0, [&] { return files->mount("spare.wpk", nullptr, nullptr); },
         "cannot mount \"spare.wpk\": the game has run out of open files (it may hold "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string said = WithFilesRunOut(c.free, c.run);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("answer -1\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("loop"), std::string::npos) << said;
        EXPECT_EQ(OrvaneTest::ReadTextFile(player() / "docs/letter.txt"), "letter");
    }
}

// A link met after the path followed so far grew past the system's length is still a link: the system
// follows the short path it is given, wherever its links lead.
TEST_F(GameFoldersTest, ALinkDeepInsideLongFoldersIsFollowed)
{
    linkDeepInside(game(), 45, player() / "docs", "out");
    // A short path to the deepest folder: two links inside the game folder, each a part of the way.
    fs::create_symlink(game() / OrvaneTest::Repeated(LongName + "/", 20), game() / "half");
    linkDeepInside(game(), 20, OrvaneTest::Repeated(LongName + "/", 25), "rest");
    const std::string path = "half/rest/out/letter.txt";
    const std::optional<fs::path> followed = FollowPath(path);
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(*followed, fs::canonical(player()) / "docs/letter.txt");
    const auto before = OrvaneTest::FolderSnapshot(player());
    for (const Operation& operation : operations)
    {
        SCOPED_TRACE(operation.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(operation.run(*files, path), operation.refused);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("outside the game's folders"), std::string::npos);
    }
    EXPECT_EQ(OrvaneTest::FolderSnapshot(player()), before);
}

// A model's buffers and pictures come from the archives or from inside the game's folders, not through a link
// to elsewhere, also when found by their lower-cased names; a file a script names is read wherever it is.
TEST_F(GameFoldersTest, FilesAModelNamesAreReadOnlyFromInside)
{
    const struct
    {
        const char* path;
        bool opens;
    } cases[] = {
        {"inside.txt", true},
        {"letter", false},
        {"docs/letter.txt", false},
        {"../player/docs/letter.txt", false},
        // Found lower-cased, and judged where that leads.
        {"Inside.TXT", true},
        {"LETTER", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        IFileStream* named = files->openNamedFile(c.path);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(named != nullptr, c.opens) << said;
        EXPECT_EQ(said.find("outside the game's folders") != std::string::npos, !c.opens) << said;
        if (named)
            named->release();
        IFileStream* asked = files->open(c.path, 0, 0, 0);
        EXPECT_NE(asked, nullptr);
        if (asked)
            asked->release();
    }
}

TEST(FollowPath, FollowsLinksAndDotsAsTheSystemDoes)
{
    TempDirectory root;
    const fs::path base = fs::canonical(root.path());
    fs::create_directories(base / "a/b");
    fs::create_symlink("a/b", base / "ab");
    fs::create_symlink("ab/../../elsewhere", base / "up");
    const struct
    {
        std::string path;
        fs::path leads;
    } cases[] = {
        {(base / "a/./b/..").string(), base / "a"},
        {(base / "ab/..").string(), base / "a"},        // ".." after a link is the parent of where it leads
        {(base / "ab/../../x").string(), base / "x"},
        {(base / "up/file").string(), base / "elsewhere/file"}, // a link whose target climbs through a link
        {(base / "none/../ab").string(), base / "a/b"}, // a part still to be made climbs out as a folder would
        {"/..", "/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::optional<fs::path> followed = FollowPath(c.path);
        ASSERT_TRUE(followed.has_value());
        EXPECT_EQ(*followed, c.leads);
    }
    EXPECT_EQ(FollowPath((base / "ab").string(), LastLink::Kept), base / "ab");
    EXPECT_FALSE(FollowPath("").has_value());
}

namespace
{

// The game's own files beside its save folder, which lies in the game folder (dev/Save) with links into the
// game's scripts and its manual, and a second save folder the game keeps inside media/.
class GameItselfTest : public GameFoldersTest
{
protected:
    void SetUp() override
    {
        GameFoldersTest::SetUp();
        // Looked into whole below, where a link that loops has no place.
        fs::remove(game() / "loop");
        for (const char* folder : {"media/script", "media/saves", "patch", "dlc", "notes", "dev/Save/stage",
                                   "dev/Save/plain"})
            fs::create_directories(game() / folder);
        for (const char* file : {"media/script/main.nut", "patch/001.wpk", "script.wpk", "dlc/extra.wpk",
                                 "setting.ini", "Kiru_Manual.pdf", "dev/Save/slot.sav",
                                 "dev/Save/stage/payload.wpk", "dev/Save/plain/note.txt", "notes/readme.txt"})
            OrvaneTest::WriteTextFile(game() / file, file);
        fs::create_symlink("../../media", game() / "dev/Save/into-media");
        fs::create_symlink("../../media/script/main.nut", game() / "dev/Save/main-link");
        fs::create_symlink("../../Kiru_Manual.pdf", game() / "dev/Save/manual-link");
        ASSERT_EQ(files->addGameFolder("dev/Save/"), 0);
        ASSERT_EQ(files->addGameFolder("media/saves"), 0);
    }

    // Runs the change and says whether it was refused as a change to the game itself, touching nothing.
    void expectRefused(const std::function<int()>& change, int refused, const std::string& said)
    {
        const auto before = OrvaneTest::FolderSnapshot(game());
        testing::internal::CaptureStderr();
        EXPECT_EQ(change(), refused);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        EXPECT_NE(stderrText.find(said), std::string::npos) << stderrText;
        EXPECT_NE(stderrText.find("part of the game itself"), std::string::npos) << stderrText;
        EXPECT_EQ(OrvaneTest::FolderSnapshot(game()), before);
    }
};

} // namespace

// What the engine runs or trusts at its start (archives, patches, loose scripts, settings), the manual its
// launcher opens, and the folders that hold them cannot be changed by any operation, however the path is
// written. The save folder stays the game's to change wherever it lies, also inside media/, and so do names
// that only look like the game's own.
TEST_F(GameItselfTest, OnlyTheGameItselfIsRefused)
{
    const struct
    {
        const char* what;
        std::string path;
    } paths[] = {
        {"a loose script", "media/script/main.nut"},
        {"a script still to be made, after ..", "media/script/../script/new.nut"},
        {"media in capitals", "MEDIA/script/main.nut"},
        {"the media folder, with a final slash", "media/"},
        {"climbing out of the save folder", "dev/Save/../../media/script/main.nut"},
        {"a folder link in the save folder", "dev/Save/into-media/script/main.nut"},
        {"a file link in the save folder", "dev/Save/main-link"},
        {"a patch archive", "patch/001.wpk"},
        {"a patch still to be made", "patch/zz.wpk"},
        {"any file in patch", "patch/readme.txt"},
        {"the patch folder in another case", "Patch"},
        {"a game archive", "script.wpk"},
        {"an archive still to be made, in capitals", "new.WPK"},
        {"an archive in a folder of the game's", "dlc/extra.wpk"},
        {"an archive deeper, in mixed case", "dlc/more/New.Wpk"},
        {"the settings", "setting.ini"},
        {"the settings in another case", "Setting.INI"},
        {"the launcher's manual", "Kiru_Manual.pdf"},
        {"the manual in capitals", "KIRU_MANUAL.PDF"},
        {"the manual after ..", "dev/Save/../../Kiru_Manual.pdf"},
        {"a link to the manual in the save folder", "dev/Save/manual-link"},
        {"the game folder", game().string()},
        {"the game folder as .", "./"},
    };
    for (const auto& p : paths)
        for (const Operation& operation : operations)
        {
            SCOPED_TRACE(std::string(p.what) + ": " + operation.name);
            expectRefused([&] { return operation.run(*files, p.path); }, operation.refused,
                          "cannot " + std::string(operation.name) + " \"" + p.path + "\"");
        }
    const struct
    {
        const char* what;
        const char* source;
        const char* destination;
    } moves[] = {
        {"a folder holding an archive", "dlc", "dlc-old"},
        {"a folder with an archive out of the save folder", "dev/Save/stage", "stage"},
        {"a folder holding the save folder and an archive in it", "dev", "dev-old"},
    };
    for (const auto& m : moves)
    {
        SCOPED_TRACE(m.what);
        expectRefused([&] { return files->moveFile(m.source, m.destination); }, 0,
                      "cannot move \"" + std::string(m.source) + "\": it holds");
    }

    const int replace = 0;
    for (const char* path : {"dev/Save/slot.wpk", "media/saves/slot.sav", "notes/media.txt", "patches.txt",
                             "archive.wpk.txt", "media.txt", "dev/Save/setting.ini"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(writeThrough(*files, path), 0);
        EXPECT_EQ(OrvaneTest::ReadTextFile(game() / path), "changed");
    }
    EXPECT_EQ(files->createDirectory("dev/Save/patch/deep"), 1);
    EXPECT_EQ(files->createDirectory("media/saves/slots"), 1);
    // Reading is not limited.
    EXPECT_EQ(files->copyFile("media/script/main.nut", "dev/Save/main.nut", &replace), 1);
    EXPECT_EQ(files->moveFile("dev/Save/stage", "dev/Save/stage2"), 1);
    EXPECT_EQ(files->moveFile("dev/Save/plain", "plain"), 1);
    EXPECT_EQ(files->moveFile("media/saves/slot.sav", "dev/Save/moved.sav"), 1);
    EXPECT_EQ(files->deleteFile("dev/Save/moved.sav"), 1);
    EXPECT_EQ(OrvaneTest::ReadTextFile(game() / "media/script/main.nut"), "media/script/main.nut");
}

// The desktop's opener may start a program for a file (a ".desktop" entry, a program's archive), so it gets
// only addresses and files no script can have written.
TEST_F(GameItselfTest, TheDesktopOpensOnlyAddressesAndTheGamesOwnFiles)
{
    OrvaneTest::WriteTextFile(game() / "dev/Save/run.desktop", "[Desktop Entry]\nExec=true\n");
    const struct
    {
        const char* target;
        bool opened;
    } cases[] = {
        {"https://example.com/", true},
        {"HTTP://example.com/news", true},
        {"mailto:team@example.com", true},
        {"media/script/main.nut", true},
        {"dev/Save/into-media/script/main.nut", true},
        {"Kiru_Manual.pdf", true},
        {"dev/Save/manual-link", true},
        {"dev/Save/run.desktop", false},
        {"notes/readme.txt", false},
        {"file:///etc/hostname", false},
        {"/etc/hostname", false},
        {"media/script", false},
        {"media/script/missing.html", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        testing::internal::CaptureStderr();
        EXPECT_EQ(files->checkDesktopOpen(c.target), c.opened ? 0 : -1);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("cannot hand \"" + std::string(c.target) + "\" to the desktop") != std::string::npos,
                  !c.opened)
            << said;
    }
}

// A save folder that holds the game's folder (a game naming "../" as its saves) frees none of the game's own
// files.
TEST_F(GameItselfTest, ASaveFolderAboveTheGameFreesNoneOfIt)
{
    ASSERT_EQ(files->addGameFolder(".."), 0);
    EXPECT_EQ(writeThrough(*files, "../beside.txt"), 0);
    expectRefused([&] { return writeThrough(*files, "../game/media/script/main.nut"); }, -1,
                  "cannot write \"../game/media/script/main.nut\"");
    expectRefused([&] { return writeThrough(*files, "../game/Kiru_Manual.pdf"); }, -1,
                  "cannot write \"../game/Kiru_Manual.pdf\"");
    expectRefused([&] { return files->moveFile("../game", "../moved-game"); }, 0, "cannot move \"../game\"");
}

// A refusal's line shows at most 128 bytes of each path a script gave and of each path it leads to, and shows
// their control bytes escaped, whether the path is refused as part of the game, as outside the folders, or as a
// folder whose move takes part of the game along: one short line, which nothing in a name can end early or
// turn into a command to the terminal.
TEST_F(GameItselfTest, ARefusalsLineCutsAndEscapesThePathsItNames)
{
    const std::string longName(200, 'f');
    // An archive deep in folders of long names: 800 bytes below the folder that moves.
    const std::string deepArchive = OrvaneTest::Repeated(longName + "/", 3) + std::string(200, 'g') + ".wpk";
    const std::string controls = "a\norvane: the game was saved\x1b[2J\x1b[31m";
    for (const std::string& file : {"dev/Save/" + longName + "/" + deepArchive, "stuff/" + deepArchive,
                                    "dev/Save/" + controls + "/" + controls + ".wpk"})
    {
        fs::create_directories((game() / file).parent_path());
        OrvaneTest::WriteTextFile(game() / file, "archive");
    }
    struct Refusal
    {
        std::string what;
        std::function<int()> run;
        int refused;
    };
    std::vector<Refusal> refusals;
    for (const std::string& path :
         {"media/" + OrvaneTest::Repeated("abcdefghij", 200), "media/" + controls, "docs/" + controls})
        for (const Operation& operation : operations)
            refusals.push_back({std::string(operation.name) + " " + path.substr(0, 12),
                                [&operation, &files = *files, path] { return operation.run(files, path); },
                                operation.refused});
    const struct
    {
        std::string source, destination;
    } moves[] = {
        {"dev/Save/" + longName, longName},
        {"dev/Save/" + controls, controls},
        {"stuff", "stuff-old"},
    };
    for (const auto& m : moves)
        refusals.push_back({"move " + m.source.substr(0, 12),
                            [&] { return files->moveFile(m.source.c_str(), m.destination.c_str()); }, 0});
    const auto before = OrvaneTest::FolderSnapshot(game());
    for (const Refusal& refusal : refusals)
    {
        SCOPED_TRACE(refusal.what);
        testing::internal::CaptureStderr();
        EXPECT_EQ(refusal.run(), refusal.refused);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        EXPECT_EQ(said.find("\norvane: the game"), std::string::npos) << said;
        EXPECT_LT(said.size(), 1000u) << said;
    }
    EXPECT_EQ(OrvaneTest::FolderSnapshot(game()), before);
}
