/*
 * Holds the player's display and graphics settings, saves and loads them as one binary record, and
 * pushes them to the Kavro core and scene manager. write and readFields share one field order: the
 * magic, then a version dword, then the setting dwords. applyPreset fills the quality fields from
 * a four-row table. apply sets the frame rate, display mode and anti-aliasing, rebuilds the scene
 * state description when needed, and then sends effect switches. Each scene effect is on only when
 * both the game's choice (sceneChoice) and the player's setting are nonzero.
 */
#include "core/CAppSystemState.h"

#include "core/CFile.h"
#include "core/Services.h"

#include <kavro/CSceneStateDesc.h>
#include <kavro/ICore.h>
#include <kavro/ISceneManager.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace Orvane
{

namespace
{

// Six letters plus the terminating zero, so seven bytes go to the file and are compared on read.
constexpr char Magic[7] = "ORVANE";

struct Preset
{
    uint32_t antiAliasType;
    uint32_t sceneDegreeSizeRatio;
    uint32_t useSoftFocus;
    uint32_t useHDR;
    uint32_t useToneMapping;
    uint32_t useDOF;
    uint32_t useShadow;
    uint32_t useSelfShadow;
    uint32_t shadowQuality;
    uint32_t pointLightNum;
};

// Rows are levels 0 to 3, with columns in Preset's field order; for example, level 2 gives
// anti-alias 2, ratio 2, HDR and tone mapping off, shadow quality 2 and 4 point lights.
constexpr std::array<Preset, 4> Presets = {{
    {8, 1, 1, 1, 1, 1, 1, 1, 3, 16},
    {4, 2, 1, 1, 1, 1, 1, 1, 3, 8},
    {2, 2, 1, 0, 0, 1, 1, 1, 2, 4},
    {2, 0, 0, 0, 0, 0, 0, 0, 1, 2},
}};

constexpr std::array<int, 5> ShadowMapSizes = {256, 512, 1024, 2048, 257};

// Maps the degree-size ratio to the scene scale: 0 gives 0.0, 1 gives 1.0, 2 gives 0.75 and 4
// gives 0.5; any other ratio, such as 3, keeps the scene's current scale.
float sceneScaleOf(uint32_t ratio, float current)
{
    switch (ratio)
    {
    case 0:
        return 0.0f;
    case 1:
        return 1.0f;
    case 2:
        return 0.75f;
    case 4:
        return 0.5f;
    default:
        return current;
    }
}

} // namespace

// Only the screen size comes from the arguments.
CAppSystemState::CAppSystemState(uint32_t width, uint32_t height) : screenWidth(width), screenHeight(height)
{
}

int CAppSystemState::write(CFile& file)
{
    const uint32_t version = Version;
    const uint32_t reserved = 1;
    // The float is stored by its bit pattern so it fits the dword sequence.
    const uint32_t factorBits = std::bit_cast<uint32_t>(sceneFactor);
    const uint32_t* const words[] = {
        &version,       &screenWidth,          &screenHeight, &fullScreen, &fixedAspect,    &frameRate,
        &antiAliasType, &sceneDegreeSizeRatio, &useSoftFocus, &useHDR,     &useToneMapping, &useDOF,
        &reserved,      &sceneOption,          &factorBits,   &useShadow,  &useSelfShadow,  &shadowQuality,
        &pointLightNum, &sceneOption2,         &sceneOption3};
    // Returns -1 at the first short write; bytes written before it stay in the file.
    if (file.write(Magic, sizeof(Magic)) != sizeof(Magic)) return -1;
    for (const uint32_t* word : words)
        if (!file.writeDword(*word)) return -1;
    return 0;
}

std::string CAppSystemState::readFields(CFile& file)
{
    const std::string size = std::to_string(file.getFileSize());
    const std::string cutShort = "it is cut short at " + size + " of " + std::to_string(RecordSize) + " bytes";
    char magic[sizeof(Magic) + 1] = {};
    if (file.read(magic, sizeof(Magic)) != sizeof(Magic))
        return cutShort;
    // The buffer is one byte longer and zeroed, so strcmp stops inside it even if the file's
    // terminator byte is not zero.
    if (std::strcmp(magic, Magic) != 0)
        return "it is not a settings file of this engine";
    uint32_t version = 0;
    if (!file.readDword(version))
        return cutShort;
    if (version != Version)
        return "it is of version " + std::to_string(version) + ", and this engine reads version " + std::to_string(Version);
    // The reserved dword is read only to keep the field positions aligned and is then dropped.
    uint32_t reserved = 0;
    uint32_t factorBits = std::bit_cast<uint32_t>(sceneFactor);
    uint32_t* const words[] = {
        &screenWidth,          &screenHeight, &fullScreen, &fixedAspect,    &frameRate,     &antiAliasType,
        &sceneDegreeSizeRatio, &useSoftFocus, &useHDR,     &useToneMapping, &useDOF,        &reserved,
        &sceneOption,          &factorBits,   &useShadow,  &useSelfShadow,  &shadowQuality, &pointLightNum,
        &sceneOption2,         &sceneOption3};
    std::string failure;
    for (uint32_t* word : words)
        if (!file.readDword(*word))
        {
            failure = cutShort;
            break;
        }
    // If the read broke before the factor, factorBits still holds the old value, so sceneFactor is
    // unchanged.
    sceneFactor = std::bit_cast<float>(factorBits);
    return failure;
}

int CAppSystemState::read(CFile& file)
{
    // An empty text means success; otherwise it holds the reason, kept in unread.
    unread = readFields(file);
    if (!unread.empty())
    {
        // Level 2 overwrites the quality fields and frame rate; the screen size, full-screen and
        // aspect values keep whatever was read before the break.
        applyPreset(2);
        return -1;
    }
    // Clamps a loaded quality that is out of range.
    setShadowQuality(shadowQuality);
    userSettingExists = 1;
    return 0;
}

int CAppSystemState::applyPreset(int level)
{
    // An unknown level changes nothing and still returns 0.
    if (level < 0 || level >= int(Presets.size())) return 0;
    const Preset& preset = Presets[size_t(level)];
    antiAliasType = preset.antiAliasType;
    sceneDegreeSizeRatio = preset.sceneDegreeSizeRatio;
    useSoftFocus = preset.useSoftFocus;
    useHDR = preset.useHDR;
    useToneMapping = preset.useToneMapping;
    useDOF = preset.useDOF;
    useShadow = preset.useShadow;
    useSelfShadow = preset.useSelfShadow;
    shadowQuality = preset.shadowQuality;
    pointLightNum = preset.pointLightNum;
    frameRate = 60;
    sceneOption = 1;
    sceneFactor = 4.0f;
    sceneOption2 = 1;
    sceneOption3 = 1;
    useFog = 1;
    return 0;
}

void CAppSystemState::apply()
{
    Kavro::ICore* core = coreOf(services);
    if (!core || !services->sceneManager) return;
    // When the core or scene manager is missing, the early return leaves applyRequested as it was.
    applyRequested = 0;
    core->setFrameRate(int(frameRate));
    const int modeKept =
        core->changeDisplayMode(int(screenWidth), int(screenHeight), int(fullScreen), int(fixedAspect));
    const int antiAliasKept = core->changeAntiAliasType(deviceAntiAliasType(antiAliasType));
    // A 0 from either call is treated as a device reset, which forces updateSceneState to apply
    // the display mode again.
    const bool deviceReset = modeKept == 0 || antiAliasKept == 0;
    Kavro::CSceneStateDesc current;
    services->sceneManager->getSceneStateDesc(current);
    if (deviceReset || !(buildSceneState(current) == current)) updateSceneState(deviceReset);
    // An effect the game left off is off in the scene whatever the player's setting says.
    for (const SceneEffect effect :
         {SoftFocusEffect, DepthOfFieldEffect, HdrBloomEffect, ToneMappingEffect, FogEffect})
        if (sceneChoice(effect) != 0) sendSceneSwitch(*services->sceneManager, effect);
}

// With every choice at 0, apply sends no switches and buildSceneState sends 0 for the bloom,
// glare, tone-mapping and depth-of-field enables.
void CAppSystemState::forgetSceneChoices()
{
    softFocusEnable = hdrBloomEnable = toneMappingEnable = dofEnable = fogEnable = 0;
}

// Returns a reference so callers can set the game's choice; FogEffect, and any value not listed,
// falls through to fogEnable.
uint32_t& CAppSystemState::sceneChoice(SceneEffect effect)
{
    switch (effect)
    {
    case SoftFocusEffect: return softFocusEnable;
    case DepthOfFieldEffect: return dofEnable;
    case HdrBloomEffect: return hdrBloomEnable;
    case ToneMappingEffect: return toneMappingEnable;
    case FogEffect: break;
    }
    return fogEnable;
}

void CAppSystemState::sendSceneSwitch(Kavro::ISceneManager& scene, SceneEffect effect) const
{
    // For example, dofEnable 1 with useDOF 0 sends setDOFEnable(0).
    const auto on = [](uint32_t choice, uint32_t setting) { return choice != 0 && setting != 0 ? 1 : 0; };
    switch (effect)
    {
    case SoftFocusEffect: scene.setSoftFocusEnable(on(softFocusEnable, useSoftFocus)); break;
    case DepthOfFieldEffect: scene.setDOFEnable(on(dofEnable, useDOF)); break;
    case HdrBloomEffect: scene.setHDRBloomEnable(on(hdrBloomEnable, useHDR)); break;
    case ToneMappingEffect: scene.setToneMappingEnable(on(toneMappingEnable, useToneMapping)); break;
    case FogEffect: scene.setFogEnable(on(fogEnable, useFog)); break;
    }
}

int CAppSystemState::updateSceneState(bool deviceReset)
{
    Kavro::ICore* core = coreOf(services);
    if (!core || !services->sceneManager) return -1;
    core->setFrameRate(int(frameRate));
    // Returns -1 if the mode cannot be applied after a reset; otherwise it returns the commit's
    // result.
    if (deviceReset && core->applyDisplayMode() < 0) return -1;
    Kavro::CSceneStateDesc current;
    services->sceneManager->getSceneStateDesc(current);
    // Starts from the scene's current description, so fields that buildSceneState does not set
    // keep the scene's values.
    services->sceneManager->setSceneStateDesc(buildSceneState(current));
    return services->sceneManager->commitSceneStateDesc();
}

Kavro::CSceneStateDesc CAppSystemState::buildSceneState(const Kavro::CSceneStateDesc& current) const
{
    const bool effects = sceneDegreeSizeRatio != 0;
    // With the effects off every effect flag goes to the scene as 0, whatever the settings hold.
    const auto effect = [effects](uint32_t flag) { return effects ? int32_t(flag) : 0; };
    Kavro::CSceneStateDesc desc = current;
    desc.enabled = 1;
    desc.shadowMode = effects && useShadow ? 2 : 0;
    desc.shadowMapSize = shadowMapSize(shadowQuality);
    // For example, quality 0 gives 256, so the large flag is 0, while quality 1 gives 512 and sets
    // it.
    desc.shadowMapLarge = desc.shadowMapSize >= 512 ? 1 : 0;
    desc.selfShadow = getUseSelfShadow();
    desc.degreeSizeRatio = int32_t(sceneDegreeSizeRatio);
    desc.useHDR = effect(useHDR);
    desc.useHDRLighting = effect(useHDR);
    desc.bloomEnable = effect(hdrBloomEnable);
    desc.glareEnable = effect(hdrBloomEnable);
    desc.useToneMapping = effect(useToneMapping);
    desc.toneMappingEnable = effect(toneMappingEnable);
    desc.useDOF = effect(useDOF);
    desc.dofEnable = effect(dofEnable);
    desc.sceneScale = sceneScaleOf(sceneDegreeSizeRatio, current.sceneScale);
    // Unlike the other effects, soft focus is not gated by the ratio, and fog is gated only by
    // useFog.
    desc.useSoftFocus = int32_t(useSoftFocus);
    desc.softFocusEnable = int32_t(softFocusEnable);
    desc.sceneOption = int32_t(sceneOption);
    desc.fogEnable = useFog ? int32_t(fogEnable) : 0;
    desc.pointLightNum = int32_t(pointLightNum);
    desc.sceneOption2 = int32_t(sceneOption2);
    desc.sceneFactor = sceneFactor;
    return desc;
}

void CAppSystemState::setAntiAliasType(uint32_t type)
{
    // An out-of-range type is ignored, and the old value is kept.
    if (type <= MaxAntiAliasType) antiAliasType = type;
}

void CAppSystemState::setPointLightNum(uint32_t count)
{
    // The parameter is unsigned, so a negative value from a script becomes huge and is clamped to
    // the maximum.
    pointLightNum = std::min(count, MaxPointLightNum);
}

void CAppSystemState::setShadowQuality(uint32_t quality)
{
    shadowQuality = std::min(quality, MaxShadowQuality);
}

Kavro::AntiAliasType CAppSystemState::deviceAntiAliasType(uint32_t type)
{
    // Clamped before the cast so an out-of-range stored value never reaches the device.
    return Kavro::AntiAliasType(std::min(type, MaxAntiAliasType));
}

int CAppSystemState::shadowMapSize(uint32_t quality)
{
    // Quality is clamped to MaxShadowQuality before it indexes the size table.
    return ShadowMapSizes[std::min(quality, MaxShadowQuality)];
}

} // namespace Orvane
