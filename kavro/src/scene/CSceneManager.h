#pragma once

#include "render/CSceneRenderer.h"
#include "scene/CCamera.h"

#include <kavro/ISceneManager.h>
#include <kavro/Ref.h>
#include <kavro/RefCounted.h>

#include <set>
#include <vector>

namespace Kavro
{

class CRenderDevice;
class SceneDrawable;

// The application's 3D scene: the drawables handed in by addSceneNode are drawn by the next renderScene
// through the scene camera, lit by the directional light and the point lights handed in with them.
class CSceneManager : public RefCounted<ISceneManager>
{
public:
    explicit CSceneManager(CRenderDevice* device);

    int setup(uint32_t* out, const uint32_t* startWord) override;
    int setRenderTarget(ITexture* target) override;
    int renderScene() override;
    int finishRender() override;
    void getSceneStateDesc(CSceneStateDesc& out) override { out = state_; }
    void setSceneStateDesc(const CSceneStateDesc& desc) override { pending_ = desc; }
    int commitSceneStateDesc() override
    {
        state_ = pending_;
        return 0;
    }

    // Queues a node of this scene's drawables for the next renderScene (once however often it comes);
    // -1 for null and for nodes the scene did not make.
    int addSceneNode(ISceneNode* node) override;
    // A scene model of one of this library's model resources; null for any other.
    ISceneModel* createSceneModel(IModelResource* resource) override;
    ISceneSprite* addSprite3D(ISprite3D* sprite) override;
    IScenePointLight* createScenePointLight(IPointLight* light) override;
    IInterface* addModelAuxiliary(IModelAuxiliary*) override { return nullptr; }
    // The scene camera is the current camera: the two pairs are one setting.
    ICamera* getCamera() override { return getCurrentCamera(); }
    int setCamera(ICamera* camera) override;
    Vector3D transformFromWorldToScreen(const Vector3D& world) override;
    Vector3D transformFromScreenToWorld(const Vector3D& screen) override;
    int setLightColor(const Vector4D& colour) override;
    int setLightPosition(const Vector4D& position) override;
    int setLightLookAt(const Vector4D& target) override;
    // Turns the shadow map's view away from the light's direction (degrees, RotationZXY).
    int setShadowMapOffsetRotate(const float& x, const float& y, const float& z) override;
    // Projection shadows share the shadow map: this offset is kept only.
    int setProjectionShadowOffsetRotate(const float& x, const float& y, const float& z) override;
    // Kept only: the shadow mode, map size and self shadow of the scene state decide.
    int setSceneStateShadow(int, int, int) override { return 0; }
    // 1: the effect buffers stay while every effect is off, ready for the next one; 0 (at first): they go.
    int setKeepSubstanceRenderingResult(int keep) override;
    // The scene's own switches of the effects; each runs only while the scene state lets it too.
    int setHDRBloomEnable(int enable) override;
    int setHDRParameter(float lowLimit, float brightPower) override;
    int setBloomParameter(float bloom) override;
    int setDOFEnable(int enable) override;
    int setDOFParameter(float middle, float far) override;
    int setToneMappingEnable(int enable) override;
    int setToneMappingParameter(float bias, float darkClamp, float lightClamp) override;
    int setSoftFocusEnable(int enable) override;
    int setSoftFocusParameter(float blurPower, float blendPower) override;
    // The fog materials with their fog flag take: colour and distances from the eye.
    int setFogEnable(const int& enable) override;
    int setFogParameter(const float& nearDistance, const float& farDistance, Vector4D colour) override;
    // Centre in logical screen pixels; power 0 switches the blur off.
    int setRadialBlurParameter(const Vector2D& centre, float power) override;
    int setSoftParticleLength(const float& length) override;
    float softParticleLength() const { return settings_.softParticleLength; }
    IParticleSceneObject* createParticleObject(ISceneParticle* particle) override;
    ICamera* getCurrentCamera() override;
    int setCurrentCamera(ICamera* camera) override;
    int resetSettings() override;
    ~CSceneManager() override;

    // The drawables of this scene, which register while they live.
    void registerDrawable(SceneDrawable* drawable);
    void unregisterDrawable(SceneDrawable* drawable);

private:
    // The camera the scene is drawn through: the one set, else the scene's own default.
    CCamera* viewCamera() const;
    // The effects that run in a capture of target: the scene's switches and parameters as the state lets them.
    PostEffectSettings postEffects(CTexture& target) const;

    CRenderDevice* device_;
    ICamera* camera_ = nullptr;
    Ref<CCamera> defaultCamera_;
    ITexture* target_ = nullptr;
    std::set<SceneDrawable*> drawables_;
    std::vector<SceneDrawable*> queued_;
    // What the game sets of the scene beside its state, as the scene starts with it.
    struct Settings
    {
        Vector3D lightPosition{0.0f, 20.0f, 1.0f};
        Vector3D lightTarget{0.0f, 0.0f, 1.0f};
        Vector3D lightColour{1.0f, 1.0f, 1.0f};
        CSceneRenderer::Fog fog;
        Vector3D shadowOffset, projectionShadowOffset;
        PostEffectSettings effects; // the scene's own switches and parameters
        bool keepEffectBuffers = false;
        float softParticleLength = 0.0f;
    };
    Settings settings_;
    CSceneStateDesc state_;
    CSceneStateDesc pending_;
};

} // namespace Kavro
