/*
 * Turns a sprite's rectangle, world matrix and corner effects into quads for the library.
 * updateGeometry works out alpha, corner colours, the sum of corner moves and the projection. An
 * undistorted sprite with a scene quad takes one rectangle; every other case goes through
 * listQuads, which adds one whole quad or one quad per split piece through the corner map. It then
 * records the half size, view, projection or its source, orthographic camera and distortion, so
 * screenCorners and quadToScreen can rebuild the drawn corners later without redoing the geometry.
 */
#include "sprite/CSprite.h"

#include "core/CameraView.h"
#include "core/ColourBytes.h"
#include "curve/Easing.h"

#include <kavro/ICamera.h>
#include <kavro/ISpriteQuad.h>
#include <kavro/ITexture.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Orvane
{

namespace
{

using Kavro::Matrix4x4;
using Kavro::Vector2D;
using Kavro::Vector3D;
using Kavro::Vector4D;

// Squared offsets up to this sum count as none: the quad stays undistorted and sharp.
constexpr float NoOffset = 1.1920929e-07f;

uint8_t opacityByte(const CCompactInterpolator<float>& opacity)
{
    return UnitColourByte(opacity.valueScale() * opacity.scaledValue());
}

uint32_t withAlpha(uint32_t rgba, uint8_t alpha)
{
    // Keeps the low 24 bits and puts alpha in the top byte: 0x11223344 with alpha 0x80 gives
    // 0x80223344.
    return (rgba & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

// fmod(v, 1) == 0 without the division: finite and without a fraction. Below 2^23 the conversion to an
// integer drops just the fraction (and no call to trunc is needed); from there up every finite float is
// whole. NaN fails both comparisons.
bool wholeNumber(float v)
{
    // For example, 3.0 is whole, 2.5 is not, 1e10 is whole, and infinity and NaN are not.
    const float size = std::fabs(v);
    if (size < 8388608.0f)
        return v == float(int32_t(v));
    return size <= FLT_MAX;
}

} // namespace

Matrix4x4 CSprite::projection(const Matrix4x4& placement, const Vector2D& view,
                              const Vector3D& pivotPoint) const
{
    Kavro::ICamera* camera = viewCamera();
    // Without a camera, an action-compatible sprite gets an orthographic view plus a depth term
    // around its turning point. Every other case goes through AppendViewProjection, with or
    // without a camera.
    if (!camera && actionCompatible)
    {
        Matrix4x4 m = placement * Matrix4x4().Ortho(view.x, view.y, 0.0f, 1.0f);
        const Vector3D& ws = readRare().worldScale;
        const float hw = float(rect[2]) * 0.5f * ws.x, hh = float(rect[3]) * 0.5f * ws.y;
        // The turning point, measured in half sizes of the scaled rect with y flipped, is carried
        // through the placement and ortho product to find where the depth divide is centred.
        const Vector3D t = Vector3D(pivotPoint.x / hw, -pivotPoint.y / hh, 0.0f).TransformCoord(m);
        // Depth divides around the turning point: w gains 0.001 per unit of z.
        Matrix4x4 depth;
        depth.m[2][3] = 0.001f;
        // Moving the turning point to the origin, applying the depth term and moving it back keeps
        // that point fixed while z takes effect around it.
        m *= Matrix4x4::GetTranslation(-t.x, -t.y, -t.z) * depth * Matrix4x4::GetTranslation(t.x, t.y, t.z);
        return m;
    }
    return AppendViewProjection(placement, camera, view);
}

bool CSprite::wantsFiltering(const Vector3D& origin, float offsetSum) const
{
    Kavro::ICamera* camera = viewCamera();
    // With filtering off, a camera in view still turns filtering on.
    if (!textureFiltering)
        return camera != nullptr;
    // With filtering on, only a pixel-exact sprite skips it: no camera, no corner move, scale (1,
    // 1), no rotation and a whole-number position. A position of (10, 20.5, 0) needs filtering.
    const bool plain = !camera && offsetSum <= NoOffset && scaling.scaledValue() == Vector2D(1.0f, 1.0f) &&
                       rotation.scaledValue() == Vector3D() && wholeNumber(origin.x) &&
                       wholeNumber(origin.y) && wholeNumber(origin.z);
    return !plain;
}

Matrix4x4 CSprite::distortion(float offsetSum) const
{
    // The negated test also returns the identity when the sum is NaN.
    if (!(offsetSum > NoOffset))
        return {};
    const Vector3D& ws = readRare().worldScale;
    const float hw = float(rect[2]) * 0.5f * ws.x, hh = float(rect[3]) * 0.5f * ws.y;
    const float w = float(rect[2]) * ws.x, h = float(rect[3]) * ws.y;
    // q holds the scaled rect's corners with the origin at the top-left. d holds the matching
    // corner moves scaled by the world scale, both in the order top-left, top-right, bottom-left,
    // bottom-right.
    const Vector2D q[4] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    const CInterpolator<Vector2D>* vertexMove = readEffects().vertexMove;
    Vector2D d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = {vertexMove[i].scaledValue.x * ws.x, vertexMove[i].scaledValue.y * ws.y};
    // The corner map works with the origin at the top-left and y down; the quad's own space is centred, y up.
    const Matrix4x4 flip = Matrix4x4::GetScaling(1.0f, -1.0f, 1.0f);
    return flip * Matrix4x4::GetTranslation(hw, hh, 0.0f) * Matrix4x4().Homographic2D(q, d) *
           Matrix4x4::GetTranslation(-hw, -hh, 0.0f) * flip;
}

namespace
{

void wholeCorners(float hw, float hh, Vector4D out[4])
{
    // Corners run top-left, top-right, bottom-left, bottom-right in the centred, y-up space, the
    // same order rectUv gives texture coordinates in.
    out[0] = {-hw, hh, 0.0f, 1.0f};
    out[1] = {hw, hh, 0.0f, 1.0f};
    out[2] = {-hw, -hh, 0.0f, 1.0f};
    out[3] = {hw, -hh, 0.0f, 1.0f};
}

// Texture coordinates of a texel rectangle.
void rectUv(Kavro::ITexture* texture, float x, float y, float w, float h, Vector2D out[4])
{
    if (!texture)
        return;
    // The texel rect is multiplied per axis by the texture's texel scale.
    const Vector2D t = texture->getTexelScale();
    out[0] = {x * t.x, y * t.y};
    out[1] = {(x + w) * t.x, y * t.y};
    out[2] = {x * t.x, (y + h) * t.y};
    out[3] = {(x + w) * t.x, (y + h) * t.y};
}

} // namespace

void CSprite::addWholeQuad(const Matrix4x4& m, const uint32_t colours[4])
{
    Vector4D corners[4];
    const Vector3D& ws = readRare().worldScale;
    wholeCorners(float(rect[2]) * 0.5f * ws.x, float(rect[3]) * 0.5f * ws.y, corners);
    // A scene quad gets texture coordinates, while a colour quad takes positions and colours only.
    // With neither quad, nothing is added.
    if (sceneSprite)
    {
        Vector2D uv[4];
        rectUv(texture, float(rect[0]), float(rect[1]), float(rect[2]), float(rect[3]), uv);
        sceneSprite->addQuad(m, corners, colours, uv);
    }
    else if (colorSprite)
    {
        colorSprite->addQuad(m, corners, colours);
    }
}

void CSprite::setWholeRectangle(const Matrix4x4& m, const uint32_t colours[4])
{
    const Vector3D& ws = readRare().worldScale;
    Vector2D uv[4];
    rectUv(texture, float(rect[0]), float(rect[1]), float(rect[2]), float(rect[3]), uv);
    // Reached only from updateGeometry after it has checked that the scene quad exists.
    sceneSprite->setRectangle(m, float(rect[2]) * 0.5f * ws.x, float(rect[3]) * 0.5f * ws.y, colours, uv);
}

void CSprite::listQuads(const Matrix4x4& m, const uint32_t colours[4], float offsetSum)
{
    Kavro::IQuad* quad = baseQuad();
    // begin and end bracket every quad added below.
    if (quad)
        quad->begin();
    const bool distorted = offsetSum > NoOffset;
    const bool pieces = effectState && !effectState->splitPieces.empty();
    if (!distorted && !pieces)
    {
        addWholeQuad(m, colours);
    }
    else
    {
        // When only split pieces exist, h is the identity, so every piece goes through the same
        // corner map.
        const Matrix4x4 h = distortion(offsetSum);
        // An undistorted quad's corner map is the identity: the product would only add zero terms (it
        // could turn the sign of a zero, nothing else).
        if (pieces)
            addPieces(h, m, alpha);
        else
            addWholeQuad(h * m, colours);
        // The corner map is kept only when it really distorts; screenCorners reads it back through
        // cornersDistorted.
        if (distorted)
            editEffects().cornerDistortion = h;
    }
    if (quad)
        quad->end();
}

void CSprite::addPieces(const Matrix4x4& h, const Matrix4x4& m, uint8_t alpha)
{
    const Vector3D& ws = readRare().worldScale;
    const float w = float(rect[2]), hgt = float(rect[3]);
    const EffectState& e = readEffects();
    const CInterpolator<Vector3D>* vertexColor = e.vertexColor;
    for (const SplitPiece& piece : e.splitPieces)
    {
        const float x = float(piece.x), y = float(piece.y), pw = float(piece.w), ph = float(piece.h);
        const Vector2D* o = piece.cornerOffsets;
        // Piece corners are built in the rect's centred, y-up space from the piece's top-left and
        // size. They are then shifted by the piece's corner offsets, with y negated for the flip,
        // and scaled by the world scale. For example, in a 100×50 rect, a 50×25 piece at (0, 0)
        // has its top-left corner at (-50, 25).
        Vector4D corners[4] = {{x - w / 2, hgt / 2 - y, 0.0f, 1.0f},
                               {x + pw - w / 2, hgt / 2 - y, 0.0f, 1.0f},
                               {x - w / 2, hgt / 2 - (y + ph), 0.0f, 1.0f},
                               {x + pw - w / 2, hgt / 2 - (y + ph), 0.0f, 1.0f}};
        for (int i = 0; i < 4; ++i)
        {
            corners[i].x += o[i].x;
            corners[i].y -= o[i].y;
            corners[i].x *= ws.x;
            corners[i].y *= ws.y;
        }
        const Vector2D g = piece.groupCentre;
        const Vector3D r = piece.rotation;
        // Read left to right: turn about the group centre, apply the corner map h, then move to
        // the piece position, with y flipped and z left unscaled.
        const Matrix4x4 mp = Matrix4x4::GetTranslation(-g.x * ws.x, g.y * ws.y, 0.0f) *
                             Matrix4x4::GetRotationZXY(-r.x, -r.y, -r.z) *
                             Matrix4x4::GetTranslation(g.x * ws.x, -g.y * ws.y, 0.0f) * h *
                             Matrix4x4::GetTranslation(piece.position.x * ws.x, -piece.position.y * ws.y,
                                                       piece.position.z);
        uint32_t colours[4];
        for (int i = 0; i < 4; ++i)
        {
            // Colours are blended at each corner's place in the whole rect, offsets included. The
            // blend runs down the left and right edges by v out of the height, then across by u
            // out of the width, so all pieces share one gradient.
            const float u = x + o[i].x + ((i & 1) ? pw : 0.0f);
            const float v = y + o[i].y + ((i & 2) ? ph : 0.0f);
            const Vector3D left = easeLinear(vertexColor[0].scaledValue, vertexColor[2].scaledValue, hgt, v);
            const Vector3D right = easeLinear(vertexColor[1].scaledValue, vertexColor[3].scaledValue, hgt, v);
            const Vector3D c = easeLinear(left, right, w, u);
            colours[i] = PackRgba(c, alpha);
        }
        if (sceneSprite)
        {
            Vector2D uv[4];
            rectUv(texture, x, y, pw, ph, uv);
            // The texture coordinates follow the corner offsets too, so the piece's image moves
            // with its corners.
            if (texture)
            {
                const Vector2D t = texture->getTexelScale();
                for (int i = 0; i < 4; ++i)
                    uv[i] += Vector2D(o[i].x * t.x, o[i].y * t.y);
            }
            sceneSprite->addQuad(mp * m, corners, colours, uv);
        }
        else if (colorSprite)
        {
            colorSprite->addQuad(mp * m, corners, colours);
        }
    }
}

void CSprite::updateGeometry()
{
    // The corner colours keep their RGB and all take the opacity's alpha.
    alpha = opacityByte(opacity);
    const uint32_t* cornerColours = readEffects().cornerColours;
    uint32_t colours[4];
    for (int i = 0; i < 4; ++i)
        colours[i] = withAlpha(cornerColours[i], alpha);
    const Vector2D view = getTargetViewSize();
    float offsetSum = 0.0f;
    // offsetSum adds the squared lengths of the four corner moves: a single corner moved by (3, 4)
    // gives 25.
    if (effectState)
        for (const auto& corner : effectState->vertexMove)
            offsetSum += corner.scaledValue.LengthSq();
    const Vector2D turn = turningOffset();
    const Matrix4x4 m = projection(world, view, Vector3D(turn.x, turn.y, 0.0f));

    if (sceneSprite)
    {
        sceneSprite->setUVOffset(readRare().uvOffset);
        sceneSprite->setFilter(wantsFiltering(world.GetPosition(), offsetSum) ? 1 : 0);
    }
    const bool distorted = offsetSum > NoOffset;
    const bool pieces = effectState && !effectState->splitPieces.empty();
    // The fast path needs a scene quad and neither distortion nor split pieces.
    if (sceneSprite && !distorted && !pieces)
        setWholeRectangle(m, colours);
    else
        listQuads(m, colours, offsetSum);

    cornerSource.view = view;
    const Vector3D& ws = readRare().worldScale;
    cornerSource.halfSize = {float(rect[2]) * 0.5f * ws.x, float(rect[3]) * 0.5f * ws.y};
    Kavro::ICamera* camera = viewCamera();
    // Without a camera and outside action compatibility, the projection is rebuilt from world when
    // asked. Otherwise the projection used here is stored in the rare block.
    cornersOnScreen = !camera && !actionCompatible;
    if (!cornersOnScreen)
        editRare().cornerProjection = m;
    cornersOrthographic = camera && camera->getProjection() == 1;
    cornersDistorted = distorted;
    dirty = 0;
}

Matrix4x4 CSprite::cornerProjection() const
{
    if (cornersOnScreen)
        return AppendViewProjection(world, nullptr, cornerSource.view);
    return readRare().cornerProjection;
}

void CSprite::keepDrawnProjection(const Matrix4x4& drawnWorld)
{
    // Only a clickable sprite is asked where it is drawn before the next frame's layout; the others keep to the
    // world matrix and need no block for it.
    if (!cornersOnScreen || !rare || !rare->clickable)
        return;
    rare->cornerProjection = AppendViewProjection(drawnWorld, nullptr, cornerSource.view);
    cornersOnScreen = false;
}

Matrix4x4 CSprite::quadToScreen() const
{
    const float hw = cornerSource.halfSize.x, hh = cornerSource.halfSize.y;
    // Scales the unit quad to the half size, then projects it and maps it to the viewport.
    return Matrix4x4::GetScaling(hw, hh, 1.0f) * cornerProjection() * ViewportMapping(cornerSource.view);
}

void CSprite::screenCorners(Vector4D out[4]) const
{
    // The product the geometry update handed to the quad, made again from the same factors.
    const Matrix4x4 h = cornersDistorted ? readEffects().cornerDistortion : Matrix4x4();
    cornersThrough(h * cornerProjection(), out);
}

void CSprite::undistortedScreenCorners(Vector4D out[4]) const
{
    cornersThrough(cornerProjection(), out);
}

void CSprite::cornersThrough(const Matrix4x4& m, Vector4D out[4]) const
{
    const Matrix4x4 v = ViewportMapping(cornerSource.view);
    Vector4D corners[4];
    wholeCorners(cornerSource.halfSize.x, cornerSource.halfSize.y, corners);
    for (int i = 0; i < 4; ++i)
    {
        const Vector4D p = corners[i].Transform(m);
        // Each corner is divided by w before the viewport mapping. The clip-space z and w are
        // kept, except with an orthographic camera, where the mapped z and a w of 1 are used.
        const Vector4D e = Vector4D(p.x / p.w, p.y / p.w, p.z / p.w, 1.0f).Transform(v);
        out[i] = {e.x, e.y, p.z, p.w};
        if (cornersOrthographic)
            out[i].z = e.z, out[i].w = 1.0f;
    }
}

} // namespace Orvane
