/*
 * Keeps one sprite's quad corners, already transformed into clip space, and draws them with its
 * texture. begin rewinds the corner store and end trims it around the addQuad calls, and
 * setRectangle replaces everything with a single quad. Optional effects live in a lazily made
 * EffectBlock. setCamera, setMask and setUVOffset create the block only for a non-default value,
 * and the other effect setters create it on any call. Each effect change recomputes stages_
 * through effectsChanged. draw uses the device's plain path when no offset, colour, factor, uv
 * offset, mask or stage applies, and otherwise builds a full QuadDrawState.
 */
#include "scene/CSpriteQuad.h"

#include "scene/CMaskQuad.h"

#include "render/CRenderDevice.h"
#include "render/CTexture.h"

#include <algorithm>
#include <cstring>

namespace Kavro
{

namespace
{

// corner x matrix, row-vector convention.
void transform(const Vector4D& c, const Matrix4x4& m, float out[4])
{
    // Row-vector convention: each output component is the corner dotted with one matrix column.
    for (int j = 0; j < 4; ++j)
        out[j] = c.x * m.m[0][j] + c.y * m.m[1][j] + c.z * m.m[2][j] + c.w * m.m[3][j];
}

} // namespace

// Every sprite holds one: glibc's malloc gives it a chunk of its size plus 8 rounded up to 16, 176 bytes up
// to here and 192 from 169 on.
static_assert(sizeof(CSpriteQuad) <= 168, "a sprite's quad keeps to 176-byte chunks");

// A count outside 0..65535 is refused by setQuadCount and simply leaves nothing reserved;
// construction itself does not fail.
CSpriteQuad::CSpriteQuad(CRenderDevice* device, CTexture* texture, int quadCount)
    : device_(device), texture_(texture)
{
    setQuadCount(quadCount);
}

// The references go in the order they were taken in reverse: the device last.
CSpriteQuad::~CSpriteQuad() = default;

int CSpriteQuad::begin()
{
    // Quads added after this replace the previous geometry, and end trims what was not placed
    // again.
    corners_.rewind();
    return 0;
}

int CSpriteQuad::setQuadFlag(int count)
{
    // A negative count is refused with the store unchanged.
    if (count < 0)
        return -1;
    corners_.keep(size_t(count));
    return 0;
}

int CSpriteQuad::addQuad(const Matrix4x4& matrix, const Vector4D corners[4], const uint32_t colours[4])
{
    // The overload without uvs gives every corner a default-constructed uv.
    static const Vector2D noUv[4];
    return addQuad(matrix, corners, colours, noUv);
}

int CSpriteQuad::addQuad(const Matrix4x4& matrix, const Vector4D corners[4], const uint32_t colours[4],
                         const Vector2D uv[4])
{
    // Any null array rejects the call before a corner is placed.
    if (!corners || !colours || !uv)
        return -1;
    QuadVertex transformed[4];
    for (int i = 0; i < 4; ++i)
    {
        QuadVertex& v = transformed[i];
        transform(corners[i], matrix, v.position);
        v.colour = colours[i];
        v.uv[0] = uv[i].x;
        v.uv[1] = uv[i].y;
    }
    corners_.place(transformed);
    return 0;
}

int CSpriteQuad::end()
{
    corners_.trim();
    return 0;
}

int CSpriteQuad::setRectangle(const Matrix4x4& matrix, float halfWidth, float halfHeight, const uint32_t colours[4],
                              const Vector2D uv[4])
{
    if (!colours || !uv)
        return -1;
    // The corners' products with the matrix rows, a row at a time: each corner's sum is then made of the
    // same products added in the same order as addQuad's, and the four share them.
    using Row = float __attribute__((vector_size(16)));
    // Corners run top-left (-hw, hh), top-right, bottom-left, bottom-right, each with z 0 and w 1;
    // halfWidth 2 and halfHeight 1 make corner 0 (-2, 1, 0, 1) times the matrix.
    Row rows[4];
    std::memcpy(rows, matrix.m, sizeof rows);
    const Row left = -halfWidth * rows[0], right = halfWidth * rows[0];
    const Row top = halfHeight * rows[1], bottom = -halfHeight * rows[1];
    // The multiplications by 0 and 1 are kept, so a NaN or infinite entry in rows 2 or 3 gives the
    // same result addQuad would.
    const Row depth = 0.0f * rows[2], w = 1.0f * rows[3];
    const Row sums[4] = {((left + top) + depth) + w, ((right + top) + depth) + w, ((left + bottom) + depth) + w,
                         ((right + bottom) + depth) + w};
    QuadVertex corners[4];
    for (int i = 0; i < 4; ++i)
    {
        std::memcpy(corners[i].position, &sums[i], sizeof sums[i]);
        corners[i].colour = colours[i];
        corners[i].uv[0] = uv[i].x;
        corners[i].uv[1] = uv[i].y;
    }
    // The rectangle replaces every quad placed before.
    corners_.clear();
    corners_.place(corners);
    return 0;
}

int CSpriteQuad::draw(const Vector2D& offset, const Vector4D* colour, float factor)
{
    // Most sprites draw as they are: the device then needs no state of the draw's own.
    const EffectBlock* b = effects_.get();
    // A block holding only a camera or effect values still counts as plain here; effect values
    // show up through stages_ instead.
    const bool plainBlock = !b || (b->uvOffset.x == 0.0f && b->uvOffset.y == 0.0f && !b->mask);
    // The default call, with no colour, factor 1 and no offset, takes the plain path.
    if (!colour && factor == 1.0f && offset.x == 0.0f && offset.y == 0.0f && plainBlock && stages_ == 0)
        return device_->drawPlainQuads(corners_.corners(), texture_.get(), filter_ ? 3 : 0, int(blendMode_));
    return drawWithState(offset, colour, factor);
}

// Apart from draw, so that the plain draw does not set up room for a whole draw state.
int CSpriteQuad::drawWithState(const Vector2D& offset, const Vector4D* colour, float factor)
{
    return device_->drawQuads(corners_.corners(), texture_.get(), drawState(offset, colour, factor));
}

QuadDrawState CSpriteQuad::drawState(const Vector2D& offset, const Vector4D* colour, float factor) const
{
    QuadDrawState state;
    state.filter = filter_ ? 3 : 0;
    state.blendMode = int(blendMode_);
    state.offset = offset;
    if (colour)
        state.colour = *colour;
    // factor scales only the alpha of the overall colour.
    state.colour.w *= factor;
    if (const EffectBlock* b = effects_.get())
    {
        state.uvOffset = b->uvOffset;
        // A moved texture repeats rather than smearing its edge texels (scrolling backgrounds).
        if (b->uvOffset.x != 0.0f || b->uvOffset.y != 0.0f)
            state.filter |= QuadDrawState::RepeatBit;
        // A mask without a mask texture gives texture 0.
        if (b->mask)
            state.mask = b->mask->maskTexture() ? b->mask->maskTexture()->glTexture() : 0;
    }
    state.stages = stages_;
    // Effect values and input textures are filled in only when some stage is on.
    if (state.stages)
    {
        state.effects = effects();
        addEffectInputs(state);
    }
    return state;
}

void CSpriteQuad::addEffectInputs(QuadDrawState& state) const
{
    const EffectBlock* b = effects_.get();
    if (!b) return;
    state.displacementMap = b->displacement ? b->displacement->texture()->glTexture() : 0;
    state.shadeMap = b->shade ? b->shade->texture()->glTexture() : 0;
    state.transitionMask = b->transitionMask ? b->transitionMask->glTexture() : 0;
    state.ditherPattern = b->dither ? b->dither->glTexture() : 0;
    // A dither size of zero or less falls back per axis to the pattern's pixel size; size (0,8)
    // with a 4x4 pattern gives (4,8).
    if (b->dither && state.effects.ditherSize.x <= 0.0f)
        state.effects.ditherSize.x = float(b->dither->getSize()[0]);
    if (b->dither && state.effects.ditherSize.y <= 0.0f)
        state.effects.ditherSize.y = float(b->dither->getSize()[1]);
}

int CSpriteQuad::setBlendMode(BlendMode mode)
{
    blendMode_ = mode;
    return 0;
}

int CSpriteQuad::setQuadCount(int count)
{
    // Accepts 0 to 65535; any other count returns -1 with the reservation as it was.
    if (count < 0 || count >= 65536)
        return -1;
    corners_.reserve(size_t(count));
    return 0;
}

int CSpriteQuad::setCamera(ICamera* camera)
{
    // A null camera with no block needs no block, since null is the default.
    if (camera || effects_)
        editBlock().camera = Ref<ICamera>(camera);
    return 0;
}

ITexture* CSpriteQuad::getTexture()
{
    return texture_.get();
}

int CSpriteQuad::setTexture(ITexture* texture)
{
    // Null selects the device's default texture. A texture the device does not own fails and keeps
    // the current one.
    CTexture* ours = texture ? device_->own(texture) : device_->own(device_->getDefaultTexture());
    if (!ours)
        return -1;
    texture_ = Ref<CTexture>(ours);
    return 0;
}

int CSpriteQuad::setFilter(int linear)
{
    filter_ = linear ? 1 : 0;
    return 0;
}

int CSpriteQuad::setMask(ISpriteQuad* mask)
{
    auto* ours = dynamic_cast<CMaskQuad*>(mask);
    // A mask of another type returns -1, but if a block exists it still clears the mask held
    // there.
    if (ours || effects_)
        editBlock().mask = Ref<CMaskQuad>(ours);
    return mask && !ours ? -1 : 0;
}

int CSpriteQuad::setUVOffset(const Vector2D& offset)
{
    // Every geometry update hands the offset over; the starting one needs no block.
    const Vector2D none;
    // Compares bytes against a default-constructed Vector2D, so any other bit pattern creates the
    // block.
    if (effects_ || std::memcmp(&offset, &none, sizeof offset) != 0)
        editBlock().uvOffset = offset;
    return 0;
}

const SpriteEffects& CSpriteQuad::effects() const
{
    // With no block, a shared default set is read.
    static const SpriteEffects none;
    return effects_ ? effects_->values : none;
}

CSpriteQuad::EffectBlock& CSpriteQuad::editBlock()
{
    if (!effects_) effects_ = std::make_unique<EffectBlock>();
    return *effects_;
}

SpriteEffects& CSpriteQuad::editEffects()
{
    return editBlock().values;
}

void CSpriteQuad::effectsChanged()
{
    const EffectBlock* b = effects_.get();
    // Stages come from the effect values and from which input textures are held. With no block,
    // they come from the default values with no inputs.
    stages_ =
        b ? b->values.stages(bool(b->transitionMask), bool(b->dither), bool(b->displacement), bool(b->shade))
          : effects().stages(false, false, false, false);
}

// A null texture clears the slot and succeeds. A texture the device does not own fails, leaving
// the slot and stages untouched.
int CSpriteQuad::hold(Ref<CTexture>& slot, ITexture* texture)
{
    CTexture* ours = nullptr;
    if (texture && !(ours = device_->own(texture)))
        return -1;
    slot = Ref<CTexture>(ours);
    effectsChanged();
    return 0;
}

int CSpriteQuad::setTransitionMask(ITexture* mask)
{
    return hold(editBlock().transitionMask, mask);
}

int CSpriteQuad::setTransition(float from, float to, float value, float vague)
{
    const float values[4] = {from, to, value, vague};
    std::copy(values, values + 4, editEffects().transition);
    effectsChanged();
    return 0;
}

int CSpriteQuad::setDither(ITexture* pattern, const Vector2D& size)
{
    // The size is stored only once the pattern has been accepted.
    if (hold(editBlock().dither, pattern) < 0) return -1;
    editEffects().ditherSize = size;
    effectsChanged();
    return 0;
}

int CSpriteQuad::setDisplacementMap(IDisplacementMap* map)
{
    auto* ours = dynamic_cast<CDisplacementMap*>(map);
    // A map of another type, or one whose texture belongs to another device, is treated as null:
    // the slot is cleared and -1 returned.
    if (map && (!ours || ours->texture()->device() != device_.get()))
        ours = nullptr;
    editBlock().displacement = Ref<CDisplacementMap>(ours);
    // The map's scale is copied at this call, so later changes to the map do not reach this sprite
    // until it is set again.
    editEffects().displacementScale = ours ? ours->getScale() : Vector2D();
    effectsChanged();
    return map && !ours ? -1 : 0;
}

int CSpriteQuad::setShadeMap(IShadeMap* map)
{
    auto* ours = dynamic_cast<CShadeMap*>(map);
    if (map && (!ours || ours->texture()->device() != device_.get()))
        ours = nullptr;
    editBlock().shade = Ref<CShadeMap>(ours);
    effectsChanged();
    return map && !ours ? -1 : 0;
}

int CSpriteQuad::setColorBalance(float r, float g, float b, float a)
{
    const float values[4] = {r, g, b, a};
    std::copy(values, values + 4, editEffects().balance);
    effectsChanged();
    return 0;
}

int CSpriteQuad::setShadingParameter(int level, float density)
{
    SpriteEffects& effects = editEffects();
    effects.shadingLevel = level;
    effects.shadingDensity = density;
    effectsChanged();
    return 0;
}

int CSpriteQuad::setColorLevel(const float* min, const float* max, const float* power)
{
    // Any null pointer rejects the call with the effect values unchanged.
    if (!min || !max || !power)
        return -1;
    SpriteEffects& effects = editEffects();
    effects.levelMin = *min;
    effects.levelMax = *max;
    effects.levelPower = *power;
    effectsChanged();
    return 0;
}

int CSpriteQuad::setRasterRotate(const float* degrees)
{
    if (!degrees)
        return -1;
    editEffects().rasterRotate = *degrees;
    effectsChanged();
    return 0;
}

int CSpriteQuad::setLensCenter(const Vector2D* center)
{
    if (!center)
        return -1;
    editEffects().lensCenter = *center;
    effectsChanged();
    return 0;
}

} // namespace Kavro
