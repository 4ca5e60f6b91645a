/*
 * Checks that strings and a random generator's state, saved through CFile as a plain file, read
 * back unchanged once packed into a mounted archive, and that loading from a truncated entry fails
 * at the first incomplete record. The fixture moves the working directory into a scratch
 * directory, installs a fake core backed by the archive file system and registers the app.
 * TearDown undoes these steps in reverse order.
 */
#include "app/CApp.h"
#include "core/CFile.h"
#include "core/SaveFunctions.h"

#include "fs/ArchiveFileSystem.h"
#include "support/FakeCore.h"
#include "support/TempDirectory.h"

#include <kavro/ArchiveKey.h>
#include <kavro/CRandom.h>
#include <kavro/Wpk2Writer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Orvane;

namespace
{

// The application's core serves the library's archive file system; paths are relative to a scratch
// directory, as the engine gives them.
class ArchiveEngineFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        // Relative names such as "records.bin" and "save.wpk" now resolve inside the scratch
        // directory.
        std::filesystem::current_path(dir.path());
        core = new OrvaneTest::FakeCore;
        core->fileSystem = Kavro::CreateArchiveFileSystem();
        app = new CApp("archive");
        app->setCore(core);
        CApp::set(app);
    }
    void TearDown() override
    {
        CApp::set(nullptr);
        app->release();
        core->release();
        std::filesystem::current_path(previous);
    }
    void pack(const std::string& archive, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
    {
        Kavro::Wpk2Writer writer(Kavro::BuildArchiveKey());
        for (const auto& [name, data] : entries)
            writer.add(name, data);
        ASSERT_TRUE(writer.writeFile(dir.file(archive), nullptr));
        // Mounting uses a key built the same way as the writer's, and a return of 0 counts as
        // success.
        const auto key = Kavro::BuildArchiveKey();
        const uint32_t length = 32;
        ASSERT_EQ(core->fileSystem->mount(archive.c_str(), key.data(), &length), 0);
    }

    OrvaneTest::TempDirectory dir;
    std::filesystem::path previous;
    OrvaneTest::FakeCore* core = nullptr;
    CApp* app = nullptr;
};

} // namespace

TEST_F(ArchiveEngineFile, RecordsWrittenToAFileReadBackFromAnArchive)
{
    const std::vector<std::string> strings = {"", "名前", std::string(100000, 'q'), "last"};
    // Advancing 1000 steps means the saved state differs from the state the seed alone gives.
    Kavro::CRandom random(77);
    for (int i = 0; i < 1000; ++i)
        random.Next();
    {
        // The scope closes this file before its bytes are read from disk.
        CFile file(app);
        ASSERT_EQ(file.open("records.bin", 0, 1, 0), 0); // written through the library as a plain file
        for (const auto& s : strings)
            ASSERT_EQ(SaveString(file, s), 1);
        ASSERT_EQ(SaveRandomState(file, random), 1);
    }
    const auto bytes = dir.read("records.bin");
    // Removing the plain file means the later reads can only be served from the archive.
    std::filesystem::remove(dir.file("records.bin"));
    pack("save.wpk", {{"save/records.bin", bytes},
                      {"save/cut.bin", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5 + 4 + 100)}});

    CFile file(app, "save/records.bin");
    EXPECT_EQ(file.getFileSize(), bytes.size());
    for (const auto& expected : strings)
    {
        std::string s;
        ASSERT_EQ(LoadString(file, s), 1);
        EXPECT_EQ(s, expected);
    }
    Kavro::CRandom restored;
    ASSERT_EQ(LoadRandomState(file, restored), 1);
    // Matching the next 100 outputs shows the restored state equals the original's.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(restored.Next(), random.Next());

    CFile cut(app, "save/cut.bin");
    std::string s = "kept";
    ASSERT_EQ(LoadString(cut, s), 1); // the empty string is whole
    ASSERT_EQ(LoadString(cut, s), 1); // "名前" is whole too
    EXPECT_EQ(s, "名前");
    EXPECT_EQ(LoadString(cut, s), 0); // the long string is cut off
    // A failed load leaves the target string as it was.
    EXPECT_EQ(s, "名前");
}
