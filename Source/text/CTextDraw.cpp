/*
 * Draws a laid-out text by copying each glyph's source image into one atlas texture and turning
 * every visible glyph into a textured quad in a sprite list, while recording each quad's pixel
 * rectangle and the union of those rectangles as the text's bounds. Each frame, render folds
 * colour changes into dirty flags and calls updateGlyphQuads, which rebuilds the text matrix,
 * re-places quads unless glyphPassKeepsAll finds nothing changed, and always refreshes the
 * composite corners. draw refreshes the atlas and draws the lists; drawInstance swaps in another
 * position, scale, rotation and fade, rebuilds, draws, then restores and rebuilds. Shadows need
 * the order beginBatch, then addToBatch for each text, then endBatch: the batch's ShadowBox
 * collects the stamped bounds and endBatch draws the shadow object over that box. Setters that
 * change whether only ink is drawn mark the glyphs dirty through InkOnlyWatch.
 */
#include "text/CText.h"

#include "core/CBatchContext.h"
#include "core/CTask.h"
#include "core/Services.h"
#include "sprite/CEffectShake.h"
#include "sprite/CSpriteDisplacementMap.h"
#include "sprite/CSpriteList.h"
#include "sprite/CSpriteMask.h"
#include "sprite/ReleaseHeld.h"
#include "text/CFont.h"
#include "text/CFontPool.h"
#include "text/TextColor.h"

#include <kavro/IRenderDevice.h>
#include <kavro/IShadowSprite.h>
#include <kavro/ITexture.h>
#include <kavro/Ref.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace Orvane
{

namespace
{

using Kavro::Matrix4x4;
using Kavro::Vector2D;
using Kavro::Vector3D;
using Kavro::Vector4D;

// Cleared atlas and shadow texels are white without alpha, so linear sampling at an edge only thins.
constexpr uint32_t ClearWhite = 0x00FFFFFFu;
// The shadow is drawn this far beyond the stamped box, for its soft edge.
constexpr float ShadowMargin = 8.0f;
// The shadow type setShadow treats as a ring of offsets; it has all four direction bits (1, 2, 4,
// 8) set, which is why setShadow tests for it before reading those bits.
constexpr int32_t RingShadow = 15;

// The box the texts of one shadow batch stamped into their shared shadow texture.
class ShadowBox : public CObject
{
public:
    // Starts empty, so a box that is never grown is skipped by endBatch.
    ShadowBox() { reset(); }
    // Right and bottom at 0 are what endBatch reads as nothing stamped (below FLT_MIN); left and
    // top at FLT_MAX let the first grow take its left and top from its rectangle.
    void reset()
    {
        left = top = FLT_MAX;
        right = bottom = 0.0f;
    }
    // r is {x, y, width, height}. Growing an empty box by {10, 20, 30, 5} gives left 10, top 20,
    // right 40, bottom 25.
    void grow(const std::array<float, 4>& r)
    {
        left = std::min(left, r[0]);
        top = std::min(top, r[1]);
        right = std::max(right, r[0] + r[2]);
        bottom = std::max(bottom, r[1] + r[3]);
    }
    float left, top, right, bottom;
};

// Reads the batch's shared state as a ShadowBox. With make set, it creates and installs one when
// the state is missing or of another type; without it, null comes back, which endBatch treats as
// nothing to draw.
ShadowBox* boxOf(CBatchContext& batch, bool make)
{
    auto* box = dynamic_cast<ShadowBox*>(batch.getState());
    if (!box && make)
    {
        box = new ShadowBox;
        batch.setState(box);
    }
    return box;
}

// The fade is turned into a 0..255 step and truncated, so anything under one step is invisible:
// fade 0.003 gives 0.765, which becomes 0 and counts as faded out, while 0.004 gives 1. The clamp
// keeps the int conversion in range for any input.
bool fadedOut(float fade)
{
    return int32_t(std::clamp(fade * 255.0f, -1.0f, 256.0f)) < 1;
}

// Device space (-1..1, y up) to surface pixels.
Matrix4x4 deviceToPixels(const Vector2D& surface)
{
    // Maps x to (x * 0.5 + 0.5) * width and y to (0.5 - y * 0.5) * height, so device (-1, 1) lands
    // on pixel (0, 0) and (1, -1) on (width, height).
    return Matrix4x4::GetScaling(0.5f, -0.5f, 1.0f) * Matrix4x4::GetTranslation(0.5f, 0.5f, 0.0f) *
           Matrix4x4::GetScaling(surface.x, surface.y, 1.0f);
}

// Offsets around a circle of radius r for a font's ring shadow; at least one ring step so that tiny fonts
// still get a shadow.
void ringOffsets(CFont* font, int32_t size, std::vector<Vector2D>& offsets, float& alpha)
{
    if (!font)
        return;
    // The radius is clamped to at least 1 and at most 15% of the font's tallest glyph; the step
    // count is its whole part, and each of the 8 * steps offsets is drawn with alpha 1 / steps.
    const float limit = float(font->getMaxGlyphSize().second) * 0.15f;
    float r = float(size);
    if (r < 1.0f)
        r = 1.0f;
    else if (r > limit)
        r = limit;
    const int32_t steps = std::max(1, int32_t(std::floor(r)));
    alpha = 1.0f / float(steps);
    // Radius 3 gives 3 steps, 24 offsets 15 degrees apart and alpha 1/3 each, so 24 * 15 covers
    // the full circle.
    const float turn = 45.0f / float(steps);
    for (int32_t i = 0; i < 8 * steps; ++i)
    {
        // Each offset is the point (-r, 0) turned about the z axis by its multiple of the step
        // angle.
        const Vector3D p = Vector3D(-r, 0.0f, 0.0f).TransformCoord(Matrix4x4::GetRotationZ(turn * float(i)));
        offsets.push_back({p.x, p.y});
    }
}

} // namespace

// The camera sits on the z axis looking at the origin and the orthographic volume is exactly the
// view size, so one world unit is one surface pixel; the view size also goes out through
// surfaceSize for deviceToPixels.
Matrix4x4 CText::textMatrix(Vector2D& surfaceSize)
{
    surfaceSize = CRenderingTaskObject::getViewSize();
    return world * Matrix4x4().LookAt({0.0f, 0.0f, -1000.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}) *
           Matrix4x4().Ortho(surfaceSize.x, surfaceSize.y, 0.0f, 120000.0f);
}

// Called whenever the transform may have moved; any change to the result raises transformDirty,
// which makes the next quad pass rebuild every quad.
void CText::updateOwnWorldMatrix()
{
    const Matrix4x4 previous = world;
    const Vector2D view = getParentViewSize();
    // The pivot point in field-centred units: center (0.5, 0.5) with pivot 0 is the middle of the
    // field.
    const Vector2D c{(center[0] - 0.5f) * float(fieldWidth) + pivot.x, (center[1] - 0.5f) * float(fieldHeight) + pivot.y};
    const Vector2D& s = scaleInterpolator.scaledValue;
    const Vector3D& r = rotateInterpolator.scaledValue;
    Vector3D p(moveInterpolator.scaledValue.x, moveInterpolator.scaledValue.y, 0.0f);
    if (shakeEffect)
        p = p + shakeEffect->getOffset();
    // Scale and rotation act about c, then the move is applied with y negated because layout y
    // grows downward, then the field's top-left is shifted onto the view's top-left.
    const Matrix4x4 local =
        Matrix4x4::GetTranslation(-c.x, c.y, 0.0f) * Matrix4x4::GetScaling(s.x, s.y, 1.0f) *
        Matrix4x4::GetRotationZXY(-r.x, -r.y, -r.z) * Matrix4x4::GetTranslation(c.x, -c.y, 0.0f) *
        Matrix4x4::GetTranslation(p.x, -p.y, p.z) *
        Matrix4x4::GetTranslation((float(fieldWidth) - view.x) * 0.5f, (view.y - float(fieldHeight)) * 0.5f,
                                  0.0f);
    // The parent's world is applied after the local matrix.
    if (CFrame* parent = getParent())
    {
        world = local * parent->world;
        const Vector3D q = parent->world.GetPosition();
        const Vector3D ps = parent->getWorldScale();
        const Vector3D k(1.0f / ps.x, 1.0f / ps.y, 1.0f / ps.z);
        // The added translation is q / scale - q, so the parent's own position ends up divided by
        // its world scale: a parent at x 100 with scale 2 contributes 50, not 100.
        world *= Matrix4x4::GetTranslation(q.x * k.x - q.x, q.y * k.y - q.y, q.z * k.z - q.z);
    }
    else
    {
        world = local;
    }
    // Compared bit for bit, so any change in the matrix's stored bytes raises transformDirty.
    if (std::memcmp(&world, &previous, sizeof world) != 0)
        transformDirty = 1;
}

// The atlas is refreshed before the fade test, so a faded-out text still repairs lost atlas
// contents. Draws the quads placed by the last updateGlyphQuads.
int CText::draw()
{
    refreshAtlas();
    if (fadedOut(fadeInterpolator.scaledValue))
        return 0;
    for (CSpriteList* sprite : glyphSprites)
        sprite->drawAt({0.0f, 0.0f}, nullptr, 1.0f);
    return 0;
}

// All three pointers are dereferenced without a check, so callers pass non-null ones. Any
// difference in position, scale, rotation or alpha, compared exactly, costs two full quad
// rebuilds.
int CText::drawInstance(const Vector3D* at, float alpha, const Vector2D* atScale, const Vector3D* atRotation)
{
    const Vector2D move = moveInterpolator.scaledValue, scaling = scaleInterpolator.scaledValue;
    const Vector3D rotation = rotateInterpolator.scaledValue;
    const float fade = fadeInterpolator.scaledValue;
    // The copy where the text stands (a trail's newest sample) draws the quads already built.
    const Vector3D shaken = shakeEffect ? shakeEffect->getOffset() : Vector3D();
    if (at->x == move.x + shaken.x && at->y == move.y + shaken.y && *atScale == scaling && *atRotation == rotation &&
        alpha == fade)
        return draw();
    // The shake is detached during the copy so it lands exactly at at; it is put back afterwards.
    CEffectShake* shake = std::exchange(shakeEffect, nullptr);
    moveInterpolator.scaledValue = {at->x, at->y};
    scaleInterpolator.scaledValue = *atScale;
    rotateInterpolator.scaledValue = *atRotation;
    fadeInterpolator.scaledValue = alpha;
    // rebuildGlyphQuads forces transformDirty, so the quad pass cannot keep quads built for the
    // text's own position.
    rebuildGlyphQuads();
    draw();
    moveInterpolator.scaledValue = move;
    scaleInterpolator.scaledValue = scaling;
    rotateInterpolator.scaledValue = rotation;
    fadeInterpolator.scaledValue = fade;
    shakeEffect = shake;
    // Restores the quads for the text's own state, so the next draw shows the text itself.
    rebuildGlyphQuads();
    return 0;
}

// Repaints the whole atlas, but only when it is marked dirty or the device reports its contents
// lost. With no atlas or no device the flags stay set, so a later call tries again.
void CText::refreshAtlas()
{
    if (!atlasTexture || (!atlasDirty && !atlasTexture->isContentsLost()))
        return;
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    if (!device)
        return;
    device->clearTexture(atlasTexture, ClearWhite);
    // The copies of one font texture one after another: the device draws them together.
    std::vector<const AtlasEntry*> copies;
    copies.reserve(atlasMap.size());
    for (const auto& [key, entry] : atlasMap)
        // A glyph without an image keeps its cell clear.
        if (entry.texture && entry.source[2] > 0 && entry.source[3] > 0)
            copies.push_back(&entry);
    // Sorting by texture pointer puts copies from one source next to each other; the key breaks
    // ties so the order is the same on every repaint.
    std::sort(copies.begin(), copies.end(), [](const AtlasEntry* a, const AtlasEntry* b) {
        const Kavro::ITexture* ta = a->texture.get();
        const Kavro::ITexture* tb = b->texture.get();
        return ta != tb ? std::less<const Kavro::ITexture*>()(ta, tb) : a->key < b->key;
    });
    for (const AtlasEntry* entry : copies)
    {
        // Source and cell rectangles are {x, y, width, height}; copyRect takes {left, top, right,
        // bottom}.
        const auto& [sx, sy, sw, sh] = entry->source;
        const auto& [cx, cy, cw, ch] = entry->cell;
        device->copyRect(atlasTexture, {cx, cy, cx + cw, cy + ch}, entry->texture.get(),
                         {sx, sy, sx + sw, sy + sh});
    }
    // The flags are cleared only after every copy has been issued.
    atlasTexture->setContentsLost(0);
    atlasDirty = 0;
}

// Recomputes the world matrix from the current interpolated values and forces a full quad rebuild,
// whether or not the matrix changed.
void CText::rebuildGlyphQuads()
{
    updateWorldMatrix();
    transformDirty = 1;
    updateGlyphQuads();
}

// Colours are baked into quad vertices, so a colour change must set glyphsDirty or the old colours
// would be kept by the quad pass.
int CText::render()
{
    if (fontColorDirty)
    {
        // Each packed colour is rewritten from its interpolator only when the dirty flag is up.
        for (size_t k = 0; k < 4; ++k)
            writeColor(fontColors[k], fontColorInterpolators[k].scaledValue);
        fontColorDirty = 0;
        glyphsDirty = 1;
    }
    if (shadowColorDirty)
    {
        for (size_t k = 0; k < 4; ++k)
            writeColor(shadowColors[k], shadowColorInterpolators[k].scaledValue);
        shadowColorDirty = 0;
        glyphsDirty = 1;
    }
    for (CSpriteList* sprite : glyphSprites)
        sprite->update();
    updateGlyphQuads();
    return 0;
}

// Writes glyph g's quad as quad number n and records its pixel rectangle in quadRects[n].
void CText::emitGlyphQuad(Glyph& g, float opacity, bool rebuild, const Matrix4x4& text, const Matrix4x4& toPixels,
                          int32_t n)
{
    // A glyph without effects turns about nothing: its quad is placed by the text alone.
    if (g.effects && (rebuild || glyphsDirty || g.dirty))
    {
        // The effect matrix is cached in the glyph's effects; when nothing forces a rebuild, the
        // matrix from an earlier pass is reused.
        GlyphEffects& e = *g.effects;
        // The glyph's centre, field-centred, about which its own scale and rotation act.
        const Vector2D c{float(g.width) * 0.5f + g.position.x - float(fieldWidth) * 0.5f,
                         float(g.height) * 0.5f + g.position.y - float(fieldHeight) * 0.5f};
        Vector3D m(e.moveInterpolator.scaledValue.x, e.moveInterpolator.scaledValue.y, 0.0f);
        if (e.shakeEffect)
            m = m + e.shakeEffect->getOffset();
        const Vector2D& s = e.scaleInterpolator.scaledValue;
        const Vector3D& r = e.rotateInterpolator.scaledValue;
        e.matrix = Matrix4x4::GetTranslation(-c.x, c.y, 0.0f) * Matrix4x4::GetScaling(s.x, s.y, 1.0f) *
                   Matrix4x4::GetRotationZXY(-r.x, -r.y, -r.z) * Matrix4x4::GetTranslation(c.x, -c.y, 0.0f) *
                   Matrix4x4::GetTranslation(m.x, -m.y, m.z);
    }
    // Layout position, y down from the field's top-left, becomes field-centred with y up: in a 200
    // by 100 field, a 16 by 16 glyph at (10, 20) spans x -90 to -74 and y 30 down to 14.
    const float x = g.position.x - float(fieldWidth) * 0.5f;
    const float y = float(fieldHeight) * 0.5f - g.position.y;
    const float w = float(g.width), h = float(g.height);
    const Vector4D corners[4] = {{x, y, 0.0f, 1.0f}, {x + w, y, 0.0f, 1.0f}, {x, y - h, 0.0f, 1.0f},
                                 {x + w, y - h, 0.0f, 1.0f}};
    const GlyphEffects& effects = g.current();
    // Glyph colours replace the font colours only when the current effects turn colouring on.
    const std::array<uint32_t, 4>& base = effects.coloring ? effects.colors : fontColors;
    // Opacity 0.5 gives alpha byte 127; each corner keeps its own RGB and takes this alpha.
    const uint32_t alpha = uint32_t(std::clamp(opacity * 255.0f, 0.0f, 255.0f)) << 24;
    uint32_t colours[4];
    for (size_t k = 0; k < 4; ++k)
        colours[k] = (base[k] & 0x00FFFFFFu) | alpha;
    // A glyph's effect matrix acts before the text matrix.
    const Matrix4x4 quad = g.effects ? g.effects->matrix * text : text;
    // A negative list index means the glyph has no sprite list; its rectangle is still recorded
    // below.
    if (const int32_t list = listOf(g); list >= 0)
        addTexelQuad(*glyphSprites[size_t(list)], g, {x, y}, quad, colours);

    // The rectangle is the axis-aligned box around the four projected corners, in surface pixels.
    float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
    for (const Vector4D& corner : corners)
    {
        Vector4D p = corner.Transform(quad);
        // The perspective divide is skipped when w is zero, to avoid dividing by it.
        if (p.w != 0.0f)
            p = {p.x / p.w, p.y / p.w, p.z / p.w, 1.0f};
        const Vector4D px = p.Transform(toPixels);
        left = std::min(left, px.x);
        right = std::max(right, px.x);
        top = std::min(top, px.y);
        bottom = std::max(bottom, px.y);
    }
    // quadRects grows as needed; placeGlyphQuads trims it to the drawn count after the pass.
    if (quadRects.size() <= size_t(n))
        quadRects.resize(size_t(n) + 1);
    quadRects[size_t(n)] = {left, top, right - left, bottom - top};
}

// Has the glyph quads rebuilt when a setting changes whether they cover their ink alone.
class CText::InkOnlyWatch
{
public:
    // Captures the ink-only choice on construction; the destructor compares it with the choice
    // after the setter has run.
    explicit InkOnlyWatch(CText& text) : text_(text), before_(text.blankTexelsDrawNothing()) {}
    ~InkOnlyWatch()
    {
        if (text_.blankTexelsDrawNothing() != before_)
            text_.glyphsDirty = 1;
    }
    InkOnlyWatch(const InkOnlyWatch&) = delete;
    InkOnlyWatch& operator=(const InkOnlyWatch&) = delete;

private:
    CText& text_;
    const bool before_;
};

// Adds one quad for glyph g, sampling its atlas cell; topLeft is the glyph's field-centred
// top-left from emitGlyphQuad. Requires an atlas texture, since its size is read without a check.
void CText::addTexelQuad(CSpriteList& list, const Glyph& g, const Vector2D& topLeft, const Matrix4x4& quad,
                         const uint32_t colours[4])
{
    // The texels drawn: the glyph's rectangle, or only its ink when blank texels draw nothing.
    const std::array<int32_t, 4> drawn =
        blankTexelsDrawNothing() ? g.ink : std::array<int32_t, 4>{0, 0, g.width, g.height};
    // Ink offsets count downward from the glyph's top, so they are subtracted from y.
    const float x = topLeft.x + float(drawn[0]), y = topLeft.y - float(drawn[1]);
    const float w = float(drawn[2]), h = float(drawn[3]);
    const Vector4D corners[4] = {{x, y, 0.0f, 1.0f}, {x + w, y, 0.0f, 1.0f}, {x, y - h, 0.0f, 1.0f},
                                 {x + w, y - h, 0.0f, 1.0f}};
    // The part drawn of the glyph's rectangle, as that part of its cell (the same size but where the cell
    // holds a larger image of the same character, which the quad then shows shrunk).
    const auto& [cx, cy, cw, ch] = g.atlasCell;
    // Glyph-to-cell scale: a 16-wide glyph in a 32-wide cell gives 2, so ink starting 4 texels in
    // and 8 wide samples from cx + 8 to cx + 24. A zero-sized glyph gives scale 0 instead of a
    // division by zero.
    const float sx = g.width > 0 ? float(cw) / float(g.width) : 0.0f;
    const float sy = g.height > 0 ? float(ch) / float(g.height) : 0.0f;
    const int32_t* size = atlasTexture->getSize();
    const float aw = float(size[0]), ah = float(size[1]);
    const float u0 = (float(cx) + float(drawn[0]) * sx) / aw, v0 = (float(cy) + float(drawn[1]) * sy) / ah;
    const float u1 = (float(cx) + float(drawn[0] + drawn[2]) * sx) / aw;
    const float v1 = (float(cy) + float(drawn[1] + drawn[3]) * sy) / ah;
    const Vector2D uv[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    list.addQuad(quad, corners, colours, uv);
}

// All four conditions must hold; a change to any of them flips the choice, which InkOnlyWatch and
// setTextureFiltering turn into a quad rebuild.
bool CText::blankTexelsDrawNothing() const
{
    // Replace (0) and premultiplied-normal (6) blending write a blank texel's colour; a dither pattern
    // or a displacement map can move ink or alpha into a blank texel's place; linear filtering blends
    // across the ink's edge.
    return int(blendMode) >= 1 && int(blendMode) <= 5 && !ditherEnabled && !displacementMap && textureFiltering == 0;
}

// The composite corners are refreshed even when the quads are kept, since only they depend on
// nothing the fast path checks.
void CText::updateGlyphQuads()
{
    Vector2D surfaceSize;
    const Matrix4x4 text = textMatrix(surfaceSize);
    const Matrix4x4 toPixels = deviceToPixels(surfaceSize);
    if (!glyphPassKeepsAll())
        placeGlyphQuads(text, toPixels);
    updateComposite(text, toPixels);
}

// keptAll holds what placeGlyphQuads saw; fade and typing threshold are compared by value because
// changing them raises no flag.
bool CText::glyphPassKeepsAll() const
{
    // Nothing the last pass read has changed since it kept every quad: only glyph effects change glyphs
    // between passes without the flags, and that pass saw none.
    return keptAll.valid && typingDone && !transformDirty && !redrawPending && !glyphsDirty &&
           keptAll.fade == fadeInterpolator.scaledValue && keptAll.typingThreshold == typingThreshold;
}

// Walks glyphStore in order; n numbers the quads drawn and listCursors counts each sprite list's
// quads. A glyph keeps last pass's quad when it lands on the same quad number and list slot and
// nothing forces it to change; a hidden glyph gets -1 for both, which moves every later glyph's
// numbers and so rebuilds them.
void CText::placeGlyphQuads(const Matrix4x4& text, const Matrix4x4& toPixels)
{
    for (CSpriteList* sprite : glyphSprites)
        sprite->beginQuads();
    drawnQuadCount = 0;
    listCursors = {};
    const bool rebuild = transformDirty || redrawPending;
    const float typed = typingInterpolator.scaledValue;
    const float fade = fadeInterpolator.scaledValue;
    // Whether the pass places, hides or retypes a glyph, or meets one whose effects may move it.
    bool changed = rebuild || glyphsDirty || !typingDone;
    int32_t n = 0;
    for (Glyph& g : glyphStore)
    {
        if (g.effects)
            changed = true;
        // typeStart is negative for later characters, so the fourth character (-144) reaches 255
        // when typed reaches 399; once typing is done every glyph is at 255.
        const float t = typingDone ? 255.0f : std::min(g.typeStart + typed, 255.0f);
        // Only the low byte of the truncated values is compared, so 254.2 and 254.9 count as the
        // same alpha.
        const bool sameAlpha = (int32_t(g.typeAlpha) & 0xFF) == (int32_t(t) & 0xFF);
        const int32_t list = listOf(g);
        const int32_t slot = list >= 0 ? listCursors[size_t(list)] : -1;
        if (g.quadIndex == n && g.listSlot == slot && !rebuild && !glyphsDirty && sameAlpha && !g.dirty)
        {
            if (list >= 0)
            {
                // Keeps this list's quad from the last pass as it is.
                glyphSprites[size_t(list)]->setQuadFlag(1);
                ++listCursors[size_t(list)];
            }
            ++n;
            ++drawnQuadCount;
            continue;
        }
        if (g.dirty || g.quadIndex != -1 || g.typeAlpha != t)
            changed = true;
        g.typeAlpha = t;
        // Typing fraction times the glyph's own alpha times the text's fade: t 127.5, glyph alpha
        // 1 and fade 0.8 give 0.4. A character not yet reached has negative t and clamps to 0.
        float opacity = std::clamp(t / 255.0f * g.current().alphaInterpolator.scaledValue * fade, 0.0f, 1.0f);
        bool shown = opacity > 0.0f;
        // A non-negative typing threshold turns the fades off and shows a glyph only once t passes
        // the threshold.
        if (typingThreshold >= 0)
        {
            // Pop-in typing: fully opaque once past the threshold, whatever the fades say.
            shown = t > float(typingThreshold);
            opacity = 1.0f;
        }
        if (!shown)
        {
            g.quadIndex = g.listSlot = -1;
            continue;
        }
        emitGlyphQuad(g, opacity, rebuild, text, toPixels, n);
        changed = true;
        g.quadIndex = n;
        g.listSlot = slot;
        if (list >= 0)
            ++listCursors[size_t(list)];
        ++n;
        ++drawnQuadCount;
    }
    for (CSpriteList* sprite : glyphSprites)
        sprite->endQuads();

    // With no quads drawn, left stays FLT_MAX and right -FLT_MAX, the width comes out negative and
    // the bounds become all zero.
    quadRects.resize(size_t(drawnQuadCount));
    float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
    for (const auto& r : quadRects)
    {
        left = std::min(left, r[0]);
        top = std::min(top, r[1]);
        right = std::max(right, r[0] + r[2]);
        bottom = std::max(bottom, r[1] + r[3]);
    }
    if (right - left < 0.0f || bottom - top < 0.0f)
        bounds = {0.0f, 0.0f, 0.0f, 0.0f};
    else
        bounds = {left, top, right - left, bottom - top};

    // A pass that saw a transform or glyph change leaves redrawPending set, so the following pass
    // rebuilds every quad once more.
    redrawPending = (transformDirty || glyphsDirty) ? 1 : 0;
    // typingDone is raised the pass after typing stops, and the next pass then draws every glyph
    // at full typing alpha.
    if (!typingInterpolator.active)
        typingDone = 1;
    glyphsDirty = transformDirty = 0;
    // The fast path is armed only by a pass that changed nothing; any glyph with effects marks the
    // pass changed, so such texts never skip it.
    keptAll = {!changed, fade, typingThreshold};
}

// compositeMatrix maps the square -1..1 onto the field and on to pixels; compositeCorners are the
// field's corners in pixels, in the order top-left, top-right, bottom-left, bottom-right.
void CText::updateComposite(const Matrix4x4& text, const Matrix4x4& toPixels)
{
    compositeMatrix =
        Matrix4x4::GetScaling(float(fieldWidth) * 0.5f, float(fieldHeight) * 0.5f, 1.0f) * text * toPixels;
    const float hw = float(fieldWidth) * 0.5f, hh = float(fieldHeight) * 0.5f;
    const Vector4D field[4] = {{-hw, hh, 0.0f, 1.0f}, {hw, hh, 0.0f, 1.0f}, {-hw, -hh, 0.0f, 1.0f}, {hw, -hh, 0.0f, 1.0f}};
    for (size_t k = 0; k < 4; ++k)
    {
        Vector4D p = field[k].Transform(text);
        if (p.w != 0.0f)
            p = {p.x / p.w, p.y / p.w, p.z / p.w, 1.0f};
        compositeCorners[k] = p.Transform(toPixels);
    }
}

// Out-of-range indices are clamped: -2 gives the top-left corner, 7 the bottom-right.
Vector4D CText::getCompositeCorner(int32_t index) const
{
    return compositeCorners[size_t(std::clamp(index, 0, 3))];
}

// Outside the ring type, bit 1 moves the shadow by -size in x, else bit 2 by +size; bit 4 moves it
// by -size in y, else bit 8 by +size. Type 5 gives (-s, -s); a type with none of the four bits
// gives no offset. Ruby copies the base offsets, except for the ring, which is sized per font.
void CText::setShadow(int32_t type, int32_t size, float density, float stampFactor)
{
    shadowType = type;
    if (type)
        makeShadow();
    shadowAlpha = rubyShadowAlpha = 1.0f;
    shadowOffsets.clear();
    rubyShadowOffsets.clear();
    shadowDensity = density;
    shadowStampFactor = stampFactor;
    if (type == RingShadow)
    {
        ringOffsets(poolFont(fontName), size, shadowOffsets, shadowAlpha);
        ringOffsets(poolFont(rubyFontName), size, rubyShadowOffsets, rubyShadowAlpha);
        return;
    }
    const float s = std::fabs(float(size));
    const float x = (type & 1) ? -s : (type & 2) ? s : 0.0f;
    const float y = (type & 4) ? -s : (type & 8) ? s : 0.0f;
    if (type & 15)
        shadowOffsets.push_back({x, y});
    rubyShadowOffsets = shadowOffsets;
    rubyShadowAlpha = shadowAlpha;
}

// Marks the shadow quad for rebuilding on the next endBatch.
void CText::setShadowShadingParameter(int32_t a, const float& b, const float& c)
{
    shadingParameterA = a;
    shadingParameterB = b;
    shadingParameterC = c;
    shadowParametersDirty = 1;
}

// Empties the batch's shared box and clears the shadow texture to white without alpha, so the
// batch's texts stamp onto a blank texture. Texts without a shadow leave both alone.
int CText::beginBatch(CBatchContext& batch)
{
    if (!shadowType)
        return 0;
    boxOf(batch, true)->reset();
    if (Kavro::IRenderDevice* device = renderDeviceOf(getServices()); device && shadowTexture)
        device->clearTexture(shadowTexture, ClearWhite);
    return 0;
}

// Lists at and past baseListCount are stamped with the ruby offsets and alpha, the earlier ones
// with the base offsets and alpha. Each offset draws the whole list again in white with that
// alpha.
void CText::stampShadow()
{
    auto stamp = [this](CSpriteList* sprite, const std::vector<Vector2D>& offsets, float alpha) {
        const Vector4D colour(1.0f, 1.0f, 1.0f, alpha);
        for (const Vector2D& offset : offsets)
            sprite->drawAt(offset, &colour, shadowStampFactor);
    };
    for (size_t k = baseListCount; k < glyphSprites.size(); ++k)
        stamp(glyphSprites[k], rubyShadowOffsets, rubyShadowAlpha);
    for (size_t k = 0; k < baseListCount && k < glyphSprites.size(); ++k)
        stamp(glyphSprites[k], shadowOffsets, shadowAlpha);
}

// Stamps this text's shadow into the shared shadow texture and grows the batch's box by the text's
// pixel bounds. Render target 0 is held in a Ref while swapped and restored afterwards, so the
// caller's target is unchanged.
int CText::addToBatch(CBatchContext& batch)
{
    refreshAtlas();
    if (fadedOut(fadeInterpolator.scaledValue) || !shadowType)
        return 0;
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    if (!device || !shadowTexture)
        return 0;
    const Kavro::Ref<Kavro::ITexture> previous(device->getRenderTarget(0));
    device->setRenderTarget(0, shadowTexture, 0);
    stampShadow();
    boxOf(batch, true)->grow(bounds);
    device->setRenderTarget(0, previous.get(), 0);
    return 0;
}

// Draws the shadow once for the whole batch over the stamped box and then empties it for the next
// batch. A box with right or bottom still at 0 means nothing was stamped.
int CText::endBatch(CBatchContext& batch)
{
    ShadowBox* box = boxOf(batch, false);
    if (!shadowType || !box || box->right < FLT_MIN || box->bottom < FLT_MIN)
        return 0;
    // Without the library's shadow object there is nothing to draw the stamped shadow with.
    if (!shadowObject)
    {
        box->reset();
        return 0;
    }
    if (shadowParametersDirty)
    {
        // A full-target quad sampling the whole shadow texture, tinted with the first shadow
        // colour and with the density as its alpha.
        const Vector4D corners[4] = {{-1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}, {-1.0f, -1.0f, 0.0f, 1.0f},
                                     {1.0f, -1.0f, 0.0f, 1.0f}};
        const Vector2D uv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
        const uint32_t colour = (shadowColors[0] & 0x00FFFFFFu) | (channelByte(shadowDensity) << 24);
        const uint32_t colours[4] = {colour, colour, colour, colour};
        shadowObject->setQuad(Matrix4x4(), corners, colours, uv);
        shadowObject->setShading(shadingParameterA, shadingParameterB, shadingParameterC);
        shadowParametersDirty = 0;
    }
    // The drawn rectangle is the box plus 8 pixels on each side: a box spanning x 100 to 300 and y
    // 50 to 80 gives (92, 42, 216, 46).
    shadowObject->setRect(box->left - ShadowMargin, box->top - ShadowMargin,
                          box->right - box->left + 2.0f * ShadowMargin, box->bottom - box->top + 2.0f * ShadowMargin);
    shadowObject->setShading(shadingParameterA, shadingParameterB, shadingParameterC);
    shadowObject->draw({0.0f, 0.0f}, nullptr, 1.0f);
    box->reset();
    return 0;
}

// Settings are stored so ditherShadow and any later reload can read them; every glyph list gets
// the same dither.
void CText::setDither(int32_t enable, int32_t width, int32_t height, const std::string& texture)
{
    const InkOnlyWatch watch(*this);
    ditherTextureName = texture;
    ditherWidth = width;
    ditherHeight = height;
    ditherEnabled = enable;
    for (CSpriteList* sprite : glyphSprites)
        sprite->setDither(enable, width, height, texture);
    ditherShadow();
}

// Gives the shadow object the named dither texture, or the device's own dither texture when no
// name is set or loading it returns nothing. Nothing happens while dithering is off.
void CText::ditherShadow()
{
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    if (!ditherEnabled || !device || !shadowObject)
        return;
    const auto loaded = Kavro::Ref<Kavro::ITexture>::adopt(
        ditherTextureName.empty() ? nullptr : device->loadTexture(ditherTextureName.c_str(), 0, 0));
    Kavro::ITexture* pattern = loaded ? loaded.get() : device->getDitherTexture();
    shadowObject->setDither(pattern, float(ditherWidth), float(ditherHeight));
}

void CText::setBlendMode(Kavro::BlendMode mode)
{
    const InkOnlyWatch watch(*this);
    for (CSpriteList* sprite : glyphSprites)
        sprite->setBlendMode(mode);
    if (shadowObject)
        shadowObject->setBlendMode(mode);
    blendMode = mode;
}

// No InkOnlyWatch here, since a mask plays no part in blankTexelsDrawNothing.
void CText::setMask(CSpriteMask* newMask)
{
    replaceHeld(mask, newMask);
    for (CSpriteList* sprite : glyphSprites)
        sprite->setMask(mask);
}

void CText::setDisplacementMap(CSpriteDisplacementMap* map)
{
    const InkOnlyWatch watch(*this);
    replaceHeld(displacementMap, map);
    for (CSpriteList* sprite : glyphSprites)
        sprite->setDisplacementMap(displacementMap);
}

// Any change in filtering raises glyphsDirty directly, since it alone can flip the ink-only
// choice.
void CText::setTextureFiltering(int32_t filtering)
{
    if (filtering != textureFiltering)
        glyphsDirty = 1;
    textureFiltering = filtering;
    for (CSpriteList* sprite : glyphSprites)
        sprite->setTextureFiltering(filtering);
}

} // namespace Orvane
