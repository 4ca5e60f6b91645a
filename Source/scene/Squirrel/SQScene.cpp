/*
 * Animates the scene-wide post effects and light for scripts and hands them to the scene manager
 * once per frame. Each setting is an interpolator set up from the tables below; the script methods
 * either retarget or seek an interpolator and mark its group, or jump a value at once. update
 * advances the interpolators and turns any that moved into change flags per group; render, while
 * enabled, sends only the flagged groups, clears the flags, and then sends the radial blur and the
 * light on every call. The enable switches go through the application's settings record rather
 * than straight to the scene.
 */
#include "scene/Squirrel/SQScene.h"

#include "core/CAppSystemState.h"
#include "core/Services.h"
#include "core/SharedFunctions.h"
#include "script/SqPlus.h"
#include "script/Squirrel/ScriptResults.h"

#include <kavro/ISceneManager.h>
#include <kavro/Matrix4x4.h>
#include <kavro/Vector4D.h>

#include <algorithm>
#include <cmath>

namespace Orvane::Squirrel
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;
using Kavro::Vector4D;

namespace
{

// Per-setting data: entry i of Settings belongs to Setting i, so the table must stay in the enum's
// order.
struct SettingInfo
{
    // Both ends of the interpolator at construction, so the setting starts still at this value.
    float initial;
    // The change flag the setting raises; None raises nothing, so such a setting is sent on every
    // render or not through a group at all.
    SQScene::Group group;
    // Targets below it are raised to it (the depth-of-field distances must stay positive).
    float lowest;
};

// std::max(value, -INFINITY) returns any finite value unchanged, so settings with this floor are
// never raised.
constexpr float NoLowest = -INFINITY;

// Only the two depth-of-field distances have a floor; for example animate<DofMiddle>(-5, ...) ends
// at 0.001.
constexpr std::array<SettingInfo, SQScene::SettingCount> Settings = {{
    {4.0f, SQScene::SoftFocus, NoLowest},     // BlurPower
    {0.5f, SQScene::SoftFocus, NoLowest},     // BlendPower
    {50.0f, SQScene::DepthOfField, 0.001f},   // DofMiddle
    {100.0f, SQScene::DepthOfField, 0.001f},  // DofFar
    {1.2f, SQScene::Hdr, NoLowest},           // HdrLowLimit
    {5.0f, SQScene::Hdr, NoLowest},           // HdrBrightPower
    {1.5f, SQScene::Hdr, NoLowest},           // HdrBloom
    {0.8f, SQScene::ToneMapping, NoLowest},   // ToneBias
    {0.3f, SQScene::ToneMapping, NoLowest},   // ToneDarkClamp
    {0.4f, SQScene::ToneMapping, NoLowest},   // ToneLightClamp
    {1000.0f, SQScene::Fog, NoLowest},        // FogNear
    {2000.0f, SQScene::Fog, NoLowest},        // FogFar
    {0.0f, SQScene::None, NoLowest},          // RadialBlurPower
    {20.0f, SQScene::None, NoLowest},         // LightDistance
}};

// Like SettingInfo for the vector settings, without a floor: vector targets are taken as given.
struct VectorInfo
{
    Vector3D initial;
    SQScene::Group group;
};

// Entry i belongs to VectorSetting i; only the fog colour belongs to a group, the three light
// vectors are sent every render.
constexpr std::array<VectorInfo, SQScene::VectorSettingCount> Vectors = {{
    {{1.0f, 1.0f, 1.0f}, SQScene::Fog},  // FogColour
    {{0.0f, 0.0f, 1.0f}, SQScene::None}, // LightLookAt
    {{0.0f, 0.0f, 0.0f}, SQScene::None}, // LightRotation
    {{1.0f, 1.0f, 1.0f}, SQScene::None}, // LightColour
}};

// Scene-manager calls here take four components; the position, look-at point and colour all get w
// = 1.
Vector4D point(const Vector3D& v)
{
    return {v.x, v.y, v.z, 1.0f};
}

// Null when there are no services, which makes setEffectEnable do nothing.
CAppSystemState* settingsRecord(const Services* services)
{
    return services ? services->systemState : nullptr;
}

} // namespace

// A null name becomes the empty string before it reaches the base class.
SQScene::SQScene(Services* services, const char* name) : SQRenderer<void>(services, name ? name : "")
{
    // May stay null; every method that talks to the scene then does nothing, and update and render
    // return -1.
    scene = sceneManagerOf(getServices());
    // Start and target equal with time 0, so no setting moves until a script retargets it.
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i].set(Settings[i].initial, Settings[i].initial, 0, 0);
    for (size_t i = 0; i < vectors.size(); ++i)
        vectors[i].set(Vectors[i].initial, Vectors[i].initial, 0, 0);
}

// Guards the array: None equals GroupCount, one past the last entry of changed.
void SQScene::markChanged(Group group)
{
    if (group != None)
        changed[group] = 1;
}

int SQScene::update()
{
    if (!scene)
        return -1;
    // Covers BlurPower through RadialBlurPower; LightDistance is not advanced in this loop.
    // RadialBlurPower is advanced here, but its group None raises no flag.
    for (size_t i = 0; i < LightDistance; ++i)
    {
        // A nonzero result is ORed into the group's flag, so any one moving member is enough to
        // resend the whole group.
        const int ran = floats[i].update();
        if (Settings[i].group != None)
            changed[Settings[i].group] |= ran;
        // The fog colour is advanced once per frame, after FogFar, and shares the Fog flag with
        // the two distances.
        if (i == FogFar)
            changed[Fog] |= vectors[FogColour].update();
    }
    // The light vectors have no group: their results are dropped because render sends the light on
    // every call.
    vectors[LightLookAt].update();
    vectors[LightRotation].update();
    vectors[LightColour].update();
    // Sent here as well as in render, so the look-at point reaches the scene even while the object
    // is disabled.
    scene->setLightLookAt(point(vectors[LightLookAt].scaledValue));
    return 0;
}

int SQScene::render()
{
    if (!scene)
        return -1;
    // Returns before the flags are cleared, so changes made while disabled are all sent on the
    // first enabled render.
    if (!enabled)
        return 0;
    const auto value = [this](Setting s) { return floats[s].scaledValue; };
    // Each group is sent whole from the scaled values, so a jump made by the direct setters
    // further down is overwritten here the next time its group is flagged.
    if (changed[SoftFocus])
        scene->setSoftFocusParameter(value(BlurPower), value(BlendPower));
    if (changed[DepthOfField])
        scene->setDOFParameter(value(DofMiddle), value(DofFar));
    if (changed[Hdr])
    {
        scene->setHDRParameter(value(HdrLowLimit), value(HdrBrightPower));
        scene->setBloomParameter(value(HdrBloom));
    }
    if (changed[ToneMapping])
        scene->setToneMappingParameter(value(ToneBias), value(ToneDarkClamp), value(ToneLightClamp));
    if (changed[Fog])
    {
        const Vector3D& c = vectors[FogColour].scaledValue;
        scene->setFogParameter(value(FogNear), value(FogFar), Vector4D(c.x, c.y, c.z, 1.0f));
    }
    // Cleared only after every flagged group was sent; flags raised after this point wait for the
    // next render.
    changed.fill(0);
    // Not in a group: the radial blur centre and power go out on every enabled render.
    scene->setRadialBlurParameter(radialBlurCentre, value(RadialBlurPower));
    const Vector3D& lookAt = vectors[LightLookAt].scaledValue;
    scene->setLightLookAt(point(lookAt));
    const Vector3D& r = vectors[LightRotation].scaledValue;
    // The light sits LightDistance along +y from the look-at point, turned by the ZXY rotation;
    // for rotation (0, 0, 0), distance 20 and look-at (0, 0, 1) it sits at (0, 20, 1).
    const Vector3D offset = Vector3D(0.0f, value(LightDistance), 0.0f).TransformCoord(Matrix4x4::GetRotationZXY(r.x, r.y, r.z));
    scene->setLightPosition(point(lookAt + offset));
    scene->setLightColor(point(vectors[LightColour].scaledValue));
    return 0;
}

// ---- Time scales

void SQScene::setEffectTimeScales(float scale)
{
    // Floats 0 through RadialBlurPower plus the fog colour: every post-effect animation, none of
    // the light's.
    for (size_t i = 0; i <= RadialBlurPower; ++i)
        floats[i].timeScale = scale;
    vectors[FogColour].timeScale = scale;
}

void SQScene::setLightTimeScales(float scale)
{
    floats[LightDistance].timeScale = scale;
    vectors[LightLookAt].timeScale = scale;
    vectors[LightRotation].timeScale = scale;
    vectors[LightColour].timeScale = scale;
}

// Both halves here, then the base class's own scale, so one call reaches every animation of the
// object.
void SQScene::setTimeScale(float scale)
{
    setEffectTimeScales(scale);
    setLightTimeScales(scale);
    SQRenderingObject::setTimeScale(scale);
}

void SQScene::setEffectTimeScale(float scale)
{
    setEffectTimeScales(scale);
}

void SQScene::setLightTimeScale(float scale)
{
    setLightTimeScales(scale);
}

// ---- Light

void SQScene::setLightPosition(float x, float y, float z)
{
    // Uses the look-at interpolator's value field, not the scaled value that render sends.
    const Vector3D towards = Vector3D(x, y, z) - vectors[LightLookAt].value;
    // The light at its own look-at point has no direction: it keeps the one it has.
    if (towards.LengthSq() == 0.0f)
        return;
    const Vector3D up(0.0f, 1.0f, 0.0f);
    const Vector3D d = towards.GetNormalize();
    // The angle between (0, 1, 0) and the direction, in degrees; the clamp keeps rounding just
    // past ±1 from giving acos a value outside its domain. For a point at (0, 0, 10) seen from (0,
    // 0, 0): dot 0, 90 degrees.
    const float degrees = std::acos(std::clamp(up.Dot(d), -1.0f, 1.0f)) * 57.29578f;
    // For that example the cross product is (1, 0, 0): a 90 degree turn about x.
    Vector3D axis = up.Cross(d);
    // Straight above or below there is no axis to turn about; any axis across (0, 1, 0) turns it over.
    if (axis.LengthSq() == 0.0f)
        axis = Vector3D(1.0f, 0.0f, 0.0f);
    Vector3D angles;
    // The turn goes to Euler angles and jumps LightRotation, which also stops any running
    // rotateLight animation.
    matrixToEulerDegrees(Matrix4x4::GetRotationAxis(degrees, axis), angles);
    vectors[LightRotation].set(angles, angles, 0, 0);
}

void SQScene::setLightLookAt(float x, float y, float z)
{
    const Vector3D at(x, y, z);
    vectors[LightLookAt].set(at, at, 0, 0);
}

// ---- Settings

template <SQScene::Group G> void SQScene::setEffectEnable(int choice)
{
    static_assert(G != None, "every enable switch belongs to an effect");
    using Effect = CAppSystemState::SceneEffect;
    // Indexed by Group, so this list must keep the enum's order: SoftFocus, DepthOfField, Hdr,
    // ToneMapping, Fog.
    constexpr std::array<Effect, GroupCount> effects = {Effect::SoftFocusEffect, Effect::DepthOfFieldEffect,
                                                        Effect::HdrBloomEffect, Effect::ToneMappingEffect,
                                                        Effect::FogEffect};
    // Without a settings record nothing happens, not even a switch sent to the scene.
    CAppSystemState* record = settingsRecord(getServices());
    if (!record)
        return;
    // The choice is stored even without a scene; a negative int becomes a large unsigned value.
    record->sceneChoice(effects[G]) = uint32_t(choice);
    if (scene)
        record->sendSceneSwitch(*scene, effects[G]);
}

template <SQScene::Setting S> void SQScene::animate(float value, int time, int curve)
{
    CInterpolator<float>& setting = floats[S];
    // Starts from the current value, so a retarget in the middle of an animation continues from
    // where it is instead of jumping back.
    setting.set(setting.value, std::max(value, Settings[S].lowest), ScriptTime(time), curve);
    markChanged(Settings[S].group);
}

// The mark makes the next enabled render send the group with the sought value, whatever update
// reports.
template <SQScene::Setting S> void SQScene::seek(float ms)
{
    markChanged(Settings[S].group);
    floats[S].setTime(ms);
}

template <SQScene::VectorSetting S> void SQScene::animateVector(float x, float y, float z, int time, int curve)
{
    CInterpolator<Vector3D>& setting = vectors[S];
    // Like animate, but the target is taken without a floor.
    setting.set(setting.value, Vector3D(x, y, z), ScriptTime(time), curve);
    markChanged(Vectors[S].group);
}

template <SQScene::VectorSetting S> void SQScene::currentVector(HSQUIRRELVM vm)
{
    const Vector3D& v = vectors[S].scaledValue;
    SetScriptResults(vm, {v.x, v.y, v.z});
}

template <SQScene::VectorSetting S> void SQScene::seekVector(float ms)
{
    markChanged(Vectors[S].group);
    vectors[S].setTime(ms);
}

// The three jump together and the Fog flag is set, so the next enabled render sends them as one
// group.
void SQScene::setFogParameter(float nearDistance, float farDistance, float r, float g, float b)
{
    floats[FogNear].set(nearDistance, nearDistance, 0, 0);
    floats[FogFar].set(farDistance, farDistance, 0, 0);
    const Vector3D colour(r, g, b);
    vectors[FogColour].set(colour, colour, 0, 0);
    markChanged(Fog);
}

// The power runs through the animation and the centre jumps; render sends both on every call.
void SQScene::setRadialBlur(float x, float y, float power, int time, int curve)
{
    animate<RadialBlurPower>(power, time, curve);
    radialBlurCentre = Kavro::Vector2D(x, y);
}

void SQScene::getRadialBlurCenter(HSQUIRRELVM vm)
{
    SetScriptResults(vm, {radialBlurCentre.x, radialBlurCentre.y});
}

// ---- Handed over at once

void SQScene::setHDRParameter(float lowLimit, float brightPower)
{
    // This and the setters below pass the values straight to the scene and skip the interpolators
    // and flags, so nothing here is read back by the getters.
    if (scene)
        scene->setHDRParameter(lowLimit, brightPower);
}

void SQScene::setBloomParameter(float bloom)
{
    if (scene)
        scene->setBloomParameter(bloom);
}

void SQScene::setDOFParameter(float middle, float far)
{
    if (scene)
        scene->setDOFParameter(middle, far);
}

void SQScene::setToneMappingParameter(float bias, float darkClamp, float lightClamp)
{
    if (scene)
        scene->setToneMappingParameter(bias, darkClamp, lightClamp);
}

void SQScene::setSoftFocusParameter(float blurPower, float blendPower)
{
    if (scene)
        scene->setSoftFocusParameter(blurPower, blendPower);
}

void SQScene::setRadialBlurParameter(float x, float y, float power)
{
    if (scene)
        scene->setRadialBlurParameter(Kavro::Vector2D(x, y), power);
}

void SQScene::setKeepSubstanceRenderingResult(int keep)
{
    if (scene)
        scene->setKeepSubstanceRenderingResult(keep);
}

void SQScene::setSoftParticleLength(float length)
{
    if (scene)
        scene->setSoftParticleLength(length);
}

void SQScene::setShadowMapOffsetRotate(float x, float y, float z)
{
    if (scene)
        scene->setShadowMapOffsetRotate(x, y, z);
}

void SQScene::setProjectionShadowOffsetRotate(float x, float y, float z)
{
    if (scene)
        scene->setProjectionShadowOffsetRotate(x, y, z);
}

void SQScene::setSceneStateShadow(int a, int b, int c)
{
    if (scene)
        scene->setSceneStateShadow(a, b, c);
}

void SQScene::transformFromScreenToWorld(HSQUIRRELVM vm, float x, float y, float z)
{
    // Without a scene the script receives zeros.
    const Vector3D v = scene ? scene->transformFromScreenToWorld(Vector3D(x, y, z)) : Vector3D();
    SetScriptResults(vm, {v.x, v.y, v.z});
}

void SQScene::transformFromWorldToScreen(HSQUIRRELVM vm, float x, float y, float z)
{
    const Vector3D v = scene ? scene->transformFromWorldToScreen(Vector3D(x, y, z)) : Vector3D();
    SetScriptResults(vm, {v.x, v.y, v.z});
}

// ---- The script class

namespace
{

// The four methods of one animated float setting: set, get, get timer, set timer.
template <SQScene::Setting S>
void registerSetting(SquirrelObject& c, const char* set, const char* get, const char* getTimer, const char* setTimer)
{
    SqPlus::RegisterInstance(c, &SQScene::animate<S>, set);
    SqPlus::RegisterInstance(c, &SQScene::current<S>, get);
    SqPlus::RegisterInstance(c, &SQScene::timer<S>, getTimer);
    SqPlus::RegisterInstance(c, &SQScene::seek<S>, setTimer);
}

template <SQScene::VectorSetting S>
void registerVector(SquirrelObject& c, const char* set, const char* get, const char* getTimer, const char* setTimer)
{
    // Same four-method scheme as registerSetting, on the vector interpolators.
    SqPlus::RegisterInstance(c, &SQScene::animateVector<S>, set);
    SqPlus::RegisterInstance(c, &SQScene::currentVector<S>, get);
    SqPlus::RegisterInstance(c, &SQScene::vectorTimer<S>, getTimer);
    SqPlus::RegisterInstance(c, &SQScene::seekVector<S>, setTimer);
}

} // namespace

void SQScene::registerClass(HSQUIRRELVM vm)
{
    using M = SQScene;
    SquirrelObject c = SqPlus::RegisterClassType<M>(vm, "SQScene");
    // Scripts construct it with one string, the name.
    SqPlus::RegisterTaskObjectConstructor<M, const char*>(c);

    SqPlus::RegisterInstance(c, &M::setEnable, "setEnable");
    // The cast picks the float overload.
    SqPlus::RegisterInstance(c, static_cast<void (M::*)(float)>(&M::setTimeScale), "setTimeScale");
    SqPlus::RegisterInstance(c, &M::setEffectTimeScale, "setEffectTimeScale");
    SqPlus::RegisterInstance(c, &M::setLightTimeScale, "setLightTimeScale");

    SqPlus::RegisterInstance(c, &M::setLightPosition, "setLightPosition");
    SqPlus::RegisterInstance(c, &M::setLightLookAt, "setLightLookAt");
    registerVector<LightRotation>(c, "rotateLight", "getRotateLight", "getRotateLightTimer", "setRotateLightTimer");
    registerVector<LightLookAt>(c, "moveLightLookAt", "getMoveLightLookAt", "getMoveLightLookAtTimer",
                                "setMoveLightLookAtTimer");
    registerVector<LightColour>(c, "setLightColor", "getLightColor", "getLightColorTimer", "setLightColorTimer");

    SqPlus::RegisterInstance(c, &M::setShadowMapOffsetRotate, "setShadowMapOffsetRotate");
    SqPlus::RegisterInstance(c, &M::setProjectionShadowOffsetRotate, "setProjectionShadowOffsetRotate");
    SqPlus::RegisterInstance(c, &M::setSceneStateShadow, "setSceneStateShadow");
    // Registered so scripts calling these names still run; the values go nowhere.
    for (const char* name : {"setShadowMapDistance", "setShadowMapFov", "setProjectionShadowFov",
                             "setShadowMapFarClip", "setShadowMapNearClip", "setProjectionShadowFarClip",
                             "setProjectionShadowNearClip"})
        SqPlus::RegisterInstance(c, &M::ignoreFloat, name);
    SqPlus::RegisterInstance(c, &M::ignoreVector, "setShadowMapCenterPosition");
    SqPlus::RegisterInstance(c, &M::ignoreBone, "setShadowMapCenterBone");
    SqPlus::RegisterInstance(c, &M::ignoreBone, "setProjectionShadowCenterBone");

    // Each effect gets its switch, the direct setter and the four animated methods of each member.
    SqPlus::RegisterInstance(c, &M::setEffectEnable<Hdr>, "setHDRBloomEnable");
    SqPlus::RegisterInstance(c, &M::setHDRParameter, "setHDRParameter");
    SqPlus::RegisterInstance(c, &M::setBloomParameter, "setBloomParameter");
    registerSetting<HdrLowLimit>(c, "setHDRBrightPassLowLimit", "getHDRBrightPassLowLimit",
                                 "getHDRBrightPassLowLimitTimer", "setHDRBrightPassLowLimitTimer");
    registerSetting<HdrBrightPower>(c, "setHDRBrightPower", "getHDRBrightPower", "getHDRBrightPowerTimer",
                                    "setHDRBrightPowerTimer");
    registerSetting<HdrBloom>(c, "setHDRBloom", "getHDRBloom", "getHDRBloomTimer", "setHDRBloomTimer");

    SqPlus::RegisterInstance(c, &M::setEffectEnable<DepthOfField>, "setDOFEnable");
    SqPlus::RegisterInstance(c, &M::setDOFParameter, "setDOFParameter");
    registerSetting<DofMiddle>(c, "setDOFMiddle", "getDOFMiddle", "getDOFMiddleTimer", "setDOFMiddleTimer");
    registerSetting<DofFar>(c, "setDOFFar", "getDOFFar", "getDOFFarTimer", "setDOFFarTimer");

    SqPlus::RegisterInstance(c, &M::setEffectEnable<ToneMapping>, "setToneMappingEnable");
    SqPlus::RegisterInstance(c, &M::setToneMappingParameter, "setToneMappingParameter");
    registerSetting<ToneBias>(c, "setToneMappingBias", "getToneMappingBias", "getToneMappingBiasTimer",
                              "setToneMappingBiasTimer");
    registerSetting<ToneDarkClamp>(c, "setToneMappingDarkClamp", "getToneMappingDarkClamp",
                                   "getToneMappingDarkClampTimer", "setToneMappingDarkClampTimer");
    registerSetting<ToneLightClamp>(c, "setToneMappingLightClamp", "getToneMappingLightClamp",
                                    "getToneMappingLightClampTimer", "setToneMappingLightClampTimer");

    SqPlus::RegisterInstance(c, &M::setEffectEnable<SoftFocus>, "setSoftFocusEnable");
    SqPlus::RegisterInstance(c, &M::setSoftFocusParameter, "setSoftFocusParameter");
    registerSetting<BlurPower>(c, "setSoftFocusBlurPower", "getSoftFocusBlurPower", "getSoftFocusBlurPowerTimer",
                               "setSoftFocusBlurPowerTimer");
    registerSetting<BlendPower>(c, "setSoftFocusBlendPower", "getSoftFocusBlendPower",
                                "getSoftFocusBlendPowerTimer", "setSoftFocusBlendPowerTimer");
    SqPlus::RegisterInstance(c, &M::setKeepSubstanceRenderingResult, "setKeepSubstanceRenderingResult");
    SqPlus::RegisterInstance(c, &M::setSoftParticleLength, "setSoftParticleLength");

    SqPlus::RegisterInstance(c, &M::setEffectEnable<Fog>, "setFogEnable");
    SqPlus::RegisterInstance(c, &M::setFogParameter, "setFogParameter");
    registerSetting<FogNear>(c, "moveFogNear", "getFogNear", "getFogNearTimer", "setFogNearTimer");
    registerSetting<FogFar>(c, "moveFogFar", "getFogFar", "getFogFarTimer", "setFogFarTimer");
    registerVector<FogColour>(c, "setFogColor", "getFogColor", "getFogColorTimer", "setFogColorTimer");

    // Radial blur is registered by hand: its setter also takes the centre, so registerSetting's
    // animate<S> does not fit. LightDistance gets no script method here and keeps its initial 20.
    SqPlus::RegisterInstance(c, &M::setRadialBlur, "setRadialBlur");
    SqPlus::RegisterInstance(c, &M::setRadialBlurParameter, "setRadialBlurParameter");
    SqPlus::RegisterInstance(c, &M::current<RadialBlurPower>, "getRadialBlurPower");
    SqPlus::RegisterInstance(c, &M::getRadialBlurCenter, "getRadialBlurCenter");
    SqPlus::RegisterInstance(c, &M::timer<RadialBlurPower>, "getRadialBlurPowerTimer");
    SqPlus::RegisterInstance(c, &M::seek<RadialBlurPower>, "setRadialBlurPowerTimer");

    SqPlus::RegisterInstance(c, &M::transformFromScreenToWorld, "transformFromScreenToWorld");
    SqPlus::RegisterInstance(c, &M::transformFromWorldToScreen, "transformFromWorldToScreen");
}

} // namespace Orvane::Squirrel
