// The table form of a particle definition: building it from a record, reading a table into a record
// with the typed-read rules, the texture name list, and the application class handing out tables.

#include "particle/ParticleCaches.h"
#include "particle/Squirrel/ParticleTable.h"

#include "script/SquirrelVM.h"

#include "ScriptMachine.h"
#include "ScriptedAppFixture.h"
#include "support/ParticleFileWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace Orvane;
using namespace Orvane::Particle;

namespace
{

// Each test gets its own script machine, and both helpers pass data through the root-table slot
// "t", so every readInto or describe call replaces whatever an earlier call stored there.
class ParticleTableTest : public ::testing::Test
{
protected:
    // Runs the snippet and reads the root table's value "t" into definition (starting from what it holds).
    int readInto(CParticleParameter& definition, const std::string& source)
    {
        // The run must print no error text; because EXPECT_EQ does not stop the test, the read
        // below still goes ahead with whatever "t" then holds.
        EXPECT_EQ(machine.run(source), "");
        // Returns the reader's own result: the tests expect 0 for a table and -1 for a top-level
        // array, and in the array case the definition is left exactly as it was.
        return readParticleParameter(definition, RootTable(machine.vm).GetValue("t"));
    }
    // What the script says of an expression over the table made from definition, stored as "t".
    std::string describe(const CParticleParameter& definition, const std::string& expression)
    {
        // The table is rebuilt from the definition on every call, so each expression sees a fresh
        // table rather than one a previous expression might have changed.
        RootTable(machine.vm).SetValue("t", makeParticleParameterTable(machine.vm, definition));
        // Output is cleared first so the returned text holds only this print, not output left over
        // from earlier runs.
        machine.output.clear();
        EXPECT_EQ(machine.run("print(" + expression + ")"), "");
        return machine.output;
    }

    OrvaneTest::ScriptMachine machine;
};

TEST_F(ParticleTableTest, TableReadBackGivesTheSameFieldsAndNames)
{
    // Seed 21 fills the definition with varied values, so a field that is dropped or swapped on
    // the way through would show up as a byte difference.
    const CParticleParameter written = OrvaneTest::scrambledParticleParameter(21);
    CParticleParameter read;
    ASSERT_EQ(readParticleParameter(read, makeParticleParameterTable(machine.vm, written)), 0);
    // Only ParticleFieldBytes are compared, because the reserved tail never goes into the table;
    // it is checked on its own below.
    EXPECT_EQ(std::memcmp(&read.record, &written.record, ParticleFieldBytes), 0);
    EXPECT_EQ(read.textureNames, written.textureNames);
    // The table form has no "reserved" key, so reading into a default definition leaves those
    // bytes as the default's zeros.
    EXPECT_TRUE(std::all_of(std::begin(read.record.reserved), std::end(read.record.reserved),
                            [](uint8_t b) { return b == 0; }));
}

TEST_F(ParticleTableTest, KeysNestAndCarryTheirFieldTypes)
{
    CParticleParameter definition;
    definition.record.sprite.size.middle.timing = 0.5f;
    definition.record.occur.particle_num.num = 40;
    definition.record.polyline.time = 250.0f;
    std::strcpy(definition.record.font.name, "Gothic");
    definition.record.sprite.color.use_frame = 1;
    definition.textureNames = {"a.png", "b.png"};
    // Each printed string joins typeof and the value, so one comparison checks both the script
    // type a field gets and its value; integer fields become integers, float fields floats, char
    // arrays strings, and a whole float such as 250.0f prints as 250.
    const struct
    {
        const char* expression;
        const char* printed;
    } cases[] = {
        {"typeof t.sprite.size.middle.timing + t.sprite.size.middle.timing", "float0.5"},
        {"typeof t.occur.particle_num.num + t.occur.particle_num.num", "integer40"},
        {"typeof t.polyline.time + t.polyline.time", "float250"},
        {"typeof t.font.name + t.font.name", "stringGothic"},
        {"t.sprite.color.use_frame + \",\" + (\"use_frame\" in t.sprite.color.end)", "1,false"},
        {"t.sprite.size.frame.time + \",\" + t.rotate.z.frame.random_range", "0,0"},
        {"t.move.box_range.touch_sound_files.front.len()", "0"},
        {"t.turn.angular_velocity.end.z.is_reverse_value", "0"},
        {"t.texture_filename_list.len() + t.texture_filename_list[1]", "2b.png"},
        {"\"reserved\" in t", "false"},
    };
    // All cases share one assertion line, so SCOPED_TRACE labels any failure with the expression
    // that produced it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(describe(definition, c.expression), c.printed);
    }
}

TEST_F(ParticleTableTest, ValuesAreConvertedToTheFieldType)
{
    // particle_name gets 100 characters and texture_filename 99: the first field ends empty rather
    // than cut, and the second keeps its text whole.
    const std::string hundred(100, 'n');
    const std::string ninetyNine(99, 'n');
    CParticleParameter d;
    // Worked conversions: 2.9 and -2.9 truncate toward zero to 2 and -2; 1e10 clamps to INT_MAX
    // and -1e20 to INT_MIN; true gives 1; the integer 3 becomes 3.0f in a float field; 1.5 becomes
    // 1 in an integer field; the number 7 in a string field gives an empty string; and a
    // non-string list entry keeps its slot as "".
    ASSERT_EQ(readInto(d, "::t <- {is_use_particle = true, version = 2.9, texture_count = \"yes\","
                          " texture_use_count = -2.9, texture_random = 10000000000.0, occur = {count = null},"
                          " polyline = {time = 3, num = 1.5}, font = {size = -100000000000000000000.0, name = 7},"
                          " particle_name = \"" + hundred + "\", texture_filename = \"" + ninetyNine + "\","
                          " texture_filename_list = [\"a\", 7]}"),
              0);
    const ParticleRecord& r = d.record;
    EXPECT_EQ(r.is_use_particle, 1);
    EXPECT_EQ(r.version, 2);
    EXPECT_EQ(r.texture_count, 0);
    EXPECT_EQ(r.texture_use_count, -2);
    EXPECT_EQ(r.texture_random, INT_MAX);
    EXPECT_EQ(r.font.size, INT_MIN);
    EXPECT_EQ(r.occur.count, 0);
    EXPECT_EQ(r.polyline.time, 3.0f);
    EXPECT_EQ(r.polyline.num, 1);
    EXPECT_EQ(fieldText(r.font.name), "");
    EXPECT_EQ(fieldText(r.particle_name), "");
    EXPECT_EQ(fieldText(r.texture_filename), ninetyNine);
    EXPECT_EQ(d.textureNames, (std::vector<std::string>{"a", ""}));
}

TEST_F(ParticleTableTest, MissingKeysAndWrongHoldersKeepTheFields)
{
    // sprite = 5 is not a table and occur.particle_num is an array, so both whole blocks keep
    // their scrambled bytes; move.earth is a table, so only its height changes and restitution
    // keeps its old value.
    CParticleParameter d = OrvaneTest::scrambledParticleParameter(4);
    const CParticleParameter before = d;
    ASSERT_EQ(readInto(d, "::t <- {sprite = 5, occur = {particle_num = [1, 2]}, move = {earth = {height = 2}}}"), 0);
    EXPECT_EQ(std::memcmp(&d.record.sprite, &before.record.sprite, sizeof d.record.sprite), 0);
    EXPECT_EQ(std::memcmp(&d.record.occur, &before.record.occur, sizeof d.record.occur), 0);
    EXPECT_EQ(d.record.move.earth.height, 2.0f);
    EXPECT_EQ(d.record.move.earth.restitution, before.record.move.earth.restitution);
    EXPECT_TRUE(d.textureNames.empty()) << "a missing list leaves no names, even with texture_filename set";

    // An empty table read into a default definition changes nothing, so the whole record, reserved
    // bytes included, still equals a default one.
    CParticleParameter empty;
    ASSERT_EQ(readInto(empty, "::t <- {}"), 0);
    const CParticleParameter zero;
    EXPECT_EQ(std::memcmp(&empty.record, &zero.record, ParticleRecordSize), 0);

    CParticleParameter untouched = before;
    // A top-level array is refused with -1 before anything is written, so even the texture names,
    // which a table without a list would clear, survive.
    EXPECT_EQ(readInto(untouched, "::t <- [1]"), -1);
    EXPECT_EQ(std::memcmp(&untouched.record, &before.record, ParticleRecordSize), 0);
    EXPECT_EQ(untouched.textureNames, before.textureNames);
}

TEST_F(ParticleTableTest, NothingIsConvertedOnTheWayIn)
{
    CParticleParameter d;
    // The values land exactly as given: texture_use_count 0 beside texture_count 5, and version 2,
    // are stored unchanged, so the reader applies no rule that ties one field to another.
    ASSERT_EQ(readInto(d, "::t <- {version = 2, texture_count = 5, texture_use_count = 0,"
                          " polyline = {num = 4}, texture_filename_list = {one = \"x\"}}"),
              0);
    EXPECT_EQ(d.record.version, 2);
    EXPECT_EQ(d.record.texture_count, 5);
    EXPECT_EQ(d.record.texture_use_count, 0);
    EXPECT_EQ(d.record.polyline.num, 4);
    // A table in place of the list array is still accepted, and its values become the names,
    // giving the single name "x".
    EXPECT_EQ(d.textureNames, std::vector<std::string>{"x"});
}

// The keys a table holds that the table form lacks are named by their path; a known key with a value of
// the wrong kind is not a wrong key, and the insides of an unknown table are not looked into.
TEST_F(ParticleTableTest, UnknownKeysAreNamedByTheirPath)
{
    // Expected paths are listed in path order, aspect before size and locaton before occur, not in
    // the order the keys were written; an integer key is named by its number, and the last case
    // holds only known keys with values of the wrong kind.
    const struct
    {
        const char* table;
        std::vector<std::string> unknown;
    } cases[] = {
        {"{location = {use_bounding_box = 1, bounding_box = 1}}", {"location.bounding_box"}},
        {"{rotate = {z = {start = 30.0, velocity = {value = 2.0}}}}", {"rotate.z.start"}},
        {"{locaton = {box = {make_type = 1}}, occur = {particle_num = {nun = 3}}}",
         {"locaton", "occur.particle_num.nun"}},
        {"{location = {box = {size = {left = -1.0, up = 1.0}, aspect = {front = 1, font = 1}}}}",
         {"location.box.aspect.font", "location.box.size.up"}},
        {"{[3] = 1, texture_filename_list = [\"a.png\"]}", {"3"}},
        {"{sprite = 5, occur = {particle_num = {num = {x = 1}}}, location = {box = [1, 2]}}", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(machine.run(std::string("::t <- ") + c.table), "");
        EXPECT_EQ(unknownParticleTableKeys(RootTable(machine.vm).GetValue("t")), c.unknown);
    }
    // Every key of the table form, as a table made from a definition holds them.
    const CParticleParameter scrambled = OrvaneTest::scrambledParticleParameter(9);
    // A table made from a definition must hold only known keys, so every key the maker writes is
    // one the checker knows.
    EXPECT_TRUE(unknownParticleTableKeys(makeParticleParameterTable(machine.vm, scrambled)).empty());
    ASSERT_EQ(machine.run("::t <- [1]"), "");
    // A value that is not a table gives an empty list rather than an error.
    EXPECT_TRUE(unknownParticleTableKeys(RootTable(machine.vm).GetValue("t")).empty());
}

// A key of the table form holding a value of a type it does not take is named with that value in words and what
// the key takes; integers and bools count as integers, integers as floats. The insides of a mistyped or unknown
// table are not looked into.
TEST_F(ParticleTableTest, MistypedKeysAreNamedWithTheirValue)
{
    using Named = std::vector<std::string>;
    // Results come in path order; null is named without a type, arrays and tables are named
    // without their contents, and a bool in a float key is reported, so bools pass only where
    // integers are taken. In the last case true, 1 and a keyed table are all accepted, while the
    // unknown key patturn is not type-checked.
    const struct
    {
        const char* table;
        Named mistyped; // path, value, what the key takes
    } cases[] = {
        {"{occur = {particle_num = {num = \"many\"}}}", {"occur.particle_num.num", "\"many\" (a string)", "integer"}},
        {"{sprite = {size = {start = {x = \"big\", y = 4}}}}", {"sprite.size.start.x", "\"big\" (a string)", "float"}},
        {"{occur = 5, colour = {x = 1}}", {"occur", "5 (an integer)", "table"}},
        {"{texture_filename = 7, is_use_particle = null}",
         {"is_use_particle", "null", "integer", "texture_filename", "7 (an integer)", "string"}},
        {"{sprite = 5, occur = {particle_num = {num = {x = 1}}}, location = {box = [1, 2]}}",
         {"location.box", "an array", "table", "occur.particle_num.num", "a table", "integer", "sprite",
          "5 (an integer)", "table"}},
        {"{move = {gravity = {acceleration = true, factor = 0.5}}}",
         {"move.gravity.acceleration", "true (a bool)", "float"}},
        {"{texture_filename_list = \"image/drop.png\"}", {"texture_filename_list", "\"image/drop.png\" (a string)", "array"}},
        {"{is_use_particle = true, occur = {patturn = 1.5, particle_num = {num = 3}},"
         " move = {gravity = {acceleration = 1}}, texture_filename_list = {a = \"x\"}}",
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(machine.run(std::string("::t <- ") + c.table), "");
        Named named;
        // Each result is flattened into path, value text and kind, so a single comparison checks
        // all three and their order.
        for (const MistypedParticleTableKey& key : mistypedParticleTableKeys(RootTable(machine.vm).GetValue("t")))
            named.insert(named.end(), {key.path, key.given, key.kind});
        EXPECT_EQ(named, c.mistyped);
    }
    // Every key of the table form holds what it takes in a table made from a definition.
    const CParticleParameter scrambled = OrvaneTest::scrambledParticleParameter(9);
    EXPECT_TRUE(mistypedParticleTableKeys(makeParticleParameterTable(machine.vm, scrambled)).empty());
}

// An empty subclass that names this suite over the scripted application fixture.
class ParticleParameterScriptTest : public OrvaneTest::ScriptedAppTest
{
};

TEST_F(ParticleParameterScriptTest, ApplicationHandsOutTheTableOfANamedDefinition)
{
    CParticleParameter definition;
    std::strcpy(definition.record.texture_filename, "snow.png");
    definition.record.texture_count = 2;
    definition.record.occur.particle_num.num = 64;
    definition.textureNames = {"snow.png", "petal.png"};
    // The file is written into the fixture's folder under the name "snow" before the script
    // starts, so the application can find it by that name.
    OrvaneTest::writeParticleFile(folder.path(), "snow", OrvaneTest::particleFileBytes(definition));
    // The script makes the application object and then suspends forever, keeping ::app alive for
    // the evals that follow the frame.
    start("::app <- SQApp(\"app\");\nwhile (true) Suspend();\n");
    ASSERT_EQ(frame(16), 0);

    EXPECT_EQ(eval("::app.getParticleParameter(\"snow\").occur.particle_num.num"), "64");
    EXPECT_EQ(eval("::app.getParticleParameter(\"snow\").texture_filename_list[1]"), "petal.png");
    // "snow" is the only particle file in the folder, so it is the first entry of the name list.
    EXPECT_EQ(eval("::app.getParticleNameList(\"\")[0]"), "snow");
    // An unknown name still returns a table: it carries a default definition's values, an empty
    // texture list and a count of zero, instead of null.
    EXPECT_EQ(eval("::app.getParticleParameter(\"none\").texture_filename_list.len()"), "0");
    EXPECT_EQ(eval("::app.getParticleParameter(\"none\").occur.particle_num.num"), "0");
    // Clears the particle caches so the "snow" definition loaded here is not carried into later
    // tests.
    clearParticleCaches();
}

} // namespace
