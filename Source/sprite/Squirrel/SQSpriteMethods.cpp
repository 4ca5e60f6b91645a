// The methods of "SQSprite" that hand their arguments to the engine sprite.
#include "sprite/Squirrel/SQSprite.h"

#include "core/CSoundManager.h"
#include "core/CVolumeControl.h"
#include "core/Services.h"
#include "script/CSquirrel.h"
#include "script/SquirrelVM.h"
#include "sprite/CEffectShake.h"

#include <string>

namespace Orvane::Squirrel
{

namespace
{

// SQMATH_RET_1 among the host's scratch values.
constexpr int firstResultValue = 14;

// A negative time from a script means at once, not a wait of billions of milliseconds.
uint32_t scriptTime(int time)
{
    // Zero and negative times both become 0. For example, -1 gives 0 instead of wrapping to
    // 4294967295 as a plain uint32_t cast would, and 500 passes through as 500.
    return time > 0 ? uint32_t(time) : 0;
}

} // namespace

// Vector queries return their numbers through these host scratch slots instead of a return value.
// Values are written in the order given into consecutive slots starting at firstResultValue, so
// four values fill slots 14 to 17 and sixteen fill slots 14 to 29.
void SQSprite::setResults(HSQUIRRELVM vm, std::initializer_list<float> values)
{
    CSquirrel* host = CSquirrel::of(vm);
    // A VM with no host writes nothing, so the slots keep whatever an earlier query left in them.
    if (!host) return;
    int at = firstResultValue;
    for (float value : values)
        host->mathValue(at++) = value;
}

namespace
{

Kavro::Vector3D vectorOrZero(const Kavro::Vector3D* value)
{
    // A null vector from the script becomes a default-constructed vector instead of being
    // dereferenced.
    return value ? *value : Kavro::Vector3D();
}

} // namespace

// ---- Motions

void SQSprite::fade(float value, int time, int easing)
{
    // The motion setters here all clamp time through scriptTime and turn the script's easing
    // number into a kind with easingKindOf before handing both to the engine.
    engine->fade(value, scriptTime(time), easingKindOf(easing));
}

void SQSprite::move(float x, float y, int time, int easing)
{
    engine->move(x, y, scriptTime(time), easingKindOf(easing));
}

void SQSprite::move3D(float x, float y, float z, int time, int easing)
{
    engine->move3D(x, y, z, scriptTime(time), easingKindOf(easing));
}

void SQSprite::moveVertex(int index, float x, float y, int time, int easing)
{
    // The vertex index goes to the engine unchecked.
    engine->moveVertex(index, x, y, scriptTime(time), easingKindOf(easing));
}

void SQSprite::scale(float x, float y, int time, int easing)
{
    engine->scale(x, y, scriptTime(time), easingKindOf(easing));
}

void SQSprite::rotate(float x, float y, float z, int time, int easing)
{
    engine->rotate(x, y, z, scriptTime(time), easingKindOf(easing));
}

void SQSprite::scroll(float x, float y, int time, int easing)
{
    engine->scroll(x, y, scriptTime(time), easingKindOf(easing));
}

void SQSprite::transition(float from, float to, float vague, const char* maskName, int time, int easing)
{
    // A null mask name is looked up as an empty string.
    const std::string mask = maskName ? maskName : "";
    // The mask is loaded before the transition starts, so the transition begins with the mask
    // named in the same call.
    engine->loadTransitionMask(mask, 1);
    engine->transition(from, to, vague, scriptTime(time), easingKindOf(easing));
}

void SQSprite::shake(Kavro::Vector3D* start, Kavro::Vector3D* end, int period, int mode, int time, int easing,
                     int swingEasing)
{
    // Only time is clamped here. Period and mode are plain uint32_t casts, and easing and
    // swingEasing reach the engine as raw integers without easingKindOf.
    engine->shake(vectorOrZero(start), vectorOrZero(end), uint32_t(period), uint32_t(mode), scriptTime(time),
                  easing, swingEasing);
}

void SQSprite::randomShake(Kavro::Vector3D* start, Kavro::Vector3D* end, int period, int mode, int time,
                           int easing, int swingEasing)
{
    // Arguments are handled exactly as in shake: only time goes through scriptTime.
    engine->randomShake(vectorOrZero(start), vectorOrZero(end), uint32_t(period), uint32_t(mode),
                        scriptTime(time), easing, swingEasing);
}

// ---- Sprite state

void SQSprite::setBlendMode(int mode)
{
    engine->setBlendMode(Kavro::blendModeOf(mode));
}

void SQSprite::setCenter(float x, float y)
{
    engine->setCenter(Kavro::Vector2D(x, y));
}

void SQSprite::setPivot(int x, int y)
{
    // Integer pivot coordinates from the script are widened to float.
    engine->setPivot(Kavro::Vector2D(float(x), float(y)));
}

void SQSprite::setClickable(int clickable, int pixelHitTest)
{
    // Both flags are cast to uint32_t unchanged, so any non-zero value reaches the engine as is.
    engine->setClickable(uint32_t(clickable), uint32_t(pixelHitTest));
}

void SQSprite::setChangeCursor(int flag)
{
    engine->setChangeCursor(uint32_t(flag));
}

void SQSprite::setTextureFiltering(int mode)
{
    engine->setTextureFiltering(mode);
}

void SQSprite::setActionCompatibleMode(int mode)
{
    engine->setActionCompatibleMode(mode);
}

void SQSprite::setUVOffset(float u, float v)
{
    engine->setUVOffset(Kavro::Vector2D(u, v));
}

void SQSprite::setDither(int enable, int width, int height, const char* textureName)
{
    // A null texture name is passed as an empty string.
    const std::string name = textureName ? textureName : "";
    engine->setDither(enable, width, height, name);
}

// ---- Movie sound

void SQSprite::setVolume(float value, int time, int easing)
{
    engine->setVolume(value, scriptTime(time), easingKindOf(easing));
}

float SQSprite::getVolume()
{
    return engine->getVolume();
}

int SQSprite::isPlaying()
{
    // The engine's bool comes back to the script as 0 or 1.
    return int(engine->isPlaying());
}

void SQSprite::addSoundGroup(const char* group, int a, float level)
{
    CVolumeControl* control = engine->getVolumeControl();
    Services* services = getServices();
    // The call does nothing if the sprite has no volume control or the services or sound manager
    // are absent.
    if (!control || !services || !services->soundManager) return;
    // A null group name is searched as an empty string, and a group that is not found is not
    // added.
    if (CSoundGroup* found = services->soundManager->findSoundGroup(group ? group : ""))
        control->addSoundGroup(found, a, level);
}

void SQSprite::setVolumeControlFadeTime(float riseTime, int riseEasing, float fallTime, int fallEasing)
{
    CVolumeControl* control = engine->getVolumeControl();
    // Without a volume control the four fade settings are dropped.
    if (!control) return;
    // These times are floats written straight into the control, without scriptTime clamping, and
    // the two easing numbers are stored as raw curves.
    control->fadeInTime = riseTime;
    control->fadeInCurve = riseEasing;
    control->fadeOutTime = fallTime;
    control->fadeOutCurve = fallEasing;
}

// ---- Paths

void SQSprite::resetBezier()
{
    engine->resetBezier();
}

void SQSprite::setBezier(float x, float y, float z)
{
    engine->setBezier(Kavro::Vector3D(x, y, z));
}

void SQSprite::beginBezier(int time, int easing)
{
    // The clamped time is widened to float for beginBezier, whereas beginSpline takes the clamped
    // integer itself.
    engine->beginBezier(float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::resetSpline()
{
    engine->resetSpline();
}

void SQSprite::setSpline(float x, float y, float z, int time, float weight)
{
    // Each spline point carries its own clamped time, passed as float, together with a weight.
    engine->setSpline(Kavro::Vector3D(x, y, z), float(scriptTime(time)), weight);
}

void SQSprite::beginSpline(int time, int easing)
{
    engine->beginSpline(scriptTime(time), easingKindOf(easing));
}

// ---- Colour effects

void SQSprite::setColor(int vertex, float r, float g, float b, int time, int easing)
{
    // Colour setters pass the clamped time as a float. The vertex index is passed unchecked.
    engine->setColor(vertex, r, g, b, float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::setColorBalance(float r, float g, float b, int time, int easing)
{
    engine->setColorBalance(r, g, b, float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::setColorHue(float value, int time, int easing)
{
    engine->setColorHue(value, float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::setColorSaturation(float value, int time, int easing)
{
    engine->setColorSaturation(value, float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::setColorBrightness(float value, int time, int easing)
{
    engine->setColorBrightness(value, float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::setColorGlow(float value, int time, int easing)
{
    engine->setColorGlow(value, float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::setNegaposiPower(float value, int time, int easing)
{
    engine->setNegaposiPower(value, float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::setMonochromePower(float value, int time, int easing)
{
    engine->setMonochromePower(value, float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::setShadingPower(float value, int time, int easing)
{
    engine->setShadingPower(value, float(scriptTime(time)), easingKindOf(easing));
}

void SQSprite::setShadingParameter(int level, float density)
{
    // Level and density take effect without any time or easing.
    engine->setShadingParameter(level, density);
}

void SQSprite::setColorLevel(float min, float max, float power, float duration, int easing)
{
    // Duration is a float taken as given, not clamped through scriptTime.
    engine->setColorLevel(min, max, power, duration, easingKindOf(easing));
}

// ---- Image filters

void SQSprite::setRadialBlur(float centreX, float centreY, float fromPower, float toPower, int time,
                             int easing)
{
    // Time goes to the engine as the raw script integer, without scriptTime.
    engine->setRadialBlur(centreX, centreY, fromPower, toPower, time, easingKindOf(easing));
}

void SQSprite::setDirectionalBlur(float directionX, float directionY, float fromPower, float toPower,
                                  int time, int easing)
{
    // Time reaches the engine as given, the same as in setRadialBlur.
    engine->setDirectionalBlur(directionX, directionY, fromPower, toPower, time, easingKindOf(easing));
}

void SQSprite::setRipple(float centreX, float centreY, float power, float frequency, float speed,
                         float duration, int easing)
{
    // The float duration is truncated toward zero by the int cast, so 250.9 becomes 250.
    engine->setRipple(centreX, centreY, power, frequency, speed, int(duration), easingKindOf(easing));
}

void SQSprite::setRipplePhase(float phase)
{
    engine->setRipplePhase(phase);
}

void SQSprite::setRaster(float rotate, float power, float frequency, float speed, float duration, int easing)
{
    // Unlike setRipple, the duration stays a float here.
    engine->setRaster(rotate, power, frequency, speed, duration, easingKindOf(easing));
}

void SQSprite::setRasterPhase(float phase)
{
    engine->setRasterPhase(phase);
}

void SQSprite::setLens(float centreX, float centreY, float power, float radius, float duration, int easing)
{
    // The centre is packed into a Vector2D before the call.
    engine->setLens(Kavro::Vector2D(centreX, centreY), power, radius, duration, easingKindOf(easing));
}

// ---- Split actions

void SQSprite::splitFace(int rows, int columns, float mergeRatio, int seed, int even)
{
    // Every argument goes to the engine unchanged.
    engine->splitFace(rows, columns, mergeRatio, seed, even);
}

void SQSprite::clearSplitAction()
{
    engine->clearSplitAction();
}

void SQSprite::pushSplitAction(SquirrelObject table)
{
    SplitActionDesc desc;
    // The default seed is the current system time, which a numeric "seed" key in the table
    // overrides. A non-table argument makes readSplitAction return false, and nothing is pushed.
    if (readSplitAction(table, desc, int32_t(systemTimeOf(getServices())))) engine->pushSplitAction(desc);
}

void SQSprite::beginSplitAction(float from, float to, float duration, int easing, int keepRunning)
{
    // The easing is converted, but the duration float and keepRunning pass through unchanged.
    engine->beginSplitAction(from, to, duration, easingKindOf(easing), keepRunning);
}

// ---- Scalar queries

float SQSprite::getFade()
{
    return engine->getFade();
}

float SQSprite::getColorHue()
{
    // Colour queries without a dedicated engine getter read the scaledValue of their own slot in
    // readEffects().colorEffect.
    return engine->readEffects().colorEffect[CSprite::Hue].scaledValue;
}

float SQSprite::getColorSaturation()
{
    return engine->readEffects().colorEffect[CSprite::Saturation].scaledValue;
}

float SQSprite::getColorBrightness()
{
    return engine->readEffects().colorEffect[CSprite::Brightness].scaledValue;
}

float SQSprite::getColorGlow()
{
    return engine->readEffects().colorEffect[CSprite::Glow].scaledValue;
}

float SQSprite::getNegaposiPower()
{
    return engine->readEffects().colorEffect[CSprite::Negaposi].scaledValue;
}

float SQSprite::getMonochromePower()
{
    return engine->readEffects().colorEffect[CSprite::Monochrome].scaledValue;
}

float SQSprite::getShadingPower()
{
    return engine->getShadingPower();
}

float SQSprite::getShadingDensity()
{
    return engine->getShadingDensity();
}

int SQSprite::getShadingLevel()
{
    return engine->getShadingLevel();
}

float SQSprite::getColorLevelMin()
{
    // The three colour-level queries read x, y and z of the one colorLevel.scaledValue vector,
    // matching the min, max and power order of setColorLevel.
    return engine->readEffects().colorLevel.scaledValue.x;
}

float SQSprite::getColorLevelMax()
{
    return engine->readEffects().colorLevel.scaledValue.y;
}

float SQSprite::getColorLevelPower()
{
    return engine->readEffects().colorLevel.scaledValue.z;
}

float SQSprite::getRadialBlurPower()
{
    return engine->getRadialBlurPower();
}

float SQSprite::getDirectionalBlurPower()
{
    return engine->getDirectionalBlurPower();
}

float SQSprite::getRipplePower()
{
    return engine->getRipplePower();
}

float SQSprite::getRippleFrequency()
{
    return engine->getRippleFrequency();
}

float SQSprite::getRippleSpeed()
{
    return engine->getRippleSpeed();
}

float SQSprite::getRipplePhase()
{
    return engine->getRipplePhase();
}

float SQSprite::getRasterRotate()
{
    return engine->getRasterRotate();
}

float SQSprite::getRasterPower()
{
    return engine->getRasterPower();
}

float SQSprite::getRasterFrequency()
{
    return engine->getRasterFrequency();
}

float SQSprite::getRasterSpeed()
{
    return engine->getRasterSpeed();
}

float SQSprite::getRasterPhase()
{
    return engine->getRasterPhase();
}

float SQSprite::getLensPower()
{
    return engine->getLensPower();
}

float SQSprite::getLensRadius()
{
    return engine->getLensRadius();
}

int SQSprite::isFading()
{
    // The is* state queries convert the engine's bool to 0 or 1 for the script.
    return int(engine->isFading());
}

int SQSprite::isMoving()
{
    return int(engine->isMoving());
}

int SQSprite::isScaling()
{
    return int(engine->isScaling());
}

int SQSprite::isRotating()
{
    return int(engine->isRotating());
}

int SQSprite::isShaking()
{
    return int(engine->isShaking());
}

int SQSprite::isTransitioning()
{
    return int(engine->isTransitioning());
}

int SQSprite::isOver(int firstFrameOnly)
{
    return engine->isOver(firstFrameOnly);
}

int SQSprite::isDown(int mode)
{
    // The script's mode number is converted with inputReadModeOf before the engine reads input.
    return engine->isDown(Kavro::inputReadModeOf(mode));
}

int SQSprite::isUp()
{
    // The engine always receives 1 here, because the script supplies no argument.
    return engine->isUp(1);
}

int SQSprite::isCaptureEnabled()
{
    // This reads the binding's own captureEnabled field, not the engine. SQSpriteRenderTarget is
    // the class that sets it in the code shown.
    return int(captureEnabled);
}

int SQSprite::isDeletedTexture()
{
    return int(engine->readRare().textureDeleted);
}

const char* SQSprite::getTransitionFilename()
{
    return engine->getTransitionFilename().c_str();
}

// ---- Vector queries

void SQSprite::getSize(HSQUIRRELVM vm)
{
    const std::vector<int32_t> rect = engine->getSize();
    // Entries 2 and 3 of the engine rectangle are returned as width and height, so the vector
    // needs at least four entries. The unused slots are written as zeros so no stale values remain
    // from earlier queries.
    setResults(vm, {float(rect[2]), float(rect[3]), 0.0f, 0.0f});
}

void SQSprite::getMove(HSQUIRRELVM vm)
{
    const Kavro::Vector3D at = engine->getMove();
    // The vector queries always write at least four slots, padding unused components with 0.
    setResults(vm, {at.x, at.y, at.z, 0.0f});
}

void SQSprite::getVertexMove(HSQUIRRELVM vm, int index)
{
    const Kavro::Vector2D offset = engine->getVertexMove(index);
    setResults(vm, {offset.x, offset.y, 0.0f, 0.0f});
}

void SQSprite::getScale(HSQUIRRELVM vm)
{
    const Kavro::Vector2D value = engine->getScale();
    setResults(vm, {value.x, value.y, 0.0f, 0.0f});
}

void SQSprite::getRotate(HSQUIRRELVM vm)
{
    const Kavro::Vector3D value = engine->getRotate();
    setResults(vm, {value.x, value.y, value.z, 0.0f});
}

void SQSprite::getScroll(HSQUIRRELVM vm)
{
    const Kavro::Vector2D value = engine->getScroll();
    setResults(vm, {value.x, value.y, 0.0f, 0.0f});
}

void SQSprite::getColor(HSQUIRRELVM vm, int vertex)
{
    // A vertex of 0 or more returns that one colour as r, g, b, a in slots 14 to 17.
    if (vertex >= 0)
    {
        const Kavro::ColorF c = engine->getColor(vertex);
        setResults(vm, {c.r, c.g, c.b, c.a});
        return;
    }
    // A negative vertex, for example -1, collects corners 0 to 3 and writes 16 values, with corner
    // 0's r, g, b, a in slots 14 to 17, up to corner 3's in slots 26 to 29.
    Kavro::ColorF c[4];
    for (int corner = 0; corner < 4; ++corner)
        c[corner] = engine->getColor(corner);
    setResults(vm, {c[0].r, c[0].g, c[0].b, c[0].a, c[1].r, c[1].g, c[1].b, c[1].a, c[2].r, c[2].g, c[2].b,
                c[2].a, c[3].r, c[3].g, c[3].b, c[3].a});
}

void SQSprite::getColorBalance(HSQUIRRELVM vm)
{
    const Kavro::Vector3D value = engine->getColorBalance();
    // The fourth slot is 1.0 here, not the 0 used by the other vector queries.
    setResults(vm, {value.x, value.y, value.z, 1.0f});
}

void SQSprite::getRadialBlurCenter(HSQUIRRELVM vm)
{
    // The engine getter is called once for x and again for y.
    setResults(vm, {engine->getRadialBlurCenter().x, engine->getRadialBlurCenter().y, 0.0f, 0.0f});
}

void SQSprite::getDirectionalBlurDirection(HSQUIRRELVM vm)
{
    setResults(vm, {engine->getDirectionalBlurDirection().x, engine->getDirectionalBlurDirection().y, 0.0f, 0.0f});
}

void SQSprite::getRippleCenter(HSQUIRRELVM vm)
{
    setResults(vm, {engine->getRippleCenter().x, engine->getRippleCenter().y, 0.0f, 0.0f});
}

void SQSprite::getLensCenter(HSQUIRRELVM vm)
{
    const Kavro::Vector2D value = engine->getLensCenter();
    setResults(vm, {value.x, value.y, 0.0f, 0.0f});
}

void SQSprite::getUVOffset(HSQUIRRELVM vm)
{
    const Kavro::Vector2D value = engine->getUVOffset();
    setResults(vm, {value.x, value.y, 0.0f, 0.0f});
}

// ---- Timers

float SQSprite::getMoveVertexTimer(int index)
{
    // The index passes to the engine unchecked. The timer setters below take the same raw index.
    return engine->getMoveVertexTimer(index);
}

float SQSprite::getColorTimer(int index)
{
    return engine->getColorTimer(index);
}

void SQSprite::setMoveVertexTimer(int index, float t)
{
    engine->setMoveVertexTimer(index, t);
}

void SQSprite::setColorTimer(int index, float t)
{
    engine->setColorTimer(index, t);
}

// ---- Images

int SQSprite::saveImage(const char* fileName, int width, int height, int format)
{
    // A null file name is passed as an empty string, and the engine's result is returned as is.
    return engine->saveImage(fileName ? fileName : "", width, height, format);
}

} // namespace Orvane::Squirrel
