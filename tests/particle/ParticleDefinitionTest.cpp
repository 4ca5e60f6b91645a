// The ".particle" reader and its cache, through the engine file over a directory: the current and
// older layouts, the extra texture names, short and damaged files, and the cache's lifetime.

#include "particle/ParticleCaches.h"
#include "particle/ParticleFields.h"
#include "particle/ParticleFile.h"

#include "app/CApp.h"

#include "support/DirectoryFileSystem.h"
#include "support/FakeCore.h"
#include "support/ParticleFileWriter.h"
#include "support/TempDirectory.h"

#include <kavro/Limits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace Orvane::Particle;
using OrvaneTest::particleFileBytes;
using OrvaneTest::scrambledParticleParameter;

namespace
{

class ParticleDefinitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core = new OrvaneTest::FakeCore;
        // Files are looked up under this temporary directory. The paths in the error messages and
        // in the removals below show that a definition named n lands at media/particle/n.particle.
        core->fileSystem = new OrvaneTest::DirectoryFileSystem(dir.path());
        app = new Orvane::CApp("particle");
        app->setCore(core);
        // Made the current app for the loader. TearDown unsets it before releasing it.
        Orvane::CApp::set(app);
    }
    void TearDown() override
    {
        // The caches outlive a single load, as AFileIsReadOnceUntilTheCachesAreEmptied shows, so
        // they are emptied first. Otherwise a definition cached in one test would be handed to the
        // next test, whose directory holds different files.
        clearParticleCaches();
        Orvane::CApp::set(nullptr);
        app->release();
        core->release();
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Writes the bytes exactly as given, so tests can hand the loader files that are cut
        // short, padded or damaged.
        OrvaneTest::writeParticleFile(dir.path(), name, bytes);
    }
    // A current-layout definition with one texture name and nothing converted.
    static CParticleParameter plain()
    {
        CParticleParameter definition;
        std::strcpy(definition.record.texture_filename, "snow.png");
        definition.record.version = 1;
        // A texture count of 1 means the record's own name is the only one, so no extra names
        // follow the record.
        definition.record.texture_count = 1;
        definition.record.texture_use_count = 1;
        definition.textureNames = {"snow.png"};
        return definition;
    }
    static std::vector<uint8_t> withName(std::vector<uint8_t> bytes, const std::string& name)
    {
        // Appends a name the way extra texture names are stored: a two-byte little-endian length,
        // then the bytes with no terminating zero. For example, "a.png" becomes 5, 0, 'a', '.',
        // 'p', 'n', 'g'. A length above 65535 would lose its high bits.
        bytes.push_back(uint8_t(name.size()));
        bytes.push_back(uint8_t(name.size() >> 8));
        bytes.insert(bytes.end(), name.begin(), name.end());
        return bytes;
    }
    static bool isAllZero(const ParticleRecord& record)
    {
        // Checks every byte of the record, padding included. This is how the tests recognise the
        // empty definition handed out for unusable files.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        return std::all_of(bytes, bytes + sizeof record, [](uint8_t b) { return b == 0; });
    }

    OrvaneTest::TempDirectory dir;
    OrvaneTest::FakeCore* core = nullptr;
    Orvane::CApp* app = nullptr;
};

TEST_F(ParticleDefinitionTest, WrittenDefinitionLoadsBackByteForByte)
{
    // A definition filled by the seeded helper. With these version and count values the loader
    // changes nothing, so the whole record must come back byte for byte.
    CParticleParameter written = scrambledParticleParameter(7);
    written.record.version = 5;
    written.record.texture_count = 3;
    written.record.texture_use_count = 2;
    write("fx", particleFileBytes(written));

    const CParticleParameter& loaded = loadParticleParameter(app, "fx");
    EXPECT_EQ(std::memcmp(&loaded.record, &written.record, ParticleRecordSize), 0);
    EXPECT_EQ(loaded.textureNames, written.textureNames);
}

TEST_F(ParticleDefinitionTest, FieldsLieAtTheirFileOffsets)
{
    std::vector<uint8_t> bytes = particleFileBytes(plain());
    // Overwrites raw bytes at a file offset. The record starts at offset 0 of the file, so each
    // offset here is also the field's offset within ParticleRecord.
    const auto put = [&](size_t offset, auto value) { std::memcpy(bytes.data() + offset, &value, sizeof value); };
    put(704, 0.25f);
    put(824, 0.75f);
    put(904, int32_t(9));
    put(920, int32_t(120));
    put(5492, 333.5f);
    // Strings are copied together with their zero ("Gothic" takes 7 bytes), and fieldText reads up
    // to that zero.
    std::memcpy(bytes.data() + 5380, "Gothic", 7);
    std::memcpy(bytes.data() + 984, "same", 5);
    std::memcpy(bytes.data() + 1108, "endless", 8);
    std::memcpy(bytes.data() + 1232, "lost", 5);
    std::memcpy(bytes.data() + 4624, "ping.wav", 9);
    put(5048 + 4, int32_t(1)); // turn.angular_velocity.x.velocity.use_random
    put(2672, -2.5f);          // move.attract.power.value
    write("fx", bytes);

    const ParticleRecord& r = loadParticleParameter(app, "fx").record;
    EXPECT_EQ(r.sprite.size.middle.timing, 0.25f);
    EXPECT_EQ(r.sprite.color.middle.timing, 0.75f);
    EXPECT_EQ(r.sprite.color.use_frame, 9);
    EXPECT_EQ(r.sprite.color.end.only_alpha, 0);
    EXPECT_EQ(r.occur.particle_num.num, 120);
    EXPECT_EQ(r.polyline.time, 333.5f);
    EXPECT_EQ(fieldText(r.font.name), "Gothic");
    EXPECT_EQ(fieldText(r.occur.same_time_make_particle.particle_name), "same");
    EXPECT_EQ(fieldText(r.occur.endress_make_particle.particle_name), "endless");
    EXPECT_EQ(fieldText(r.occur.lost_time_make_particle.particle_name), "lost");
    EXPECT_EQ(fieldText(r.move.sphere_range.touch_sound_filename), "ping.wav");
    EXPECT_EQ(r.turn.angular_velocity.x.velocity.use_random, 1);
    EXPECT_EQ(r.move.attract.power.value, -2.5f);
}

TEST_F(ParticleDefinitionTest, OlderLayoutIsConverted)
{
    CParticleParameter written = scrambledParticleParameter(3);
    std::strcpy(written.record.texture_filename, "old.png");
    // The second argument writes the older, shorter layout, holding only OldParticleRecordSize
    // bytes of the record, which the loader must widen to the current layout.
    write("old", particleFileBytes(written, true));

    const CParticleParameter& loaded = loadParticleParameter(app, "old");
    const ParticleRecord& r = loaded.record;
    // The shared prefix is kept as written. Everything the older layout lacks gets fixed values:
    // version 0, one texture counted and used, and zero font, polyline and reserved bytes.
    EXPECT_EQ(std::memcmp(&r, &written.record, OldParticleRecordSize), 0);
    EXPECT_EQ(r.version, 0);
    EXPECT_EQ(r.texture_count, 1);
    EXPECT_EQ(r.texture_use_count, 1);
    EXPECT_EQ(r.texture_random, 0);
    EXPECT_EQ(fieldText(r.font.name), "");
    EXPECT_EQ(r.font.size, 0);
    EXPECT_EQ(r.font.width, 0);
    EXPECT_EQ(r.polyline.num, 0);
    EXPECT_EQ(r.polyline.time, 0.0f);
    EXPECT_EQ(r.polyline.sync_life_time, 0);
    EXPECT_TRUE(std::all_of(std::begin(r.reserved), std::end(r.reserved), [](uint8_t b) { return b == 0; }));
    // The single texture name is taken from the record's texture_filename.
    EXPECT_EQ(loaded.textureNames, std::vector<std::string>{"old.png"});
}

TEST_F(ParticleDefinitionTest, VersionTwoClearsThePolylineBlock)
{
    // On load, version 2 clears the polyline block and the word 44 bytes into reserved, while
    // version 3 keeps both. The font block survives either way.
    for (const int32_t version : {2, 3})
    {
        SCOPED_TRACE(version);
        CParticleParameter written = scrambledParticleParameter(11);
        written.record.version = version;
        written.record.texture_count = 1;
        std::string name = "v";
        name += std::to_string(version);
        // Each version needs its own file name, since the cache would otherwise return the first
        // definition.
        write(name, particleFileBytes(written));

        const ParticleRecord& r = loadParticleParameter(app, name).record;
        uint32_t word5552;
        // memcpy reads the four bytes whatever the alignment of reserved + 44.
        std::memcpy(&word5552, r.reserved + 44, 4);
        if (version == 2)
        {
            EXPECT_EQ(r.polyline.num, 0);
            EXPECT_EQ(r.polyline.time, 0.0f);
            EXPECT_EQ(r.polyline.shulink_tail_enable, 0);
            EXPECT_EQ(r.polyline.fade_tail_enable, 0);
            EXPECT_EQ(r.polyline.sync_life_time, 0);
            EXPECT_EQ(word5552, 0u);
        }
        else
        {
            EXPECT_EQ(std::memcmp(&r.polyline, &written.record.polyline, sizeof r.polyline), 0);
            // Relies on the seeded helper leaving this word nonzero, so that clearing it under
            // version 3 would be noticed.
            EXPECT_NE(word5552, 0u);
        }
        EXPECT_EQ(r.font.size, written.record.font.size);
    }
}

TEST_F(ParticleDefinitionTest, ExtraTextureNames)
{
    const std::string long256(256, 'L');
    const std::vector<uint8_t> base = particleFileBytes(plain());
    // Stores the texture count at file offset 5368, just after the 5368 bytes that
    // CurrentLayoutCutShort compares. The record's own name counts as one, so a count of 3 asks
    // for two extra names.
    const auto withCount = [&](int32_t count, std::vector<uint8_t> bytes) {
        std::memcpy(bytes.data() + 5368, &count, 4);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> names;
    };
    // A stored length of 0, used as the first extra name to end the list at once.
    const std::vector<uint8_t> stopper = {0, 0};
    std::vector<uint8_t> zeroFirst = withCount(3, base);
    zeroFirst.insert(zeroFirst.end(), stopper.begin(), stopper.end());
    std::vector<uint8_t> tooLong = withCount(2, base);
    // Bytes 1, 1 read as the little-endian length 0x0101 = 257, one past the 256-byte limit.
    tooLong.insert(tooLong.end(), {1, 1, 'x'}); // length 257
    std::vector<uint8_t> cutShort = withName(withCount(3, base), "a.png");
    // Declares a 9-byte name but supplies only 2 bytes before the data ends.
    cutShort.insert(cutShort.end(), {9, 0, 'b', '.'});
    const std::vector<Case> cases = {
        {"two stored names", withName(withName(withCount(3, base), "a.png"), "b.png"), {"snow.png", "a.png", "b.png"}},
        {"a first length of 0 ends the list", zeroFirst, {"snow.png"}},
        {"a length above 256 ends the list", tooLong, {"snow.png"}},
        {"a 256-byte name without zero is taken whole, a later one is its own bytes",
         withName(withName(withCount(3, base), long256), "c.png"), {"snow.png", long256, "c.png"}},
        {"a name ends at its first zero byte", withName(withCount(2, base), std::string("d.png\0junk", 10)),
         {"snow.png", "d.png"}},
        {"names beyond the count are not read", withName(withName(withCount(2, base), "a.png"), "b.png"),
         {"snow.png", "a.png"}},
        {"a count of 0 holds the record's name only", withName(withCount(0, base), "a.png"), {"snow.png"}},
        {"a negative count reads until the data ends", withName(withName(withCount(-1, base), "a.png"), "b.png"),
         {"snow.png", "a.png", "b.png"}},
        {"a name cut off by the end of the file ends the list", cutShort, {"snow.png", "a.png"}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string name = "names";
        // Each case gets a file of its own, for the same cache reason as above.
        name += std::to_string(n++);
        write(name, c.bytes);
        EXPECT_EQ(loadParticleParameter(app, name).textureNames, c.names);
    }
}

TEST_F(ParticleDefinitionTest, TextureUseCountOfZeroReadsAsOne)
{
    CParticleParameter definition = plain();
    definition.record.texture_use_count = 0;
    write("fx", particleFileBytes(definition));
    // A stored use count of 0 is raised to 1 on load.
    EXPECT_EQ(loadParticleParameter(app, "fx").record.texture_use_count, 1);
}

TEST_F(ParticleDefinitionTest, UnusableFilesGiveTheEmptyDefinitionAndAreNotCached)
{
    // One byte short of the older layout, which is the smallest size the reader accepts.
    write("short", std::vector<uint8_t>(OldParticleRecordSize - 1, 0x11));
    for (const std::string name : {"", "short", "missing"})
    {
        SCOPED_TRACE(name);
        const CParticleParameter& loaded = loadParticleParameter(app, name);
        EXPECT_TRUE(isAllZero(loaded.record));
        EXPECT_TRUE(loaded.textureNames.empty());
    }
    std::vector<std::string> names;
    // Neither listing shows anything after the failed loads, so a failure leaves no entry in the
    // cache.
    listParticleNames("", names);
    EXPECT_TRUE(names.empty());
    listParticleFiles(names);
    EXPECT_TRUE(names.empty());
    listParticleNames("short", names);
    EXPECT_TRUE(names.empty());
}

// A file that gives no definition is said on the terminal with its name and why; one larger than any
// definition is not read at all, also past 4 GiB (a sparse file, which takes no room on the disk).
TEST_F(ParticleDefinitionTest, UnusableFilesAreSaidWithTheirReason)
{
    std::vector<uint8_t> large = particleFileBytes(plain());
    // One byte over the limit. The expected reason gives 1048577 bytes, which makes
    // MaxParticleFileBytes 1048576 here.
    large.resize(size_t(Kavro::MaxParticleFileBytes) + 1);
    write("large-said", large);
    write("short-said", std::vector<uint8_t>(OldParticleRecordSize - 1, 0x11));
    write("empty-said", {});
    write("huge-said", particleFileBytes(plain()));
    // Grows the file to 2^32 + 11 = 4294967307 bytes without writing any data. A size cut to 32
    // bits would come out as 11, so the reason must show the full 64-bit value.
    std::filesystem::resize_file(dir.path() / "media" / "particle" / "huge-said.particle",
                                 (uint64_t(1) << 32) + 11);
    // In the short case, 5363 is OldParticleRecordSize - 1, giving the 5364-byte minimum. The
    // missing case checks only the start of its reason.
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"large-said", "the file of 1048577 bytes is larger than any particle file"},
        {"huge-said", "the file of 4294967307 bytes is larger than any particle file"},
        {"short-said", "the file is 5363 bytes (a particle definition takes 5364 bytes at least)"},
        {"empty-said", "the file is empty (a particle definition takes 5364 bytes at least)"},
        {"missing-said", "no file "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // gtest's stderr capture collects what the loader prints during this one call.
        testing::internal::CaptureStderr();
        const CParticleParameter& loaded = loadParticleParameter(app, c.name);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(isAllZero(loaded.record));
        // Each message quotes the file's path relative to the file system root, then gives the
        // reason.
        EXPECT_NE(said.find("cannot load \"media/particle/" + std::string(c.name) + ".particle\": " + c.reason),
                  std::string::npos)
            << said;
    }
}

TEST_F(ParticleDefinitionTest, CurrentLayoutCutShortReadsMissingBytesAsZero)
{
    CParticleParameter written = scrambledParticleParameter(5);
    std::strcpy(written.record.texture_filename, "cut.png");
    std::vector<uint8_t> bytes = particleFileBytes(written);
    // Keeping 5400 bytes leaves 20 bytes of font.name, which starts at file offset 5380.
    bytes.resize(5400); // ends inside font.name
    write("cut", bytes);

    const CParticleParameter& loaded = loadParticleParameter(app, "cut");
    const ParticleRecord& r = loaded.record;
    // A current-layout file longer than the older layout but cut short is still accepted. The
    // bytes present are used, and the rest of the record reads as zero.
    EXPECT_EQ(std::memcmp(&r, bytes.data(), 5368), 0) << "everything up to the texture count as stored";
    EXPECT_EQ(r.texture_count, written.record.texture_count);
    EXPECT_EQ(std::memcmp(r.font.name, written.record.font.name, 20), 0);
    EXPECT_TRUE(std::all_of(r.font.name + 20, r.font.name + 100, [](char c) { return c == 0; }));
    EXPECT_EQ(r.font.size, 0);
    EXPECT_EQ(r.polyline.time, 0.0f);
    // Extra names would follow the full record, which this file never reaches, so only the
    // record's own name is listed.
    EXPECT_EQ(loaded.textureNames, std::vector<std::string>{"cut.png"});
}

TEST_F(ParticleDefinitionTest, TextFieldsAreBoundedByTheirSize)
{
    CParticleParameter definition = plain();
    // Fills both fields to their full size with no zero, so reading must stop at the array's end,
    // giving 100 and 256 characters.
    std::memset(definition.record.particle_name, 'p', 100);
    std::memset(definition.record.texture_filename, 't', 256);
    write("full", particleFileBytes(definition));
    const CParticleParameter& loaded = loadParticleParameter(app, "full");
    EXPECT_EQ(fieldText(loaded.record.particle_name), std::string(100, 'p'));
    EXPECT_EQ(loaded.textureNames, std::vector<std::string>{std::string(256, 't')});
}

TEST_F(ParticleDefinitionTest, AFileIsReadOnceUntilTheCachesAreEmptied)
{
    write("fx", particleFileBytes(plain()));
    const CParticleParameter* first = &loadParticleParameter(app, "fx");
    // With the file gone, the second load can only come from the cache. The equal address shows
    // that the cached definition itself is returned.
    std::filesystem::remove(dir.path() / "media" / "particle" / "fx.particle");
    EXPECT_EQ(&loadParticleParameter(app, "fx"), first);
    EXPECT_EQ(first->textureNames, std::vector<std::string>{"snow.png"});
    std::vector<std::string> names;
    listParticleNames("", names);
    EXPECT_EQ(names, std::vector<std::string>{"fx"});

    // After clearing, the file is looked for again and, being gone, yields the empty definition.
    // The listing is empty too.
    clearParticleCaches();
    EXPECT_TRUE(loadParticleParameter(app, "fx").textureNames.empty());
    listParticleNames("", names);
    EXPECT_TRUE(names.empty());
}

TEST(ParticleFields, CoverTheKeyedBytesOnce)
{
    std::vector<ParticleField> fields = particleFields();
    // Once sorted by offset, the fields must follow one another with no gap or overlap from 0 up
    // to ParticleFieldBytes, so each keyed byte belongs to exactly one field.
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    uint32_t at = 0;
    for (const ParticleField& field : fields)
    {
        EXPECT_EQ(field.offset, at) << field.path;
        at = field.offset + field.size();
    }
    EXPECT_EQ(at, ParticleFieldBytes);
}

TEST(ParticleFile, RejectsDataShorterThanTheOlderLayout)
{
    CParticleParameter definition;
    definition.textureNames = {"kept"};
    const std::vector<uint8_t> bytes(OldParticleRecordSize - 1);
    // Both a too-short buffer and a null buffer of size 0 are refused, and the definition passed
    // in keeps its earlier texture names.
    EXPECT_FALSE(readParticleFile(bytes.data(), bytes.size(), definition));
    EXPECT_FALSE(readParticleFile(nullptr, 0, definition));
    EXPECT_EQ(definition.textureNames, std::vector<std::string>{"kept"});
}

} // namespace
