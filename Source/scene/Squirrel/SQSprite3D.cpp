/*
 * Puts an image or a movie on a textured quad in the 3D scene and lets scripts drive it. create
 * and createMovie first let go of whatever was held. They then build the library's 3D sprite over
 * a texture, draw one quad spanning the whole texture, and add it to the scene through
 * sceneObject. Script setters ease interpolators or start a spline; update steps them each frame
 * and raises colourDirty or transformDirty, and render consumes those marks by rebuilding the quad
 * or handing over a new world matrix. A movie's sound goes through a CVolumeControl registered
 * with the sound manager and is reapplied whenever the eased volume, the control or its sound type
 * moves.
 */
#include "scene/Squirrel/SQSprite3D.h"

#include "core/CSoundManager.h"
#include "core/ColourBytes.h"
#include "core/CSoundTypeVolume.h"
#include "core/CVolumeControl.h"
#include "core/Services.h"
#include "script/SqPlus.h"
#include "script/TimerMethods.h"
#include "script/Squirrel/ScriptResults.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/ICore.h>
#include <kavro/IMovie.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISprite3D.h>
#include <kavro/ITexture.h>
#include <kavro/Ref.h>
#include <kavro/Vector4D.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Orvane::Squirrel
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;

namespace
{

// Movies play as sounds of this type.
constexpr uint32_t MovieSoundType = 4;

} // namespace

SQSprite3D::SQSprite3D(Services* services, const char* name) : SQRenderer<Kavro::ISprite3D>(services, name ? name : "")
{
    // Each value starts settled, with start and end equal and no time: opaque, unit scale, white
    // and full volume. The first quad built from them is therefore opaque white.
    fadeValue.set(1.0f, 1.0f, 0, 0);
    const Vector3D one(1.0f, 1.0f, 1.0f);
    scaleValue.set(one, one, 0, 0);
    colour.set(one, one, 0, 0);
    volume.set(1.0f, 1.0f, 0, 0);
}

SQSprite3D::~SQSprite3D()
{
    // The destructor shares the teardown that create and createMovie run before building anew.
    releaseAll();
}

void SQSprite3D::releaseAll()
{
    // Size and source rectangle go back to zero, so getSize reports 0, 0 between a release and the
    // next successful build.
    size = Kavro::Vector2D();
    std::fill(std::begin(sourceRect), std::end(sourceRect), 0);
    sceneObject.hold(nullptr);
    releaseHeld(engine);
    releaseHeld(movie);
    releaseHeld(movieTexture);
    // A control is handed to the sound manager's removeVolumeControl when there is one, and
    // deleted here otherwise. Either way the pointer is cleared, so a later releaseAll or the
    // destructor never touches it again.
    if (volumeControl)
    {
        Services* services = getServices();
        if (services && services->soundManager)
            services->soundManager->removeVolumeControl(volumeControl);
        else
            delete volumeControl;
        volumeControl = nullptr;
    }
}

// ---- Creation

void SQSprite3D::buildQuad(const uint8_t (&bytes)[4])
{
    // Records one quad between begin and end: an identity matrix, a size equal to the source
    // rectangle's width and height, the four colour bytes, and the source as (x, y, width,
    // height). engine must already exist. Each call redraws the whole quad, which is how a colour
    // change reaches the screen.
    const int mode = 1, reserved = 0;
    engine->begin(mode, reserved);
    // For example, a 256x128 texture gives sourceRect {0, 0, 256, 128}, a 256x128 quad and source
    // (0, 0, 256, 128).
    const Kavro::Vector2D quadSize{float(sourceRect[2]), float(sourceRect[3])};
    const Kavro::Vector4D source{float(sourceRect[0]), float(sourceRect[1]), float(sourceRect[2]),
                                 float(sourceRect[3])};
    engine->drawQuad(Matrix4x4(), quadSize, bytes, source);
    engine->end();
}

int SQSprite3D::buildSprite(Kavro::ITexture* texture, const Vector3D& at)
{
    Services* services = getServices();
    // The library sprite is made over the caller's texture. If it cannot be made, -1 returns with
    // engine null and nothing else changed.
    engine = services->renderDevice->createSprite3D(1, texture);
    if (!engine)
        return -1;
    // The position starts settled at the given point, without easing.
    position.set(at, at, 0, 0);
    const int32_t* textureSize = texture->getSize();
    sourceRect[0] = 0;
    sourceRect[1] = 0;
    // The source rectangle covers the whole texture from its top-left corner, so the quad shows
    // the full image.
    sourceRect[2] = textureSize[0];
    sourceRect[3] = textureSize[1];
    const uint8_t white[4] = {255, 255, 255, 255};
    // The quad starts white; render recolours it from colour and fade once colourDirty is raised.
    buildQuad(white);
    // size is the texture's pixel size, which worldMatrix uses to turn the centre fraction into an
    // offset.
    size = Kavro::Vector2D(float(texture->getSize()[0]), float(texture->getSize()[1]));
    return 0;
}

int SQSprite3D::create(float x, float y, float z, const char* imageName)
{
    Services* services = getServices();
    // The texture is loaded before anything is released, so a missing image returns -1 and leaves
    // the current sprite as it was.
    const auto texture =
        Kavro::Ref<Kavro::ITexture>::adopt(services->renderDevice->loadTexture(imageName ? imageName : "", 0, 0));
    if (!texture)
        return -1;
    // Only here are the old sprite, movie and volume control let go.
    releaseAll();
    if (buildSprite(texture.get(), Vector3D(x, y, z)) < 0)
        return -1;
    // If the scene refuses the sprite, everything just built is released again, so no engine is
    // left without a scene sprite.
    const auto sceneSprite = Kavro::Ref<Kavro::ISceneSprite>::adopt(services->sceneManager->addSprite3D(engine));
    if (!sceneSprite)
    {
        releaseAll();
        return -1;
    }
    sceneObject.hold(sceneSprite.get());
    sceneSprite->setOption(2);
    sceneSprite->setBlendMode(Kavro::BlendMode::Normal);
    const int depthTest = 1, depthWrite = 1, lit = 1;
    sceneSprite->setFlagPair(depthTest, depthWrite);
    sceneSprite->setFlag(lit);
    // The first render places the sprite and colours its quad.
    transformDirty = 1;
    colourDirty = 1;
    return 0;
}

int SQSprite3D::createMovie(float x, float y, float z, const char* movieName, int openMode)
{
    Services* services = getServices();
    // Unlike create, the old state is released only after the core hands out a movie object. From
    // then on every failure returns -1 with the old sprite already gone.
    Kavro::IMovie* opened = services->getCore()->openMovie();
    if (!opened)
        return -1;
    releaseAll();
    // The raw movie pointer is taken over here; releaseAll lets it go through releaseHeld.
    movie = opened;
    // A movie that cannot be opened stays held, idle.
    if (movie->open(movieName ? movieName : "", openMode) < 0)
        return -1;
    // The movie texture is sized to the movie's frame, so the quad and size match the video's
    // width and height.
    movieTexture = services->renderDevice->createMovieTexture(movie->getWidth(), movie->getHeight());
    if (!movieTexture || buildSprite(movieTexture, Vector3D(x, y, z)) < 0)
    {
        releaseAll();
        return -1;
    }
    const auto sceneSprite = Kavro::Ref<Kavro::ISceneSprite>::adopt(services->sceneManager->addSprite3D(engine));
    if (!sceneSprite)
    {
        releaseAll();
        return -1;
    }
    sceneObject.hold(sceneSprite.get());
    sceneSprite->setOption(2);
    sceneSprite->setBlendMode(Kavro::BlendMode::Normal);
    const int depthTest = 1, depthWrite = 1, lit = 1;
    sceneSprite->setFlagPair(depthTest, depthWrite);
    sceneSprite->setFlag(lit);
    // Only movie sprites get a volume control. addSoundGroup, setVolumeControlFadeTime and
    // applyMovieVolume do nothing while it is null.
    volumeControl = new CVolumeControl;
    services->soundManager->addVolumeControl(volumeControl);
    // The control follows the volume of MovieSoundType. update reapplies the movie volume while
    // that type's running or wasRunning flag is set.
    volumeControl->typeVolume = services->soundManager->getTypeVolume(MovieSoundType);
    transformDirty = 1;
    colourDirty = 1;
    return 0;
}

// ---- Passes

void SQSprite3D::followSpline()
{
    // The spline point overwrites both the raw value and the scaled value (point times
    // valueScale), which is what worldMatrix reads.
    position.value = spline.current;
    position.scaledValue = spline.current * position.valueScale;
}

int SQSprite3D::update()
{
    // Volume is reapplied when its own easing moved. Failing that, it is reapplied when the
    // control is marked changed or its sound type's volume is running or was running.
    if (volume.update())
        applyMovieVolume();
    else if (volumeControl)
    {
        const CSoundTypeVolume* type = volumeControl->typeVolume;
        if (volumeControl->changed || (type && (type->running || type->wasRunning)))
            applyMovieVolume();
    }
    // The |= keeps any mark a setter raised since the last render; update only adds marks, and
    // render alone clears them.
    colourDirty |= colour.update();
    colourDirty |= fadeValue.update();
    transformDirty |= rotation.update();
    transformDirty |= scaleValue.update();
    transformDirty |= position.update();
    // The spline steps after position, so while it runs its point overwrites whatever
    // position.update produced this frame.
    if (spline.update())
    {
        transformDirty = 1;
        followSpline();
    }
    return 0;
}

// Clamped to 0..1, not cut to the low 8 bits of the byte: an easing curve that overshoots 1.0 by a hair would
// otherwise turn a white quad black for the frames it spends there.
void SQSprite3D::colourBytes(uint8_t (&out)[4]) const
{
    // Red, green and blue come from colour and alpha from fade. For example, colour (1.0, 0.0,
    // 1.02) with fade 1.0 gives {255, 0, 255, 255}.
    const Vector3D& c = colour.scaledValue;
    out[0] = UnitColourByte(c.x);
    out[1] = UnitColourByte(c.y);
    out[2] = UnitColourByte(c.z);
    out[3] = UnitColourByte(fadeValue.scaledValue);
}

Matrix4x4 SQSprite3D::worldMatrix() const
{
    // With size 256x128, centre (0, 0) and a zero pivot, offset is (-128, -64, 0), and the first
    // translation moves by (128, 64, 0). The default centre (0.5, 0.5) with no pivot gives no
    // shift at all.
    const Vector3D offset((center.x - 0.5f) * size.x + pivot.x, (center.y - 0.5f) * size.y + pivot.y, pivot.z);
    const Vector3D& s = scaleValue.scaledValue;
    const Vector3D& r = rotation.scaledValue;
    const Vector3D& t = position.scaledValue;
    const Vector3D back = -offset;
    Matrix4x4 m;
    // Factors are multiplied on in this order: shift by -offset, scale, rotate, then translate to
    // position. Swapping scale and rotation changes the result whenever the scale is not uniform.
    m *= Matrix4x4::GetTranslation(back.x, back.y, back.z);
    m *= Matrix4x4::GetScaling(s.x, s.y, s.z);
    m *= Matrix4x4::GetRotationZXY(r.x, r.y, r.z);
    m *= Matrix4x4::GetTranslation(t.x, t.y, t.z);
    return m;
}

int SQSprite3D::render()
{
    // Visibility is written before the scene-sprite check, so erase reaches the holder even when
    // there is no sprite.
    sceneObject.visible = erase == 0 ? 1 : 0;
    Kavro::ISceneSprite* sceneSprite = sceneObject.get();
    if (!sceneSprite)
        return -1;
    // Only a colour change rebuilds the quad; quadColour keeps the bytes last sent.
    if (colourDirty)
    {
        colourBytes(quadColour);
        buildQuad(quadColour);
        colourDirty = 0;
    }
    if (transformDirty)
    {
        sceneSprite->setWorldMatrix(worldMatrix());
        transformDirty = 0;
    }
    return 0;
}

int SQSprite3D::draw()
{
    if (!sceneObject.get())
        return -1;
    markFlag();
    return 0;
}

void SQSprite3D::setTimeScale(float scale)
{
    timeScale = scale;
    fadeValue.timeScale = scale;
    scaleValue.timeScale = scale;
    rotation.timeScale = scale;
    position.timeScale = scale;
    colour.timeScale = scale;
    spline.progress.timeScale = scale;
    if (movie)
        movie->setSpeed(scale);
    SQRenderingObject::setTimeScale(scale);
}

// ---- Colour and placement

void SQSprite3D::setBlendMode(int mode)
{
    // Without a scene sprite the mode is dropped rather than stored, and create sets Normal, so a
    // mode chosen before create is lost.
    if (Kavro::ISceneSprite* sceneSprite = sceneObject.get())
        sceneSprite->setBlendMode(Kavro::blendModeOf(mode));
}

// Colour, fade and placement: each eased value raises its group's change mark.
namespace
{

using FadeChannel = MemberChannel<&SQSprite3D::fadeValue, &SQSprite3D::colourDirty>;
using ScaleChannel = MemberChannel<&SQSprite3D::scaleValue, &SQSprite3D::transformDirty>;
using RotateChannel = MemberChannel<&SQSprite3D::rotation, &SQSprite3D::transformDirty>;
using MoveChannel = MemberChannel<&SQSprite3D::position, &SQSprite3D::transformDirty>;
using ColourChannel = MemberChannel<&SQSprite3D::colour, &SQSprite3D::colourDirty>;

} // namespace

void SQSprite3D::setColor(float r, float g, float b, int time, int easing)
{
    ColourChannel::ease(*this, Vector3D(r, g, b), ScriptTime(time), easingKindOf(easing));
}

void SQSprite3D::getColor(HSQUIRRELVM vm)
{
    const Vector3D& c = colour.scaledValue;
    SetScriptResults(vm, {c.x, c.y, c.z});
}

void SQSprite3D::fade(float alpha, int time, int easing)
{
    FadeChannel::ease(*this, alpha, ScriptTime(time), easingKindOf(easing));
}

float SQSprite3D::getFade()
{
    return fadeValue.scaledValue;
}

void SQSprite3D::move(float x, float y, float z, int time, int easing)
{
    MoveChannel::ease(*this, Vector3D(x, y, z), ScriptTime(time), easingKindOf(easing));
}

void SQSprite3D::scale(float x, float y, float z, int time, int easing)
{
    ScaleChannel::ease(*this, Vector3D(x, y, z), ScriptTime(time), easingKindOf(easing));
}

void SQSprite3D::rotate(float x, float y, float z, int time, int easing)
{
    RotateChannel::ease(*this, Vector3D(x, y, z), ScriptTime(time), easingKindOf(easing));
}

void SQSprite3D::setCenter(float x, float y)
{
    // The centre is a fraction of size, where (0.5, 0.5) gives no shift. It takes effect at the
    // next render, with no easing.
    center = Vector3D(x, y, 0.0f);
    transformDirty = 1;
}

void SQSprite3D::setPivot(float x, float y)
{
    // pivot is in the same units as size and is added to the offset after the centre term.
    pivot = Vector3D(x, y, 0.0f);
    transformDirty = 1;
}

void SQSprite3D::getMove(HSQUIRRELVM vm)
{
    const Vector3D& v = position.scaledValue;
    SetScriptResults(vm, {v.x, v.y, v.z});
}

void SQSprite3D::getScale(HSQUIRRELVM vm)
{
    const Vector3D& v = scaleValue.scaledValue;
    SetScriptResults(vm, {v.x, v.y, v.z});
}

void SQSprite3D::getRotate(HSQUIRRELVM vm)
{
    const Vector3D& v = rotation.scaledValue;
    SetScriptResults(vm, {v.x, v.y, v.z});
}

void SQSprite3D::getSize(HSQUIRRELVM vm)
{
    SetScriptResults(vm, {size.x, size.y});
}

// ---- Spline

void SQSprite3D::resetSpline()
{
    spline.reset();
}

void SQSprite3D::setSpline(float x, float y, float z, int time, float weight)
{
    // The key time is read as unsigned before becoming float. Unlike beginSpline's duration, it
    // does not pass through ScriptTime.
    spline.addPoint(Vector3D(x, y, z), float(uint32_t(time)), weight);
}

void SQSprite3D::beginSpline(int duration, int easing)
{
    // transformDirty is raised so the next render places the sprite even before update steps the
    // spline.
    spline.begin(float(ScriptTime(duration)), easing);
    transformDirty = 1;
}

// ---- Movie

void SQSprite3D::play(int loop)
{
    if (movie)
        movie->play(loop == 1 ? -1 : loop);
}

void SQSprite3D::stop()
{
    if (movie)
        movie->stop();
}

void SQSprite3D::pause()
{
    if (movie)
        movie->pause();
}

void SQSprite3D::onResume()
{
    if (movie)
        movie->resume();
}

void SQSprite3D::setLoop(int loop)
{
    // Same mapping as play: 1 becomes -1, and every other count passes unchanged.
    if (movie)
        movie->setLoop(loop == 1 ? -1 : loop);
}

void SQSprite3D::seek(int at)
{
    if (movie)
        movie->seek(at);
}

int SQSprite3D::getDurationTime()
{
    return movie ? movie->getDuration() : 0;
}

int SQSprite3D::getRemainTime()
{
    // Both values are in the movie's own units; the result is 0 without a movie.
    return movie ? movie->getDuration() - movie->getPosition() : 0;
}

int SQSprite3D::isPlaying()
{
    return movie ? movie->isPlaying() : 0;
}

int SQSprite3D::isPaused()
{
    return movie ? movie->isPaused() : 0;
}

void SQSprite3D::setVolume(float level, int time, int easing)
{
    // The ease starts from volume.value, the raw current value. When the set leaves the
    // interpolator inactive, update reports no change, so the volume is applied here at once.
    volume.set(volume.value, level, ScriptTime(time), easing);
    if (!volume.active)
        applyMovieVolume();
}

float SQSprite3D::getVolume()
{
    return volume.scaledValue;
}

void SQSprite3D::addSoundGroup(const char* groupName, int level, float factor)
{
    Services* services = getServices();
    // Only movie sprites have a control; a group the sound manager cannot find is ignored.
    if (!volumeControl || !services->soundManager)
        return;
    if (CSoundGroup* group = services->soundManager->findSoundGroup(groupName ? groupName : ""))
        volumeControl->addSoundGroup(group, level, factor);
}

void SQSprite3D::setVolumeControlFadeTime(float fadeInTime, int fadeInEasing, float fadeOutTime, int fadeOutEasing)
{
    if (!volumeControl)
        return;
    volumeControl->fadeInTime = fadeInTime;
    volumeControl->fadeInCurve = fadeInEasing;
    volumeControl->fadeOutTime = fadeOutTime;
    volumeControl->fadeOutCurve = fadeOutEasing;
}

void SQSprite3D::applyMovieVolume()
{
    if (!movie || !volumeControl)
        return;
    movie->setTexture(movieTexture);
    const CSoundTypeVolume* type = volumeControl->typeVolume;
    const float typeVolume = type ? type->volume.scaledValue : 1.0f;
    const float level = volumeControl->groupLevel * typeVolume;
    const bool silent = volume.scaledValue <= 0.0f;
    // The movie counts as audible only while it plays unpaused with its own volume above zero and
    // a positive level. The control is marked changed when that state flips.
    const int32_t audible = !silent && movie->isPlaying() && !movie->isPaused() && level > 0.0f ? 1 : 0;
    if (volumeControl->audible != audible)
        volumeControl->changed = 1;
    volumeControl->audible = audible;
    // The final volume is control volume x own volume x group level x type volume. For example,
    // 1.0 x 0.5 x 0.8 x 0.5 gives 0.2.
    movie->setVolume(volumeControl->getVolume() * (silent ? 0.0f : volume.scaledValue) * level);
    // changed is cleared only after getVolume has been read for this application.
    volumeControl->changed = 0;
}

// ---- Running state and timers

// Each animated property once, in the order of Sprite3DTimer.
const AnimatedProperty<SQSprite3D>& SQSprite3D::property(Sprite3DTimer which)
{
    using M = SQSprite3D;
    // A function-local static table, built on the first call, in Sprite3DTimer order. The five
    // channel rows come from the MemberChannel types; the spline and volume rows are written out
    // because seeking them needs more than setting the time.
    static const AnimatedProperty<M> properties[] = {
        FadeChannel::row("getFadeTimer", "setFadeTimer"),
        ScaleChannel::row("getScaleTimer", "setScaleTimer"),
        RotateChannel::row("getRotateTimer", "setRotateTimer"),
        MoveChannel::row("getMoveTimer", "setMoveTimer"),
        ColourChannel::row("getColorTimer", "setColorTimer"),
        {"getSplineTimer", "setSplineTimer", [](M& m) { return m.spline.progress.elapsed; },
         [](M& m, float ms) { m.seekSpline(ms); }, [](M& m) { return m.spline.progress.active; }},
        {"getVolumeTimer", "setVolumeTimer", [](M& m) { return m.volume.elapsed; },
         [](M& m, float ms)
         {
             // Seeking applies the volume at once instead of waiting for update to notice.
             m.volume.setTime(ms);
             m.applyMovieVolume();
         },
         [](M& m) { return m.volume.active; }},
    };
    // Adding a Sprite3DTimer value without a row stops the build here.
    static_assert(std::size(properties) == size_t(Sprite3DTimer::Count), "one row for each animated property");
    return properties[size_t(which)];
}

int SQSprite3D::isFading()
{
    return int(propertyRunning(*this, Sprite3DTimer::Fade));
}

int SQSprite3D::isMoving()
{
    return int(propertyRunning(*this, Sprite3DTimer::Move));
}

int SQSprite3D::isScaling()
{
    return int(propertyRunning(*this, Sprite3DTimer::Scale));
}

int SQSprite3D::isRotating()
{
    return int(propertyRunning(*this, Sprite3DTimer::Rotate));
}

void SQSprite3D::seekSpline(float ms)
{
    // Before beginSpline the path has no keys and no point to stand on.
    if (spline.keys.empty())
        return;
    // The time is clamped to 0..duration. For a 2000 ms path, a seek to 3000 lands at 2000 and a
    // seek to -50 lands at 0.
    spline.setTimer(std::clamp(ms, 0.0f, spline.progress.duration));
    followSpline();
    transformDirty = 1;
}

// ---- The script class

void SQSprite3D::registerClass(HSQUIRRELVM vm)
{
    using M = SQSprite3D;
    SquirrelObject c = SqPlus::RegisterClassType<M>(vm, "SQSprite3D");
    SqPlus::RegisterTaskObjectConstructor<M, const char*>(c);

    RegisterRenderingMethods<M>(c);
    // The cast picks the float overload of setTimeScale.
    SqPlus::RegisterInstance(c, static_cast<void (M::*)(float)>(&M::setTimeScale), "setTimeScale");

    SqPlus::RegisterInstance(c, &M::create, "create");
    SqPlus::RegisterInstance(c, &M::createMovie, "createMovie");

    SqPlus::RegisterInstance(c, &M::setBlendMode, "setBlendMode");
    SqPlus::RegisterInstance(c, &M::setColor, "setColor");
    SqPlus::RegisterInstance(c, &M::getColor, "getColor");
    SqPlus::RegisterInstance(c, &M::fade, "fade");
    SqPlus::RegisterInstance(c, &M::getFade, "getFade");

    SqPlus::RegisterInstance(c, &M::move, "move");
    SqPlus::RegisterInstance(c, &M::scale, "scale");
    SqPlus::RegisterInstance(c, &M::rotate, "rotate");
    SqPlus::RegisterInstance(c, &M::setCenter, "setCenter");
    SqPlus::RegisterInstance(c, &M::setPivot, "setPivot");
    SqPlus::RegisterInstance(c, &M::getMove, "getMove");
    SqPlus::RegisterInstance(c, &M::getScale, "getScale");
    SqPlus::RegisterInstance(c, &M::getRotate, "getRotate");
    SqPlus::RegisterInstance(c, &M::getSize, "getSize");

    SqPlus::RegisterInstance(c, &M::resetSpline, "resetSpline");
    SqPlus::RegisterInstance(c, &M::setSpline, "setSpline");
    SqPlus::RegisterInstance(c, &M::beginSpline, "beginSpline");

    SqPlus::RegisterInstance(c, &M::play, "play");
    SqPlus::RegisterInstance(c, &M::stop, "stop");
    SqPlus::RegisterInstance(c, &M::pause, "pause");
    SqPlus::RegisterInstance(c, &M::onResume, "onResume");
    SqPlus::RegisterInstance(c, &M::setLoop, "setLoop");
    SqPlus::RegisterInstance(c, &M::seek, "seek");
    SqPlus::RegisterInstance(c, &M::getDurationTime, "getDurationTime");
    // getTotalTime is a second script name for the same getDurationTime.
    SqPlus::RegisterInstance(c, &M::getDurationTime, "getTotalTime");
    SqPlus::RegisterInstance(c, &M::getRemainTime, "getRemainTime");
    SqPlus::RegisterInstance(c, &M::isPlaying, "isPlaying");
    SqPlus::RegisterInstance(c, &M::isPaused, "isPaused");
    SqPlus::RegisterInstance(c, &M::setVolume, "setVolume");
    SqPlus::RegisterInstance(c, &M::getVolume, "getVolume");
    SqPlus::RegisterInstance(c, &M::addSoundGroup, "addSoundGroup");
    SqPlus::RegisterInstance(c, &M::setVolumeControlFadeTime, "setVolumeControlFadeTime");

    SqPlus::RegisterInstance(c, &M::isFading, "isFading");
    SqPlus::RegisterInstance(c, &M::isMoving, "isMoving");
    SqPlus::RegisterInstance(c, &M::isScaling, "isScaling");
    SqPlus::RegisterInstance(c, &M::isRotating, "isRotating");

    // Binds get<Name>Timer and set<Name>Timer for each Sprite3DTimer row taken from property.
    registerTimerMethods<M, Sprite3DTimer, M>(c);
}

} // namespace Orvane::Squirrel
