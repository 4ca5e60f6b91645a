#pragma once

#include "render/CDisplacementMap.h"
#include "render/CQuadRenderer.h"
#include "render/CShadeMap.h"
#include "render/QuadList.h"
#include "render/QuadVertex.h"
#include "render/SpriteEffects.h"

#include <kavro/ISpriteQuad.h>
#include <kavro/Ref.h>
#include <kavro/RefCounted.h>

#include <memory>

namespace Kavro
{

class CRenderDevice;
class CTexture;
class CMaskQuad;

// A quad list over one texture (the default white texture for colour quads). Corners are transformed to
// clip space when added; draw queues the list for the device's current render target, which draws it
// together with the quads before and after it while nothing changes between them.
class CSpriteQuad : public RefCounted<ISpriteQuad>
{
public:
    CSpriteQuad(CRenderDevice* device, CTexture* texture, int quadCount);
    ~CSpriteQuad() override;

    int begin() override;
    int addQuad(const Matrix4x4& matrix, const Vector4D corners[4], const uint32_t colours[4]) override;
    int addQuad(const Matrix4x4& matrix, const Vector4D corners[4], const uint32_t colours[4],
                const Vector2D uv[4]) override;
    int end() override;
    int setQuadFlag(int count) override;
    int setRectangle(const Matrix4x4& matrix, float halfWidth, float halfHeight, const uint32_t colours[4],
                     const Vector2D uv[4]) override;
    int getQuadCount() override { return int(corners_.size() / 4); }
    int draw(const Vector2D& offset, const Vector4D* colour, float factor) override;
    int setBlendMode(BlendMode mode) override;
    BlendMode getBlendMode() override { return blendMode_; }
    int setQuadCount(int count) override;
    int setCamera(ICamera* camera) override;
    ICamera* getCamera() override { return effects_ ? effects_->camera.get() : nullptr; }
    ITexture* getTexture() override;
    int setTexture(ITexture* texture) override;
    int setFilter(int linear) override;
    int getFilter() override { return filter_; }
    int setUVOffset(const Vector2D& offset) override;
    int setMask(ISpriteQuad* mask) override;
    int setMaskSize(int, int) override { return -1; }
    int setDiffuseOnly(int) override { return -1; }
    int setDisplacementMap(IDisplacementMap* map) override;
    int setShadeMap(IShadeMap* map) override;
    int apply() override { return 0; }

    int setTransitionMask(ITexture* mask) override;
    int setTransition(float from, float to, float value, float vague) override;
    int setDither(ITexture* pattern, const Vector2D& size) override;

    int setColorHue(float degrees) override { return store(editEffects().hue, degrees); }
    int setColorSaturation(float saturation) override { return store(editEffects().saturation, saturation); }
    int setColorBrightness(float brightness) override { return store(editEffects().brightness, brightness); }
    int setColorGlow(float glow) override { return store(editEffects().glow, glow); }
    int setColorBalance(float r, float g, float b, float a) override;
    int setNegaposiPower(float power) override { return store(editEffects().negaposi, power); }
    int setMonochromePower(float power) override { return store(editEffects().monochrome, power); }
    int setShadingParameter(int level, float density) override;
    int setShadingPower(float power) override { return store(editEffects().shadingPower, power); }
    int getShadingLevel() override { return effects().shadingLevel; }
    float getShadingDensity() override { return effects().shadingDensity; }
    int setColorLevel(const float* min, const float* max, const float* power) override;
    float getColorLevelMin() override { return effects().levelMin; }
    float getColorLevelMax() override { return effects().levelMax; }
    float getColorLevelPower() override { return effects().levelPower; }
    int setRadialBlurCenter(const Vector2D& center) override { return store(editEffects().radialCenter, center); }
    int setRadialBlurPower(float power) override { return store(editEffects().radialPower, power); }
    int setDirectionalBlurDirection(const Vector2D& direction) override
    {
        return store(editEffects().direction, direction);
    }
    int setDirectionalBlurPower(float power) override { return store(editEffects().directionalPower, power); }
    int setRippleCenter(const Vector2D& center) override { return store(editEffects().rippleCenter, center); }
    int setRippleFrequency(float frequency) override { return store(editEffects().rippleFrequency, frequency); }
    int setRipplePower(float power) override { return store(editEffects().ripplePower, power); }
    int setRipplePhase(float phase) override { return store(editEffects().ripplePhase, phase); }
    int setRasterFrequency(float frequency) override { return store(editEffects().rasterFrequency, frequency); }
    int setRasterPower(float power) override { return store(editEffects().rasterPower, power); }
    int setRasterPhase(float phase) override { return store(editEffects().rasterPhase, phase); }
    int setRasterRotate(const float* degrees) override;
    int setLensCenter(const Vector2D* center) override;
    int setLensPower(float power) override { return store(editEffects().lensPower, power); }
    int setLensRadius(float radius) override { return store(editEffects().lensRadius, radius); }

protected:
    [[gnu::noinline]] int drawWithState(const Vector2D& offset, const Vector4D* colour, float factor);
    // The state of a draw with these arguments (the device fills in the target's part).
    QuadDrawState drawState(const Vector2D& offset, const Vector4D* colour, float factor) const;
    // The textures and maps of the effect stages, when the quad has any.
    void addEffectInputs(QuadDrawState& state) const;
    template <class T> int store(T& field, const T& value)
    {
        field = value;
        effectsChanged();
        return 0;
    }
    // Works out stages_ again; every setter of an effect value or texture calls it.
    void effectsChanged();
    // The effect parameters: a quad that has never been given one keeps none and reads the starting values.
    const SpriteEffects& effects() const;
    SpriteEffects& editEffects();
    // Holds texture (one reference) in place of what slot held; null clears. -1 for another device's.
    int hold(Ref<CTexture>& slot, ITexture* texture);

    // The effect parameters, the textures and maps the effect stages read, and the other things few quads
    // have (a mask, a camera, a texture offset). Most quads never use any, so they live in a block made on
    // first use.
    struct EffectBlock
    {
        SpriteEffects values;
        Ref<CTexture> transitionMask;
        Ref<CTexture> dither;
        Ref<CDisplacementMap> displacement;
        Ref<CShadeMap> shade;
        Ref<CMaskQuad> mask;
        Ref<ICamera> camera;
        Vector2D uvOffset;
    };
    EffectBlock& editBlock();

    // First, where it fills the gap after the reference count.
    BlendMode blendMode_ = BlendMode::Normal;
    Ref<CRenderDevice> device_;
    Ref<CTexture> texture_;
    QuadList corners_;
    int filter_ = 0;
    // The effect stages the settings switch on, kept rather than worked out at every draw.
    int stages_ = 0;
    std::unique_ptr<EffectBlock> effects_;
};

} // namespace Kavro
