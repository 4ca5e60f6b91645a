/*
 * Holds the 3D scene's state and draws it. Drawables register with the scene while they live,
 * addSceneNode queues registered ones, and renderScene takes the queue, sets up the device's scene
 * renderer with camera, directional light, fog, shadow and post effects, lets each queued drawable
 * submit its meshes and draws into the target. Values written by the setters take effect at the
 * next renderScene; a scene state descriptor is staged by setSceneStateDesc and used only after
 * commitSceneStateDesc. A set camera is reference counted by the scene, and a default camera with
 * the screen's aspect ratio stands in when none is set or the set one is not this library's.
 */
#include "scene/CSceneManager.h"

#include "render/CRenderDevice.h"
#include "render/CSceneRenderer.h"
#include "render/CTexture.h"
#include "scene/CSceneModel.h"
#include "scene/CSceneObjects.h"
#include "scene/CSceneParticle.h"

#include <kavro/ICamera.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Kavro
{

CSceneManager::CSceneManager(CRenderDevice* device) : device_(device)
{
    const int32_t* screen = device_->getScreenSize();
    // Aspect is width over height; max(..., 1) keeps a zero height from dividing by zero, so 1280
    // x 0 gives 1280 / 1.
    defaultCamera_ = Ref<CCamera>::adopt(new CCamera(float(screen[0]) / float(std::max(screen[1], 1))));
}

int CSceneManager::setup(uint32_t* out, const uint32_t*)
{
    // There is nothing to report, so out gets 0.
    if (out)
        *out = 0;
    return 0;
}

int CSceneManager::setRenderTarget(ITexture* target)
{
    // Only textures the device owns can be targets; null clears the target, and renderScene then
    // draws into the device's current target.
    if (target && !device_->own(target))
        return -1;
    target_ = target;
    return 0;
}

void CSceneManager::registerDrawable(SceneDrawable* drawable)
{
    // A set: registering the same drawable twice keeps one entry.
    drawables_.insert(drawable);
}

void CSceneManager::unregisterDrawable(SceneDrawable* drawable)
{
    drawables_.erase(drawable);
    // A drawable going away also leaves the queue, so renderScene never calls submit on it.
    std::erase(queued_, drawable);
}

int CSceneManager::addSceneNode(ISceneNode* node)
{
    // Only the scene's own drawables are nodes: anything else is refused, not cast.
    auto found = std::find_if(drawables_.begin(), drawables_.end(),
                              [node](SceneDrawable* d) { return static_cast<ISceneNode*>(d) == node; });
    if (!node || found == drawables_.end())
        return -1;
    // A node queued twice before a render is drawn once.
    if (std::find(queued_.begin(), queued_.end(), *found) == queued_.end())
        queued_.push_back(*found);
    return 0;
}

CCamera* CSceneManager::viewCamera() const
{
    // A camera of another implementation cannot be drawn through; the default stands in for it.
    auto* ours = dynamic_cast<CCamera*>(camera_);
    return ours ? ours : defaultCamera_.get();
}

int CSceneManager::renderScene()
{
    std::vector<SceneDrawable*> nodes;
    // Swapping empties the queue first, so each call draws only nodes queued since the previous
    // one and a failure below still drops them.
    nodes.swap(queued_);
    // With nothing queued, the device is not touched and the call succeeds.
    if (nodes.empty())
        return 0;
    CTexture* target = target_ ? device_->own(target_) : device_->currentTargetAsTexture();
    if (!target || !device_->makeCurrent())
        return -1;
    CSceneRenderer* renderer = device_->sceneRenderer();
    if (!renderer)
        return -1;
    // The 2D layers queued so far lie under the scene.
    device_->flush();
    const CCamera* camera = viewCamera();
    // The number of point lights comes from the committed scene state, not from the settings.
    renderer->begin(camera->view(), camera->projection(), state_.pointLightNum);
    renderer->setDirectionalLight(settings_.lightPosition, settings_.lightTarget, settings_.lightColour);
    renderer->setFog(settings_.fog);
    CSceneRenderer::Shadow shadow;
    shadow.enabled = state_.shadowMode != 0;
    shadow.size = state_.shadowMapSize;
    shadow.offsetDegrees = settings_.shadowOffset;
    shadow.selfShadow = state_.selfShadow != 0;
    renderer->setShadow(shadow);
    // The target is passed so the radial blur centre can be scaled to its size.
    renderer->setPostEffects(postEffects(*target), settings_.keepEffectBuffers);
    for (SceneDrawable* node : nodes)
        node->submit(*renderer);
    // restoreTarget runs whether or not the draw succeeded; only the return value reports it.
    const bool drawn = renderer->draw(target);
    device_->restoreTarget();
    return drawn ? 0 : -1;
}

PostEffectSettings CSceneManager::postEffects(CTexture& target) const
{
    // Starts from the scene's own parameters; the switches below are each ANDed with the scene
    // state.
    PostEffectSettings s = settings_.effects;
    // Degree 0 is the user's "effects off"; each effect also needs the user's own switch.
    const bool allowed = state_.degreeSizeRatio != 0;
    s.bloom = allowed && state_.useHDR != 0 && settings_.effects.bloom;
    s.toneMapping = allowed && state_.useToneMapping != 0 && settings_.effects.toneMapping;
    s.depthOfField = allowed && state_.useDOF != 0 && settings_.effects.depthOfField;
    s.softFocus = allowed && state_.useSoftFocus != 0 && settings_.effects.softFocus;
    // Radial blur has no state switch: it needs only effects allowed and a positive power.
    s.radialBlur = allowed && settings_.effects.radialPower > 0.0f;
    // A scale that is zero or negative falls back to 1.
    s.scale = state_.sceneScale > 0.0f ? state_.sceneScale : 1.0f;
    const int32_t* screen = device_->getScreenSize();
    const int32_t* size = target.getSize();
    // Example: centre (640, 360) on a 1280 x 720 screen, drawn into a 640 x 360 target, becomes
    // (320, 180).
    s.radialCentre = {settings_.effects.radialCentre.x * float(size[0]) / float(std::max(screen[0], 1)),
                      settings_.effects.radialCentre.y * float(size[1]) / float(std::max(screen[1], 1))};
    return s;
}

int CSceneManager::finishRender()
{
    // With the target cleared, the next renderScene draws into the device's current target unless
    // a new one is set.
    target_ = nullptr;
    return 0;
}

CSceneManager::~CSceneManager()
{
    // Releases the scene's reference to the set camera.
    setCurrentCamera(nullptr);
}

IParticleSceneObject* CSceneManager::createParticleObject(ISceneParticle* particle)
{
    auto* ours = dynamic_cast<CSceneParticle*>(particle);
    // A particle of another implementation yields null.
    return ours ? new CParticleSceneObject(ours) : nullptr;
}

ISceneModel* CSceneManager::createSceneModel(IModelResource* resource)
{
    auto* ours = dynamic_cast<CModelResource*>(resource);
    return ours ? new CSceneModel(this, ours) : nullptr;
}

ISceneSprite* CSceneManager::addSprite3D(ISprite3D* sprite)
{
    auto* ours = dynamic_cast<CSprite3D*>(sprite);
    // A sprite whose texture the device does not own is refused.
    return ours && device_->own(ours->texture()) ? new CSceneSprite(this, ours) : nullptr;
}

IScenePointLight* CSceneManager::createScenePointLight(IPointLight* light)
{
    // Only this library's light resources are accepted; the scene point light is made from the
    // scene alone.
    return dynamic_cast<CPointLightResource*>(light) ? new CScenePointLight(this) : nullptr;
}

int CSceneManager::setCamera(ICamera* camera)
{
    return setCurrentCamera(camera);
}

ICamera* CSceneManager::getCurrentCamera()
{
    // The caller gets its own reference and is to release it.
    if (camera_)
        camera_->addRef();
    return camera_;
}

int CSceneManager::setCurrentCamera(ICamera* camera)
{
    // Adding the new reference before releasing the old one keeps a camera set again from losing
    // its last reference in between.
    if (camera)
        camera->addRef();
    if (camera_)
        camera_->release();
    camera_ = camera;
    return 0;
}

int CSceneManager::resetSettings()
{
    // Only the settings and camera go back to their starts; the scene state descriptors are kept.
    settings_ = Settings();
    return setCurrentCamera(nullptr);
}

Vector3D CSceneManager::transformFromWorldToScreen(const Vector3D& world)
{
    const CCamera* camera = viewCamera();
    // Row-vector convention: the point times view times projection gives clip coordinates; a zero
    // w returns the zero vector.
    const Vector4D clip = Vector4D(world.x, world.y, world.z, 1.0f).Transform(camera->view() * camera->projection());
    if (clip.w == 0.0f)
        return {};
    const int32_t* screen = device_->getScreenSize();
    // Example: NDC (0, 0) on a 1280 x 720 screen gives (640, 360); y is flipped, so NDC +1 (top)
    // maps to 0. z stays the NDC depth.
    return {(clip.x / clip.w + 1.0f) * 0.5f * float(screen[0]), (1.0f - clip.y / clip.w) * 0.5f * float(screen[1]),
            clip.z / clip.w};
}

Vector3D CSceneManager::transformFromScreenToWorld(const Vector3D& screenPoint)
{
    const CCamera* camera = viewCamera();
    const int32_t* screen = device_->getScreenSize();
    // The inverse of the mapping above; the screen z is taken as the NDC depth.
    const Vector4D ndc(screenPoint.x / float(screen[0]) * 2.0f - 1.0f, 1.0f - screenPoint.y / float(screen[1]) * 2.0f,
                       screenPoint.z, 1.0f);
    const Vector4D p = ndc.Transform((camera->view() * camera->projection()).Inverse());
    if (p.w == 0.0f)
        return {};
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

int CSceneManager::setShadowMapOffsetRotate(const float& x, const float& y, const float& z)
{
    settings_.shadowOffset = {x, y, z};
    return 0;
}

int CSceneManager::setProjectionShadowOffsetRotate(const float& x, const float& y, const float& z)
{
    settings_.projectionShadowOffset = {x, y, z};
    return 0;
}

namespace
{

// Rejects NaN and infinity; the setters using it return -1 and keep their old values.
bool finite(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

} // namespace

int CSceneManager::setKeepSubstanceRenderingResult(int keep)
{
    // Any nonzero value means keep.
    settings_.keepEffectBuffers = keep != 0;
    return 0;
}

int CSceneManager::setHDRBloomEnable(int enable)
{
    settings_.effects.bloom = enable != 0;
    return 0;
}

int CSceneManager::setHDRParameter(float lowLimit, float brightPower)
{
    if (!finite({lowLimit, brightPower}))
        return -1;
    settings_.effects.lowLimit = lowLimit, settings_.effects.brightPower = brightPower;
    return 0;
}

int CSceneManager::setBloomParameter(float bloom)
{
    if (!finite({bloom}))
        return -1;
    settings_.effects.bloomPower = bloom;
    return 0;
}

int CSceneManager::setDOFEnable(int enable)
{
    settings_.effects.depthOfField = enable != 0;
    return 0;
}

int CSceneManager::setDOFParameter(float middle, float far)
{
    if (!finite({middle, far}))
        return -1;
    settings_.effects.middle = middle, settings_.effects.far = far;
    return 0;
}

int CSceneManager::setToneMappingEnable(int enable)
{
    settings_.effects.toneMapping = enable != 0;
    return 0;
}

int CSceneManager::setToneMappingParameter(float bias, float darkClamp, float lightClamp)
{
    if (!finite({bias, darkClamp, lightClamp}))
        return -1;
    PostEffectSettings& e = settings_.effects;
    e.bias = bias, e.darkClamp = darkClamp, e.lightClamp = lightClamp;
    return 0;
}

int CSceneManager::setSoftFocusEnable(int enable)
{
    settings_.effects.softFocus = enable != 0;
    return 0;
}

int CSceneManager::setSoftFocusParameter(float blurPower, float blendPower)
{
    if (!finite({blurPower, blendPower}))
        return -1;
    settings_.effects.blurPower = blurPower, settings_.effects.blendPower = blendPower;
    return 0;
}

int CSceneManager::setRadialBlurParameter(const Vector2D& centre, float power)
{
    if (!finite({centre.x, centre.y, power}))
        return -1;
    settings_.effects.radialCentre = centre, settings_.effects.radialPower = power;
    return 0;
}

int CSceneManager::setSoftParticleLength(const float& length)
{
    if (!finite({length}))
        return -1;
    // A negative length is stored as 0.
    settings_.softParticleLength = std::max(length, 0.0f);
    return 0;
}

int CSceneManager::setFogEnable(const int& enable)
{
    settings_.fog.enabled = enable != 0;
    return 0;
}

int CSceneManager::setFogParameter(const float& nearDistance, const float& farDistance, Vector4D colour)
{
    if (!std::isfinite(nearDistance) || !std::isfinite(farDistance))
        return -1;
    settings_.fog.nearDistance = nearDistance;
    settings_.fog.farDistance = farDistance;
    // The colour's fourth component is not kept.
    settings_.fog.colour = {colour.x, colour.y, colour.z};
    return 0;
}

int CSceneManager::setLightColor(const Vector4D& colour)
{
    // The w component is ignored here and in the two setters below.
    settings_.lightColour = {colour.x, colour.y, colour.z};
    return 0;
}

int CSceneManager::setLightPosition(const Vector4D& position)
{
    settings_.lightPosition = {position.x, position.y, position.z};
    return 0;
}

int CSceneManager::setLightLookAt(const Vector4D& target)
{
    settings_.lightTarget = {target.x, target.y, target.z};
    return 0;
}

} // namespace Kavro
