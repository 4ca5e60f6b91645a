/*
 * Builds, once per script class T, the binding table of SQSprite's script methods, each bound to
 * an SQSprite member through T. It also names the stretches of that table that the mask and
 * render-target classes re-register. The table holds the listed methods, then whatever
 * appendTimerMethods adds from the sprite's rows, then the per-corner timers and saveImage. The
 * runs are plain name lists whose order sets a subclass's registration order. spriteTimerRun
 * derives its list from CSprite's property rows, so it follows them when rows change.
 */
#pragma once

#include "script/MethodBindings.h"
#include "script/TimerMethods.h"
#include "sprite/Squirrel/SQSprite.h"

// SQSprite's script methods, in its registration order. The classes over the sprite family inherit this
// table: the methods they take from it by name are dispatched on their own instances.
namespace Orvane::Squirrel
{

// Binds S's member under its own name as a method of T. Overloaded members need the explicit cast
// form used by the first entries.
#define ORVANE_BIND(member) bound<T, &S::member>(#member)

// The static belongs to each instantiation, so every T gets its own table, built on the first
// call.
template <class T> const MethodBindings<T>& spriteMethods()
{
    using S = SQSprite;
    // Up to the timers, then the timers from the sprite's rows, then the rest.
    static const MethodBindings<T> table = []
    {
        // The casts select one overload each: setBlur is SQRenderingObject's five-argument form,
        // and setSurface is the by-name form rather than the one brought in from
        // CRenderingTaskObject. getTotalTime further down binds the same member as
        // getDurationTime.
        MethodBindings<T> methods = {
            bound<T, static_cast<void (S::*)(float)>(&S::setTimeScale)>("setTimeScale"),
            bound<T, static_cast<int (SQRenderingObject::*)(int32_t, int32_t, float, int32_t, int32_t)>(
                         &S::setBlur)>("setBlur"),
            bound<T, static_cast<int32_t (S::*)(const char*)>(&S::serialize)>("serialize"),
            bound<T, static_cast<int32_t (S::*)(const char*)>(&S::deserialize)>("deserialize"),

            ORVANE_BIND(create),
            ORVANE_BIND(createSubresource),
            ORVANE_BIND(createColor),
            ORVANE_BIND(createScreen),
            ORVANE_BIND(createScene),
            ORVANE_BIND(createMovie),

            ORVANE_BIND(link),
            ORVANE_BIND(setMask),
            bound<T, static_cast<void (S::*)(const char*)>(&S::setSurface)>("setSurface"),
            ORVANE_BIND(setDisplacementMap),
            ORVANE_BIND(setCamera),

            ORVANE_BIND(fade),
            ORVANE_BIND(move),
            ORVANE_BIND(move3D),
            ORVANE_BIND(moveVertex),
            ORVANE_BIND(scale),
            ORVANE_BIND(rotate),
            ORVANE_BIND(scroll),
            ORVANE_BIND(transition),
            ORVANE_BIND(shake),
            ORVANE_BIND(randomShake),

            ORVANE_BIND(setBlendMode),
            ORVANE_BIND(setCenter),
            ORVANE_BIND(setPivot),
            ORVANE_BIND(setClickable),
            ORVANE_BIND(setChangeCursor),
            ORVANE_BIND(setTextureFiltering),
            ORVANE_BIND(setActionCompatibleMode),
            ORVANE_BIND(setUVOffset),
            ORVANE_BIND(setDither),
            ORVANE_BIND(setCapture),

            ORVANE_BIND(play),
            ORVANE_BIND(stop),
            ORVANE_BIND(pause),
            ORVANE_BIND(onResume),
            ORVANE_BIND(setLoop),
            ORVANE_BIND(seek),
            ORVANE_BIND(getDurationTime),
            bound<T, &S::getDurationTime>("getTotalTime"),
            ORVANE_BIND(getRemainTime),
            ORVANE_BIND(setVolume),
            ORVANE_BIND(getVolume),
            ORVANE_BIND(isPlaying),
            ORVANE_BIND(isPaused),
            ORVANE_BIND(addSoundGroup),
            ORVANE_BIND(setVolumeControlFadeTime),

            ORVANE_BIND(resetBezier),
            ORVANE_BIND(setBezier),
            ORVANE_BIND(beginBezier),
            ORVANE_BIND(resetSpline),
            ORVANE_BIND(setSpline),
            ORVANE_BIND(beginSpline),

            ORVANE_BIND(setColor),
            ORVANE_BIND(setColorBalance),
            ORVANE_BIND(setColorHue),
            ORVANE_BIND(setColorSaturation),
            ORVANE_BIND(setColorBrightness),
            ORVANE_BIND(setColorGlow),
            ORVANE_BIND(setNegaposiPower),
            ORVANE_BIND(setMonochromePower),
            ORVANE_BIND(setShadingPower),
            ORVANE_BIND(setShadingParameter),
            ORVANE_BIND(setColorLevel),

            ORVANE_BIND(setRadialBlur),
            ORVANE_BIND(setDirectionalBlur),
            ORVANE_BIND(setRipple),
            ORVANE_BIND(setRipplePhase),
            ORVANE_BIND(setRaster),
            ORVANE_BIND(setRasterPhase),
            ORVANE_BIND(setLens),

            ORVANE_BIND(splitFace),
            ORVANE_BIND(clearSplitAction),
            ORVANE_BIND(pushSplitAction),
            ORVANE_BIND(beginSplitAction),

            ORVANE_BIND(getFade),
            ORVANE_BIND(getColorHue),
            ORVANE_BIND(getColorSaturation),
            ORVANE_BIND(getColorBrightness),
            ORVANE_BIND(getColorGlow),
            ORVANE_BIND(getNegaposiPower),
            ORVANE_BIND(getMonochromePower),
            ORVANE_BIND(getShadingPower),
            ORVANE_BIND(getShadingDensity),
            ORVANE_BIND(getColorLevelMin),
            ORVANE_BIND(getColorLevelMax),
            ORVANE_BIND(getColorLevelPower),
            ORVANE_BIND(getRadialBlurPower),
            ORVANE_BIND(getDirectionalBlurPower),
            ORVANE_BIND(getRipplePower),
            ORVANE_BIND(getRippleFrequency),
            ORVANE_BIND(getRippleSpeed),
            ORVANE_BIND(getRipplePhase),
            ORVANE_BIND(getRasterRotate),
            ORVANE_BIND(getRasterPower),
            ORVANE_BIND(getRasterFrequency),
            ORVANE_BIND(getRasterSpeed),
            ORVANE_BIND(getRasterPhase),
            ORVANE_BIND(getLensPower),
            ORVANE_BIND(getLensRadius),
            ORVANE_BIND(getShadingLevel),
            ORVANE_BIND(isFading),
            ORVANE_BIND(isMoving),
            ORVANE_BIND(isScaling),
            ORVANE_BIND(isRotating),
            ORVANE_BIND(isShaking),
            ORVANE_BIND(isTransitioning),
            ORVANE_BIND(isOver),
            ORVANE_BIND(isDown),
            ORVANE_BIND(isUp),
            ORVANE_BIND(isCaptureEnabled),
            ORVANE_BIND(isDeletedTexture),
            ORVANE_BIND(getTransitionFilename),

            ORVANE_BIND(getSize),
            ORVANE_BIND(getMove),
            ORVANE_BIND(getVertexMove),
            ORVANE_BIND(getScale),
            ORVANE_BIND(getRotate),
            ORVANE_BIND(getScroll),
            ORVANE_BIND(getColor),
            ORVANE_BIND(getColorBalance),
            ORVANE_BIND(getRadialBlurCenter),
            ORVANE_BIND(getDirectionalBlurDirection),
            ORVANE_BIND(getRippleCenter),
            ORVANE_BIND(getLensCenter),
            ORVANE_BIND(getUVOffset),
        };
        // Row-driven timer methods follow getUVOffset, so inserting methods above shifts the
        // position of every timer method.
        appendTimerMethods<CSprite, SpriteTimer, T, S>(methods);
        // The per-corner timers take an index and are bound by hand after the row-driven timers,
        // with saveImage last.
        const MethodBindings<T> rest = {
            ORVANE_BIND(getMoveVertexTimer),
            ORVANE_BIND(setMoveVertexTimer),
            ORVANE_BIND(getColorTimer),
            ORVANE_BIND(setColorTimer),

            ORVANE_BIND(saveImage),
        };
        methods.insert(methods.end(), rest.begin(), rest.end());
        return methods;
    }();
    return table;
}

#undef ORVANE_BIND

// Stretches of SQSprite's methods that SQSpriteMask and SQSpriteRenderTarget both register in this order.

// Motions and references.
inline const InheritedRun spriteMotionRun = {"link",       "fade",        "move",   "move3D",
                                             "moveVertex", "scale",       "rotate", "transition",
                                             "shake",      "randomShake", "scroll"};

// Settings.
inline const InheritedRun spriteSettingRun = {"setDisplacementMap", "setDither", "setCamera",
                                              "setBlendMode",       "setCenter", "setPivot"};

// Motion queries.
inline const InheritedRun spriteMotionQueryRun = {"getFade",  "getMove",   "getVertexMove",
                                                  "getScale", "getRotate", "getScroll"};

// Paths and the blur trail.
inline const InheritedRun spritePathRun = {"resetBezier", "setBezier",   "beginBezier", "resetSpline",
                                           "setSpline",   "beginSpline", "setBlur"};

// Colours.
inline const InheritedRun spriteColorRun = {"setColor",           "setColorBalance",         "setColorHue",
                                            "setColorSaturation", "setColorBrightness",      "setColorGlow",
                                            "setTimeScale",       "setActionCompatibleMode", "getColor"};

// Colour and shading queries.
inline const InheritedRun spriteColorQueryRun = {
    "getColorHue",       "getColorSaturation", "getColorBrightness",  "getColorGlow",
    "setNegaposiPower",  "setMonochromePower", "setShadingParameter", "setShadingPower",
    "getNegaposiPower",  "getMonochromePower", "getShadingPower",     "getShadingLevel",
    "getShadingDensity", "setColorLevel",      "getColorLevelMin",    "getColorLevelMax",
    "getColorLevelPower"};

// Motion states.
inline const InheritedRun spriteMotionStateRun = {"isFading",   "isMoving",        "isScaling",
                                                  "isRotating", "isTransitioning", "isShaking"};

// Image effects, the split face and the texture offset.
inline const InheritedRun spriteImageEffectRun = {"setRadialBlur",
                                                  "getRadialBlurPower",
                                                  "getRadialBlurCenter",
                                                  "setDirectionalBlur",
                                                  "getDirectionalBlurPower",
                                                  "getDirectionalBlurDirection",
                                                  "setRipple",
                                                  "getRippleCenter",
                                                  "getRipplePower",
                                                  "getRippleFrequency",
                                                  "getRippleSpeed",
                                                  "getRipplePhase",
                                                  "setRipplePhase",
                                                  "setRaster",
                                                  "getRasterRotate",
                                                  "getRasterPower",
                                                  "getRasterFrequency",
                                                  "getRasterSpeed",
                                                  "getRasterPhase",
                                                  "setRasterPhase",
                                                  "setLens",
                                                  "getLensCenter",
                                                  "getLensPower",
                                                  "getLensRadius",
                                                  "splitFace",
                                                  "clearSplitAction",
                                                  "pushSplitAction",
                                                  "beginSplitAction",
                                                  "setUVOffset",
                                                  "getUVOffset"};

// The timers of a property held once per corner, registered after the row they go with.
struct CornerTimerNames
{
    // The row after which this pair of names is placed.
    SpriteTimer after;
    const char* getTimerName;
    const char* setTimerName;
};
// Move's row is followed by the vertex timers, and Scroll's row by the colour timers.
inline constexpr CornerTimerNames spriteCornerTimers[] = {
    {SpriteTimer::Move, "getMoveVertexTimer", "setMoveVertexTimer"},
    {SpriteTimer::Scroll, "getColorTimer", "setColorTimer"}};

// Timers, from the sprite's rows: every getter, then every setter, the corner timers among them; a mask
// plays no movie, so the volume's are left out.
inline const InheritedRun& spriteTimerRun()
{
    // Built once: every getter name first, then every setter name, with each pass walking rows 0
    // to Count - 1.
    static const InheritedRun names = []
    {
        InheritedRun run;
        for (bool setters : {false, true})
            for (size_t row = 0; row < size_t(SpriteTimer::Count); ++row)
            {
                const SpriteTimer which = SpriteTimer(row);
                const AnimatedProperty<CSprite>& property = CSprite::property(which);
                // The Volume row adds no name of its own. For example, the getter pass yields
                // Move's getter then getMoveVertexTimer, and later Scroll's getter then
                // getColorTimer.
                if (which != SpriteTimer::Volume)
                    run.push_back(setters ? property.setTimerName : property.getTimerName);
                for (const CornerTimerNames& corner : spriteCornerTimers)
                    if (corner.after == which)
                        run.push_back(setters ? corner.setTimerName : corner.getTimerName);
            }
        return run;
    }();
    return names;
}

} // namespace Orvane::Squirrel
