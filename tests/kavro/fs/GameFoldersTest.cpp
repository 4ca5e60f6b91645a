// A game changes files only in its own folder and its save folder, however the path is written: absolute,
// climbing with "..", through a link that leads elsewhere, through parents that do not exist yet.
#include "fs/ArchiveFileSystem.h"
#include "support/TempDirectory.h"

#include <kavro/GameFolders.h>
#include <kavro/IFileSystem.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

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

// Every operation that changes a file, with the path it changes; the answer for a path it refuses is -1.
struct Operation
{
    const char* name;
    std::function<int(IFileSystem&, const std::string&)> run;
};

const Operation operations[] = {
    {"write", writeThrough},
    {"copy to", [](IFileSystem& f, const std::string& p) { const int no = 0; return f.copyFile("inside.txt", p.c_str(), &no); }},
    {"move", [](IFileSystem& f, const std::string& p) { return f.moveFile(p.c_str(), "moved.txt"); }},
    {"move to", [](IFileSystem& f, const std::string& p) { return f.moveFile("inside.txt", p.c_str()); }},
    {"delete", [](IFileSystem& f, const std::string& p) { return f.deleteFile(p.c_str()); }},
    {"make the folder", [](IFileSystem& f, const std::string& p) { return f.createDirectory(p.c_str()); }},
};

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
            EXPECT_EQ(operation.run(*files, p.path), -1);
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

// A model's buffers and pictures come from the archives or from inside the game's folders, not through a link
// to elsewhere; a file a script names is read wherever it is.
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
