/*
 * Binds a CText to Squirrel scripts as the class SQText. The constructor takes a text object from
 * the task, or makes one sized to the screen, and initialize swaps it for one of the requested
 * kind. Nearly every script method then forwards to that object, converting script integers to
 * unsigned milliseconds, easing kinds and packed shake values on the way. Getters that return
 * vectors or colours always hand back four floats, padding with zeros. registerClass exposes the
 * methods under their script names, on top of those shared by rendering objects.
 */
#include "text/Squirrel/SQText.h"

#include "core/Services.h"
#include "core/CFile.h"
#include "core/CTask.h"
#include "core/TaskObjectLinks.h"
#include "core/IRenderTarget.h"
#include "script/Squirrel/SQFile.h"
#include "script/Squirrel/ScriptResults.h"
#include "script/SquirrelError.h"
#include "script/TimerMethods.h"
#include "sprite/CEffectBlur.h"
#include "sprite/CEffectShake.h"
#include "sprite/CSpriteMask.h"
#include "sprite/ReleaseHeld.h"
#include "sprite/Squirrel/SQDisplacementMap.h"

#include <kavro/Vector4D.h>

#include <array>
#include <cstring>

namespace Orvane::Squirrel
{

namespace
{

// Every vector getter goes through here, so scripts always get four results whatever the vector's
// size.
void returnFloats(HSQUIRRELVM vm, const std::array<float, 4>& values)
{
    SetScriptResults(vm, {values[0], values[1], values[2], values[3]});
}

std::array<float, 4> fourFloats(const Kavro::Vector4D& v)
{
    return {v.x, v.y, v.z, v.w};
}

// Script times are unsigned milliseconds.
uint32_t ms(int time)
{
    // A negative time wraps rather than clamping: -1 becomes 4294967295.
    return uint32_t(time);
}

float msFloat(int time)
{
    // Same wrap, then widened to float, so -1 gives about 4.29e9.
    return float(uint32_t(time));
}

// A text longer than a text object may hold is a script error, and nothing of it is laid out.
void refuseLongText(size_t bytes)
{
    // The check runs before the text object is touched, so a refused create or print leaves the
    // current text as it was.
    if (!CText::lengthAllowed(bytes))
        throw SquirrelError(CText::explainLength(bytes));
}

bool validCorner(int corner)
{
    // Four corners, 0 to 3; the colour getters answer zeros for any other number without asking
    // the text object.
    return corner >= 0 && corner <= 3;
}

} // namespace

// Splits a decimal-packed int: with a seed, into the two lowest digits, the next two and the rest,
// so 1234567 gives 67, 45 and 123; without, into the two lowest digits and the rest, 67 and 12345,
// with 0 third. A negative value is read as unsigned first.
PackedShake UnpackShake(int32_t packed, bool withSeed)
{
    const uint32_t p = uint32_t(packed);
    if (withSeed)
        return {p % 100, (p / 100) % 100, p / 10000};
    return {p % 100, p / 100, 0};
}

// A null name becomes an empty one.
SQText::SQText(Services* services, const char* name) : SQRenderer<CText>(services, name ? name : "")
{
    adoptText(TextKind::Plain);
    // The text has no parent until initialize or link gives it one; drawn before that, it is placed all the same.
    engine->standAlone();
    setParent(nullptr);
}

SQText::~SQText()
{
    releaseText();
}

void SQText::adoptText(TextKind kind)
{
    // The task builds the text object of the wanted kind; without a task, or when it builds none,
    // a plain CText the size of the screen takes its place.
    CTask* task = getTask();
    if (task)
        engine = task->createText(kind);
    if (!engine)
    {
        const Kavro::Vector2D screen = getScreenSize();
        const int32_t size[2] = {int32_t(screen.x), int32_t(screen.y)};
        engine = new CText(getServices(), "", size);
    }
    engine->leaveTaskLists();
    // engineObject and engine name the same object until releaseText clears engineObject.
    engineObject = engine;
}

void SQText::releaseText()
{
    releaseEngineFrame(engine);
    engineObject = nullptr;
}

int SQText::initialize(int kind)
{
    // The current text object is released first, and nothing set on it is copied to the new one
    // except the time scale; the task then becomes its parent.
    releaseText();
    adoptText(textKindOf(kind));
    engine->setTimeScale(timeScale);
    engine->setParent(getTask());
    return 0;
}

int SQText::update()
{
    engine->update();
    return 0;
}

int SQText::draw()
{
    // flag is set even when erase keeps the text from drawing.
    flag = 1;
    if (erase)
        return 0;
    // With an active blur the text is drawn once per blur sample instead, and 0 is returned
    // whatever the samples draw.
    if (!blur->isActive())
        return engine->draw();
    drawBlurred();
    return 0;
}

void SQText::drawBlurred()
{
    // The blur starts from the moved position plus any current shake offset, with z set to 0 for
    // position and scale.
    Kavro::Vector2D position = engine->getMove();
    if (CEffectShake* shakeEffect = engine->getShakeEffect(); shakeEffect && shakeEffect->isShaking())
    {
        position.x += shakeEffect->getOffset().x;
        position.y += shakeEffect->getOffset().y;
    }
    const Kavro::Vector2D scaleValue = engine->getScale();
    const Kavro::Vector3D at{position.x, position.y, 0.0f};
    const Kavro::Vector3D scaled{scaleValue.x, scaleValue.y, 0.0f};
    blur->update(at, scaled, engine->getRotate());
    // Each sample redraws the whole text at the sample's position, scale and rotation, with an
    // alpha the blur derives from the text's fade.
    blur->drawSamples(engine->getFade(), [&](const CEffectBlur::BlurSample& sample, float alpha) {
        const Kavro::Vector2D sampleScale(sample.scale.x, sample.scale.y);
        engine->drawInstance(&sample.position, alpha, &sampleScale, &sample.rotation);
    });
}

int SQText::render()
{
    // Unlike draw and update, render and the batch methods check for a missing text object; the
    // batch calls then answer -1.
    if (erase || !engine)
        return 0;
    return engine->render();
}

int SQText::beginBatch(CBatchContext& batch)
{
    return engine ? engine->beginBatch(batch) : -1;
}

int SQText::addToBatch(CBatchContext& batch)
{
    if (!engine)
        return -1;
    // An erased text stays in the batch call sequence but adds nothing, answering 0 rather than
    // -1.
    return erase ? 0 : engine->addToBatch(batch);
}

int SQText::endBatch(CBatchContext& batch)
{
    return engine ? engine->endBatch(batch) : -1;
}

// False without a text object, just as getBatchKey then gives an empty key.
bool SQText::isBatched()
{
    return engine && engine->isBatched();
}

std::string SQText::getBatchKey()
{
    return engine ? engine->getBatchKey() : std::string();
}

void SQText::setTimeScale(float scale)
{
    SQRenderingObject::setTimeScale(scale);
    // The binding and the text object each keep the scale, so both are set.
    engine->setTimeScale(scale);
}

int32_t SQText::serialize(const char* fileObjectName)
{
    // The binding's own state is written first and the text object's after it, into the same open
    // file found by its script name; deserialize reads them in that order, and 1 comes back only
    // when both parts succeed.
    if (SQRenderingObject::serialize(fileObjectName) != 1)
        return 0;
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName);
    return file && engine->serialize(*file) == 1 ? 1 : 0;
}

int32_t SQText::deserialize(const char* fileObjectName)
{
    if (SQRenderingObject::deserialize(fileObjectName) != 1)
        return 0;
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName);
    return file && engine->deserialize(*file) == 1 ? 1 : 0;
}

CTaskObject* SQText::findObject(const char* name)
{
    return FindTaskObject(getTask(), name);
}

// ---- Creation, text and typing ----

int SQText::create(const char* text)
{
    // create measures the new text alone.
    refuseLongText(std::strlen(text));
    engine->create(text);
    return 0;
}

void SQText::print(const char* text)
{
    // The held text and the appended one are measured together: 100 bytes held plus 50 printed are
    // checked as 150.
    refuseLongText(engine->getString().size() + std::strlen(text));
    engine->print(text);
}

void SQText::clear()
{
    engine->clear();
}

const char* SQText::getString()
{
    return engine->getString().c_str();
}

void SQText::link(const char* name)
{
    LinkToNamedObject(getTask(), *engine, name);
}

void SQText::beginType(int value)
{
    engine->beginType(value);
}

void SQText::resetType()
{
    engine->resetType();
}

void SQText::pushAll()
{
    engine->pushAll();
}

int SQText::isTyping()
{
    return engine->isTyping();
}

int SQText::getBeginType()
{
    return engine->getBeginType();
}

void SQText::setTypingSpeed(float value)
{
    engine->setTypingSpeed(value);
}

void SQText::setMinTypingTime(float value)
{
    engine->setMinTypingTime(value);
}

void SQText::setMaxTypingTime(float value)
{
    engine->setMaxTypingTime(value);
}

float SQText::getTypingSpeed()
{
    return engine->getTypingSpeed();
}

float SQText::getMinTypingTime()
{
    return engine->getMinTypingTime();
}

float SQText::getMaxTypingTime()
{
    return engine->getMaxTypingTime();
}

void SQText::setTypingThreshold(float fraction)
{
    // A fraction from 0 to 1 becomes a value from 0 to 255, truncated: 0.5 gives 127.
    engine->setTypingThreshold(int32_t(fraction * 255.0f));
}

float SQText::getTotalTime()
{
    return engine->getTotalTime();
}

float SQText::getRemainTime()
{
    // The total comes from the text object, the elapsed part from this binding's typing timer.
    return engine->getTotalTime() - getTimer<TextTimer::Typing>();
}

// ---- Layout settings ----

void SQText::setField(int width, int height)
{
    engine->setField(width, height);
}

void SQText::getFieldSize(HSQUIRRELVM vm)
{
    // The field's two integers come back as floats with two zero pads.
    const auto size = engine->getFieldSize();
    returnFloats(vm, {float(size[0]), float(size[1]), 0.0f, 0.0f});
}

void SQText::setPitchSpace(int wide, int narrow)
{
    engine->setPitchSpace(wide, narrow);
}

void SQText::setRowSpace(int space)
{
    engine->setRowSpace(space);
}

void SQText::setRubyOffset(int offset)
{
    engine->setRubyOffset(offset);
}

void SQText::setFont(const char* name)
{
    engine->setFont(name);
}

void SQText::setRubyFont(const char* name)
{
    engine->setRubyFont(name);
}

void SQText::setShadow(int type, int size, float density, float stampFactor)
{
    engine->setShadow(type, size, density, stampFactor);
}

void SQText::setShadowShadingParameter(int a, float b, float c)
{
    engine->setShadowShadingParameter(a, b, c);
}

// ---- Whole-text animation ----

void SQText::fade(float alpha, int time, int easing)
{
    // All whole-text animations pass their time through ms, so a negative duration becomes a very
    // long one instead of failing.
    engine->fade(alpha, ms(time), easingKindOf(easing));
}

void SQText::move(float x, float y, int time, int easing)
{
    engine->move(x, y, ms(time), easingKindOf(easing));
}

void SQText::scale(float x, float y, int time, int easing)
{
    engine->scale(x, y, ms(time), easingKindOf(easing));
}

void SQText::rotate(float x, float y, float z, int time, int easing)
{
    engine->rotate(x, y, z, ms(time), easingKindOf(easing));
}

void SQText::transition(float from, float to, float vague, const char* mask, int time, int easing)
{
    // The mask file is loaded before the transition starts, so the transition uses the mask named
    // in this call.
    engine->loadTransitionMask(mask, 1);
    engine->transition(from, to, vague, ms(time), easingKindOf(easing));
}

std::string SQText::getTransitionFilename()
{
    return engine->getTransitionFilename();
}

void SQText::shake(const Kavro::Vector3D& start, const Kavro::Vector3D& end, int period, int mode, int duration,
                   int easing, int secondEasing)
{
    // Period, mode and duration are all converted like times; the two easings go through as plain
    // ints, not through easingKindOf.
    engine->shake(start, end, ms(period), ms(mode), ms(duration), easing, secondEasing);
}

void SQText::randomShake(const Kavro::Vector3D& start, const Kavro::Vector3D& end, int period, int mode,
                         int duration, int easing, int secondEasing)
{
    engine->randomShake(start, end, ms(period), ms(mode), ms(duration), easing, secondEasing);
}

float SQText::getFade()
{
    return engine->getFade();
}

void SQText::getMove(HSQUIRRELVM vm)
{
    // Move, scale and size fill two of the four floats, rotation three.
    const Kavro::Vector2D v = engine->getMove();
    returnFloats(vm, {v.x, v.y, 0.0f, 0.0f});
}

void SQText::getScale(HSQUIRRELVM vm)
{
    const Kavro::Vector2D v = engine->getScale();
    returnFloats(vm, {v.x, v.y, 0.0f, 0.0f});
}

void SQText::getRotate(HSQUIRRELVM vm)
{
    const Kavro::Vector3D v = engine->getRotate();
    returnFloats(vm, {v.x, v.y, v.z, 0.0f});
}

void SQText::getSize(HSQUIRRELVM vm)
{
    const Kavro::Vector2D v = engine->getSize();
    returnFloats(vm, {v.x, v.y, 0.0f, 0.0f});
}

// ---- Paths ----

void SQText::resetSpline()
{
    engine->resetSpline();
}

void SQText::setSpline(float x, float y, float z, int time, float weight)
{
    // The point's time goes through msFloat, so it wraps like other times before becoming a float.
    engine->setSpline({x, y, z}, msFloat(time), weight);
}

void SQText::beginSpline(int time, int easing)
{
    // Unlike beginBezier below, which converts through msFloat, the spline start hands its time on
    // as the int given.
    engine->beginSpline(time, easingKindOf(easing));
}

void SQText::resetBezier()
{
    engine->resetBezier();
}

void SQText::setBezier(float x, float y, float z)
{
    engine->setBezier({x, y, z});
}

void SQText::beginBezier(int time, int easing)
{
    engine->beginBezier(msFloat(time), easingKindOf(easing));
}

// ---- Per-character and per-ruby effects ----

void SQText::fadeCharacter(int index, float alpha, int time, int easing)
{
    // Per-character and per-ruby calls pass the index on unchecked.
    engine->fadeCharacter(index, alpha, ms(time), easingKindOf(easing));
}

void SQText::moveCharacter(int index, int x, int y, int time, int easing)
{
    engine->moveCharacter(index, x, y, ms(time), easingKindOf(easing));
}

void SQText::scaleCharacter(int index, float x, float y, int time, int easing)
{
    engine->scaleCharacter(index, x, y, ms(time), easingKindOf(easing));
}

void SQText::rotateCharacter(int index, float x, float y, float z, int time, int easing)
{
    engine->rotateCharacter(index, x, y, z, ms(time), easingKindOf(easing));
}

void SQText::shakeCharacter(int index, const Kavro::Vector3D& start, const Kavro::Vector3D& end, int period,
                            int mode, int duration, int packed)
{
    // Character and ruby shakes take both easings packed in one int; only the random forms also
    // unpack a seed.
    const PackedShake p = UnpackShake(packed, false);
    engine->shakeCharacter(index, start, end, ms(period), ms(mode), ms(duration), p.easing,
                                            p.secondEasing);
}

void SQText::randomShakeCharacter(int index, const Kavro::Vector3D& start, const Kavro::Vector3D& end, int period,
                                  int mode, int duration, int packed)
{
    const PackedShake p = UnpackShake(packed, true);
    engine->randomShakeCharacter(index, start, end, ms(period), ms(mode), ms(duration), p.easing,
                                                  p.secondEasing, p.seed);
}

void SQText::fadeRuby(int index, float alpha, int time, int easing)
{
    engine->fadeRuby(index, alpha, ms(time), easingKindOf(easing));
}

void SQText::moveRuby(int index, int x, int y, int time, int easing)
{
    engine->moveRuby(index, x, y, ms(time), easingKindOf(easing));
}

void SQText::scaleRuby(int index, float x, float y, int time, int easing)
{
    engine->scaleRuby(index, x, y, ms(time), easingKindOf(easing));
}

void SQText::rotateRuby(int index, float x, float y, float z, int time, int easing)
{
    engine->rotateRuby(index, x, y, z, ms(time), easingKindOf(easing));
}

void SQText::shakeRuby(int index, const Kavro::Vector3D& start, const Kavro::Vector3D& end, int period, int mode,
                       int duration, int packed)
{
    const PackedShake p = UnpackShake(packed, false);
    engine->shakeRuby(index, start, end, ms(period), ms(mode), ms(duration), p.easing,
                                       p.secondEasing);
}

void SQText::randomShakeRuby(int index, const Kavro::Vector3D& start, const Kavro::Vector3D& end, int period,
                             int mode, int duration, int packed)
{
    const PackedShake p = UnpackShake(packed, true);
    engine->randomShakeRuby(index, start, end, ms(period), ms(mode), ms(duration), p.easing,
                                             p.secondEasing, p.seed);
}

// ---- Colours, rectangles and appearance ----

void SQText::setFontColor(int corner, float r, float g, float b, int time, int easing)
{
    // Colour changes take their time as a float of the wrapped milliseconds, with the corner
    // passed on unchecked.
    engine->setFontColor(corner, r, g, b, msFloat(time), easingKindOf(easing));
}

void SQText::setShadowColor(int corner, float r, float g, float b, int time, int easing)
{
    engine->setShadowColor(corner, r, g, b, msFloat(time), easingKindOf(easing));
}

void SQText::setCharacterColor(int index, int corner, float r, float g, float b, int time, int easing)
{
    engine->setCharacterColor(index, corner, r, g, b, msFloat(time), easingKindOf(easing));
}

void SQText::setRubyColor(int index, int corner, float r, float g, float b, int time, int easing)
{
    engine->setRubyColor(index, corner, r, g, b, msFloat(time), easingKindOf(easing));
}

void SQText::getFontColor(HSQUIRRELVM vm, int corner)
{
    std::array<float, 4> colour{};
    // The colour's components come back in x, y, z, w order.
    if (validCorner(corner))
        colour = fourFloats(engine->getFontColor(corner));
    returnFloats(vm, colour);
}

void SQText::getShadowColor(HSQUIRRELVM vm, int corner)
{
    std::array<float, 4> colour{};
    if (validCorner(corner))
        colour = fourFloats(engine->getShadowColor(corner));
    returnFloats(vm, colour);
}

void SQText::getCharacterRect(HSQUIRRELVM vm, int index)
{
    // The rectangle comes back from the text object as four floats and is passed on unchanged.
    returnFloats(vm, engine->getCharacterRect(index));
}

void SQText::getRubyRect(HSQUIRRELVM vm, int index)
{
    returnFloats(vm, engine->getRubyRect(index));
}

void SQText::setMask(const char* name)
{
    // The old mask is dropped before the lookup, so a failed lookup leaves the text with none.
    engine->setMask(nullptr);
    CTaskObject* found = findObject(name);
    // Only a sprite mask may become the text's mask; any other object counts as not found.
    if (auto* mask = found ? dynamic_cast<CSpriteMask*>(found->getFrame()) : nullptr)
        engine->setMask(mask);
}

void SQText::setDisplacementMap(const char* name)
{
    // Cleared first as well; unlike setMask, the task object itself must be the displacement
    // binding, and one holding no map also leaves none.
    engine->setDisplacementMap(nullptr);
    // Only a displacement map displaces; any other object counts as not found.
    if (auto* binding = dynamic_cast<SQDisplacementMap*>(findObject(name)))
        if (CSpriteDisplacementMap* map = binding->getMap())
            engine->setDisplacementMap(map);
}

void SQText::setSurface(const char* name)
{
    // The text is marked dirty before the surface changes; a failed lookup sets a null surface.
    engine->markDirty();
    CTaskObject* found = findObject(name);
    // Only a render target may become the surface; any other object counts as not found.
    engine->setSurface(found ? dynamic_cast<IRenderTarget*>(found->getFrame()) : nullptr);
}

void SQText::setDither(int enable, int width, int height, const char* texture)
{
    const std::string textureName = texture;
    engine->setDither(enable, width, height, textureName);
}

void SQText::setTextureFiltering(int mode)
{
    engine->setTextureFiltering(mode);
}

void SQText::setCenter(float x, float y)
{
    engine->setCenter(x, y);
}

void SQText::setPivot(float x, float y)
{
    engine->setPivot(x, y);
}

void SQText::setBlendMode(int mode)
{
    // The script's integer is turned into a blend mode by Kavro::blendModeOf.
    engine->setBlendMode(Kavro::blendModeOf(mode));
}

// ---- Registration ----

namespace
{
// Deduces the member's signature, so overloaded members need a static_cast to pick one, as
// setSurface and setBlur do below.
template <class R, class... A> void method(SquirrelObject& c, R (SQText::*m)(A...), const SQChar* name)
{
    SqPlus::RegisterInstance(c, m, name);
}
} // namespace

void SQText::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject c = SqPlus::RegisterClassType<SQText>(vm, "SQText");
    // The script constructor takes one string, the name.
    SqPlus::RegisterTaskObjectConstructor<SQText, const char*>(c);
    // Methods common to rendering objects are registered first, then the text methods.
    RegisterRenderingMethods<SQText>(c);
    method(c, &SQText::initialize, "initialize");
    // Script names match the member names except for the isRunning names such as isFading, and
    // getDurationTime.
    method(c, &SQText::create, "create");
    method(c, &SQText::link, "link");
    method(c, &SQText::print, "print");
    method(c, &SQText::clear, "clear");
    method(c, &SQText::setField, "setField");
    method(c, &SQText::getFieldSize, "getFieldSize");
    method(c, &SQText::setPitchSpace, "setPitchSpace");
    method(c, &SQText::setRowSpace, "setRowSpace");
    method(c, &SQText::setRubyOffset, "setRubyOffset");
    method(c, &SQText::setFont, "setFont");
    method(c, &SQText::setRubyFont, "setRubyFont");
    method(c, &SQText::setShadow, "setShadow");
    method(c, &SQText::setShadowShadingParameter, "setShadowShadingParameter");
    method(c, &SQText::beginType, "beginType");
    method(c, &SQText::resetType, "resetType");
    method(c, &SQText::resetSpline, "resetSpline");
    method(c, &SQText::setSpline, "setSpline");
    method(c, &SQText::beginSpline, "beginSpline");
    method(c, &SQText::pushAll, "pushAll");
    method(c, &SQText::fade, "fade");
    method(c, &SQText::move, "move");
    method(c, &SQText::scale, "scale");
    method(c, &SQText::rotate, "rotate");
    method(c, &SQText::transition, "transition");
    method(c, &SQText::setTimeScale, "setTimeScale");
    method(c, &SQText::fadeCharacter, "fadeCharacter");
    method(c, &SQText::moveCharacter, "moveCharacter");
    method(c, &SQText::scaleCharacter, "scaleCharacter");
    method(c, &SQText::rotateCharacter, "rotateCharacter");
    method(c, &SQText::shakeCharacter, "shakeCharacter");
    method(c, &SQText::randomShakeCharacter, "randomShakeCharacter");
    method(c, &SQText::fadeRuby, "fadeRuby");
    method(c, &SQText::moveRuby, "moveRuby");
    method(c, &SQText::scaleRuby, "scaleRuby");
    method(c, &SQText::rotateRuby, "rotateRuby");
    method(c, &SQText::shakeRuby, "shakeRuby");
    method(c, &SQText::randomShakeRuby, "randomShakeRuby");
    method(c, &SQText::shake, "shake");
    method(c, &SQText::randomShake, "randomShake");
    method(c, &SQText::resetBezier, "resetBezier");
    method(c, &SQText::setBezier, "setBezier");
    method(c, &SQText::beginBezier, "beginBezier");
    method(c, &SQText::setMask, "setMask");
    method(c, static_cast<void (SQText::*)(const char*)>(&SQText::setSurface), "setSurface");
    method(c, &SQText::setDisplacementMap, "setDisplacementMap");
    method(c, &SQText::setDither, "setDither");
    method(c, &SQText::setTextureFiltering, "setTextureFiltering");
    method(c, &SQText::setCenter, "setCenter");
    method(c, &SQText::setPivot, "setPivot");
    method(c, &SQText::setBlendMode, "setBlendMode");
    method(c, &SQText::setFontColor, "setFontColor");
    method(c, &SQText::setCharacterColor, "setCharacterColor");
    method(c, &SQText::setRubyColor, "setRubyColor");
    method(c, &SQText::setShadowColor, "setShadowColor");
    method(c, &SQText::getFontColor, "getFontColor");
    method(c, &SQText::getShadowColor, "getShadowColor");
    SqPlus::RegisterInstance(c, static_cast<int (SQText::*)(int32_t, int32_t, float, int32_t, int32_t)>(&SQText::setBlur),
                             "setBlur");
    method(c, &SQText::setTypingSpeed, "setTypingSpeed");
    method(c, &SQText::setMinTypingTime, "setMinTypingTime");
    method(c, &SQText::setMaxTypingTime, "setMaxTypingTime");
    method(c, &SQText::getString, "getString");
    method(c, &SQText::getCharacterRect, "getCharacterRect");
    method(c, &SQText::getRubyRect, "getRubyRect");
    method(c, &SQText::getFade, "getFade");
    method(c, &SQText::getMove, "getMove");
    method(c, &SQText::getScale, "getScale");
    method(c, &SQText::getRotate, "getRotate");
    method(c, &SQText::getSize, "getSize");
    // Each isRunning instance reports one of the text's timers.
    method(c, &SQText::isRunning<TextTimer::Fade>, "isFading");
    method(c, &SQText::isRunning<TextTimer::Move>, "isMoving");
    method(c, &SQText::isRunning<TextTimer::Scale>, "isScaling");
    method(c, &SQText::isRunning<TextTimer::Rotate>, "isRotating");
    method(c, &SQText::isRunning<TextTimer::Shake>, "isShaking");
    method(c, &SQText::isTyping, "isTyping");
    method(c, &SQText::getBeginType, "getBeginType");
    method(c, &SQText::getTransitionFilename, "getTransitionFilename");
    method(c, &SQText::getTotalTime, "getTotalTime");
    // getDurationTime is a second script name for getTotalTime.
    method(c, &SQText::getTotalTime, "getDurationTime");
    method(c, &SQText::getRemainTime, "getRemainTime");
    method(c, &SQText::getTypingSpeed, "getTypingSpeed");
    method(c, &SQText::getMinTypingTime, "getMinTypingTime");
    method(c, &SQText::getMaxTypingTime, "getMaxTypingTime");
    method(c, &SQText::setTypingThreshold, "setTypingThreshold");
    // Timer methods are added for the text's timer set, typed on CText and TextTimer.
    registerTimerMethods<CText, TextTimer, SQText>(c);
    method(c, &SQText::serialize, "serialize");
    method(c, &SQText::deserialize, "deserialize");
}

} // namespace Orvane::Squirrel
