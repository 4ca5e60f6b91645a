/*
 * Implements 3D sprites and point lights, which register with a scene manager as drawables for
 * their lifetime and pass their state to a CSceneRenderer when submitted. CSprite3D collects
 * textured quads as lists of corners, cleared on begin. CSceneSprite draws its sprite's collected
 * corners through its own world matrix, blend mode and depth flags. CScenePointLight stores light
 * parameters, refusing non-finite values. It submits a light only when enabled with a positive
 * range.
 */
#include "scene/CSceneObjects.h"

#include "render/CTexture.h"
#include "scene/CSceneManager.h"

#include <kavro/IMovie.h>

#include <cmath>

namespace Kavro
{

namespace
{

bool finite(float v)
{
    return std::isfinite(v);
}

bool finite(const Vector3D& v)
{
    return finite(v.x) && finite(v.y) && finite(v.z);
}

} // namespace

CSprite3D::CSprite3D(CTexture* texture, int capacity) : texture_(texture), capacity_(capacity) {}

int CSprite3D::begin(const int&, const int&)
{
    corners_.clear();
    return 0;
}

int CSprite3D::drawQuad(const Matrix4x4& transform, const Vector2D& size, const uint8_t (&colour)[4],
                        const Vector4D& source)
{
    // Capacity counts quads, and each quad adds four corners, so corners_.size() / 4 is the number
    // of quads drawn since begin. Once that reaches capacity_, further quads are refused with -1
    // and nothing is added.
    if (int(corners_.size() / 4) >= capacity_)
        return -1;
    // The source rectangle is in texture pixels (x, y at one corner, z, w at the opposite one) and
    // is divided by the texture size into UVs. For example, source (0, 0, 64, 32) on a 128x64
    // texture gives u 0 to 0.5 and v 0 to 0.5.
    const float w = float(texture_->getSize()[0]), h = float(texture_->getSize()[1]);
    // The corner order is top-left, top-right, bottom-left, bottom-right. The quad extends along
    // +x and down along -y from the transform's origin, matching the u and v arrays index by
    // index.
    const Vector3D at[4] = {{0.0f, 0.0f, 0.0f}, {size.x, 0.0f, 0.0f}, {0.0f, -size.y, 0.0f}, {size.x, -size.y, 0.0f}};
    const float u[4] = {source.x / w, source.z / w, source.x / w, source.z / w};
    const float v[4] = {source.y / h, source.y / h, source.w / h, source.w / h};
    for (int i = 0; i < 4; ++i)
    {
        CSceneRenderer::SpriteCorner c{at[i].TransformCoord(transform), {colour[0], colour[1], colour[2], colour[3]},
                                       u[i], v[i]};
        corners_.push_back(c);
    }
    return 0;
}

ITexture* CSprite3D::getTexture()
{
    return texture_.get();
}

CSceneSprite::CSceneSprite(CSceneManager* scene, CSprite3D* sprite) : scene_(scene), sprite_(sprite)
{
    scene_->registerDrawable(this);
}

CSceneSprite::~CSceneSprite()
{
    scene_->unregisterDrawable(this);
}

int CSceneSprite::setWorldMatrix(const Matrix4x4& world)
{
    world_ = world;
    return 0;
}

int CSceneSprite::setBlendMode(BlendMode mode)
{
    blendMode_ = mode;
    return 0;
}

int CSceneSprite::setOption(int option)
{
    option_ = option;
    return 0;
}

int CSceneSprite::setFlagPair(const int& depthTest, const int& depthWrite)
{
    depthTest_ = depthTest != 0;
    depthWrite_ = depthWrite != 0;
    return 0;
}

int CSceneSprite::setFlag(const int& flag)
{
    // Only a flag of exactly 1 lights the sprite; 0, 2 or any other value leaves it unlit.
    lit_ = flag == 1;
    return 0;
}

void CSceneSprite::submit(CSceneRenderer& renderer)
{
    // A movie texture shows the frame due now.
    if (IMovie* movie = sprite_->texture()->frameSource())
        movie->updateFrame(nullptr);
    CSceneRenderer::SpriteQuads quads;
    quads.texture = sprite_->texture();
    quads.corners = sprite_->corners();
    // The corners are copied into quads first, so the sprite's stored corners stay in local space
    // and repeated submits do not apply world_ twice.
    for (CSceneRenderer::SpriteCorner& c : quads.corners)
        c.position = c.position.TransformCoord(world_);
    quads.blendMode = int(blendMode_);
    quads.depthTest = depthTest_;
    quads.depthWrite = depthWrite_;
    quads.lit = lit_;
    renderer.addSprite(std::move(quads));
}

CScenePointLight::CScenePointLight(CSceneManager* scene) : scene_(scene)
{
    scene_->registerDrawable(this);
}

CScenePointLight::~CScenePointLight()
{
    scene_->unregisterDrawable(this);
}

// Each setter checks its own argument. A refused, non-finite value leaves that field as it was,
// while initialize still returns 0.
int CScenePointLight::initialize(const Vector3D& position, const float& power, const Vector4D& colour,
                                 const float& size, const float& nearAttenuation, const float& farAttenuation)
{
    setPosition(position);
    setPower(power);
    setColor(colour);
    setSize(size);
    setNearAttenuation(nearAttenuation);
    setFarAttenuation(farAttenuation);
    return 0;
}

int CScenePointLight::setPosition(const Vector3D& position)
{
    if (!finite(position))
        return -1;
    position_ = position;
    return 0;
}

int CScenePointLight::setColor(const Vector4D& colour)
{
    // All four components are checked, although submit uses only x, y and z.
    if (!finite(colour.x) || !finite(colour.y) || !finite(colour.z) || !finite(colour.w))
        return -1;
    colour_ = colour;
    return 0;
}

int CScenePointLight::setPower(float power)
{
    if (!finite(power))
        return -1;
    power_ = power;
    return 0;
}

int CScenePointLight::setRotate(const Vector3D& degrees)
{
    rotation_ = degrees;
    return 0;
}

int CScenePointLight::setSize(float size)
{
    size_ = size;
    return 0;
}

int CScenePointLight::setRange(float range)
{
    if (!finite(range))
        return -1;
    range_ = range;
    return 0;
}

int CScenePointLight::setLookAt(const Vector3D& target)
{
    lookAt_ = target;
    return 0;
}

int CScenePointLight::setEnable(int enable)
{
    enabled_ = enable != 0;
    return 0;
}

int CScenePointLight::setNearAttenuation(float value)
{
    if (!finite(value))
        return -1;
    near_ = value;
    return 0;
}

int CScenePointLight::setFarAttenuation(float value)
{
    if (!finite(value))
        return -1;
    far_ = value;
    return 0;
}

void CScenePointLight::submit(CSceneRenderer& renderer)
{
    // Writing the test as !(range_ > 0) also skips a zero or negative range and any NaN.
    if (!enabled_ || !(range_ > 0.0f))
        return;
    CSceneRenderer::PointLight light;
    light.position = position_;
    // Alpha is dropped and RGB is scaled by power. For example, colour (1, 0.5, 0, a) with power 2
    // gives (2, 1, 0).
    light.colour = Vector3D(colour_.x, colour_.y, colour_.z) * power_;
    light.range = range_;
    light.nearAttenuation = near_;
    light.farAttenuation = far_;
    renderer.addPointLight(light);
}

} // namespace Kavro
