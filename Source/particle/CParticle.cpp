/*
 * Runs one particle system built from a CParticleParameter definition, together with the child
 * systems that definition names. create first clamps the texture counts, checks the particle
 * counts and charges the system's memory to its effect and to a global total. It then builds
 * collision and emitter, sounds, the animation list, one texture with a library particle buffer
 * and scene object per texture name, and the three child slots, and finally the batch of particle
 * objects in one block. update steps those objects with a time-scaled, capped frame time, drives
 * the children (which leave the task lists and are updated, rendered and drawn by their parent),
 * starts the endless and lost-time children, and rotates textures through a queue. render fills
 * each texture's buffer, and draw sets the view-projection and draws the scene objects, children
 * first.
 */
#include "particle/CParticle.h"

#include "core/CameraView.h"
#include "core/CFile.h"
#include "core/CTask.h"
#include "core/IRenderTarget.h"
#include "core/Services.h"
#include "core/TextEncoding.h"
#include "curve/CurveClock.h"
#include "particle/CParticleCollision.h"
#include "particle/CParticleEmitter.h"
#include "particle/CParticleObject.h"
#include "particle/ParticleCaches.h"
#include "sound/CSound.h"
#include "text/CFont.h"
#include "sprite/ReleaseHeld.h"
#include "text/CFontPool.h"

#include <kavro/ICamera.h>
#include <kavro/ICore.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneParticle.h>
#include <kavro/Limits.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>
#include <kavro/Ref.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>

#include <sys/mman.h>

namespace Orvane
{

using Kavro::Matrix4x4;
using Kavro::Vector2D;
using Kavro::Vector3D;
using namespace Particle;

namespace
{

// The default camera's visible height at z = 0: 2 x 512 x tan(22.5 degrees).
constexpr float DefaultVisibleHeight = 424.1547f;
// Child systems below this depth are not made: a definition that names itself would never end.
constexpr int32_t MaxChildDepth = 8;
// Library particle objects hold 16-bit indices: four vertices per particle stay below 65,535, so a system
// draws at most 16,383 particles (a trail point counts as two).
constexpr int64_t ParticleVertexLimit = 65535;
// (65535 - 1) / 4 = 16383, the bound that countRefusal checks and names in its messages.
constexpr int64_t MaxDrawnParticles = (ParticleVertexLimit - 1) / 4;
// What the library keeps for each particle a texture's drawing buffer can hold (a billboard record, four
// vertices with their corners and texture coordinates, six indices), rounded up.
constexpr int64_t DrawBytesPerParticle = 384;
// One sample of a ribbon's trail with its keys in the four curves drawn through the samples, rounded up.
constexpr int64_t TrailPointBytes = 256;
// What the budgets of every effect hold together (main thread only).
int64_t allEffectsBytes = 0;

// The block of particle objects. Every frame's step visits each particle, and particle objects are two
// kilobytes apart: with small pages a large batch overflows the processor's address-translation cache, so a
// block of a huge page or more is laid on huge pages where the system grants them.
struct BlockShape
{
    // Rounded up to whole huge pages when hugePages is set.
    size_t bytes;
    // Passed to aligned new, and again to the matching delete in releaseParticles.
    std::align_val_t alignment;
    bool hugePages;
};

// For example, objects totalling 3 MiB get a 4 MiB block aligned to 2 MiB; below 2 MiB the block
// is exact and takes the type's own alignment.
BlockShape particleBlockShape(size_t count)
{
    constexpr size_t HugePage = size_t(2) << 20;
    const size_t bytes = sizeof(CParticleObject) * count;
    if (bytes < HugePage)
        return {bytes, std::align_val_t(alignof(CParticleObject)), false};
    return {(bytes + HugePage - 1) / HugePage * HugePage, std::align_val_t(HugePage), true};
}

// Fonts are shared in the pool under this key, so systems with the same font name, size and width
// use one font.
std::string fontKey(const ParticleRecord& r)
{
    return "ParticleFont_" + fieldText(r.font.name) + "_" + std::to_string(r.font.size) + "_" +
           std::to_string(r.font.width);
}

// A decimal field of the animation list: white space, a sign, digits up to the first other character.
int32_t decimalField(const char* begin, const char* end)
{
    // Only the C white-space characters are skipped, and only before the sign.
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\v' || *begin == '\f' ||
                           *begin == '\r'))
        ++begin;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    int64_t value = 0;
    // The running value stops at 2^32, so a long string of digits cannot overflow 64 bits.
    for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin)
        value = std::min<int64_t>(value * 10 + (*begin - '0'), int64_t(1) << 32);
    // The low 32 bits are kept: "-12" gives -12, and 4294967295 gives -1.
    return int32_t(uint32_t(negative ? -value : value));
}

// A line of the animation list: four fields ended by commas and a last one to the line's end.
bool animationRecord(const std::string& line, ParticleAnimationFrame& frame)
{
    int32_t fields[5];
    const char* p = line.data();
    const char* end = p + line.size();
    // Each of the first four fields must end in a comma; a line with fewer commas is rejected,
    // which stops loadAnimationFrames.
    for (int read = 0; read < 4; ++read)
    {
        const char* comma = std::find(p, end, ',');
        if (comma == end)
            return false;
        fields[read] = decimalField(p, comma);
        p = comma + 1;
    }
    // Anything after a fifth comma is ignored, because decimalField stops at the first character
    // that is not a digit.
    fields[4] = decimalField(p, end);
    // The first field becomes the frame's float time; the other four stay integers.
    frame = {float(fields[0]), fields[1], fields[2], fields[3], fields[4]};
    return true;
}

// Clears the translation row and keeps rotation and scale.
Matrix4x4 withoutPosition(Matrix4x4 m)
{
    m._41 = m._42 = m._43 = 0.0f;
    return m;
}

// Row lengths: the scale a matrix applies along its own axes.
Vector3D scaleOf(const Matrix4x4& m)
{
    // For example, a row-vector matrix that scales by 2 along x has a first row of length 2.
    return {Vector3D(m._11, m._12, m._13).Length(), Vector3D(m._21, m._22, m._23).Length(),
            Vector3D(m._31, m._32, m._33).Length()};
}

Vector3D divided(const Vector3D& a, const Vector3D& b)
{
    return {a.x / b.x, a.y / b.y, a.z / b.z};
}

// Systems made in the same millisecond still differ, and a run on the fixed clock seeds them alike
// every time (an object's address would not).
uint32_t creationSeed(uint64_t clock)
{
    // The serial is shared by all systems and advances once per construction; being atomic, it
    // also advances correctly across threads.
    static std::atomic<uint32_t> serial{0};
    return uint32_t(clock) ^ (serial.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B9u);
}

} // namespace

CParticle::CParticle(Services* services, const std::string& name, const Particle::CParticleParameter& definition)
    : CRenderingTaskObject(services, name), parameter(definition)
{
    // Seeded from the services' system clock at construction; setSeed can replace the seed later.
    const uint64_t clock = systemTimeOf(getServices());
    setSeed(creationSeed(clock));
    // There is no camera at first, so pixelScale becomes DefaultVisibleHeight divided by the
    // view's height.
    setCamera(nullptr, 512.0f, 45.0f);
}

CParticle::~CParticle()
{
    // Sounds, particles and children go first, then the effect's byte and system counts are given
    // back, then the held library objects.
    releaseSounds();
    releaseParticles();
    releaseChildren();
    leaveEffect();
    releaseHeld(camera);
    releaseHeld(emitter);
    releaseHeld(collision);
    for (size_t i = 0; i < textures.size(); ++i)
        releaseTexture(i);
    // Only a system that held a font asks the pool to drop fonts that no one holds any longer.
    if (font)
    {
        releaseHeld(font);
        if (Services* services = getServices(); services && services->fontPool)
            services->fontPool->releaseUnused();
    }
}

void CParticle::setSeed(uint32_t value)
{
    // The seed is kept so it can be read back; random restarts its sequence from it.
    seed = value;
    random.Seed(value);
}

// ---- Creation

int CParticle::create()
{
    const ParticleRecord& r = parameter.record;
    // The font comes first because findGlyphCodes and loadTexture use it for glyph names.
    takeFont();
    // Every per-texture vector is sized to the name count before any load, so loadTexture and
    // releaseTexture can index them.
    textures.assign(parameter.textureNames.size(), nullptr);
    findGlyphCodes();
    sceneParticles.assign(textures.size(), nullptr);
    sceneObjects.assign(textures.size(), nullptr);
    releaseSounds();
    // Only the first system of an effect names it; children share the effect and leave its name
    // alone.
    if (effect->systems == 0)
        effect->name = parameter.record.particle_name[0] ? fieldText(parameter.record.particle_name) : getName();
    // Counts are clamped before budgeting, because effectCost uses textures.size() and the queues
    // rely on the clamped values.
    if (clampTextureCounts() < 0)
        return failCreation(), -1;
    int32_t maxCount = 0;
    // countRefusal also stores polylineTime and polylineCount, which joinEffect uses to work out
    // the cost, so budget must run first.
    if (budget(maxCount) < 0 || joinEffect(maxCount) < 0)
        return failCreation(), -1;
    billboard = r.sprite.use_billboard != 0;
    // A second create replaces the collision and emitter made by the first.
    releaseHeld(collision);
    collision = new Particle::CParticleCollision(this);
    if (collision->setup() < 0)
        return failCreation(), -1;
    releaseHeld(emitter);
    emitter = new Particle::CParticleEmitter(this);
    if (emitter->setup() < 0)
        return failCreation(), -1;
    // Both sound files are loaded even when they play per particle; only the others become the
    // system's start and end cues.
    for (const SoundBlock* block : {&r.sound.same_time_play, &r.sound.lost_time_play})
    {
        const std::string name = fieldText(block->filename);
        loadSound(name);
        SoundCue& cue = block == &r.sound.same_time_play ? startSound : endSound;
        if (!block->play_per_particle && !name.empty())
        {
            cue.name = name;
            cue.loop = block->loop;
        }
    }
    // The animation list and texture queues are ready before any particle below is spawned.
    loadAnimationFrames();
    fillTextureQueues();
    for (size_t i = 0; i < textures.size(); ++i)
        if (loadTexture(i, maxCount) < 0)
            return failCreation(), -1;
    // Old particles and children go before the buffers are reset and the new ones are made.
    releaseParticles();
    releaseChildren();
    // Each buffer gets an empty begin and end pass before the first frame draws.
    for (Kavro::ISceneParticle* object : sceneParticles)
    {
        object->begin(1, 1);
        object->end();
    }
    // Child systems for level-0 slots are made here, each running its own create.
    buildChildSlots();
    // randomInt accepts its bounds in either order, so a random_range below num still gives a
    // count between the two.
    batchSize = r.occur.particle_num.use_random ? randomInt(r.occur.particle_num.num, r.occur.particle_num.random_range)
                                                : r.occur.particle_num.num;
    makeParticles(batchSize);
    return 0;
}

void CParticle::makeParticles(int32_t count)
{
    // A count of 0 or less leaves no block and no particles.
    releaseParticles();
    if (count <= 0)
        return;
    const BlockShape shape = particleBlockShape(size_t(count));
    particleBlock = ::operator new(shape.bytes, shape.alignment);
    // This is advice only; the block is used the same way whether or not the system grants huge
    // pages.
    if (shape.hugePages)
        madvise(particleBlock, shape.bytes, MADV_HUGEPAGE);
    auto* slots = static_cast<std::byte*>(particleBlock);
    particles.reserve(size_t(count));
    const float zero = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        // Each object is constructed in place at offset i times the object size in the block.
        auto* particle = new (slots + sizeof(CParticleObject) * size_t(i)) CParticleObject(this, uint32_t(i));
        particles.push_back(particle);
        // Each particle starts from spawn at time 0.
        particle->spawn(&zero);
    }
}

bool CParticle::takeFont()
{
    releaseHeld(font);
    Services* services = getServices();
    if (!services || !services->fontPool)
        return false;
    const ParticleRecord& r = parameter.record;
    const std::string key = fontKey(r);
    // A font missing from the pool is loaded under the key and then looked up again, so font stays
    // null only if that load failed.
    if (!services->fontPool->lookup(key))
        services->fontPool->loadSystemFont(r.font.size, r.font.width, 10, 0, 0, 1, key,
                                           fieldText(r.font.name));
    font = services->fontPool->lookup(key);
    // The pool lookup is followed by a reference of this system's own, which the destructor and
    // the next takeFont give back.
    if (font)
        font->addRef();
    return font != nullptr;
}

int CParticle::budget(int32_t& maxCount)
{
    // An empty reason means the counts fit; only then is maxCount set.
    const std::string why = countRefusal(maxCount);
    if (why.empty())
        return 0;
    reportRefusal(why);
    return -1;
}

std::string CParticle::countRefusal(int32_t& maxCount)
{
    const auto& count = parameter.record.occur.particle_num;
    const auto& polyline = parameter.record.polyline;
    const auto figure = [](int64_t value) { return std::to_string(value); };
    const std::string range = "; a system draws 0 to " + figure(MaxDrawnParticles) + " particles";
    // Negative counts would wrap the batch and the library's buffers.
    if (count.num < 0)
        return "occur.particle_num.num is " + figure(count.num) + range;
    if (count.use_random && count.random_range < 0)
        return "occur.particle_num.random_range is " + figure(count.random_range) + range;
    polylineTime = polyline.time;
    // A negative polyline.time turns trails off, whatever polyline.num says.
    polylineCount = polyline.time < 0.0f ? 0 : polyline.num;
    if (polylineCount < 0)
        return "polyline.num is " + figure(polylineCount) + " (a trail has 0 points or more)";
    // With a random count, the larger bound is the one that must fit: random_range when it exceeds
    // num, num otherwise.
    const bool byRange = count.use_random && count.random_range > count.num;
    const char* key = byRange ? "occur.particle_num.random_range" : "occur.particle_num.num";
    const int64_t particlesWanted = byRange ? count.random_range : count.num;
    // Computed in 64 bits: the product of two large counts must not wrap below the limit.
    const int64_t drawn = polylineCount == 0 ? particlesWanted : particlesWanted * polylineCount * 2;
    // For example, num 100 with polyline.num 50 draws 100 x 50 x 2 = 10000 and fits; num 200 would
    // draw 20000, above 16383, and is refused.
    if (drawn > MaxDrawnParticles)
        return polylineCount == 0 ? std::string(key) + " is " + figure(particlesWanted) + range
                                  : std::string(key) + " " + figure(particlesWanted) + " with polyline.num " +
                                        figure(polylineCount) + " draws " + figure(drawn) +
                                        " (two a trail point)" + range;
    // Fits in 32 bits, since it is at most 16383.
    maxCount = int32_t(drawn);
    return {};
}

void CParticle::reportRefusal(const std::string& why) const
{
    // A refused root system cannot be made at all; a refused child loses only itself and the
    // children below it.
    if (depth == 0)
        Kavro::ReportFailure("cannot make the particle effect " + Kavro::QuotedName(effect->name), why);
    else
        Kavro::ReportFailure("the particle effect " + Kavro::QuotedName(effect->name),
                             why + ": the child systems beyond are left out");
}

int64_t CParticle::effectCost(int32_t maxCount) const
{
    // A trail keeps a sample a frame for the ribbon's time (taken at 60 frames a second), at most the limit.
    const double framesKept = std::ceil(double(std::max(polylineTime, 0.0f)) * 0.06) + 1.0;
    const int64_t samples = int64_t(std::min(framesKept, double(Kavro::MaxParticleTrailPoints)));
    const int64_t trail = polylineCount > 0 ? samples * TrailPointBytes : 0;
    const int64_t particle = int64_t(sizeof(CParticleObject)) + trail;
    // The cost is the system object, plus one drawing buffer of maxCount particles per texture,
    // plus particleBound() objects, each with its trail.
    return int64_t(sizeof(CParticle)) + int64_t(textures.size()) * maxCount * DrawBytesPerParticle +
           int64_t(std::max(particleBound(), 0)) * particle;
}

int CParticle::joinEffect(int32_t maxCount)
{
    // Leaving first means a second create replaces this system's charge instead of adding to it.
    leaveEffect();
    const int64_t cost = effectCost(maxCount);
    const auto limit = [](int64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; };
    std::string refused;
    // The checks run in this order: texture count, systems in the effect, the effect's bytes, then
    // the bytes of all effects; only the first one that fails is reported.
    if (textures.size() > size_t(Kavro::MaxParticleTextures))
        refused = "it names " + std::to_string(textures.size()) + " textures (" +
                  std::to_string(Kavro::MaxParticleTextures) + " at most)";
    else if (effect->systems >= Kavro::MaxParticleEffectSystems)
        refused = "it would hold more than " + std::to_string(Kavro::MaxParticleEffectSystems) + " particle systems";
    else if (effect->bytes + cost > Kavro::MaxParticleEffectBytes)
        refused = "its particles and drawing buffers would take more than " + limit(Kavro::MaxParticleEffectBytes);
    else if (allEffectsBytes + cost > Kavro::MaxParticleBytes)
    {
        // Said once, not once for each effect a script goes on asking for.
        Kavro::ReportFailure("cannot make more particle effects",
                             "together they would take more than " + limit(Kavro::MaxParticleBytes) + " (\"" +
                                 effect->name + "\" is the first not made)");
        return -1;
    }
    if (!refused.empty())
    {
        reportRefusal(refused);
        return -1;
    }
    // The charge is recorded in three places; effectBytes keeps it so that leaveEffect returns
    // exactly that amount.
    ++effect->systems;
    effect->bytes += cost;
    allEffectsBytes += cost;
    effectBytes = cost;
    return 0;
}

void CParticle::leaveEffect()
{
    // -1 means not joined, so leaving twice, or leaving after a failed join, changes nothing.
    if (effectBytes < 0)
        return;
    --effect->systems;
    effect->bytes -= effectBytes;
    allEffectsBytes -= effectBytes;
    effectBytes = -1;
}

void CParticle::loadAnimationFrames()
{
    animationFrames.clear();
    const std::string name = fieldText(parameter.record.animation_filename);
    if (name.empty())
        return;
    CFile file(getServices(), name.c_str());
    // A missing, too large or unreadable file leaves the list empty.
    if (!file.sizeWithin(Kavro::MaxDataFileBytes, name, "particle animation") || file.load() < 0)
        return;
    // Asked once: for a plain file it is a call into the system.
    const uint32_t size = file.getFileSize();
    const auto* data = reinterpret_cast<const char*>(file.getLoadData());
    if (size == 0 || !data)
        return;
    std::string line;
    ParticleAnimationFrame frame;
    // Lines end at \n, and \r is removed anywhere in a line, so files with \r\n line ends read the
    // same.
    for (const char *p = data, *end = data + size; p < end;)
    {
        const char* lineEnd = std::find(p, end, '\n');
        line.assign(p, lineEnd);
        std::erase(line, '\r');
        p = lineEnd == end ? end : lineEnd + 1;
        // The first line that is not a record ends the list, blank lines included; the frames read
        // before it stay.
        if (!animationRecord(line, frame))
            break;
        // Capped at the library's frame limit, with one report when a further line would go past
        // it.
        if (animationFrames.size() == size_t(Kavro::MaxParticleAnimationFrames))
        {
            Kavro::ReportFailure("the particle animation " + Kavro::QuotedName(name),
                                 "only its first " + std::to_string(Kavro::MaxParticleAnimationFrames) +
                                     " frames are read");
            break;
        }
        animationFrames.push_back(frame);
    }
}

int CParticle::clampTextureCounts()
{
    // A definition built from a table may count more names than it holds, or none in use: the queues
    // and pickTexture rely on 1 <= texture_use_count <= texture_count <= names.
    ParticleRecord& r = parameter.record;
    // With no texture names at all, the system cannot be made.
    if (parameter.textureNames.empty())
    {
        reportRefusal("it names no texture (texture_filename_list is missing or empty)");
        return -1;
    }
    // For example, 5 names with texture_count 0 and texture_use_count 9 become 1 and 1; with
    // texture_count 3, a use count of 9 becomes 3.
    r.texture_count = std::clamp<int32_t>(r.texture_count, 1, int32_t(parameter.textureNames.size()));
    r.texture_use_count = std::clamp<int32_t>(r.texture_use_count, 1, r.texture_count);
    return 0;
}

void CParticle::fillTextureQueues()
{
    const ParticleRecord& r = parameter.record;
    texturesInUse.clear();
    texturePool.clear();
    for (int32_t i = 0; i < r.texture_count; ++i)
        texturePool.push_back(i);
    // With more than one texture in use, the last one moves to the front. Trace for 3 textures, a
    // use count of 2 and no randomness: the pool becomes 2, 0, 1; in use becomes 2, 0; the pool
    // keeps 1.
    if (r.texture_use_count > 1 && !texturePool.empty())
    {
        texturePool.push_front(texturePool.back());
        texturePool.pop_back();
    }
    for (int32_t n = 0; n < r.texture_use_count && !texturePool.empty(); ++n)
    {
        // Without texture_random the front of the pool is taken; otherwise any place in it.
        const size_t at = r.texture_random == 0 ? 0 : size_t(randomInt(0, int32_t(texturePool.size()) - 1));
        texturesInUse.push_back(texturePool[at]);
        texturePool.erase(texturePool.begin() + ptrdiff_t(at));
    }
}

bool CParticle::glyphCode(const std::string& textureName, uint32_t& code)
{
    // Only names with a colon name a glyph; all other names are files.
    if (textureName.find(':') == std::string::npos)
        return false;
    std::u16string wide;
    // Converted to 16-bit units; the unit at index 5 becomes the glyph code.
    toWide(65001, textureName, wide);
    // The character stands sixth; a shorter name names none.
    if (wide.size() < 6)
        return false;
    code = wide[5];
    return true;
}

int CParticle::loadTexture(size_t index, int32_t maxCount)
{
    // Whatever the slot held is released first, so a slot can be loaded again.
    releaseTexture(index);
    const std::string& name = parameter.textureNames[index];
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    if (!device)
        return -1;
    // An empty name refuses creation; a name that fails to load only gets an empty texture below.
    if (name.empty())
    {
        reportRefusal("texture_filename_list[" + std::to_string(index) + "] is empty or not a string");
        return -1;
    }
    Kavro::ITexture* texture = nullptr;
    if (name.find(':') == std::string::npos)
    {
        texture = device->loadTexture(name.c_str(), 0, 0);
    }
    else if (font && glyphCodes[index] != NoGlyph)
    {
        // The glyph's texture comes from the font; the extra reference matches the one released
        // with the slot.
        const FontGlyph glyph = font->getGlyph(uint32_t(glyphCodes[index]), 0);
        texture = glyph.texture.get();
        if (texture)
            texture->addRef();
    }
    // What cannot be shown shows as an empty texture; a device without empty textures leaves none, and
    // the particles of that texture then draw nothing.
    if (!texture)
        texture = device->createTexture(0, 0, 0, 0);
    textures[index] = texture;
    // The buffer holds maxCount particles, the drawn count that countRefusal allowed, trail points
    // included.
    sceneParticles[index] = device->createSceneParticle(texture, maxCount);
    Kavro::ISceneManager* scene = sceneManagerOf(getServices());
    sceneObjects[index] = scene && sceneParticles[index] ? scene->createParticleObject(sceneParticles[index]) : nullptr;
    if (!sceneObjects[index])
    {
        reportRefusal("the graphics device could not make the drawing buffer of " + std::to_string(maxCount) +
                      " particles for " + Kavro::QuotedName(name));
        return -1;
    }
    const Sprite& sprite = parameter.record.sprite;
    Kavro::IParticleSceneObject* object = sceneObjects[index];
    Kavro::ISceneParticle* particle = sceneParticles[index];
    object->setDepthTest(sprite.use_z_buffer != 0);
    // Depth writing is always off; depth testing follows the definition.
    object->setDepthWrite(0);
    object->setBlendMode(Kavro::blendModeOf(sprite.blend_mode));
    particle->setBlendMode(Kavro::blendModeOf(sprite.blend_mode));
    // The colour mode indexes this table, and a mode outside 0..2 leaves the library's setting
    // untouched; the object and the buffer get the same value.
    const int32_t operations[3] = {4, 2, 3};
    if (sprite.color.culc_mode >= 0 && sprite.color.culc_mode < 3)
    {
        object->setColorOperation(operations[sprite.color.culc_mode]);
        particle->setColorOperation(operations[sprite.color.culc_mode]);
    }
    // The culling side works the same way, through its own table.
    const int32_t cullings[3] = {2, 0, 1};
    if (sprite.culling_aspect >= 0 && sprite.culling_aspect < 3)
    {
        object->setCulling(cullings[sprite.culling_aspect]);
        particle->setCulling(cullings[sprite.culling_aspect]);
    }
    return 0;
}

void CParticle::releaseTexture(size_t index)
{
    // Each vector is checked on its own, so an index that any of them lacks is skipped.
    if (index < sceneObjects.size())
        releaseHeld(sceneObjects[index]);
    if (index < sceneParticles.size())
        releaseHeld(sceneParticles[index]);
    if (index < textures.size())
        releaseHeld(textures[index]);
}

void CParticle::releaseParticles()
{
    for (CParticleObject*& particle : particles)
        releaseHeld(particle);
    // particles.size() still equals the count the block was made for, so the alignment given to
    // delete matches the one given to new.
    if (particleBlock)
        ::operator delete(particleBlock, particleBlockShape(particles.size()).alignment);
    particleBlock = nullptr;
    particles.clear();
}

void CParticle::releaseChildren()
{
    // Slots are cleared first so that none points at a released child.
    for (ChildEntry& slot : childSlots)
        slot.system = nullptr;
    // Children are released last first, so that each leaves the list it is in.
    while (!children.empty())
    {
        CParticle* child = children.back();
        children.pop_back();
        // Detached before release, so it no longer hangs under this system's frame.
        child->setParent(nullptr);
        releaseHeld(child);
    }
}

void CParticle::buildChildSlots()
{
    const Occur& o = parameter.record.occur;
    // Slots 0, 1 and 2 take the same-time, endless and lost-time blocks.
    const MakeParticleBlock* blocks[3] = {&o.same_time_make_particle, &o.endress_make_particle,
                                          &o.lost_time_make_particle};
    for (int i = 0; i < 3; ++i)
    {
        const MakeParticleBlock& block = *blocks[i];
        ChildEntry& slot = childSlots[i];
        slot.system = nullptr;
        slot.definition.clear();
        slot.read = false;
        const std::string name = fieldText(block.particle_name);
        if (!block.enable || name.empty())
            continue;
        // A file that cannot be read makes no child; the terminal has said why.
        const Particle::CParticleParameter* definition = Particle::findParticleParameter(getServices(), name);
        if (!definition)
            continue;
        // The slot keeps its own copy of the definition, and children are built from that copy.
        slot.definition = *definition;
        slot.read = true;
        // Only level-0 slots get a system now; the others keep just the definition.
        if (slot.definition.record.is_use_particle && block.execute_particle_level == 0)
            slot.system = createChild(slot.definition);
    }
}

void CParticle::failCreation()
{
    // Undoes what create had done before failing; particles and children made by an earlier create
    // are kept.
    leaveEffect();
    releaseSounds();
    releaseHeld(emitter);
    releaseHeld(collision);
    for (size_t i = 0; i < textures.size(); ++i)
        releaseTexture(i);
}

CParticle* CParticle::createChild(const Particle::CParticleParameter& definition)
{
    // A chain stops at eight levels, so a definition that names itself ends without another
    // system.
    if (depth >= MaxChildDepth)
        return nullptr;
    auto* child = new CParticle(getServices(), fieldText(definition.record.particle_name), definition);
    child->depth = depth + 1;
    // Set before create, so the child's budget is charged to the same effect and the child does
    // not rename it.
    child->effect = effect;
    if (child->create() < 0)
    {
        releaseHeld(child);
        return nullptr;
    }
    // Once off the task lists, the child is updated, rendered and drawn only through this system.
    child->leaveTaskLists();
    child->setParent(this);
    child->setTimeScale(timeScale);
    child->setSceneTexture(sceneTextureEnable, sceneTextureWidth, sceneTextureHeight, sceneTextureName);
    children.push_back(child);
    return child;
}

int CParticle::removeChild(CParticle* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return -1;
    // The caller keeps its reference; the child is only detached and forgotten.
    child->setParent(nullptr);
    children.erase(it);
    for (ChildEntry& slot : childSlots)
        if (slot.system == child)
            slot.system = nullptr;
    return 0;
}

// ---- Running

void CParticle::setTask(CTask* newTask)
{
    CRenderingTaskObject::setTask(newTask);
    for (CParticle* child : children)
        child->setTask(newTask);
}

void CParticle::reset()
{
    // The system runs but does not emit: particles respawn from time 0, and nothing shows until
    // startEmission.
    isRunning = 1;
    isEmitting = 0;
    const float zero = 0.0f;
    for (CParticleObject* particle : particles)
    {
        particle->started = 0;
        particle->spawn(&zero);
    }
    for (CParticle* child : children)
        child->reset();
}

void CParticle::startEmission()
{
    // Walks the chain of same-time children: each system started here also starts its own
    // same-time child, each with its start sound.
    for (CParticle* system = this; system; system = system->childSlots[SameTimeSlot].system)
    {
        system->isEmitting = 1;
        system->playSound(system->startSound.name, system->startSound.loop);
    }
}

void CParticle::stop()
{
    isRunning = 0;
    isEmitting = 0;
    for (CParticle* child : children)
        child->stop();
}

bool CParticle::isAlive() const
{
    // A system whose own particles are done stays alive while any child is alive.
    return (isRunning && isEmitting) || hasLiveChildren;
}

void CParticle::setAlpha(float value)
{
    alpha = value;
    for (CParticle* child : children)
        child->setAlpha(value);
}

void CParticle::setTimeScale(float value)
{
    timeScale = value;
    for (CParticle* child : children)
        child->setTimeScale(value);
}

void CParticle::setWorldSpace(int32_t value)
{
    worldSpace = value;
    worldScalesChanged();
    for (CParticle* child : children)
        child->setWorldSpace(value);
}

int CParticle::update()
{
    Services* services = getServices();
    // dt is scaled by this system's timeScale and the services' frameSpeed, then clamped to
    // 0..frameTimeCap; without services, or with a cap of 0 or less, it is 0.
    float dt = timeScale * (services ? services->frameSpeed : 0.0f) * MillisecondsPerFrame;
    dt = dt < 0.0f ? 0.0f : std::min(dt, std::max(services ? services->frameTimeCap : 0.0f, 0.0f));
    // While stopped or not yet emitting, the children still step, so a lost-time child keeps
    // running after its parent's particles have ended.
    if (!isRunning || !isEmitting)
    {
        hasLiveChildren = 0;
        for (CParticle* child : children)
        {
            child->update();
            hasLiveChildren |= child->isAlive();
        }
        return 0;
    }
    // startDelay counts down in the same scaled milliseconds as dt.
    startDelay -= dt;
    if (startDelay > 0.0f)
        return 0;
    startDelay = 0.0f;
    // The endless child starts over whenever it and its children have gone quiet.
    if (CParticle* endless = childSlots[EndlessSlot].system; endless && !endless->isAlive())
    {
        endless->reset();
        endless->startEmission();
    }
    hasLiveChildren = 0;
    for (CParticle* child : children)
    {
        child->update();
        hasLiveChildren |= child->isAlive();
    }
    // Recomputed each frame: any particle whose update returns 0 or more keeps the system running.
    isRunning = 0;
    // Each particle's fields are fetched while the ones before it are stepped.
    constexpr size_t Ahead = 4;
    for (size_t i = 0; i < particles.size(); ++i)
    {
        if (i + Ahead < particles.size())
            particles[i + Ahead]->prefetchStep();
        if (particles[i]->update(&dt) >= 0)
            isRunning = 1;
    }
    rotateTextures();
    // The next update sees isRunning at 0 and takes the early branch, so the end sound and the
    // lost-time child start only once.
    if (!isRunning)
    {
        if (findSound(endSound.name))
            playSound(endSound.name, endSound.loop);
        if (CParticle* lost = childSlots[LostTimeSlot].system)
        {
            lost->startEmission();
            // Set so that isAlive holds until the next update asks the lost-time child itself.
            hasLiveChildren = 1;
        }
    }
    // Elapsed time advances only in running frames past the start delay.
    elapsed += dt;
    return 0;
}

void CParticle::rotateTextures()
{
    if (parameter.textureNames.empty() || texturesInUse.empty())
        return;
    // Reset every frame, so it names a texture only in the frame that texture leaves the queue.
    releasedTexture = -1;
    // The front of the in-use queue is retired once no particle shows it, and it is replaced from
    // the pool.
    const int32_t oldest = texturesInUse.front();
    for (const CParticleObject* particle : particles)
        if (particle->textureIndex == uint32_t(oldest))
            return;
    texturePool.push_back(oldest);
    releasedTexture = oldest;
    // Continuing the create trace: in use is 2, 0 and the pool is 1; once no particle uses 2, the
    // pool becomes 1, 2 and in use becomes 0; then, without randomness, 1 joins, giving in use 0,
    // 1 and pool 2.
    texturesInUse.pop_front();
    const size_t at =
        parameter.record.texture_random == 0 ? 0 : size_t(randomInt(0, int32_t(texturePool.size()) - 1));
    texturesInUse.push_back(texturePool[at]);
    texturePool.erase(texturePool.begin() + ptrdiff_t(at));
}

int32_t CParticle::pickTexture()
{
    const ParticleRecord& r = parameter.record;
    if (texturesInUse.empty())
        return -1;
    size_t at = 0;
    // New particles avoid slot 0 whenever more than one texture is in use, which lets it drain so
    // rotateTextures can retire it; with two in use, slot 1 is always taken.
    if (r.texture_count == 1 || r.texture_use_count == 1)
        at = 0;
    else if (r.texture_use_count == 2)
        at = 1;
    else
        at = size_t(randomInt(1, r.texture_use_count - 1));
    // The index is clamped to the queue's length.
    return texturesInUse[std::min(at, texturesInUse.size() - 1)];
}

float CParticle::randomFloat(float a, float b)
{
    // Equal bounds return without a draw, so the seeded sequence does not advance; the bounds may
    // come in either order.
    if (a == b)
        return a;
    return random.GetFloat(std::min(a, b), std::max(a, b));
}

int32_t CParticle::randomInt(int32_t a, int32_t b)
{
    if (a == b)
        return a;
    return random.GetInt(std::min(a, b), std::max(a, b));
}

bool CParticle::randomBool()
{
    return random.GetInt(0, 1) != 0;
}

void CParticle::findGlyphCodes()
{
    glyphCodes.clear();
    for (const std::string& name : parameter.textureNames)
    {
        uint32_t code = 0;
        glyphCodes.push_back(glyphCode(name, code) ? int32_t(code) : NoGlyph);
    }
}

void CParticle::textureRect(uint32_t textureIndex, int32_t rect[4])
{
    // An unknown index gives an all-zero rectangle.
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (textureIndex >= parameter.textureNames.size())
        return;
    // A glyph texture uses the glyph's place in the font's texture; a file texture uses the whole
    // texture from 0, 0.
    if (textureIndex < glyphCodes.size() && glyphCodes[textureIndex] != NoGlyph)
    {
        if (!font)
            return;
        const FontGlyph glyph = font->getGlyph(uint32_t(glyphCodes[textureIndex]), 0);
        rect[0] = glyph.x;
        rect[1] = glyph.y;
        rect[2] = glyph.width;
        rect[3] = glyph.height;
        return;
    }
    if (textureIndex < textures.size() && textures[textureIndex])
    {
        rect[2] = textures[textureIndex]->getSize()[0];
        rect[3] = textures[textureIndex]->getSize()[1];
    }
}

// ---- Space, camera and drawing

Vector3D CParticle::getWorldScale()
{
    // In world space, units are not scaled; otherwise they are scaled by pixelScale, which
    // setCamera sets.
    return worldSpace ? Vector3D(1.0f, 1.0f, 1.0f) : pixelScale;
}

Vector3D CParticle::getParticleScale() const
{
    // cameraScale is 1 except under a perspective camera at a positive distance.
    return worldSpace ? Vector3D(1.0f, 1.0f, 1.0f) : cameraScale;
}

void CParticle::updateOwnWorldMatrix()
{
    Matrix4x4 local = transform;
    // Only the translation is scaled to pixels; the rotation and scale rows stay as given.
    if (!worldSpace)
    {
        local._41 *= pixelScale.x;
        local._42 *= pixelScale.y;
        local._43 *= pixelScale.z;
    }
    CFrame* parent = getParent();
    if (!parent)
    {
        world = local;
    }
    else
    {
        world = local * parent->world;
        // The parent's offset is rescaled by the ratio of this system's world scale to the
        // parent's; for example, pixelScale 2 under a parent of scale 1 at x 10 shifts by 10, so
        // the parent's offset counts as 20.
        const Vector3D s = worldSpace ? Vector3D(1.0f, 1.0f, 1.0f) : divided(getWorldScale(), parent->getWorldScale());
        const Vector3D p = parent->world.GetPosition();
        const Vector3D shift = Vector3D(p.x * s.x, p.y * s.y, p.z * s.z) - p;
        world *= Matrix4x4::GetTranslation(shift.x, shift.y, shift.z);
    }
}

void CParticle::setCamera(Kavro::ICamera* newCamera, float distance, float fieldOfView)
{
    replaceHeld(camera, newCamera);
    const float viewHeight = getTargetViewSize().y;
    cameraScale = Vector3D(1.0f, 1.0f, 1.0f);
    // Only a perspective camera (projection 0) at a positive distance changes cameraScale.
    if (camera && distance > 0.0f && camera->getProjection() == 0)
    {
        const float fov = fieldOfView > 0.0f ? fieldOfView : camera->getFieldOfView();
        // h is the height the camera sees at that distance; 45 degrees at 512 gives
        // DefaultVisibleHeight, and so a cameraScale of 1.
        const float h = 2.0f * std::tan(fov * 0.008726646f) * distance;
        const float c = h / DefaultVisibleHeight;
        cameraScale = Vector3D(c, c, c);
        pixelScale = Vector3D(h / viewHeight, h / viewHeight, h / viewHeight);
    }
    else
    {
        // For example, a 720-pixel view gives about 0.589.
        const float p = DefaultVisibleHeight / viewHeight;
        pixelScale = Vector3D(p, p, p);
    }
    worldScalesChanged();
    // Children receive the same arguments and work out their own scales.
    for (CParticle* child : children)
        child->setCamera(newCamera, distance, fieldOfView);
}

void CParticle::setSceneTexture(int32_t enable, int32_t width, int32_t height, const std::string& name)
{
    sceneTextureEnable = enable;
    sceneTextureWidth = width;
    sceneTextureHeight = height;
    sceneTextureName = name;
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    Kavro::ITexture* texture = nullptr;
    if (enable && device)
    {
        // An empty name, or one that fails to load, falls back to the device's default texture,
        // with a reference of its own.
        texture = name.empty() ? nullptr : device->loadTexture(name.c_str(), 0, 0);
        if (!texture)
        {
            texture = device->getDefaultTexture();
            if (texture)
                texture->addRef();
        }
    }
    applySceneTexture(texture);
    // This system's reference is released once the buffers have been given the texture.
    releaseHeld(texture);
    for (CParticle* child : children)
        child->setSceneTexture(enable, width, height, name);
}

void CParticle::applySceneTexture(Kavro::ITexture* texture)
{
    const Vector2D size{float(sceneTextureWidth), float(sceneTextureHeight)};
    for (Kavro::ISceneParticle* object : sceneParticles)
        if (object)
            object->setSceneTexture(texture, size);
}

void CParticle::updateBillboardMatrix()
{
    if (!billboard)
    {
        billboardMatrix = Matrix4x4();
        return;
    }
    // The scene hands out its camera with a reference of the caller's own.
    Kavro::Ref<Kavro::ICamera> sceneCamera;
    // Normally this system's own camera; in world space, the scene's current camera.
    Kavro::ICamera* view = camera;
    if (worldSpace)
    {
        if (Kavro::ISceneManager* scene = sceneManagerOf(getServices()))
            sceneCamera = Kavro::Ref<Kavro::ICamera>::adopt(scene->getCurrentCamera());
        view = sceneCamera.get();
    }
    Matrix4x4 m;
    if (view)
    {
        // The camera's own orientation: the inverse of its view rotation turns a quad to face it.
        m = withoutPosition(Matrix4x4().LookAt(view->getEye(), view->getTarget(), view->getUp())).Inverse();
    }
    const Matrix4x4 parentWorld = getParentWorldMatrix();
    const Vector3D s = scaleOf(parentWorld);
    // The parent's scale is divided out so quads keep their size; an axis with zero scale is left
    // alone.
    m *= Matrix4x4::GetScaling(s.x != 0.0f ? 1.0f / s.x : 1.0f, s.y != 0.0f ? 1.0f / s.y : 1.0f,
                               s.z != 0.0f ? 1.0f / s.z : 1.0f);
    // Then the parent's rotation is undone, so the parent's world cannot turn quads away from the
    // camera.
    m *= withoutPosition(parentWorld).Inverse();
    billboardMatrix = m;
}

int CParticle::render()
{
    // The world and billboard matrices are refreshed only while running.
    if (isRunning)
    {
        updateBillboardMatrix();
        for (Kavro::IParticleSceneObject* object : sceneObjects)
            if (object)
                object->setWorldMatrix(world);
    }
    for (CParticle* child : children)
        child->render();
    // The buffers of in-use textures are filled between begin and end; the texture retired this
    // frame gets an empty pass.
    if (isRunning && isEmitting)
    {
        for (const int32_t i : texturesInUse)
            sceneParticles[size_t(i)]->begin(1, 1);
        for (CParticleObject* particle : particles)
            particle->draw();
        for (const int32_t i : texturesInUse)
            sceneParticles[size_t(i)]->end();
        if (releasedTexture >= 0 && size_t(releasedTexture) < sceneParticles.size())
        {
            sceneParticles[size_t(releasedTexture)]->begin(1, 1);
            sceneParticles[size_t(releasedTexture)]->end();
        }
    }
    return 0;
}

Matrix4x4 CParticle::viewProjection()
{
    const Vector2D view = getTargetViewSize();
    // In world space the system is seen through the scene's camera.
    if (worldSpace)
        if (Kavro::ISceneManager* scene = sceneManagerOf(getServices()))
            if (const auto sceneCamera = Kavro::Ref<Kavro::ICamera>::adopt(scene->getCurrentCamera()))
                return AppendViewProjection(Matrix4x4(), sceneCamera.get(), view);
    if (camera)
        return AppendViewProjection(Matrix4x4(), camera, view);
    // With no camera at all, the view is the default one from z = -512 at 45 degrees, the one
    // DefaultVisibleHeight is measured for.
    return Matrix4x4().LookAt({0.0f, 0.0f, -512.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}) *
           Matrix4x4().Perspective(45.0f, view.x / view.y, 10.0f, 10000000.0f);
}

int CParticle::updateProjection()
{
    for (CParticle* child : children)
        child->updateProjection();
    // Children always project; this system skips when stopped or when alpha is not above 0, NaN
    // included.
    if (!isRunning || !(alpha > 0.0f))
        return 0;
    const Matrix4x4 m = world * viewProjection();
    for (Kavro::ISceneParticle* object : sceneParticles)
        if (object)
            object->setViewProjection(m);
    return 0;
}

void CParticle::drawScene()
{
    for (CParticle* child : children)
        child->drawScene();
    // Uses the same condition as updateProjection, so only buffers that were projected are drawn.
    if (!isRunning || !(alpha > 0.0f))
        return;
    for (Kavro::IParticleSceneObject* object : sceneObjects)
        if (object)
            object->draw();
}

int CParticle::draw()
{
    // Projection comes first, so the draws use this frame's matrices.
    updateProjection();
    drawScene();
    return 0;
}

// ---- Sounds

int CParticle::loadSound(const std::string& name)
{
    // Sounds are keyed by name: an empty name, or one already loaded, does nothing and succeeds.
    if (name.empty() || sounds.count(name))
        return 0;
    // Loaded, as sound effects are: each play takes the next of its instances, and its volume is settled as it
    // starts, so that a click shorter than a frame is heard whole.
    CTask* owner = getTask();
    // Loaded through the owning task; a system without a task gets no sound.
    CSound* sound = owner ? owner->loadSound(name) : nullptr;
    if (!sound)
        return -1;
    sound->setType(2);
    sounds.emplace(name, sound);
    return 0;
}

int CParticle::playSound(const std::string& name, int32_t loop)
{
    CSound* sound = findSound(name);
    if (!sound)
        return -1;
    // A looping cue is set to loop before it plays.
    if (loop)
        sound->setLoop(-1, 0, 0);
    sound->play();
    return 0;
}

CSound* CParticle::findSound(const std::string& name) const
{
    auto it = sounds.find(name);
    return it == sounds.end() ? nullptr : it->second;
}

void CParticle::releaseSounds()
{
    // Each held sound is released and the map emptied, so create can load them again.
    for (auto& [name, sound] : sounds)
        releaseHeld(sound);
    sounds.clear();
}

} // namespace Orvane
