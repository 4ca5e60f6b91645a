/*
 * Drives a sprite's motion. Fades, moves, scales, rotations and scrolls ease through animated
 * channels, while the Bézier and spline paths, shakes and the time scale live in the effect and
 * rare blocks that editEffects and editRare reach for change and readEffects and readRare only
 * read. A move clears both paths, and beginning a spline clears the Bézier path and places the
 * position on the spline at once. setTimeScale pushes one scale into every interpolator, the shake
 * and the movie. saveEffect and loadEffect store the shake effect as a typed chunk.
 */
#include "sprite/CSprite.h"

#include "core/CChunkReader.h"
#include "core/CChunkWriter.h"
#include "core/CFile.h"
#include "sprite/CEffectRandomShake.h"
#include "sprite/ReleaseHeld.h"
#include "sprite/SpriteChannels.h"

#include <kavro/IMovie.h>

namespace Orvane
{

namespace
{

using Kavro::Vector2D;
using Kavro::Vector3D;

// The zero offset getVertexMove returns for an index outside 0 to 3; it is held here so the
// returned reference outlives the call.
const Vector2D noOffset;

} // namespace

void CSprite::fade(float value, uint32_t time, EasingKind easing)
{
    animate(SpriteChannels::fade, *this, value, time, easing);
}

void CSprite::move(const Vector2D& to, uint32_t time, EasingKind easing)
{
    move(to.x, to.y, time, easing);
}

void CSprite::move(float x, float y, uint32_t time, EasingKind easing)
{
    // Keeps the position's current depth, so a 2D move leaves z as it is.
    move3D(x, y, position.scaledValue().z, time, easing);
}

void CSprite::move3D(float x, float y, float z, uint32_t time, EasingKind easing)
{
    animate(SpriteChannels::move, *this, Vector3D(x, y, z), time, easing);
    // A straight move replaces any path in progress, Bézier or spline.
    resetSpline();
    resetBezier();
}

void CSprite::moveVertex(int32_t index, float x, float y, uint32_t time, EasingKind easing)
{
    EffectState& e = editEffects();
    // A negative index eases all four corners to the same offset; an index from 0 to 3 eases only
    // that corner, and any other index eases none.
    for (int i = 0; i < 4; ++i)
        if (index < 0 || index == i)
            AnimatedChannel<Vector2D>::ease(e.vertexMove[i], Vector2D(x, y), time, easing);
    // A timed ease marks the sprite through the update while it runs.
    if (time == 0)
        dirty = 1;
}

void CSprite::scale(const Vector2D& value, uint32_t time, EasingKind easing)
{
    scale(value.x, value.y, time, easing);
}

void CSprite::scale(float x, float y, uint32_t time, EasingKind easing)
{
    animate(SpriteChannels::scale, *this, Vector2D(x, y), time, easing);
}

void CSprite::rotate(const Vector3D& angles, uint32_t time, EasingKind easing)
{
    rotate(angles.x, angles.y, angles.z, time, easing);
}

void CSprite::rotate(float x, float y, float z, uint32_t time, EasingKind easing)
{
    animate(SpriteChannels::rotate, *this, Vector3D(x, y, z), time, easing);
}

void CSprite::scroll(float x, float y, uint32_t time, EasingKind easing)
{
    AnimatedChannel<Vector2D>::ease(editEffects().scrollSpeed, Vector2D(x, y), time, easing);
    effectsQuiet = 0;
}

const Vector2D& CSprite::getVertexMove(const int32_t& index)
{
    // For example, index 2 gives the third corner's current offset, while -1 or 4 give the zero
    // offset.
    return index >= 0 && index < 4 ? readEffects().vertexMove[index].scaledValue : noOffset;
}

// Without the block both paths stand empty and finished, as a reset leaves them: every move resets them.
void CSprite::resetBezier()
{
    if (!effectState)
        return;
    effectState->bezier.reset();
    effectState->bezier.progress.complete();
}

void CSprite::setBezier(const Vector3D& point)
{
    editEffects().bezier.addPoint(point);
}

void CSprite::beginBezier(float duration, EasingKind easing)
{
    CBezier<Vector3D>& bezier = editEffects().bezier;
    // Only a begin that succeeds (a non-negative result) takes the rare block's time scale; a
    // failed begin leaves the progress as it was.
    if (bezier.begin(duration, int32_t(easing)) >= 0)
        bezier.progress.timeScale = readRare().timeScale;
}

void CSprite::resetSpline()
{
    if (effectState)
        effectState->spline.reset();
}

void CSprite::setSpline(const Vector3D& point, const float& time, float weight)
{
    editEffects().spline.addPoint(point, time, weight);
}

void CSprite::beginSpline(uint32_t duration, EasingKind easing)
{
    CTimedNouniformSpline<Vector3D>& spline = editEffects().spline;
    spline.begin(float(duration), int32_t(easing));
    resetBezier();
    // Ends any running ease of the position and puts it on the spline's current point, so the
    // sprite does not jump when the path starts.
    position.complete();
    position.place(spline.current);
    dirty = 1;
}

namespace
{

template <class Effect>
CEffectShake* startShake(CEffectShake*& held, float timeScale, const Vector3D& from, const Vector3D& to,
                         uint32_t period, uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing)
{
    // Drops any shake already held, so a sprite has at most one shake effect, plain or random.
    releaseHeld(held);
    held = new Effect;
    held->begin(from, to, period, mode, duration, easing, swingEasing);
    // The new effect takes the sprite's time scale, so it runs at the same pace as the rest of its
    // motion.
    held->setTimeScale(timeScale);
    return held;
}

} // namespace

void CSprite::shake(const Vector3D& startAmplitude, const Vector3D& endAmplitude, uint32_t period, uint32_t mode,
                    uint32_t duration, int32_t easing, int32_t swingEasing)
{
    RareState& r = editRare();
    startShake<CEffectShake>(r.shakeEffect, r.timeScale, startAmplitude, endAmplitude, period, mode, duration, easing,
                             swingEasing);
}

void CSprite::randomShake(const Vector3D& startAmplitude, const Vector3D& endAmplitude, uint32_t period,
                          uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing)
{
    RareState& r = editRare();
    startShake<CEffectRandomShake>(r.shakeEffect, r.timeScale, startAmplitude, endAmplitude, period, mode, duration,
                                   easing, swingEasing);
}

Vector3D CSprite::shakeOffset() const
{
    // Only a shaking effect moves the sprite; a finished or stopped one leaves it at rest.
    const CEffectShake* shakeEffect = readRare().shakeEffect;
    if (!shakeEffect || !shakeEffect->isShaking())
        return {};
    return shakeEffect->getOffset();
}

int CSprite::updateShake()
{
    CEffectShake* shakeEffect = readRare().shakeEffect;
    // Returns 1 only when a shake was advanced by this call, 0 when there is none or it has
    // stopped.
    if (!shakeEffect || !shakeEffect->isShaking())
        return 0;
    shakeEffect->update();
    return 1;
}

void CSprite::EffectState::setTimeScale(float s)
{
    // A fold expression sets timeScale on each argument in turn, so every interpolator listed must
    // have a timeScale member.
    auto scaleAll = [s](auto&... interpolators) { ((interpolators.timeScale = s), ...); };
    scaleAll(transitionValue, volume, bezier.progress, spline.progress, scrollSpeed, radialBlur.power,
             directionalBlur.power, colorLevel, ripple.power, ripple.frequency, ripple.speed, raster.power,
             raster.frequency, raster.speed, raster.rotation, lens.center, lens.power, lens.radius, splitAction,
             colorBalance);
    for (auto& effect : colorEffect)
        effect.timeScale = s;
    for (auto& colour : vertexColor)
        colour.timeScale = s;
}

void CSprite::setTimeScale(float s)
{
    // The starting value needs no block.
    if (rare || s != 1.0f)
        editRare().timeScale = s;
    for (auto* motion : {&position, &rotation})
        motion->setTimeScale(s);
    scaling.setTimeScale(s);
    opacity.setTimeScale(s);
    // A block made later takes the time scale when it is made.
    if (effectState)
        effectState->setTimeScale(s);
    if (CEffectShake* shakeEffect = readRare().shakeEffect)
        shakeEffect->setTimeScale(s);
    if (Kavro::IMovie* movie = readRare().movie)
        movie->setSpeed(s);
}

void CSprite::setActionCompatibleMode(const int32_t& mode)
{
    actionCompatible = mode == 1;
    dirty = 1;
}

int CSprite::saveEffect(CFile& file)
{
    CChunkWriter chunk(file);
    const CEffectShake* shakeEffect = readRare().shakeEffect;
    // Type 0 stands for no shake; only a non-zero type writes a marker and the effect's own record
    // after it.
    const uint32_t type = shakeEffect ? shakeEffect->type : 0;
    bool ok = chunk.fieldDword(type);
    if (ok && shakeEffect && type != 0)
        ok = chunk.marker() && shakeEffect->save(file);
    // Returns 1 only when every write succeeded and the chunk closed.
    return chunk.close() && ok ? 1 : 0;
}

int CSprite::loadEffect(CFile& file)
{
    CChunkReader chunk(file);
    uint32_t type = 0;
    // When the type cannot be read, the current shake is left untouched.
    if (!chunk.fieldDword(type))
        return chunk.finish();
    // Any shake held is dropped before the record's own shake is made, so a type other than 1 or 2
    // makes no new one.
    if (rare)
        releaseHeld(rare->shakeEffect);
    if (type == 1 || type == 2)
    {
        CEffectShake*& shakeEffect = editRare().shakeEffect;
        // Type 1 makes the plain shake and type 2 the random one.
        shakeEffect = type == 1 ? new CEffectShake : new CEffectRandomShake;
        if (!(chunk.marker() && chunk.check(shakeEffect->load(file) != 0)))
        {
            // A damaged record leaves the effect in place but still, so nothing divides by its fields.
            shakeEffect->timeline.active = 0;
            shakeEffect->swing.active = 0;
        }
    }
    return chunk.finish();
}

} // namespace Orvane
