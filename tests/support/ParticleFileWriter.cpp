/*
 * Builds particle definitions for tests and turns them into the bytes of a ".particle" file.
 * particleFileBytes walks the field table from particleFields, writing each numeric field as a
 * little-endian word at its offset and each text field byte for byte, then the reserved bytes,
 * then any extra texture names. writeParticleFile puts such bytes on disk. plainParticleDefinition
 * and scrambledParticleParameter supply definitions, and nameParticleChildren edits one before it
 * is serialized.
 */
#include "support/ParticleFileWriter.h"

#include "particle/ParticleFields.h"

#include <cstring>
#include <fstream>
#include <random>

using namespace Orvane::Particle;

namespace OrvaneTest
{

namespace
{

// Writes value least significant byte first, so the file does not depend on the host's byte order;
// 0x01020304 becomes 04 03 02 01.
void putLittleEndian32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

} // namespace

CParticleParameter plainParticleDefinition(int32_t count)
{
    CParticleParameter d;
    d.record.is_use_particle = 1;
    std::strcpy(d.record.particle_name, "fx");
    // A file holds its first texture name here.
    std::strcpy(d.record.texture_filename, "p.png");
    d.record.texture_count = 1;
    d.record.texture_use_count = 1;
    d.record.occur.particle_num.num = count;
    d.record.location.use_bounding_point = 1;
    d.record.polyline.time = 500.0f;
    for (auto* axis : {&d.record.move.regist.x, &d.record.move.regist.y, &d.record.move.regist.z})
        axis->value = 0.0f;
    d.record.sprite.size.start.x = 1.0f;
    d.record.sprite.size.start.y = 1.0f;
    d.record.sprite.color.start = {255, 255, 255, 255, 0, {}};
    d.textureNames = {"p.png"};
    return d;
}

void nameParticleChildren(CParticleParameter& definition, const char* name, int32_t level)
{
    Occur& occur = definition.record.occur;
    for (MakeParticleBlock* block :
         {&occur.same_time_make_particle, &occur.endress_make_particle, &occur.lost_time_make_particle})
    {
        // A negative level only clears enable; the name and level are still stored in all three
        // blocks.
        block->enable = level >= 0;
        std::strcpy(block->particle_name, name);
        block->execute_particle_level = level;
    }
}

std::vector<uint8_t> particleFileBytes(const CParticleParameter& definition, bool oldLayout)
{
    // Starts zero-filled, so any byte that no field covers stays zero.
    std::vector<uint8_t> bytes(ParticleRecordSize);
    for (const ParticleField& field : particleFields())
    {
        const uint8_t* value = fieldBytes(definition.record, field);
        if (field.type == FieldType::Text)
        {
            // Text fields are copied at their full field.count bytes, including whatever follows
            // the terminator.
            std::memcpy(bytes.data() + field.offset, value, field.count);
            continue;
        }
        // Int and Float fields share this path: the raw four bytes are read as an integer, so a
        // float keeps its exact bit pattern.
        uint32_t word;
        std::memcpy(&word, value, 4);
        putLittleEndian32(bytes.data() + field.offset, word);
    }
    // The reserved bytes go directly after the field area, at ParticleFieldBytes.
    std::memcpy(bytes.data() + ParticleFieldBytes, definition.record.reserved, sizeof definition.record.reserved);
    if (oldLayout)
    {
        // The old layout is the record cut to OldParticleRecordSize, with no name list after it.
        bytes.resize(OldParticleRecordSize);
        return bytes;
    }
    // Starts at 1 because the first name is already in the record's texture_filename; each length
    // takes two bytes, low byte first.
    for (size_t i = 1; i < definition.textureNames.size(); ++i)
    {
        const std::string& name = definition.textureNames[i];
        bytes.push_back(uint8_t(name.size()));
        bytes.push_back(uint8_t(name.size() >> 8));
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    return bytes;
}

void writeParticleFile(const std::filesystem::path& root, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path folder = root / "media" / "particle";
    std::filesystem::create_directories(folder);
    // Opened in binary mode so no bytes are translated; an existing file of that name is replaced.
    std::ofstream out(folder / (name + ".particle"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

CParticleParameter scrambledParticleParameter(uint32_t seed)
{
    // mt19937 is deterministic and the fields are visited in particleFields order, so one seed
    // always gives the same definition.
    std::mt19937 random(seed);
    CParticleParameter definition;
    for (const ParticleField& field : particleFields())
    {
        uint8_t* out = fieldBytes(definition.record, field);
        switch (field.type)
        {
        case FieldType::Int:
        {
            const int32_t value = int32_t(random());
            std::memcpy(out, &value, 4);
            break;
        }
        case FieldType::Float:
        {
            // The bounded range keeps every float finite.
            const float value = std::uniform_real_distribution<float>(-1e6f, 1e6f)(random);
            std::memcpy(out, &value, 4);
            break;
        }
        case FieldType::Text:
        {
            // The length is below field.count, so at least the field's last byte is left as it
            // was.
            const size_t length = random() % field.count;
            for (size_t i = 0; i < length; ++i)
                out[i] = uint8_t('a' + random() % 26);
            break;
        }
        }
    }
    // Numbers the reserved bytes 1, 2, 3 and so on, wrapping after 255, so a shifted copy shows up
    // in comparisons.
    for (size_t i = 0; i < sizeof definition.record.reserved; ++i)
        definition.record.reserved[i] = uint8_t(i + 1);
    // The first name is taken from the scrambled texture_filename so that the list agrees with the
    // record; the two others fill the trailing name list.
    definition.textureNames = {fieldText(definition.record.texture_filename), "second.png", "third.png"};
    return definition;
}

} // namespace OrvaneTest
