/*
 * Tests CFile and the save helpers for string records, random-generator state and dwords over two
 * backends: a plain full path with no application, and an application whose fake core serves a
 * scratch directory. SetUp builds the application only for the library backend, and path() gives
 * CFile the name in the form that backend expects. contents() and writeBytes() reach the directory
 * directly, so tests can plant and check bytes without going through CFile. Further tests check
 * the stderr text for missing and oversized files, and that a save failing under a file-size limit
 * or at the final rename leaves the old file and no other file.
 */
#include "app/CApp.h"
#include "core/CFile.h"
#include "core/SaveFunctions.h"

#include "support/DirectoryFileSystem.h"
#include "support/FakeCore.h"
#include "support/TempDirectory.h"

#include <kavro/CRandom.h>
#include <kavro/Limits.h>

#include "value/SafeFileFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Orvane;
namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<uint8_t>;

// The parameter of EngineFile; each TEST_P runs once per value, as instantiated at the end of the
// file.
enum class Backend
{
    PlainFile,     // no application object: Kavro::CFile
    LibraryStream, // application core with a file system: IFileStream
};

// A scratch directory, and for the library path an application whose core serves that directory.
class EngineFile : public ::testing::TestWithParam<Backend>
{
protected:
    // For PlainFile, app stays nullptr, so each CFile is built with a null application.
    void SetUp() override
    {
        dir = temp.path();
        if (GetParam() == Backend::LibraryStream)
        {
            // The file system is rooted at the scratch directory, so CFile's relative names
            // resolve inside it. core->release() drops the reference from new once setCore has
            // been given the core, and CApp::set makes app the current application.
            auto* core = new OrvaneTest::FakeCore;
            core->fileSystem = new OrvaneTest::DirectoryFileSystem(dir);
            app = new CApp("test");
            app->setCore(core);
            core->release();
            CApp::set(app);
        }
    }
    // The release is guarded because the PlainFile run never creates an application. The current
    // application is cleared in every case, so the next test starts without one.
    void TearDown() override
    {
        if (app)
            app->release();
        CApp::set(nullptr);
    }

    // The path CFile is given: relative to the file system's root, or a full plain path.
    std::string path(const std::string& name) const
    {
        // For example, "s.bin" stays "s.bin" for the library stream and becomes dir/"s.bin" for
        // the plain file.
        return GetParam() == Backend::LibraryStream ? name : (dir / name).string();
    }
    Bytes contents(const std::string& name) const
    {
        // Reads the file straight from disk, bypassing CFile. A missing file gives an empty
        // vector.
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void writeBytes(const std::string& name, const Bytes& bytes) const
    {
        // Creates or truncates the file, so a later case fully replaces an earlier case's bytes.
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    OrvaneTest::TempDirectory temp;
    fs::path dir;
    CApp* app = nullptr;
};

// Google Test calls this to print the parameter in failure messages.
void PrintTo(Backend backend, std::ostream* out)
{
    *out << (backend == Backend::PlainFile ? "plain file" : "library stream");
}

// Becomes the test-name suffix, so it must be a valid identifier with no spaces.
std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::PlainFile ? "PlainFile" : "LibraryStream";
}

// Little-endian: le32(3) gives {3,0,0,0} and le32(0x11223344) gives {0x44,0x33,0x22,0x11}.
Bytes le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

} // namespace

// A failed open returns -1, and a read on the unopened file returns 0 and leaves the 7 in place.
TEST_P(EngineFile, OpenMissingFileFails)
{
    CFile file(app);
    EXPECT_EQ(file.open(path("missing.bin").c_str(), 0, 0, 0), -1);
    uint32_t value = 7;
    EXPECT_EQ(file.readDword(value), 0);
    EXPECT_EQ(value, 7u);
}

TEST_P(EngineFile, StringRecordsRoundTrip)
{
    // Covers an empty string, multi-byte UTF-8 and a record long enough to need more than one byte
    // of length.
    const std::vector<std::string> strings = {"", "a", "セーブデータ", std::string(5000, 'x')};
    {
        CFile file(app);
        ASSERT_EQ(file.open(path("s.bin").c_str(), 0, 1, 0), 0);
        for (const auto& s : strings)
            EXPECT_EQ(SaveString(file, s), 1);
    }
    const Bytes bytes = contents("s.bin");
    // The empty string's record is a length word of 1 followed by one zero byte, so the stored
    // length counts the terminating NUL.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{1, 0, 0, 0, 0})); // the empty string

    CFile file(app, path("s.bin").c_str());
    for (const auto& expected : strings)
    {
        std::string s = "old";
        EXPECT_EQ(LoadString(file, s), 1);
        EXPECT_EQ(s, expected);
    }
    // Once every record has been loaded, the position equals the file size: loads consume exactly
    // what the saves wrote.
    EXPECT_EQ(file.getFilePosition(), int64_t(bytes.size()));
}

TEST_P(EngineFile, StringWithEmbeddedNulLoadsUpToIt)
{
    {
        CFile file(app);
        ASSERT_EQ(file.open(path("s.bin").c_str(), 0, 1, 0), 0);
        ASSERT_EQ(SaveString(file, std::string("ab\0cd", 5)), 1);
    }
    // A 4-byte length word, then the 5 bytes "ab\0cd" plus a terminating NUL (6 bytes). Loading
    // stops at the first NUL and gives "ab".
    EXPECT_EQ(contents("s.bin").size(), 4u + 6u);
    CFile file(app, path("s.bin").c_str());
    std::string s;
    EXPECT_EQ(LoadString(file, s), 1);
    EXPECT_EQ(s, "ab");
}

TEST_P(EngineFile, MalformedStringRecordsFailWithoutChangingTheString)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // noNul is a length of 3 followed by "abc" with no terminator. cut claims 10 bytes but
    // supplies only 2.
    Bytes noNul = le32(3);
    noNul.insert(noNul.end(), {'a', 'b', 'c'});
    Bytes cut = le32(10);
    cut.insert(cut.end(), {'a', 'b'});
    const std::vector<Case> cases = {
        {"length beyond the file", cut},
        {"huge length", le32(0xFFFFFFF0u)},
        {"zero length", le32(0)},
        {"short length word", Bytes{5, 0}},
    };
    // Each malformed record makes LoadString return 0 and leaves "kept" untouched.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeBytes("bad.bin", c.bytes);
        CFile file(app, path("bad.bin").c_str());
        std::string s = "kept";
        EXPECT_EQ(LoadString(file, s), 0);
        EXPECT_EQ(s, "kept");
    }
    // A record without a NUL is read only as far as its own bytes.
    writeBytes("nonul.bin", noNul);
    CFile file(app, path("nonul.bin").c_str());
    std::string s;
    EXPECT_EQ(LoadString(file, s), 1);
    EXPECT_EQ(s, "abc");
}

// Both a file opened for reading and a CFile that was never opened make SaveString return 0.
TEST_P(EngineFile, SaveStringReportsAFailedWrite)
{
    writeBytes("ro.bin", {});
    CFile file(app, path("ro.bin").c_str()); // opened for reading: writes move nothing
    EXPECT_EQ(SaveString(file, "abc"), 0);
    CFile closed(app);
    EXPECT_EQ(SaveString(closed, "abc"), 0);
}

TEST_P(EngineFile, RandomStateRoundTripContinuesTheDraws)
{
    Kavro::CRandom random(1234);
    for (int i = 0; i < 700; ++i) // past one twist
        random.Next();
    {
        CFile file(app);
        ASSERT_EQ(file.open(path("r.bin").c_str(), 0, 1, 0), 0);
        EXPECT_EQ(SaveRandomState(file, random), 1);
    }
    // The 8 header bytes are two 32-bit words, the draw counter and the state size (as planted in
    // the next test), followed by the generator state.
    EXPECT_EQ(contents("r.bin").size(), 8u + Kavro::CRandom::GetMersenneTwisterSize());

    // The different seed shows that the loaded state, not the seed, drives the next 1000 draws.
    Kavro::CRandom restored(99);
    CFile file(app, path("r.bin").c_str());
    EXPECT_EQ(LoadRandomState(file, restored), 1);
    EXPECT_EQ(restored.GetMersenneTwisterCount(), random.GetMersenneTwisterCount());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(restored.Next(), random.Next()) << "draw " << i;
}

// The header gives counter 42 and size 16. Because the size does not match the generator's, the
// load returns 0 yet still sets the counter, reads no further than byte 8, and keeps the seed-5
// state, so the next draw equals a fresh seed-5 generator's first draw.
TEST_P(EngineFile, RandomStateOfAnotherSizeSetsOnlyTheCounter)
{
    Bytes bytes = le32(42);
    const Bytes size = le32(16);
    bytes.insert(bytes.end(), size.begin(), size.end());
    bytes.resize(bytes.size() + 16, 0xAB);
    writeBytes("r.bin", bytes);

    Kavro::CRandom random(5);
    const uint32_t expectedNext = Kavro::CRandom(5).Next();
    CFile file(app, path("r.bin").c_str());
    EXPECT_EQ(LoadRandomState(file, random), 0);
    EXPECT_EQ(random.GetMersenneTwisterCount(), 42u);
    EXPECT_EQ(file.getFilePosition(), 8); // the state bytes stay unread
    EXPECT_EQ(random.Next(), expectedNext);
}

// The read at end of file fails after one successful read, and so does a read from a 3-byte file.
TEST_P(EngineFile, DwordsAreLittleEndianAndShortReadsFail)
{
    {
        CFile file(app);
        ASSERT_EQ(file.open(path("d.bin").c_str(), 0, 1, 0), 0);
        EXPECT_EQ(file.writeDword(0x11223344u), 1);
    }
    writeBytes("short.bin", {1, 2, 3});
    EXPECT_EQ(contents("d.bin"), (Bytes{0x44, 0x33, 0x22, 0x11}));
    CFile file(app, path("d.bin").c_str());
    uint32_t value = 0;
    EXPECT_EQ(file.readDword(value), 1);
    EXPECT_EQ(value, 0x11223344u);
    EXPECT_EQ(file.readDword(value), 0);
    CFile shortFile(app, path("short.bin").c_str());
    EXPECT_EQ(shortFile.readDword(value), 0);
}

// load() pulls the whole file into getLoadData. seekStart(3) then reading one byte gives 4 and
// leaves the position at 4, and seek(-2) is relative, giving 2.
TEST_P(EngineFile, LoadSeekAndReopen)
{
    writeBytes("a.bin", {1, 2, 3, 4, 5});
    writeBytes("b.bin", {9, 8});
    CFile file(app, path("a.bin").c_str());
    EXPECT_EQ(file.getFileSize(), 5u);
    ASSERT_EQ(file.load(), 0);
    ASSERT_NE(file.getLoadData(), nullptr);
    EXPECT_EQ(Bytes(file.getLoadData(), file.getLoadData() + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(file.seekStart(3), 0);
    uint8_t b = 0;
    EXPECT_EQ(file.read(&b, 1), 1u);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(file.seek(-2), 0);
    EXPECT_EQ(file.getFilePosition(), 2);

    // Reopening drops the first file; the sanitizer build reports a stream or file that leaks.
    ASSERT_EQ(file.open(path("b.bin").c_str(), 0, 0, 0), 0);
    EXPECT_EQ(file.getFileSize(), 2u);
    EXPECT_EQ(file.read(&b, 1), 1u);
    EXPECT_EQ(b, 9);
}

// A size check sees a file's whole size, also past 4 GiB where the 32-bit size reads 0, and leaves the
// position where it was. The file is sparse: it takes no room on the disk, and nothing of it is read.
TEST_P(EngineFile, ASizeCheckSeesFilesOfFourGibibytesAndMore)
{
    // huge is 2^32 + 11. The cases show the limit is inclusive: 16 of 16 passes, 17 of 16 fails,
    // and huge passes only when the limit equals it.
    const int64_t huge = (int64_t(1) << 32) + 11;
    const struct
    {
        const char* name;
        int64_t size;
        int64_t limit;
        bool within;
    } cases[] = {
        {"at.bin", 16, 16, true},
        {"past.bin", 17, 16, false},
        {"huge.bin", huge, 8 * Kavro::MiB, false},
        {"huge-within.bin", huge, huge, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeBytes(c.name, {1, 2, 3, 4});
        // resize_file extends the 4 written bytes into a sparse file of the case's size.
        fs::resize_file(dir / c.name, uint64_t(c.size));
        CFile file(app, path(c.name).c_str());
        // The position is moved to 2 first, so the check at 298 can show it was put back.
        ASSERT_EQ(file.seekStart(2), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(file.sizeWithin(c.limit, path(c.name), "test file"), c.within);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(file.getFilePosition(), 2);
        // For past.bin this reads "...the file of 17 bytes is larger than any test file (16 bytes,
        // 0 MiB, at most)": the MiB figure uses integer division, so 16 bytes show as 0.
        const std::string line = "orvane: cannot load \"" + path(c.name) + "\": the file of " +
                                 std::to_string(c.size) + " bytes is larger than any test file (" +
                                 std::to_string(c.limit) + " bytes, " + std::to_string(c.limit / Kavro::MiB) +
                                 " MiB, at most)\n";
        // Nothing is printed when the file is within the limit.
        EXPECT_EQ(said, c.within ? "" : line);
    }
}

// A file a game asked to load that is not there is said with where it was looked for, and fails as open does.
TEST_P(EngineFile, OpenToLoadSaysWhereAMissingFileWasLookedFor)
{
    // A present file opens with 0 and prints nothing. A missing one returns -1, leaves the file
    // closed, and prints one line ending in explainMissing's text for that path.
    writeBytes("here.bin", {1});
    CFile file(app);
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.openToLoad(path("here.bin").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.openToLoad(path("gone.bin").c_str()), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(said, "orvane: cannot load \"" + path("gone.bin") + "\": " +
                        CFile::explainMissing(app, path("gone.bin").c_str()) + "\n");
}

// A missing file asked for again and again is said once, and where it was looked for (every mounted archive,
// the plain file) is worked out only for that line.
TEST(EngineFileReport, AMissingFileAskedForAgainIsExplainedOnlyWhenSaid)
{
    // Counts explainMissing calls, so the test can see the lookup explanation is built only once.
    // This test builds its own library-stream application instead of using the fixture.
    struct CountingFileSystem : OrvaneTest::DirectoryFileSystem
    {
        using DirectoryFileSystem::DirectoryFileSystem;
        std::string explainMissing(const char* path) override
        {
            ++explained;
            return DirectoryFileSystem::explainMissing(path);
        }
        int explained = 0;
    };
    OrvaneTest::TempDirectory temp;
    auto* files = new CountingFileSystem(temp.path());
    auto* core = new OrvaneTest::FakeCore;
    core->fileSystem = files;
    CApp* app = new CApp("test");
    app->setCore(core);
    core->release();
    CApp::set(app);
    {
        CFile file(app);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 2000; ++i)
            EXPECT_EQ(file.openToLoad("gone.png"), -1);
        const std::string said = testing::internal::GetCapturedStderr();
        // 2000 failed openToLoad calls print a single line and call explainMissing once.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(files->explained, 1);
    }
    app->release();
    CApp::set(nullptr);
}

namespace
{

// One save scenario: how many bytes to save and whether SaveString is expected to report success.
struct LimitedSave
{
    const char* what;
    size_t saveSize;
    bool saveStringSucceeds; // small enough to stay in the write buffer until close
};

// Bit flags OR-ed into the child's exit code. Exit code 100 means the open failed, and
// SaveUnderAWriteLimit returns -1 if the child did not exit normally.
enum ChildResult
{
    SaveStringSucceeded = 1,
    CloseSucceeded = 2,
};

// Saves in a child process whose files may not grow past 1 KiB; the exit code holds what it saw.
int SaveUnderAWriteLimit(const Orvane::Services* services, const std::string& path, size_t saveSize)
{
    // Forking confines the file-size limit to the child, so the test process keeps writing freely.
    const pid_t child = ::fork();
    if (child == 0)
    {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child. The soft and hard limits are both 1024 bytes.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int result = 0;
        {
            CFile file(services);
            if (file.open(path.c_str(), 0, 1, 0) != 0)
                ::_exit(100);
            // The inner scope ends the CFile before _exit. _exit skips the parent's exit handlers
            // and Google Test's teardown, which were copied into the child.
            result |= SaveString(file, std::string(saveSize, 's')) == 1 ? SaveStringSucceeded : 0;
            result |= file.close() == 0 ? CloseSucceeded : 0;
        }
        ::_exit(result);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The old 700-byte file already fits under 1 KiB. A 300 KiB save fails inside SaveString; a
// 2000-byte save is buffered, so SaveString succeeds and only close fails. Either way the old
// bytes remain and save.dat is the only file in the directory.
TEST_P(EngineFile, ASaveUnderAWriteLimitFailsAndKeepsTheOldFile)
{
    const Bytes old(700, 0x5A);
    for (const LimitedSave& c : {LimitedSave{"fails while writing", 300 * 1024, false},
                                 LimitedSave{"fails when closing", 2000, true}})
    {
        SCOPED_TRACE(c.what);
        writeBytes("save.dat", old);
        const int result = SaveUnderAWriteLimit(app, path("save.dat"), c.saveSize);
        ASSERT_GE(result, 0);
        ASSERT_NE(result, 100) << "the child could not open the file";
        EXPECT_EQ((result & SaveStringSucceeded) != 0, c.saveStringSucceeds);
        EXPECT_EQ(result & CloseSucceeded, 0) << "the failed save was reported as saved";
        EXPECT_EQ(contents("save.dat"), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary file is left";
    }
}

TEST_P(EngineFile, AFailedRenameAtCloseIsReportedAndKeepsTheOldFile)
{
    const Bytes old(100, 7);
    writeBytes("save.dat", old);
    CFile file(app);
    ASSERT_EQ(file.open(path("save.dat").c_str(), 0, 1, 0), 0);
    EXPECT_EQ(SaveString(file, "new save"), 1);
    EXPECT_EQ(file.flush(), 0);
    // The flush leaves the new data written, then the next rename is made to fail with ENOSPC.
    // close must report the failure and save.dat must keep its old 100 bytes.
    Kavro::SafeFileFaults::failNext(Kavro::SafeFileFaults::Rename, ENOSPC);
    EXPECT_LT(file.close(), 0);
    EXPECT_EQ(contents("save.dat"), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// backendName turns the two runs into the suffixes PlainFile and LibraryStream.
INSTANTIATE_TEST_SUITE_P(Backends, EngineFile, ::testing::Values(Backend::PlainFile, Backend::LibraryStream),
                         backendName);
