/*
 * Implements the sprite's life and its frame steps: the constructors for a texture, a colour or a
 * movie, making the library quad, the world matrix, update (interpolators, paths, shake, effects),
 * render (pushing changes and relaying the geometry) and draw. Two blocks are made lazily.
 * readRare and readEffects answer shared defaults without allocating, while editRare and
 * editEffects create the block, so setters such as setCenter avoid editing when the value equals
 * the default. Setters and updateOwnWorldMatrix raise dirty, which render turns into
 * updateGeometry. create or createColorTexture must run before draw finds a quad, and each drops
 * any earlier quad first.
 */
#include "sprite/CSprite.h"

#include "core/Services.h"
#include "core/CSoundManager.h"
#include "core/CVolumeControl.h"
#include "core/CTextureWacher.h"
#include "core/IRenderTarget.h"
#include "sprite/CEffectShake.h"
#include "sprite/CSpriteDisplacementMap.h"
#include "sprite/CSpriteMask.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/ICamera.h>
#include <kavro/ICore.h>
#include <kavro/IFileSystem.h>
#include <kavro/IMovie.h>
#include <kavro/IRenderDevice.h>
#include <kavro/Limits.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>
#include <kavro/ISpriteQuad.h>
#include <kavro/Quaternion.h>
#include <kavro/Ref.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace Orvane
{

namespace
{

using Kavro::Matrix4x4;
using Kavro::Vector2D;
using Kavro::Vector3D;

// Corners are indexed 0..3; getColor and getVertex answer all zero for any other index.
bool validCorner(int32_t index)
{
    return index >= 0 && index < 4;
}

// Bitwise comparison: unlike ==, it tells -0.0 from 0.0 and finds identical NaNs equal, so a
// matrix holding NaNs still compares unchanged with itself.
template <class T> bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// v x 0 is a zero for a finite v and NaN for an infinite or NaN one, so the sum is zero only when every
// value is finite (one add each, no branch).
bool allFinite(std::initializer_list<float> values)
{
    float zeros = 0.0f;
    for (float v : values)
        zeros += v * 0.0f;
    // Example: {1, inf} sums 0 + NaN = NaN, and NaN == 0 is false; {1, 2} sums 0, which passes.
    return zeros == 0.0f;
}

} // namespace

// The texture may be null here; when present the sprite takes one reference, which the destructor
// releases.
CSprite::CSprite(Services* services, Kavro::ITexture* texture_, const Vector2D& at, const int32_t rect_[4])
    : CRenderingTaskObject(services), texture(texture_)
{
    std::copy(rect_, rect_ + 4, rect);
    if (texture)
        texture->addRef();
    initialise(at);
}

// The texture is dereferenced at once. rect x and y keep their zero defaults, so the source
// rectangle covers the whole texture.
CSprite::CSprite(Services* services, Kavro::ITexture* texture_) : CRenderingTaskObject(services), texture(texture_)
{
    texture->addRef();
    rect[2] = texture->getSize()[0];
    rect[3] = texture->getSize()[1];
    initialise({});
}

// No texture and no reference to hold: the quad comes later from createColorTexture.
CSprite::CSprite(Services* services, const Vector2D& at, const int32_t rect_[4]) : CRenderingTaskObject(services)
{
    std::copy(rect_, rect_ + 4, rect);
    initialise(at);
}

CSprite::CSprite(Services* services, Kavro::IMovie* player, const Vector2D& at) : CRenderingTaskObject(services)
{
    // The movie pointer lives in the rare block, so the block is made before anything else.
    RareState& r = editRare();
    r.movie = player;
    rect[2] = player->getWidth();
    rect[3] = player->getHeight();
    initialise(at);
    if (Kavro::IRenderDevice* device = renderDeviceOf(getServices()))
        texture = device->createTexture(rect[2], rect[3], 1, 0);
    // This reference is released in the destructor together with the rare block's movie.
    player->addRef();
    player->updateFrame(texture);
    // The control is made even without a sound manager; it is then neither registered nor given a
    // type volume.
    r.volumeControl = new CVolumeControl;
    if (CSoundManager* manager = soundManagerOf(getServices()))
    {
        manager->addVolumeControl(r.volumeControl);
        r.volumeControl->typeVolume = manager->getTypeVolume(4);
    }
}

// setAt puts from and to on one value with no duration, so each of these starts idle at its
// resting value: white corners, no scroll, full volume, a neutral balance and a colour level of
// (0, 1, 1).
CSprite::EffectState::EffectState()
{
    for (auto& colour : vertexColor)
        setAt(colour, Vector3D(1.0f, 1.0f, 1.0f));
    setAt(scrollSpeed, Vector2D());
    setAt(volume, 1.0f);
    setAt(colorBalance, Vector3D(1.0f, 1.0f, 1.0f));
    setAt(colorLevel, Vector3D(0.0f, 1.0f, 1.0f));
}

CSprite::EffectState& CSprite::makeEffects()
{
    // editEffects calls this only while effectState is null, so no existing block is thrown away.
    effectState = std::make_unique<EffectState>();
    // As if setTimeScale had reached the block's interpolators when it ran.
    if (const float timeScale = readRare().timeScale; timeScale != 1.0f)
        effectState->setTimeScale(timeScale);
    return *effectState;
}

// The one default instance that readRare answers for every sprite without its own block; it is
// const and never written.
const CSprite::RareState CSprite::restingRare;

CSprite::RareState& CSprite::makeRare()
{
    rare = std::make_unique<RareState>();
    return *rare;
}

// Each motion starts idle at its resting value; frameCount takes the clock now, and update
// refreshes it every frame.
void CSprite::initialise(const Vector2D& at)
{
    setAt(opacity, 1.0f);
    setAt(position, Vector3D(at.x, at.y, 0.0f));
    setAt(scaling, Vector2D(1.0f, 1.0f));
    setAt(rotation, Vector3D());
    frameCount = currentFrameCount();
}

// The texture watch goes before the quads and texture it refers to. The rare members are released
// only when the block exists: a sprite that never made it holds none of them.
CSprite::~CSprite()
{
    stopWatchingTexture();
    dropTransitionMask();
    releaseHeld(colorSprite);
    releaseHeld(sceneSprite);
    releaseHeld(texture);
    if (!rare)
        return;
    releaseHeld(rare->camera);
    releaseHeld(rare->displacementMap);
    releaseHeld(rare->shakeEffect);
    releaseHeld(rare->mask);
    releaseHeld(rare->movie);
    dropVolumeControl();
}

Kavro::IQuad* CSprite::baseQuad() const
{
    if (sceneSprite)
        return sceneSprite;
    return colorSprite;
}

// create and createColorTexture both start here, so making a sprite again releases the old quads
// and watch before new ones are made.
void CSprite::dropQuads()
{
    stopWatchingTexture();
    releaseHeld(sceneSprite);
    releaseHeld(colorSprite);
}

CTextureWacher* CSprite::textureWatcher() const
{
    return textureWatcherOf(getServices());
}

void CSprite::stopWatchingTexture()
{
    watchingTexture = 0;
    // watchingTexture is cleared even when there is no callback to remove.
    if (!rare || !rare->colorTextureCallback)
        return;
    if (CTextureWacher* watcher = textureWatcher())
        watcher->removeCallback(rare->colorTextureCallback);
    releaseHeld(rare->colorTextureCallback);
}

void CSprite::watchTexture()
{
    // A texture with no file name, or an empty one, gives the watcher nothing to look up.
    if (!texture || !texture->getFileName() || !*texture->getFileName())
        return;
    // The watcher tracks only the names of textures that can go away (render surfaces) and refuses others.
    CTextureWacher* watcher = textureWatcher();
    CColorTextureCallback*& callback = editRare().colorTextureCallback;
    // The callback is stored in the rare block before registering; if the watcher is missing or
    // refuses, it is released again and watchingTexture stays 0.
    callback = makeTextureCallback();
    if (!watcher || !watcher->addCallback(texture->getFileName(), callback))
    {
        releaseHeld(callback);
        return;
    }
    // render reads this flag to apply the scene sprite again every frame.
    watchingTexture = 1;
}

void CSprite::afterQuadMade()
{
    dirty = 1;
    // Passing the stored values back through the setters raises dirty. For a sprite without the
    // rare block they equal restingRare's, so no block is made.
    setCenter(readRare().center);
    setPivot(readRare().pivot);
    // One update and geometry pass lays the new quad out at once; the blend mode is then handed to
    // it, since it lives on the sprite rather than on the quad.
    update();
    updateGeometry();
    setBlendMode(blendMode);
}

int CSprite::create()
{
    dropQuads();
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    // A missing device answers the same -1 as a device that gives no quad.
    sceneSprite = device ? device->createSprite(texture, 1, 1, 1) : nullptr;
    if (!sceneSprite)
        return -1;
    // For a clickable sprite with pixel hit testing, the mask is built again from the texture the
    // new quad shows.
    if (readRare().clickable && readRare().pixelHitTest)
        buildHitMask();
    afterQuadMade();
    // Only the textured quad is watched; createColorTexture has no texture to watch.
    watchTexture();
    return 0;
}

int CSprite::createColorTexture(const uint8_t color[4])
{
    dropQuads();
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    colorSprite = device ? device->createColorQuad(1) : nullptr;
    if (!colorSprite)
        return -1;
    // 1/255 maps bytes 0..255 onto 0..1; for example 128 becomes about 0.502.
    const float toUnit = 0.003921569f;
    const Vector3D rgb(float(color[0]) * toUnit, float(color[1]) * toUnit, float(color[2]) * toUnit);
    // editEffects makes the effect block, so every colour sprite has one.
    EffectState& e = editEffects();
    for (int i = 0; i < 4; ++i)
    {
        setAt(e.vertexColor[i], rgb);
        // cornerColours keeps all four bytes as given, but cornerColour replaces the top byte with
        // the sprite's opacity when it hands the colour over.
        std::memcpy(&e.cornerColours[i], color, 4);
    }
    vertexColorDirty = 1;
    afterQuadMade();
    return 0;
}

int CSprite::setParentFrame(CFrame* parent)
{
    // Only a non-null parent is checked; null detaches and answers 0.
    if (parent && isAtOrAbove(parent))
    {
        setParent(nullptr);
        return -1;
    }
    setParent(parent);
    return 0;
}

Vector2D CSprite::getViewSize()
{
    return {float(rect[2]), float(rect[3])};
}

Vector3D CSprite::getWorldScale()
{
    return readRare().worldScale;
}

Vector2D CSprite::turningOffset() const
{
    const float w = float(rect[2]), h = float(rect[3]);
    const Vector3D& ws = readRare().worldScale;
    const Vector2D& center = readRare().center;
    const Vector2D& pivot = readRare().pivot;
    // Example: width 100, height 40, centre (0, 0), no pivot and a world scale of 1 give (-50,
    // -20); the default centre (0.5, 0.5) with no pivot gives (0, 0).
    return {((center.x - 0.5f) * w + pivot.x) * ws.x, ((center.y - 0.5f) * h + pivot.y) * ws.y};
}

void CSprite::updateOwnWorldMatrix()
{
    // Kept to detect a change, and to hand keepDrawnProjection the matrix the sprite was last
    // drawn with.
    const Matrix4x4 previous = world;
    const float w = float(rect[2]), h = float(rect[3]);
    const Vector2D pv = getParentViewSize();
    // Without the block: no camera, no shake, a world scale of 1 and the turning point in the middle.
    const RareState& r = readRare();
    const Vector3D& ws = r.worldScale;
    const Vector2D o = turningOffset();
    Kavro::ICamera* camera = r.camera;

    Vector3D p = position.scaledValue() + (r.shakeEffect ? shakeOffset() : Vector3D());
    if (camera)
    {
        // With a camera, the position is scaled by the world scale about the middle of the parent
        // view: view width 800, ws.x 2 and p.x 100 give 200 + (800 - 1600) x 0.5 = -200.
        p.x = p.x * ws.x + (pv.x - pv.x * ws.x) * 0.5f;
        p.y = p.y * ws.y + (pv.y - pv.y * ws.y) * 0.5f;
    }
    // Moves the quad from a centred placement to the view's top-left, with y up: without a camera,
    // a view of 800 x 600 and a sprite of 100 x 40 give (-350, 280).
    const Vector2D placed = camera ? Vector2D(-0.5f * (pv.x - w * ws.x), 0.5f * (pv.y - h * ws.y))
                                   : Vector2D(-0.5f * (pv.x - w), 0.5f * (pv.y - h));
    const Vector3D turn = rotation.scaledValue();
    const Vector2D s = scaling.scaledValue();
    Matrix4x4 m;
    // The shortcut needs no action-compatible mode, no rotation and only finite values; with an
    // infinity, 0 times it would turn the chain's zero terms into NaN, so those cases take the
    // full chain.
    if (!actionCompatible && turn == Vector3D() &&
        allFinite({s.x, s.y, o.x, o.y, p.x, p.y, p.z, placed.x, placed.y}))
    {
        // Unturned: the chain below written out. Its products add only zero terms to these sums, so the
        // matrix is the same but for the sign of zeros.
        m.m[0][0] = s.x;
        m.m[1][1] = s.y;
        m.m[3][0] = ((-o.x * s.x + o.x) + p.x) + placed.x;
        m.m[3][1] = ((o.y * s.y + -o.y) + -p.y) + placed.y;
        m.m[3][2] = p.z;
    }
    else
    {
        // Applied left to right: move the turning point to the origin, scale, rotate, move back,
        // then place at the position and within the view.
        m = Matrix4x4::GetTranslation(-o.x, o.y, 0.0f) * Matrix4x4::GetScaling(s.x, s.y, 1.0f);
        if (actionCompatible)
        {
            // Action-compatible mode composes separate X, Y and Z axis quaternions; the other mode
            // uses one ZXY rotation. Both negate the angles.
            Kavro::Quaternion q = Kavro::Quaternion::GetRotationAxis({1.0f, 0.0f, 0.0f}, -turn.x);
            q *= Kavro::Quaternion::GetRotationAxis({0.0f, 1.0f, 0.0f}, -turn.y);
            q *= Kavro::Quaternion::GetRotationAxis({0.0f, 0.0f, 1.0f}, -turn.z);
            m *= Matrix4x4().RotationQuaternion(q);
        }
        else
        {
            m *= Matrix4x4::GetRotationZXY(-turn.x, -turn.y, -turn.z);
        }
        m *= Matrix4x4::GetTranslation(o.x, -o.y, 0.0f);
        m *= Matrix4x4::GetTranslation(p.x, -p.y, p.z);
        m *= Matrix4x4::GetTranslation(placed.x, placed.y, 0.0f);
    }

    if (CFrame* parent = getParent())
    {
        // The local matrix is applied before the parent's.
        world = m * parent->world;
        const Vector3D P = getParentWorldMatrix().GetPosition();
        const Vector3D parentScale = parent->getWorldScale();
        const Vector3D s(ws.x / parentScale.x, ws.y / parentScale.y, ws.z / parentScale.z);
        // Moves the sprite by how far the parent's position shifts when scaled by this sprite's
        // world scale over the parent's; equal world scales give a ratio of 1 and no shift.
        const Vector3D d = P.TransformCoord(Matrix4x4::GetScaling(s.x, s.y, s.z)) - P;
        world *= Matrix4x4::GetTranslation(d.x, d.y, d.z);
    }
    else
    {
        world = m;
    }
    // Only a bitwise change raises dirty; the projection drawn with the previous matrix is kept so
    // that the mouse still finds the sprite where it was drawn.
    if (!sameBits(world, previous))
    {
        dirty = 1;
        keepDrawnProjection(previous);
    }
}

uint32_t CSprite::currentFrameCount() const
{
    // The core's millisecond clock stands for the frame counter: it moves once per frame.
    return milliTimeOf(getServices());
}

namespace
{

// Advances each interpolator; true when any of them ran. Each update comes before the test of what ran
// already, so none is skipped once one has run.
template <class... I> bool advance(I&... interpolators)
{
    bool ran = false;
    ((ran = interpolators.update() != 0 || ran), ...);
    return ran;
}

// Ripple and raster phases run at the frame's speed while power, frequency and speed are all non-zero
// (NaN counts as non-zero), and stay within (-1, 1).
void advancePhase(float& phase, float power, float frequency, float speed, float frameSpeed, float timeScale,
                  uint32_t& dirty)
{
    if (power == 0.0f || frequency == 0.0f || speed == 0.0f)
        return;
    phase += frameSpeed * speed * timeScale;
    // Example: 0.9 plus a step of 0.3 is 1.2, and subtracting trunc(1.2) = 1 leaves 0.2; -1.5
    // becomes -0.5, keeping its sign.
    if (std::fabs(phase) >= 1.0f)
        phase -= std::trunc(phase);
    dirty = 1;
}

} // namespace

int CSprite::update()
{
    // A camera can change the view without touching the sprite, so a sprite with one is dirty at
    // every update.
    if (viewCamera())
        dirty = 1;
    // Pointer state lives in the rare block; without one the sprite is not clickable.
    if (rare)
        updatePointer();
    if (rare && rare->movie)
    {
        // A running volume ease comes first, and otherwise a pending change on the control;
        // applyVolume runs at most once per update.
        if (effectState && effectState->volume.update())
            applyVolume();
        else if (rare->volumeControl && rare->volumeControl->hasPendingChange())
            applyVolume();
    }
    // An idle interpolator does nothing when advanced, and only a start wakes one: while the four were
    // idle at the last update and nothing has started since, they are not read at all.
    const uint32_t starts = InterpolatorStarts();
    const bool startedSince = quietAt != starts;
    if (!motionQuiet || startedSince)
    {
        if (advance(opacity, position, scaling, rotation))
            dirty = 1;
        // Taken after advancing, so an ease that ended in this update lets the motion be skipped
        // from the next one on.
        motionQuiet = !(opacity.active() | position.active() | scaling.active() | rotation.active()) ? 1 : 0;
    }
    if (effectState && updatePaths(*effectState))
        dirty = 1;
    if (rare && rare->shakeEffect && updateShake())
        dirty = 1;
    // The effects touch only their own state, so they may run after the motion; while they are all
    // idle and nothing has been started since, running them would change nothing. Without the block
    // there is nothing to run.
    if (effectState && (!effectsQuiet || startedSince))
    {
        updateEffects();
        effectsQuiet = effectsIdle() ? 1 : 0;
    }
    // Without this refresh, startedSince would stay true after any start and neither skip would
    // happen again.
    quietAt = starts;
    frameCount = currentFrameCount();
    return 0;
}

bool CSprite::updatePaths(EffectState& e)
{
    bool moved = false;
    if (e.bezier.update())
    {
        // When both paths run in one update, the spline's point is placed last and wins.
        position.place(e.bezier.current);
        moved = true;
    }
    if (e.spline.update())
    {
        position.place(e.spline.current);
        moved = true;
    }
    return moved;
}

void CSprite::updateEffects()
{
    EffectState& e = *effectState;
    if (e.transitionValue.update())
        e.transitionDirty = 1;
    e.scrollSpeed.update();
    // Scrolling adds speed x time scale once per update, not per elapsed time; any non-zero speed
    // makes the rare block and raises dirty.
    if (e.scrollSpeed.scaledValue.x != 0.0f || e.scrollSpeed.scaledValue.y != 0.0f)
    {
        editRare().uvOffset += e.scrollSpeed.scaledValue * e.scrollSpeed.timeScale;
        dirty = 1;
    }
    if (e.colorLevel.update())
        e.colorLevelDirty = 1;
    if (e.radialBlur.power.update())
        e.radialBlur.dirty = 1;
    if (e.directionalBlur.power.update())
        e.directionalBlur.dirty = 1;
    const Services* services = getServices();
    // Without services the phase steps as if at a frame speed of 1.
    const float frameSpeed = services ? services->frameSpeed : 1.0f;
    for (Wave* wave : {&e.ripple, &e.raster})
    {
        // Only the raster's rotation is advanced here; the ripple's is left alone.
        if (wave == &e.raster && e.raster.rotation.update())
            e.raster.dirty = 1;
        if (advance(wave->power, wave->frequency))
            wave->dirty = 1;
        // A speed change alone raises no mark; advancePhase raises the wave's mark whenever the
        // wave is moving.
        wave->speed.update();
        advancePhase(wave->phase, wave->power.scaledValue, wave->frequency.scaledValue, wave->speed.scaledValue,
                     frameSpeed, readRare().timeScale, wave->dirty);
    }
    if (advance(e.lens.center, e.lens.radius, e.lens.power))
        e.lens.dirty = 1;
    for (int i = 0; i < ColorEffectCount; ++i)
        if (e.colorEffect[i].update())
            e.colorEffectDirty[i] = 1;
    for (auto& colour : e.vertexColor)
        if (colour.update())
            vertexColorDirty = 1;
    if (e.colorBalance.update())
        e.colorBalanceDirty = 1;
    updateSplitActionTime();
    // Corner offsets change the geometry, so they raise the sprite's own dirty rather than an
    // effect mark.
    for (auto& corner : e.vertexMove)
        if (corner.update())
            dirty = 1;
}

bool CSprite::effectsIdle() const
{
    const EffectState& e = readEffects();
    // A fold over &&: true when none of the listed interpolators is active.
    const auto idle = [](const auto&... interpolators) { return (... && !interpolators.active); };
    // advancePhase's condition for standing still.
    const auto still = [](const Wave& wave) {
        return wave.power.scaledValue == 0.0f || wave.frequency.scaledValue == 0.0f || wave.speed.scaledValue == 0.0f;
    };
    return idle(e.transitionValue, e.scrollSpeed, e.colorLevel, e.radialBlur.power, e.directionalBlur.power,
                e.raster.rotation, e.ripple.power, e.ripple.frequency, e.ripple.speed, e.raster.power,
                e.raster.frequency, e.raster.speed, e.lens.center, e.lens.radius, e.lens.power, e.colorBalance,
                e.splitAction, e.vertexColor[0], e.vertexColor[1], e.vertexColor[2], e.vertexColor[3],
                e.vertexMove[0], e.vertexMove[1], e.vertexMove[2], e.vertexMove[3]) &&
           std::none_of(std::begin(e.colorEffect), std::end(e.colorEffect),
                        [](const auto& effect) { return effect.active != 0; }) &&
           e.scrollSpeed.scaledValue.x == 0.0f && e.scrollSpeed.scaledValue.y == 0.0f && still(e.ripple) &&
           still(e.raster) && !(e.splitActionRunning != 0 && e.splitAction.duration > 0.0f);
}

void CSprite::packVertexColours()
{
    EffectState& e = editEffects();
    for (int i = 0; i < 4; ++i)
    {
        const Vector3D c = e.vertexColor[i].scaledValue;
        const float channels[3] = {c.x, c.y, c.z};
        // The top byte of each corner is kept; red, green and blue go into bytes 0, 1 and 2,
        // clamped and truncated: (1.0, 0.5, -0.2) gives 255, 127, 0.
        uint32_t packed = e.cornerColours[i] & 0xFF000000u;
        for (int k = 0; k < 3; ++k)
            packed |= uint32_t(std::clamp(channels[k] * 255.0f, 0.0f, 255.0f)) << (8 * k);
        e.cornerColours[i] = packed;
    }
}

int CSprite::render()
{
    // Effects, a movie and a colour balance need one of the blocks.
    if (effectState)
        applySplitAction();
    if (effectState || rare)
        pushEffects();
    // Packing waits until render, so several setColor calls in one frame pack once.
    if (vertexColorDirty)
    {
        packVertexColours();
        dirty = 1;
        vertexColorDirty = 0;
    }
    if (effectState)
        pushColourBalance();
    // Everything drawn into a surface that changed size this frame lays itself out again.
    if (IRenderTarget* surface = getSurface(); surface && surface->isResized())
        dirty = 1;
    if (watchingTexture && sceneSprite)
        sceneSprite->apply();
    // dirty is taken before updateGeometry; kept as prevDirty, it makes the next render lay the
    // sprite out once more after the marks stop.
    const uint32_t dirtyNow = dirty;
    if (dirty || prevDirty || viewCamera())
        updateGeometry();
    prevDirty = dirtyNow != 0;
    cornersPlaced = true;
    return 0;
}

void CSprite::layOutUndrawn()
{
    if (!isClickable())
        return;
    updateGeometry();
    cornersPlaced = true;
}

int CSprite::draw()
{
    // alpha is the opacity byte of the last geometry update, so a hidden or fully faded sprite
    // draws nothing and answers 0, not -1.
    if (!visible || alpha == 0)
        return 0;
    Kavro::IQuad* quad = baseQuad();
    // Answers -1 only for a visible sprite with no quad made.
    if (!quad)
        return -1;
    quad->draw({0.0f, 0.0f}, nullptr, 1.0f);
    return 0;
}

int CSprite::drawInstance(const Vector3D* atPosition, float alpha, const Vector2D* atScale, const Vector3D* atRotation)
{
    // Nothing but the values changes in between, so the saved interpolators put everything back.
    CCompactInterpolator<float> savedFade = opacity;
    CCompactInterpolator<Vector3D> savedMove = position;
    CCompactInterpolator<Vector2D> savedScale = scaling;
    CCompactInterpolator<Vector3D> savedRotate = rotation;
    opacity.place(alpha);
    // The three pointers must not be null; they are dereferenced unchecked.
    position.place(*atPosition);
    scaling.place(*atScale);
    rotation.place(*atRotation);
    updateWorldMatrix();
    updateGeometry();
    draw();
    // The moves restore the four interpolators whole, with any running ease, and dirty makes the
    // next render lay the sprite out again at its real values.
    opacity = std::move(savedFade);
    position = std::move(savedMove);
    scaling = std::move(savedScale);
    rotation = std::move(savedRotate);
    dirty = 1;
    return 0;
}

float CSprite::getCameraDepth(Kavro::ICamera* asked)
{
    if (!isInCamera(asked))
        return 0.0f;
    Kavro::Vector4D corners[4];
    screenCorners(corners);
    // Starting at -FLT_MAX, any corner replaces it; corner z values of 0.2, 0.5, 0.4 and 0.1 give
    // 0.5.
    float depth = -FLT_MAX;
    for (const auto& vertex : corners)
        depth = std::max(depth, vertex.z);
    return depth;
}

void CSprite::buildHitMask()
{
    // A missing texture, a format other than 1 or a failed lock switches pixel hit testing off,
    // but only when a rare block already exists.
    if (!texture || texture->getFormat() != 1 || texture->lock(6, nullptr) < 0)
    {
        if (rare)
            rare->pixelHitTest = 0;
        return;
    }
    // Negative sizes count as 0 and give an empty mask; the mask is row-major at the rectangle's
    // size, one byte per pixel.
    const int32_t w = std::max(rect[2], 0), h = std::max(rect[3], 0);
    std::vector<uint8_t>& hitMask = editRare().hitMask;
    hitMask.assign(size_t(w) * size_t(h), 0);
    const int32_t textureW = texture->getSize()[0], textureH = texture->getSize()[1];
    const auto* bits = static_cast<const uint8_t*>(texture->getData());
    const int pitch = texture->getPitch();
    // Only the part of the rectangle that lies on the texture is read; the rest stays transparent.
    const int32_t firstRow = std::max(0, -rect[1]), lastRow = std::min(h, textureH - rect[1]);
    const int32_t firstColumn = std::max(0, -rect[0]), lastColumn = std::min(w, textureW - rect[0]);
    // With no data pointer nothing is read, but the texture is still unlocked.
    for (int32_t r = firstRow; bits && r < lastRow; ++r)
    {
        const uint8_t* row = bits + size_t(pitch) * size_t(rect[1] + r);
        for (int32_t c = firstColumn; c < lastColumn; ++c)
            hitMask[size_t(r) * size_t(w) + size_t(c)] = row[4 * size_t(rect[0] + c) + 3];
    }
    texture->unlock();
}

void CSprite::setPixelHitTest(uint32_t flag)
{
    // Switching off on a sprite without the block needs nothing: the resting value is already 0.
    if (!flag && !rare)
        return;
    RareState& r = editRare();
    r.pixelHitTest = flag;
    // A mask is built only when none exists yet; setRect and setClickable build it again.
    if (flag && r.hitMask.empty())
        buildHitMask();
}

void CSprite::setClickable(uint32_t clickableFlag, uint32_t pixelHitTestFlag)
{
    if (!clickableFlag && !pixelHitTestFlag && !rare)
        return;
    RareState& r = editRare();
    // A sprite that stops answering, or starts to answer on its opaque pixels alone, has been over them for
    // no frames: under a resting mouse, its next frame over counts as a first one.
    if (!clickableFlag || (pixelHitTestFlag && !r.pixelHitTest))
        r.overFrames = 0;
    r.clickable = clickableFlag;
    r.pixelHitTest = pixelHitTestFlag;
    // Unlike setPixelHitTest, this builds the mask again even when one exists.
    if (clickableFlag && pixelHitTestFlag)
        buildHitMask();
}

void CSprite::setRect(const int32_t value[4])
{
    std::copy(value, value + 4, rect);
    // A new rectangle changes which texels the mask covers, so a clickable pixel-tested sprite
    // builds it again.
    if (readRare().clickable && readRare().pixelHitTest)
        buildHitMask();
}

void CSprite::setScreenRect(const int32_t value[4])
{
    std::copy(value, value + 4, editRare().screenRect);
}

void CSprite::setColor(int32_t index, float r, float g, float b, float time, EasingKind easing)
{
    const int32_t curve = int32_t(easing);
    const uint32_t duration = toWholeMilliseconds(time);
    const Vector3D target(r, g, b);
    EffectState& e = editEffects();
    for (int i = 0; i < 4; ++i)
        if (index < 0 || index == i)
            e.vertexColor[i].set(e.vertexColor[i].scaledValue, target, duration, curve);
    vertexColorDirty = 1;
}

Kavro::ColorF CSprite::getColor(int32_t index)
{
    if (!validCorner(index))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const Vector3D c = readEffects().vertexColor[index].scaledValue;
    // The opacity is the eased value, not the alpha byte the quad last got.
    return {c.x, c.y, c.z, opacity.scaledValue()};
}

void CSprite::setFadeScale(float s)
{
    opacity.setValueScale(s);
    // A running fade is evaluated again at the new scale; an idle one is placed on its target so
    // that its scaled value follows at once.
    if (opacity.active())
        opacity.evaluate();
    else
        opacity.place(opacity.to());
    dirty = 1;
}

void CSprite::setBlendMode(Kavro::BlendMode mode)
{
    blendMode = mode;
    if (Kavro::IQuad* quad = baseQuad())
        quad->setBlendMode(mode);
}

void CSprite::setMask(CSpriteMask* newMask)
{
    Kavro::IQuad* quad = baseQuad();
    // Held before the old one goes: it may be the same mask.
    if (quad && newMask)
        newMask->addRef();
    if (rare)
        releaseHeld(rare->mask);
    // Without a quad the old mask is released and the new one is not kept; no reference was taken
    // above.
    if (!quad)
        return;
    // A null mask on a sprite without the block makes no block.
    if (newMask || rare)
        editRare().mask = newMask;
    quad->setMask(newMask ? newMask->maskObject : nullptr);
}

void CSprite::setCenter(const Vector2D& value)
{
    // The block is made only when it already exists or the value differs bit for bit from the
    // resting one: setting (0.5, 0.5) on a fresh sprite makes none.
    if (rare || !sameBits(value, restingRare.center))
        editRare().center = value;
    dirty = 1;
}

void CSprite::setPivot(const Vector2D& value)
{
    if (rare || !sameBits(value, restingRare.pivot))
        editRare().pivot = value;
    dirty = 1;
}

void CSprite::setUVOffset(const Vector2D& offset)
{
    // Only the textured quad is given the offset; a colour sprite just records it.
    editRare().uvOffset = offset;
    if (sceneSprite)
        sceneSprite->setUVOffset(offset);
}

Kavro::Vector4D CSprite::getVertex(const int32_t& index)
{
    if (!validCorner(index))
        return {};
    Kavro::Vector4D corners[4];
    screenCorners(corners);
    return corners[index];
}

void CSprite::refreshSceneSprite()
{
    if (sceneSprite)
        sceneSprite->apply();
}

int CSprite::saveImage(const std::string& fileName, int32_t width, int32_t height, int32_t format)
{
    const std::string what = "cannot save the image " + Kavro::QuotedName(fileName);
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    if (!device)
        return -1;
    if (!texture)
    {
        // A colour sprite has a quad but no texture, hence the two messages.
        Kavro::ReportFailure(what, colorSprite ? "a colour sprite (createColor) has no picture to save"
                                               : "the sprite holds no picture (it was not made, or its making failed)");
        return -1;
    }
    Kavro::IFileSystem* fileSystem = fileSystemOf(getServices());
    // A refused name answers -1 without a message from this method.
    if (fileSystem && fileSystem->checkChange(fileName.c_str(), "save the image") < 0)
        return -1;
    // The copy, its read-back and the encoder each hold the whole picture.
    if (!Kavro::ImageSizeAllowed(width, height) || int64_t(width) * height > Kavro::MaxSavedImagePixels)
    {
        Kavro::ReportFailure(what,
                             Kavro::ExplainPictureSize(width, height, Kavro::MaxSavedImagePixels, "saveImage writes"));
        return -1;
    }
    // At the texture's own size the sprite's texture is saved as it is; otherwise saved is
    // replaced by a render texture of the asked size that the texture is copied into.
    Kavro::Ref<Kavro::ITexture> saved(texture);
    if (width != texture->getSize()[0] || height != texture->getSize()[1])
    {
        saved = Kavro::Ref<Kavro::ITexture>::adopt(device->createRenderTexture(width, height, 4, 0, 0, 0));
        if (!saved)
        {
            Kavro::ReportFailure(what, "the graphics device could not make a picture of " + std::to_string(width) +
                                           " x " + std::to_string(height) + " to scale it into");
            return -1;
        }
        // A failed copy answers the device's negative result.
        if (const int copied = device->copyTexture(saved.get(), texture, 2); copied < 0)
            return copied;
    }
    // The device says why a file cannot be written.
    return device->saveTexture(fileName.c_str(), saved.get(), format);
}

} // namespace Orvane
