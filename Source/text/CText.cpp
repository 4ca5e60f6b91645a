/*
 * Holds a laid-out text and animates it, with whole-text interpolators for fade, move, scale,
 * rotation and colour, and per-glyph effects made only when a glyph first needs them. create
 * replaces the source text and lays it out afresh, while print appends and lays out only the new
 * part, adding a seam gap so the join is spaced as one layout would space it. update advances
 * every interpolator once a frame and turns each change into dirty flags that drawing reads. The
 * layout setters re-run layout over the kept source, and clear empties the source, both glyph
 * lists and glyphStore together.
 */
#include "text/CText.h"

#include "core/Services.h"
#include "core/TextEncoding.h"
#include "sprite/CEffectShake.h"
#include "sprite/CSpriteList.h"
#include "sprite/ReleaseHeld.h"
#include "text/CFont.h"
#include "text/CFontPool.h"
#include "text/TextColor.h"

#include <kavro/IRenderDevice.h>
#include <kavro/IShadowSprite.h>
#include <kavro/ITexture.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace Orvane
{

namespace
{

// Parks an interpolator at value: set gets both ends at value and zero for its other two
// arguments, then value and scaledValue are written directly so they hold value before any update
// runs.
template <class T> void restAt(CInterpolator<T>& interpolator, const T& value)
{
    interpolator.set(value, value, 0, 0);
    interpolator.value = value;
    interpolator.scaledValue = value;
}

// Exact field-by-field equality, floats included, so any drift from a rest value counts as a
// difference.
template <class T> bool sameState(const CInterpolator<T>& a, const CInterpolator<T>& b)
{
    return a.duration == b.duration && a.elapsed == b.elapsed && a.frameStamp == b.frameStamp && a.from == b.from &&
           a.to == b.to && a.scaledValue == b.scaledValue && a.value == b.value && a.easing == b.easing &&
           a.active == b.active && a.valueScale == b.valueScale && a.timeScale == b.timeScale;
}

} // namespace

// Rest state of one glyph: opaque, no offset, unit scale, no rotation and white in all four colour
// slots, each interpolator at the text's time scale so new effects run at the text's speed.
CText::GlyphEffects::GlyphEffects(float timeScale)
{
    restAt(alphaInterpolator, 1.0f);
    restAt(moveInterpolator, Kavro::Vector2D{0.0f, 0.0f});
    restAt(scaleInterpolator, Kavro::Vector2D{1.0f, 1.0f});
    restAt(rotateInterpolator, Kavro::Vector3D{0.0f, 0.0f, 0.0f});
    for (auto& colour : colorInterpolators)
        restAt(colour, Kavro::Vector3D{1.0f, 1.0f, 1.0f});
    alphaInterpolator.timeScale = moveInterpolator.timeScale = scaleInterpolator.timeScale = timeScale;
    rotateInterpolator.timeScale = timeScale;
    for (auto& colour : colorInterpolators)
        colour.timeScale = timeScale;
}

CText::GlyphEffects::~GlyphEffects()
{
    releaseHeld(shakeEffect);
}

// True when the effects equal a rest state built at this time scale. The comparison must be built
// at the caller's scale, since sameState compares timeScale too: effects made at 2.0 never match a
// rest built at 1.0.
bool CText::GlyphEffects::atRest(float timeScale) const
{
    const GlyphEffects rest(timeScale);
    bool same = !shakeEffect && fading == 0 && moving == 0 && scaling == 0 && rotating == 0 && coloring == 0 &&
                colors == rest.colors && sameState(alphaInterpolator, rest.alphaInterpolator) &&
                sameState(moveInterpolator, rest.moveInterpolator) &&
                sameState(scaleInterpolator, rest.scaleInterpolator) &&
                sameState(rotateInterpolator, rest.rotateInterpolator);
    for (size_t k = 0; same && k < 4; ++k)
        same = sameState(colorInterpolators[k], rest.colorInterpolators[k]);
    return same;
}

// A read-only rest state at time scale 1, built once on first call.
const CText::GlyphEffects& CText::resting()
{
    static const GlyphEffects rest(1.0f);
    return rest;
}

// Creates a glyph's effects on first use at the text's current time scale and marks keptAll
// invalid, since what it records no longer holds once a glyph has effects.
CText::GlyphEffects& CText::effectsOf(Glyph& glyph)
{
    if (!glyph.effects)
    {
        glyph.effects = std::make_unique<GlyphEffects>(timeScale);
        keptAll.valid = false;
    }
    return *glyph.effects;
}

// Appends a glyph record at pen position x, y. When the font gave no ink box (a negative ink
// size), the ink is the whole cell: a 20 by 24 glyph with inkWidth -1 gets ink {0, 0, 20, 24}.
// typeStart keeps the starting typing alpha beside typeAlpha.
CText::Glyph& CText::makeGlyph(const FontGlyph& g, float x, float y, float typeAlpha, char16_t code, int italic,
                              int isRuby)
{
    Glyph& record = glyphStore.emplace_back();
    record.texture = g.texture;
    record.texX = g.x;
    record.texY = g.y;
    record.width = g.width;
    record.height = g.height;
    const bool inkKnown = g.inkWidth >= 0 && g.inkHeight >= 0;
    record.ink = {inkKnown ? g.inkX : 0, inkKnown ? g.inkY : 0, inkKnown ? g.inkWidth : g.width,
                  inkKnown ? g.inkHeight : g.height};
    record.position = {x, y};
    record.typeAlpha = record.typeStart = typeAlpha;
    record.code = code;
    record.italic = italic;
    record.isRuby = isRuby;
    return record;
}

CText::CText(Services* services, const std::string& name, const int32_t referenceSize[2])
    : CRenderingTaskObject(services, name), fieldWidth(referenceSize[0]), fieldHeight(referenceSize[1])
{
    restAt(fadeInterpolator, 1.0f);
    restAt(moveInterpolator, Kavro::Vector2D{0.0f, 0.0f});
    restAt(scaleInterpolator, Kavro::Vector2D{1.0f, 1.0f});
    restAt(rotateInterpolator, Kavro::Vector3D{0.0f, 0.0f, 0.0f});
    for (auto& colour : fontColorInterpolators)
        restAt(colour, Kavro::Vector3D{1.0f, 1.0f, 1.0f});
    // Runs the surface path once, so shadow state starts consistent and its parameters are flagged
    // dirty.
    setSurface(nullptr);
}

CText::~CText()
{
    // Glyphs and atlas go first, then the shake, mask, displacement map, transition callback and
    // shadow.
    clear();
    releaseHeld(shakeEffect);
    setMask(nullptr);
    setDisplacementMap(nullptr);
    forgetTransitionCallback();
    releaseShadow();
}

void CText::releaseShadow()
{
    releaseHeld(shadowObject);
    releaseHeld(shadowTexture);
}

Kavro::Vector2D CText::getViewSize()
{
    return {float(fieldWidth), float(fieldHeight)};
}

// A new surface may have another size, and the shadow texture is shared per size, so it is dropped
// and made again while a shadow is on.
void CText::setSurface(IRenderTarget* target)
{
    CRenderingTaskObject::setSurface(target);
    releaseShadow();
    if (shadowType)
        makeShadow();
    shadowParametersDirty = 1;
}

void CText::makeShadow()
{
    if (shadowTexture)
        return;
    const Kavro::Vector2D size = CRenderingTaskObject::getViewSize();
    // Texts of one surface size share one shadow texture: the shadow batch draws them into it together.
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    // A surface under one pixel in either direction gets no texture; shadowTexture stays null, so
    // a later call tries again.
    if (device && size.x >= 1.0f && size.y >= 1.0f)
    {
        shadowTexture = device->getSharedRenderTexture(int(size.x), int(size.y), 4);
        // The sprite is made only with a texture, and takes the blend mode only if it was made.
        if (shadowTexture)
            shadowObject = device->createShadowSprite(shadowTexture);
        if (shadowObject)
            shadowObject->setBlendMode(blendMode);
        ditherShadow();
    }
    shadowParametersDirty = 1;
}

// Always returns 0.
int CText::update()
{
    if (moveInterpolator.update())
    {
        positionX = int32_t(moveInterpolator.value.x);
        positionY = int32_t(moveInterpolator.value.y);
        transformDirty = 1;
    }
    else if (int32_t(moveInterpolator.value.x) != positionX || int32_t(moveInterpolator.value.y) != positionY)
    {
        positionX = int32_t(moveInterpolator.value.x);
        positionY = int32_t(moveInterpolator.value.y);
        transformDirty = 1;
    }
    if (fadeInterpolator.update())
        transformDirty = 1;
    if (scaleInterpolator.update())
        transformDirty = 1;
    if (rotateInterpolator.update())
        transformDirty = 1;
    // Writes a path point into moveInterpolator, not into positionX or positionY; the position
    // copy above picks it up on the next update. Only x and y are used.
    auto followPath = [this](const Kavro::Vector3D& point) {
        moveInterpolator.value = {point.x, point.y};
        moveInterpolator.scaledValue = moveInterpolator.value * moveInterpolator.valueScale;
        transformDirty = 1;
    };
    if (bezier.update())
        followPath(bezier.current);
    // When both paths move in one frame, the spline's point is written last and wins.
    if (spline.update())
        followPath(spline.current);
    if (typingBegun)
        typingInterpolator.update();
    if (shakeEffect && shakeEffect->isShaking())
    {
        shakeEffect->update();
        transformDirty = 1;
    }

    for (Glyph* g : glyphList)
        updateGlyphEffects(*g);
    for (Glyph* g : rubyGlyphList)
        updateGlyphEffects(*g);

    for (size_t k = 0; k < 4; ++k)
    {
        if (fontColorInterpolators[k].update())
            fontColorDirty = 1;
        if (shadowColorInterpolators[k].update())
            shadowColorDirty = 1;
    }
    return 0;
}

// Clears the dirty flag, then sets it when any running effect changed. An interpolator advances
// only while its flag (moving, fading, scaling, rotating) is set. A finished shake is released
// here and still dirties the glyph, so it is drawn once more after the shake.
void CText::updateGlyphEffects(Glyph& glyph)
{
    glyph.dirty = 0;
    if (!glyph.effects)
        return;
    GlyphEffects& e = *glyph.effects;
    if (e.moving && e.moveInterpolator.update())
        glyph.dirty = 1;
    if (e.fading && e.alphaInterpolator.update())
        glyph.dirty = 1;
    if (e.scaling && e.scaleInterpolator.update())
        glyph.dirty = 1;
    if (e.rotating && e.rotateInterpolator.update())
        glyph.dirty = 1;
    if (e.shakeEffect && !e.shakeEffect->isShaking())
    {
        releaseHeld(e.shakeEffect);
        glyph.dirty = 1;
    }
    else if (e.shakeEffect)
    {
        e.shakeEffect->update();
        glyph.dirty = 1;
    }
    if (e.coloring)
        for (size_t k = 0; k < 4; ++k)
            if (e.colorInterpolators[k].update())
            {
                // The interpolated colour becomes the stored colour of slot k.
                writeColor(e.colors[k], e.colorInterpolators[k].value);
                glyph.dirty = 1;
            }
}

// Texts with equal shading parameters, blend mode and first shadow colour share a key; the colour
// is eight uppercase hex digits, so 0xFF000000 prints "FF000000".
std::string CText::getBatchKey()
{
    std::ostringstream key;
    key << "CText:" << shadingParameterC << '_' << shadingParameterA << '_' << shadingParameterB << '_'
        << int(blendMode) << '_';
    char colour[9];
    std::snprintf(colour, sizeof colour, "%08X", shadowColors[0]);
    key << colour;
    return key.str();
}

std::string CText::explainLength(size_t bytes)
{
    return "the text of " + std::to_string(bytes) + " bytes is longer than a text may be (" +
           std::to_string(Kavro::MaxTextBytes) + " bytes at most)";
}

// An over-long text is refused before the current one is touched. An empty text still clears the
// object but returns -1, as a failed layout does.
int CText::create(const std::string& text)
{
    if (!lengthAllowed(text.size()))
        return -1;
    clear();
    sourceText = text;
    return text.empty() ? -1 : layoutText(sourceText) < 0 ? -1 : 0;
}

// Extra pen advance when printing onto an existing text. It is none at a line start, otherwise it
// is chosen by the first character that is not #, a brace or a line break. The gap is wide only
// when both that character and the previous glyph are wide (code 0x100 or above). Text made only
// of the skipped characters adds nothing.
int32_t CText::printSeamGap(const std::string& text) const
{
    if (atLineStart)
        return 0;
    std::u16string units;
    utf8ToUtf16(text, units);
    for (char16_t c : units)
    {
        if (c == u'#' || c == u'}' || c == u'{' || c == u'\n' || c == u'\r')
            continue;
        // Layout adds its own pitch before this glyph as well: the seam gets both gaps.
        return (c >= 0x100 && previousWide) ? pitchWide : pitchNarrow;
    }
    return 0;
}

int CText::print(const std::string& text)
{
    // The combined length is checked. With no text yet, print behaves as create.
    if (text.empty() || !lengthAllowed(sourceText.size() + text.size()))
        return -1;
    if (sourceText.empty())
        return create(text);
    penX += printSeamGap(text);
    if (layoutText(text) < 0)
        return -1;
    // sourceText grows only after layout succeeds, so relayout never replays a part that failed.
    sourceText += text;
    return 0;
}

// Leaves an empty text on one line. The typing interpolator is reset but keeps its value scale and
// time scale, so a rewritten text types at the same speed.
void CText::clear()
{
    sourceText.clear();
    releaseAtlas();
    atlasDirty = 0;
    glyphList.clear();
    rubyGlyphList.clear();
    glyphStore.clear();
    typingDone = typingBegun = atLineStart = previousWide = 0;
    penX = penY = columnWidth = lineHeight = extentX = extentY = 0;
    lineCount = 1;
    const float valueScale = typingInterpolator.valueScale;
    const float typingTimeScale = typingInterpolator.timeScale;
    typingInterpolator = {};
    typingInterpolator.valueScale = valueScale;
    typingInterpolator.timeScale = typingTimeScale;
}

int CText::resetType()
{
    // Copied first because create clears sourceText before laying out; typing starts over.
    const std::string text = sourceText;
    return create(text);
}

void CText::markDirty()
{
    glyphsDirty = 1;
    transformDirty = 1;
}

// Finishes typing at once: every glyph fully shown at alpha 255 and the typing interpolator moved
// to its end.
void CText::pushAll()
{
    typingDone = 1;
    for (Glyph& g : glyphStore)
        g.typeAlpha = 255.0f;
    markDirty();
    typingInterpolator.setTime(typingInterpolator.duration);
}

// Lays the kept source out again from an empty argument; an empty text needs no layout.
void CText::relayout()
{
    if (!sourceText.empty())
        layoutText({});
}

void CText::setField(int32_t width, int32_t height)
{
    fieldWidth = width;
    fieldHeight = height;
    relayout();
}

void CText::setPitchSpace(int32_t wide, int32_t narrow)
{
    pitchWide = wide;
    pitchNarrow = narrow;
    relayout();
}

void CText::setRowSpace(int32_t space)
{
    rowSpace = space;
    relayout();
}

void CText::setRubyOffset(int32_t offset)
{
    rubyOffset = offset;
    relayout();
}

// Gives x, y, width and height: the whole-text offset plus the glyph position plus its own offset,
// with size scaled by both scales. At offset 10, 0 with a glyph at 5, 3, scale 2 and width 12,
// this gives x 15 and width 24. An out-of-range index gives all zeros.
std::array<float, 4> CText::glyphRect(const std::vector<Glyph*>& list, int32_t index) const
{
    if (index < 0 || size_t(index) >= list.size())
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const Glyph& g = *list[size_t(index)];
    const GlyphEffects& e = g.current();
    const Kavro::Vector2D& move = moveInterpolator.value;
    const Kavro::Vector2D& scale = scaleInterpolator.value;
    return {move.x + g.position.x + e.moveInterpolator.value.x, move.y + g.position.y + e.moveInterpolator.value.y,
            scale.x * e.scaleInterpolator.value.x * float(g.width),
            scale.y * e.scaleInterpolator.value.y * float(g.height)};
}

std::array<float, 4> CText::getCharacterRect(int32_t index) const
{
    return glyphRect(glyphList, index);
}

std::array<float, 4> CText::getRubyRect(int32_t index) const
{
    return glyphRect(rubyGlyphList, index);
}

void CText::setTimeScale(float scale)
{
    timeScale = scale;
    fadeInterpolator.timeScale = moveInterpolator.timeScale = scaleInterpolator.timeScale = scale;
    rotateInterpolator.timeScale = transitionInterpolator.timeScale = typingInterpolator.timeScale = scale;
    bezier.progress.timeScale = scale;
    if (shakeEffect)
        shakeEffect->setTimeScale(scale);
    // The spline and the shadow colours keep their own time scale.
    for (auto& colour : fontColorInterpolators)
        colour.timeScale = scale;
    // Glyphs without effects are skipped; effectsOf gives them the scale when it creates them.
    for (Glyph& g : glyphStore)
    {
        if (!g.effects)
            continue;
        GlyphEffects& e = *g.effects;
        e.alphaInterpolator.timeScale = e.moveInterpolator.timeScale = e.scaleInterpolator.timeScale = scale;
        e.rotateInterpolator.timeScale = scale;
        if (e.shakeEffect)
            e.shakeEffect->setTimeScale(scale);
        for (auto& colour : e.colorInterpolators)
            colour.timeScale = scale;
    }
    for (CSpriteList* sprite : glyphSprites)
        sprite->setTimeScale(scale);
}

// Unprojects the point at depths -1 and 1 through the inverse composite matrix and meets that line
// with z = 0. It fails when the line is parallel to that plane or not finite, or when the hit
// falls outside the -1 to 1 square. Otherwise the hit maps to 0 to 1 with y flipped: (-1, 1) gives
// (0, 0) and (1, -1) gives (1, 1).
bool CText::mapScreenToText(const Kavro::Vector2D& point, Kavro::Vector2D& out) const
{
    const Kavro::Matrix4x4 inverse = compositeMatrix.Inverse();
    const Kavro::Vector3D near = Kavro::Vector3D{point.x, point.y, -1.0f}.TransformCoord(inverse);
    const Kavro::Vector3D far = Kavro::Vector3D{point.x, point.y, 1.0f}.TransformCoord(inverse);
    // The plane z = 0 through the origin.
    const float dz = far.z - near.z;
    if (dz == 0.0f || !std::isfinite(dz))
        return false;
    // Fraction of the way from near to far where z reaches 0.
    const float t = -near.z / dz;
    const float qx = near.x + (far.x - near.x) * t;
    const float qy = near.y + (far.y - near.y) * t;
    if (!(std::fabs(qx) <= 1.0f && std::fabs(qy) <= 1.0f))
        return false;
    out = {0.5f * (qx + 1.0f), -0.5f * (qy - 1.0f)};
    return true;
}

} // namespace Orvane
