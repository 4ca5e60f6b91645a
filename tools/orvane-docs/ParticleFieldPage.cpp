/*
 * Writes the Markdown reference page for the particle record. The opening paragraphs take the
 * record, field-area and old-layout sizes from the particle module's constants, so the text
 * follows the layout. Then each field of Particle::particleFields becomes one table row. The row
 * gives the field's dotted key, byte offset, type in the file, type seen by a script and, where
 * the Meanings table has a matching pattern, what the field means. A meaning is found by splitting
 * the path and each pattern into keys and taking the first pattern that matches key by key.
 */
#include "ParticleFieldPage.h"

#include "particle/ParticleFields.h"
#include "particle/ParticleRecord.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <vector>

namespace Orvane::Docs
{

namespace
{

// The field's type as stored in the file. A text field shows its byte count, so a count of 32
// gives "text[32]".
std::string typeOf(const Particle::ParticleField& field)
{
    switch (field.type)
    {
    case Particle::FieldType::Int:
        return "i32";
    case Particle::FieldType::Float:
        return "f32";
    case Particle::FieldType::Text:
        return "text[" + std::to_string(field.count) + "]";
    }
    // Reached only for a type value outside the three cases; the row then shows "?" in this
    // column.
    return "?";
}

// The same field as a script sees it. For text, the limit is one byte below the field's count, so
// a 32-byte field reads "string, at most 31 bytes".
std::string scriptTypeOf(const Particle::ParticleField& field)
{
    switch (field.type)
    {
    case Particle::FieldType::Int:
        return "integer";
    case Particle::FieldType::Float:
        return "float";
    case Particle::FieldType::Text:
        return "string, at most " + std::to_string(field.count - 1) + " bytes";
    }
    return "?";
}

// What a field means, for the fields an author most often has to guess at: the emitter (`location`) and
// each particle's own turning (`rotate`). A "*" stands for one key of the path.
struct Meaning
{
    // A dotted key path in which "*" stands for any single key; matches compares it with a field's
    // path.
    const char* pattern;
    // Markdown for the Meaning column. It is written into the table cell as is, so it must hold no
    // "|" and no line break.
    const char* text;
};

// Order decides: meaningOf takes the first matching pattern, so each exact path stands before the
// starred patterns that also cover it. rotate.z.type wins over rotate.*.type, and a
// frame.use_random key under rotate takes its own entry before rotate.*.*.use_random. Moving a
// broader pattern above a narrower one would hide the narrower one for every path both fit.
const Meaning Meanings[] = {
    {"location.use_bounding_point", "1: every particle is born at the effect's origin. The first of the four "
                                    "`use_bounding_` switches that is 1 picks the shape; with none, a new particle "
                                    "starts at the origin and a reborn one where it was"},
    {"location.use_bounding_circle", "1: particles are born on the circle `location.circle`"},
    {"location.circle.radius", "the circle's radius, effect units"},
    {"location.circle.rotate.*", "the circle's axis as a direction (x, y, z), not angles; all 0 is the z axis: a "
                                 "ring facing the viewer"},
    {"location.circle.make_type", "0: on the ring; any other value: anywhere inside it"},
    {"location.circle.spectrum_type", "0: evenly round the ring, particle i of N at 360 / N × i degrees; 1: "
                                      "particle i at i × `interval_angle`; 2: a random angle each; other values: "
                                      "all at `first_angle`"},
    {"location.circle.first_angle", "degrees added to every particle's angle; 0 points along +x"},
    {"location.circle.interval_angle", "degrees: the step from one particle to the next with `spectrum_type` 1, "
                                       "added to every angle with 0 and 2"},
    {"location.circle.interval_duration_angle", "degrees: each particle's angle gets a random extra of up to "
                                                "this"},
    {"location.use_bounding_sphere", "1: particles are born on the sphere `location.sphere`"},
    {"location.sphere.radius", "the sphere's radius, effect units"},
    {"location.sphere.make_type", "0: on the surface; any other value: inside (each of x, y and z scaled by its "
                                  "own random share of the radius)"},
    {"location.sphere.spectrum_type", "0: in rows from the first latitude to the last; 1: an even sweep of both "
                                      "angles; 2: random angles; other values: all at the first angles"},
    {"location.sphere.latitude_angle", "degrees below the equator where the latitudes start: -90 the top, 0 (the "
                                       "default) the equator, 90 the bottom; they end at the bottom unless "
                                       "`use_base_point_select_range` is 1, so -90 gives the whole sphere and 0 "
                                       "its lower half"},
    {"location.sphere.longitude_angle", "degrees round the y axis where the longitudes start; they end at 360 "
                                        "unless `use_base_point_select_range` is 1"},
    {"location.sphere.use_base_point_select_range", "1: the latitudes end at `latitude_select_range` and the "
                                                    "longitudes at `longitude_select_range`"},
    {"location.sphere.latitude_select_range", "degrees below the equator where the latitudes end (with "
                                              "`use_base_point_select_range`)"},
    {"location.sphere.longitude_select_range", "degrees where the longitudes end (with "
                                               "`use_base_point_select_range`)"},
    {"location.use_bounding_box", "1: particles are born in or on the box `location.box`"},
    {"location.box.size.left", "x of the left face, effect units: a coordinate, not a distance (a box 200 wide "
                               "round the origin has left -100, right 100)"},
    {"location.box.size.right", "x of the right face, effect units"},
    {"location.box.size.top", "y of the top face, effect units (y points up)"},
    {"location.box.size.bottom", "y of the bottom face, effect units"},
    {"location.box.size.back", "z of the back face (the farther), effect units"},
    {"location.box.size.front", "z of the front face (the nearer), effect units"},
    {"location.box.rotate.*", "degrees the box is turned about that axis, round the origin"},
    {"location.box.make_type", "0: on the faces whose `aspect` flag is 1; 1: anywhere inside the box (`aspect` "
                               "unused); any other value: on the edges of those faces. With 0 or 2 and no face "
                               "on, every particle is born at the origin"},
    {"location.box.aspect.*", "1: particles are born on this face (with `make_type` 0 or 2); all six 0 (the "
                              "default) puts every particle at the origin"},
    {"rotate.z.type", "0: the picture turns by `angle`, `velocity`, `acceleration` and `resist`; 1: it turns to "
                      "where the particle moves (its top along the movement); other values: it does not turn"},
    {"rotate.*.type", "0: the particle turns about this axis by `angle`, `velocity`, `acceleration` and "
                      "`resist`; other values: it does not"},
    {"rotate.z.angle.value", "the start angle, degrees, anticlockwise on the screen"},
    {"rotate.*.angle.value", "the start angle, degrees"},
    {"rotate.*.velocity.value", "degrees turned each frame (1/60 s) at the start"},
    {"rotate.*.acceleration.value", "degrees a frame added to the velocity each frame"},
    {"rotate.*.resist.value", "the share of the velocity lost each frame: 0 keeps it, 0.05 loses 5 % a frame"},
    {"rotate.*.resist.add_resist", "added each frame to the share of the velocity kept (1 - `resist.value`)"},
    {"rotate.*.resist.use_random", "1: the share kept is drawn between 1 - `value` and `random_range` for each "
                                   "particle"},
    {"rotate.*.frame.use_random", "1: the time is drawn between `time` and `random_range` ms for each particle"},
    {"rotate.*.*.use_random", "1: the value is drawn between `value` and `random_range` for each particle"},
    {"rotate.*.*.random_range", "the other end of the random draw (with `use_random`)"},
    {"rotate.*.use_frame", "1: every `frame.time` ms the velocity and the resist go back to their start values "
                           "(the angle stays)"},
    {"rotate.*.frame.time", "ms (with `use_frame`)"},
    {"occur.*.enable", "1: this child effect is on"},
    {"occur.*.particle_name", "the child effect's file: media/particle/ + this + .particle (a child has no table "
                              "form)"},
    {"occur.*.execute_particle_level", "0: one child for the whole effect, at its origin; any other value: one for "
                                       "each particle, born where the particle is (see the guide: child effects)"},
    {"occur.*.delay.time", "ms a particle's child waits once started (a level other than 0)"},
    {"occur.*.is_inherit", "not used"},
    {"move.circle.rotate.*", "the axis the directions turn round, as a direction (x, y, z); all 0 is the z axis: "
                             "directions in the screen's plane"},
    {"move.circle.diffuse_type", "0: particle i at `first_diffuse_angle` + i × `diffuse_angle`, plus what "
                                 "`diffuse_order` adds; any other value: a random angle each"},
    {"move.circle.diffuse_order", "0: adds 360 / N × i, spreading the particles evenly round; 1: adds a random "
                                  "angle; other values: add nothing"},
    {"move.circle.first_diffuse_angle", "degrees of particle 0's direction; 0 points along +x, 90 up"},
    {"move.circle.diffuse_angle", "degrees from one particle's direction to the next"},
    {"move.circle.diffuse_duration_angle", "degrees: each step gets a random extra of up to this"},
    {"move.earth.touch_action", "0: the particle vanishes and is not born again; 1: it bounces with "
                                "`restitution` (0 lays it on the ground); any other value: it passes"},
    {"move.box_range.touch_action.*", "0: the particle vanishes and is not born again; 1: it bounces with this "
                                      "face's `restitution`; 2: it goes on from the opposite face; any other value: "
                                      "it passes"},
    {"move.sphere_range.touch_action", "0: the particle vanishes and is not born again; 1: it bounces back inside "
                                       "with `restitution`; 2: it goes on from the opposite side; any other value: "
                                       "it passes"},
};

// Splits at each '.', so "location.circle.radius" gives three keys and an empty path gives none.
std::vector<std::string> keysOf(const std::string& path)
{
    std::vector<std::string> keys;
    std::istringstream in(path);
    for (std::string key; std::getline(in, key, '.');)
        keys.push_back(key);
    return keys;
}

// Whether path matches pattern key by key, "*" matching any one key.
bool matches(const std::string& path, const std::string& pattern)
{
    // A path and a pattern of different depths never match, so "rotate.*.angle.value" covers
    // four-key paths only. Each other key of the pattern must equal the path's key exactly.
    const std::vector<std::string> keys = keysOf(path);
    const std::vector<std::string> wanted = keysOf(pattern);
    // The size test comes first because std::equal reads as many keys of wanted as the path has.
    return keys.size() == wanted.size() &&
           std::equal(keys.begin(), keys.end(), wanted.begin(),
                      [](const std::string& key, const std::string& want) { return want == "*" || want == key; });
}

// The first meaning whose pattern matches: exact paths come before the patterns that also match them.
std::string meaningOf(const std::string& path)
{
    // A linear scan of Meanings for each field, splitting path and pattern again on every
    // comparison. A path that no pattern fits gets an empty Meaning cell.
    const auto found = std::find_if(std::begin(Meanings), std::end(Meanings),
                                    [&](const Meaning& meaning) { return matches(path, meaning.pattern); });
    // The empty string stands for no meaning; otherwise the matched text is copied into a
    // std::string.
    return found == std::end(Meanings) ? std::string() : found->text;
}

} // namespace

// The reserved span printed in the intro starts at ParticleFieldBytes and runs for
// ParticleRecordSize minus ParticleFieldBytes bytes, so the page changes with those constants.
std::string particleFieldPage()
{
    std::ostringstream page;
    // The intro ends with the table's header row; "---:" right-aligns the Offset column.
    page << "# The particle record, field by field\n\n"
         << "Written by `orvane-docs` from the engine's own field list; see [the particle guide](../particles.md) "
            "for what the groups do.\n\n"
         << "A `.particle` file is one record of " << Particle::ParticleRecordSize
         << " bytes, little-endian, followed by the extra texture names. Each field below is a key of the table "
            "form that `SQParticle.createFromTable` takes and `SQApp.getParticleParameter` gives: a dotted key is "
            "a chain of nested tables (`sprite.size.start.x` is `t.sprite.size.start.x`). The "
         << (Particle::ParticleRecordSize - Particle::ParticleFieldBytes) << " bytes from offset "
         << Particle::ParticleFieldBytes
         << " are reserved and have no key. A file of exactly " << Particle::OldParticleRecordSize
         << " bytes is the older layout: the record up to `version`, no extra names.\n\n"
         << "After the record come `texture_count` - 1 extra texture names, each a 16-bit length (1 to 256) and "
            "that many bytes; in the table form all the names, `texture_filename` first, are the array "
            "`texture_filename_list`.\n\n"
         << "Switches (keys starting with `is_` or `use_`, ending in `_enable`, and `enable`, `loop`, "
            "`only_alpha`) are off at 0 and on otherwise.\n\n"
         << "Lengths are effect units: on the screen (mode 0) without a camera, one unit is the screen height / "
            "424.15 pixels (1.70 on a 720-line screen); in the 3D scene, scene units. Angles are degrees, times "
            "milliseconds, speeds per frame of 1/60 s. The meaning is given for the emitter (`location`), each "
            "particle's own turning (`rotate`), the child effects (`occur.*_make_particle`), the directions of "
            "`move.circle` and what a touch does (`touch_action`); the [guide](../particles.md) tells what the "
            "other groups do.\n\n"
         << "| Key | Offset | In the file | In a script | Meaning |\n|---|---:|---|---|---|\n";
    // One row per field, in the order particleFields returns them. Key, offset and both types come
    // from the field itself, and the Meaning comes from the pattern table.
    for (const Particle::ParticleField& field : Particle::particleFields())
        page << "| `" << field.path << "` | " << field.offset << " | " << typeOf(field) << " | "
             << scriptTypeOf(field) << " | " << meaningOf(field.path) << " |\n";
    return page.str();
}

} // namespace Orvane::Docs
