/*
 * Collects a particle system's billboards and indexed ribbon triangles between begin and draw. At
 * draw, it projects all of them through the view-projection matrix into clip-space quad corners in
 * corners_ and hands those to the device as one drawQuads batch. Each billboard becomes four
 * corners around its matrix's origin. Ribbon vertices are projected once into ribbonCorners_ and
 * read by index, and their triangles go out singly or as shared-edge pairs. Culling, colour
 * operation and blend mode take effect at the next draw, and soft-particle depth is attached only
 * when the scene renderer kept a depth capture the size of the current target.
 * CParticleSceneObject holds a reference to one CSceneParticle and forwards draw and most settings
 * to it.
 */
#include "scene/CSceneParticle.h"

#include "render/CRenderDevice.h"
#include "render/CSceneRenderer.h"
#include "render/CTexture.h"
#include "scene/CSceneManager.h"

#include <utility>

namespace Kavro
{

namespace
{

// Projects a point in the billboard's own plane, with z taken as 0 and w as 1, by the row-vector
// matrix into homogeneous clip coordinates; for example x=1, y=0 gives row 0 plus row 3.
void toClip(float x, float y, const Matrix4x4& m, float out[4])
{
    for (int j = 0; j < 4; ++j)
        out[j] = x * m.m[0][j] + y * m.m[1][j] + m.m[3][j];
}

// The same row-vector product for a full 3D point with w taken as 1.
void toClip(const Vector3D& p, const Matrix4x4& m, float out[4])
{
    for (int j = 0; j < 4; ++j)
        out[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
}

// Twice the signed area of the triangle on the target, y up: negative for corners that run like a
// billboard's top-left, top-right, bottom-left seen from its front.
float facing(const QuadVertex& a, const QuadVertex& b, const QuadVertex& c)
{
    // A corner at or behind the eye (w not positive, or NaN) gives 0, which neither cull mode
    // counts as culled, so such triangles are kept instead of being divided by an unusable w.
    if (!(a.position[3] > 0.0f) || !(b.position[3] > 0.0f) || !(c.position[3] > 0.0f))
        return 0.0f;
    const float ax = a.position[0] / a.position[3], ay = a.position[1] / a.position[3];
    const float bx = b.position[0] / b.position[3] - ax, by = b.position[1] / b.position[3] - ay;
    const float cx = c.position[0] / c.position[3] - ax, cy = c.position[1] / c.position[3] - ay;
    // Cross product of the two edges from a. For screen corners (-1,1), (1,1), (-1,-1): b-a is
    // (2,0) and c-a is (0,-2), so the result is 2*-2 - 0*0 = -4.
    return bx * cy - by * cx;
}

// Two triangles that share an edge as one quad, whose triangles (0, 1, 2) and (2, 1, 3) are the two: the
// first's corners turned so that the shared edge comes last, then the second's other corner. False when
// they share no edge.
bool PairedQuad(const uint16_t* first, const uint16_t* second, uint16_t quad[4])
{
    // Tries each rotation of first, so that each of its three edges in turn is the candidate
    // shared edge (b, c).
    for (int r = 0; r < 3; ++r)
    {
        const uint16_t a = first[r], b = first[(r + 1) % 3], c = first[(r + 2) % 3];
        int atB = -1, atC = -1;
        for (int k = 0; k < 3; ++k)
        {
            // atB and atC keep the first slot of second holding b or c; the else-if stops one slot
            // from counting for both.
            if (second[k] == b && atB < 0)
                atB = k;
            else if (second[k] == c && atC < 0)
                atC = k;
        }
        if (atB < 0 || atC < 0)
            continue;
        // Slots 0, 1 and 2 sum to 3, so this picks the corner of second off the shared edge. For
        // first (0,1,2) and second (2,1,3): at r=0, atC=0 and atB=1, so d=second[2]=3, giving quad
        // (0,1,2,3).
        const uint16_t d = second[3 - atB - atC];
        quad[0] = a, quad[1] = b, quad[2] = c, quad[3] = d;
        return true;
    }
    return false;
}

} // namespace

// Takes a reference on the device and the texture for this object's lifetime, released in the
// destructor. The reservations size each list from count: four vertices, four uvs, four corners
// and six indices per unit.
CSceneParticle::CSceneParticle(CRenderDevice* device, CTexture* texture, int count)
    : device_(device), texture_(texture), capacity_(size_t(count))
{
    device_->addRef();
    texture_->addRef();
    billboards_.reserve(capacity_);
    vertices_.reserve(capacity_ * 4);
    uvs_.reserve(capacity_ * 4);
    indices_.reserve(capacity_ * 6);
    corners_.reserve(capacity_ * 4);
}

CSceneParticle::~CSceneParticle()
{
    // sceneTexture_ holds its own reference, taken in setSceneTexture, only while it is set.
    if (sceneTexture_)
        sceneTexture_->release();
    texture_->release();
    device_->release();
}

// Either list can be kept from the previous frame. A nonzero ribbons flag empties vertices, uvs
// and indices together, so no index is left naming a vertex from an older set.
int CSceneParticle::begin(int billboards, int ribbons)
{
    if (billboards)
        billboards_.clear();
    if (ribbons)
    {
        vertices_.clear();
        uvs_.clear();
        indices_.clear();
    }
    return 0;
}

int CSceneParticle::addBillboard(const Matrix4x4& matrix, const Vector2D& size, uint32_t colour,
                                 const Vector4D& sourceRect)
{
    // The count given at construction caps the billboards; beyond it the billboard is dropped and
    // -1 returned.
    if (billboards_.size() >= capacity_)
        return -1;
    billboards_.push_back({matrix, size, colour, sourceRect});
    return 0;
}

int CSceneParticle::addTexCoords(const Vector2D* uv, int count)
{
    // Uvs pair with vertices by position; a vertex without a uv gets a default Vector2D in
    // makeRibbonCorners.
    if (!uv || count < 0)
        return -1;
    uvs_.insert(uvs_.end(), uv, uv + count);
    return 0;
}

// The whole append is refused when the total would pass 65536, so no call adds only part of its
// vertices.
int CSceneParticle::addVertices(const ParticleVertex* vertices, int count)
{
    // Indices are 16 bits wide.
    if (!vertices || count < 0 || vertices_.size() + size_t(count) > 65536)
        return -1;
    vertices_.insert(vertices_.end(), vertices, vertices + count);
    return 0;
}

int CSceneParticle::addIndices(const uint16_t* indices, int count)
{
    if (!indices || count < 0)
        return -1;
    // Each index is checked against the vertices already added, so vertices must come before the
    // indices that name them. One bad index rejects the whole call and leaves indices_ unchanged.
    for (int i = 0; i < count; ++i)
        if (indices[i] >= vertices_.size())
            return -1;
    indices_.insert(indices_.end(), indices, indices + count);
    return 0;
}

int CSceneParticle::setBlendMode(BlendMode mode)
{
    blendMode_ = mode;
    return 0;
}

int CSceneParticle::setCulling(int mode)
{
    // Only 0 and 1 are kept and any other value becomes 2. Mode 0 culls positive facing, mode 1
    // culls negative facing, and mode 2 culls nothing.
    culling_ = mode == 0 || mode == 1 ? mode : 2;
    return 0;
}

int CSceneParticle::setSceneTexture(ITexture* texture, const Vector2D& size)
{
    // A texture the device does not own fails with -1 and leaves the current scene texture in
    // place; null clears it.
    CTexture* ours = texture ? device_->own(texture) : nullptr;
    if (texture && !ours)
        return -1;
    // The new reference is taken before the old one is released, so setting the same texture again
    // cannot drop its count to zero.
    if (ours)
        ours->addRef();
    if (sceneTexture_)
        sceneTexture_->release();
    sceneTexture_ = ours;
    sceneSize_ = size;
    return 0;
}

int CSceneParticle::setViewProjection(const Matrix4x4& matrix)
{
    transform_ = matrix;
    return 0;
}

int CSceneParticle::setColorOperation(int operation)
{
    // 2 and 3 are kept, and anything else becomes 4. Operation 2 changes shownColour, and
    // operation 3 changes draw's state and turns off triangle pairing.
    colourOperation_ = operation == 2 || operation == 3 ? operation : 4;
    return 0;
}

ITexture* CSceneParticle::getTexture()
{
    return texture_;
}

// Under operation 2, colour 0x80123456 becomes 0x80FFFFFF.
uint32_t CSceneParticle::shownColour(uint32_t colour) const
{
    // The texture's own colour: the vertex keeps only its alpha.
    return colourOperation_ == 2 ? colour | 0x00FFFFFFu : colour;
}

bool CSceneParticle::culled(const QuadVertex& a, const QuadVertex& b, const QuadVertex& c) const
{
    // Mode 2 shows every triangle, whichever way it faces.
    if (culling_ == 2)
        return false;
    const float f = facing(a, b, c);
    return culling_ == 0 ? f > 0.0f : f < 0.0f;
}

void CSceneParticle::addBillboardCorners(const Billboard& b, float texelWidth, float texelHeight)
{
    // Row-vector order: the billboard's matrix places it in the system's space first, then the
    // view-projection applies.
    const Matrix4x4 m = b.matrix * transform_;
    const float hw = b.size.x * 0.5f;
    const float hh = b.size.y * 0.5f;
    // rect is x, y, width, height in texels, scaled by the reciprocal texture size; rect
    // (32,0,32,32) on a 128-wide texture gives u from 0.25 to 0.5.
    const float u0 = b.rect.x * texelWidth, u1 = (b.rect.x + b.rect.z) * texelWidth;
    const float v0 = b.rect.y * texelHeight, v1 = (b.rect.y + b.rect.w) * texelHeight;
    const uint32_t colour = shownColour(b.colour);
    // Corners run top-left, top-right, bottom-left, bottom-right. This is facing's reference
    // winding, and the quad's triangles are (0,1,2) and (2,1,3).
    QuadVertex q[4] = {{{}, colour, {u0, v0}}, {{}, colour, {u1, v0}}, {{}, colour, {u0, v1}}, {{}, colour, {u1, v1}}};
    toClip(-hw, hh, m, q[0].position);
    toClip(hw, hh, m, q[1].position);
    toClip(-hw, -hh, m, q[2].position);
    toClip(hw, -hh, m, q[3].position);
    // The whole billboard is culled on its first triangle, since both halves of a flat rectangle
    // face the same way.
    if (culled(q[0], q[1], q[2]))
        return;
    corners_.insert(corners_.end(), q, q + 4);
}

void CSceneParticle::makeRibbonCorners()
{
    // Resized rather than rebuilt, so the storage is reused from draw to draw; there is one entry
    // per ribbon vertex.
    ribbonCorners_.resize(vertices_.size());
    for (size_t i = 0; i < vertices_.size(); ++i)
    {
        QuadVertex& q = ribbonCorners_[i];
        toClip(vertices_[i].position, transform_, q.position);
        q.colour = shownColour(vertices_[i].colour);
        const Vector2D uv = i < uvs_.size() ? uvs_[i] : Vector2D();
        q.uv[0] = uv.x;
        q.uv[1] = uv.y;
    }
}

// The indices are in range because addIndices checked them, and begin clears vertices and indices
// together.
bool CSceneParticle::culledTriangle(const uint16_t* triangle) const
{
    return culled(ribbonCorners_[triangle[0]], ribbonCorners_[triangle[1]], ribbonCorners_[triangle[2]]);
}

void CSceneParticle::addRibbonCorners(bool pairTriangles)
{
    makeRibbonCorners();
    // Trailing indices that do not fill a whole triangle are skipped.
    const size_t triangles = indices_.size() / 3;
    for (size_t t = 0; t < triangles; ++t)
    {
        const uint16_t* first = &indices_[t * 3];
        if (culledTriangle(first))
            continue;
        // A lone triangle repeats its last corner, so the quad's second triangle (2,1,3) collapses
        // to a line and covers nothing.
        uint16_t quad[4] = {first[0], first[1], first[2], first[2]};
        const uint16_t* second = first + 3;
        // The next triangle is used up only when it is shown and shares an edge with first;
        // otherwise the next loop turn handles it on its own.
        if (pairTriangles && t + 1 < triangles && !culledTriangle(second) && PairedQuad(first, second, quad))
            ++t;
        for (const uint16_t at : quad)
            corners_.push_back(ribbonCorners_[at]);
    }
}

int CSceneParticle::draw()
{
    // A set scene texture takes the place of the particle texture as the sampled source.
    CTexture* texture = sceneTexture_ ? sceneTexture_ : texture_;
    corners_.clear();
    const int32_t* size = texture_->getSize();
    // A texture with a zero size gives a scale of zero, so every billboard then samples at u and v
    // 0.
    const float texelWidth = size[0] > 0 ? 1.0f / float(size[0]) : 0.0f;
    const float texelHeight = size[1] > 0 ? 1.0f / float(size[1]) : 0.0f;
    for (const Billboard& b : billboards_)
        addBillboardCorners(b, texelWidth, texelHeight);
    // The sprite shader's stages read the corner numbers of the quad, so with them each triangle keeps a
    // quad of its own.
    addRibbonCorners(colourOperation_ != 3);
    QuadDrawState state;
    state.blendMode = int(blendMode_);
    state.filter = 3;
    if (colourOperation_ == 3)
    {
        // The colour alone, shaped by the texture's alpha: the texture's colour is lifted to white.
        state.effects.brightness = 1.0f;
        state.stages = SpriteEffects::Colour;
    }
    // Soft-particle inputs are added after the colour-operation stages, onto the same state.
    softenAgainstScene(state);
    return device_->drawQuads(corners_, texture, std::move(state));
}

void CSceneParticle::softenAgainstScene(QuadDrawState& state) const
{
    // Only a CSceneManager carries the soft-particle length. Any other manager, or a length that
    // is zero, negative or NaN, leaves the particles unsoftened.
    auto* scene = dynamic_cast<CSceneManager*>(device_->getSceneManager());
    if (!scene || !(scene->softParticleLength() > 0.0f))
        return;
    CSceneRenderer* renderer = device_->sceneRenderer();
    CTexture* target = device_->currentTarget();
    if (!renderer || !target)
        return;
    const CSceneRenderer::KeptDepth depth = renderer->keptDepth();
    // The depth of the last capture, when it was of a target like this one.
    if (!depth.texture || depth.width != target->getSize()[0] || depth.height != target->getSize()[1])
        return;
    state.softLength = scene->softParticleLength();
    state.sceneDepth = depth.texture;
    // Under the row-vector convention, these four entries turn view z into clip z and w, so a
    // stored depth can be turned back into view distance.
    state.depthToView = {depth.projection._33, depth.projection._43, depth.projection._34, depth.projection._44};
}

// Holds a reference to the particle object until destruction.
CParticleSceneObject::CParticleSceneObject(CSceneParticle* particle) : particle_(particle)
{
    particle_->addRef();
}

CParticleSceneObject::~CParticleSceneObject()
{
    particle_->release();
}

// world_ and the depth flags are stored here and not passed on to the particle object.
int CParticleSceneObject::setWorldMatrix(const Matrix4x4& matrix)
{
    world_ = matrix;
    return 0;
}

int CParticleSceneObject::setDepthTest(int enable)
{
    depthTest_ = enable;
    return 0;
}

int CParticleSceneObject::setDepthWrite(int enable)
{
    depthWrite_ = enable;
    return 0;
}

} // namespace Kavro
