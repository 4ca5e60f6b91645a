// The script class "SQSprite": its split-action table reader and its registration.
#include "sprite/Squirrel/SQDisplacementMap.h"
#include "sprite/Squirrel/SQShadeMask.h"
#include "sprite/Squirrel/SQSprite.h"
#include "sprite/Squirrel/SQSpriteMask.h"
#include "sprite/Squirrel/SQSpriteMethodTable.h"
#include "sprite/Squirrel/SQSpriteRenderTarget.h"


#include <kavro/ICore.h>

namespace Orvane::Squirrel
{

namespace
{

bool isNumber(const SquirrelObject& value)
{
    // Integers and floats both count as numbers, so a script's 3 and 3.0 read alike.
    return value.GetType() == OT_INTEGER || value.GetType() == OT_FLOAT;
}

void readFloat(const SquirrelObject& table, const SQChar* key, float& field)
{
    // A missing key or a value that is not a number leaves the field untouched, which is how
    // defaults set before the read survive.
    if (!table.Exists(key)) return;
    const SquirrelObject value = table.GetValue(key);
    if (isNumber(value)) field = float(value.ToFloat());
}

// A number (truncated) or a bool.
void readFlag(const SquirrelObject& table, const SQChar* key, int32_t& field)
{
    if (!table.Exists(key)) return;
    const SquirrelObject value = table.GetValue(key);
    // Floats are truncated toward zero, so 1.9 gives 1. A bool gives 1 or 0 from its stored
    // integer, and any other type leaves the field unchanged.
    if (value.GetType() == OT_INTEGER)
        field = int32_t(value.ToInteger());
    else if (value.GetType() == OT_FLOAT)
        field = int32_t(value.ToFloat());
    else if (value.GetType() == OT_BOOL)
        field = value.GetObjectHandle()._unVal.nInteger ? 1 : 0;
}

// A table of "x", "y", "z" numbers; missing components keep their values.
void readVector(const SquirrelObject& table, const SQChar* key, Kavro::Vector3D& field)
{
    if (!table.Exists(key)) return;
    const SquirrelObject value = table.GetValue(key);
    // A non-table value leaves all three components as they were.
    if (value.GetType() != OT_TABLE) return;
    readFloat(value, "x", field.x);
    readFloat(value, "y", field.y);
    readFloat(value, "z", field.z);
}

void readEdge(const SquirrelObject& table, Kavro::Vector2D& field)
{
    // "front" is stored in x and "side" in y.
    if (!table.Exists("dist_edge")) return;
    const SquirrelObject value = table.GetValue("dist_edge");
    if (value.GetType() != OT_TABLE) return;
    readFloat(value, "front", field.x);
    readFloat(value, "side", field.y);
}

// The keys both kinds of block share, in their reading order up to "rand_min".
template <class Block> void readDistances(const SquirrelObject& table, Block& block)
{
    // Both block kinds read the same four distance keys plus "dist_edge" through this template.
    readEdge(table, block.distEdge);
    readFloat(table, "dist_min", block.distMin);
    readFloat(table, "dist_max", block.distMax);
    readFloat(table, "dist_rand_min", block.distRandMin);
    readFloat(table, "dist_rand_max", block.distRandMax);
}

void readBlockBody(const SquirrelObject& table, SplitVectorBlock& block)
{
    // These defaults are set before reading, so absent keys keep edge (1,1), mask (1,1,1) and dir
    // (1,0,0). Other fields keep the values from the SplitActionDesc reset.
    block.distEdge = {1.0f, 1.0f};
    block.mask = {1.0f, 1.0f, 1.0f};
    block.dir = {1.0f, 0.0f, 0.0f};
    readDistances(table, block);
    readVector(table, "rand_min", block.randMin);
    readVector(table, "rand_max", block.randMax);
    readFlag(table, "inv", block.inv);
    readVector(table, "center", block.center);
    readVector(table, "dir", block.dir);
    readFlag(table, "aspect", block.aspect);
    readVector(table, "mask", block.mask);
    // The direction is passed through SplitUnitOrZero only after every key is read. A partial
    // "dir" such as {y=2} therefore sends the merged (1,2,0) to SplitUnitOrZero.
    block.dir = SplitUnitOrZero(block.dir);
}

// This is the scalar variant: "rand_min", "rand_max" and "mask" are single numbers, while center
// and dir stay vectors.
void readBlockBody(const SquirrelObject& table, SplitFloatBlock& block)
{
    block.distEdge = {1.0f, 1.0f};
    block.mask = 1.0f;
    block.dir = {1.0f, 0.0f, 0.0f};
    readDistances(table, block);
    readFloat(table, "rand_min", block.randMin);
    readFloat(table, "rand_max", block.randMax);
    readFlag(table, "inv", block.inv);
    readVector(table, "center", block.center);
    readVector(table, "dir", block.dir);
    readFlag(table, "aspect", block.aspect);
    readFloat(table, "mask", block.mask);
    block.dir = SplitUnitOrZero(block.dir);
}

// A present key enables the block whatever it holds; only a table fills it.
template <class Block> void readBlock(const SquirrelObject& table, const SQChar* key, Block& block)
{
    if (!table.Exists(key)) return;
    block.enabled = 1;
    const SquirrelObject value = table.GetValue(key);
    // A key holding a non-table, such as delay=5, enables the block without running readBlockBody.
    // The block then keeps the reset values, not the edge, mask and dir defaults.
    if (value.GetType() == OT_TABLE) readBlockBody(value, block);
}

} // namespace

bool SQSprite::readSplitAction(const SquirrelObject& table, SplitActionDesc& desc, int32_t clockSeed)
{
    // A non-table returns false and leaves desc exactly as the caller passed it.
    if (table.GetType() != OT_TABLE) return false;
    // The reset comes before any read, so keys absent from this table cannot inherit values from
    // an earlier action.
    desc = SplitActionDesc{};
    desc.seed = clockSeed;
    readFloat(table, "regist", desc.regist);
    readFloat(table, "ang_regist", desc.angRegist);
    float milliseconds = 0.0f;
    readFloat(table, "time", milliseconds);
    // Script time is in milliseconds and desc.time is in seconds, so 1500 becomes 1.5.
    desc.time = milliseconds * 0.001f;
    if (table.Exists("seed"))
    {
        const SquirrelObject seed = table.GetValue("seed");
        // Only numbers replace the clock seed, and a float seed is truncated. A bool or string
        // keeps clockSeed.
        if (seed.GetType() == OT_INTEGER)
            desc.seed = int32_t(seed.ToInteger());
        else if (seed.GetType() == OT_FLOAT)
            desc.seed = int32_t(seed.ToFloat());
    }
    // Each of the five blocks is enabled only when its key is present.
    readBlock(table, "delay", desc.delay);
    readBlock(table, "vel", desc.vel);
    readBlock(table, "acc", desc.acc);
    readBlock(table, "ang_vel", desc.angVel);
    readBlock(table, "ang_acc", desc.angAcc);
    return true;
}

void SQSprite::registerClass(HSQUIRRELVM vm)
{
    using S = SQSprite;
    // The class type is registered first. The constructor taking a name, the rendering methods and
    // the spriteMethods table are then added to it.
    SquirrelObject c = SqPlus::RegisterClassType<S>(vm, "SQSprite");
    SqPlus::RegisterTaskObjectConstructor<S, const char*>(c);
    RegisterRenderingMethods<S>(c);
    bindMethods(c, spriteMethods<S>());
}

void RegisterSpriteClasses(HSQUIRRELVM vm)
{
    // SQSprite is registered before the four classes built on the sprite bindings.
    SQSprite::registerClass(vm);
    SQSpriteRenderTarget::registerClass(vm);
    SQSpriteMask::registerClass(vm);
    SQDisplacementMap::registerClass(vm);
    SQShadeMask::registerClass(vm);
}

} // namespace Orvane::Squirrel
