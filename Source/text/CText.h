#pragma once

#include "core/CRenderingTaskObject.h"
#include "core/CTextureWacher.h"
#include "curve/AnimatedProperty.h"
#include "curve/CBezier.h"
#include "curve/CInterpolator.h"
#include "curve/CTimedNouniformSpline.h"
#include "text/CTextTokenizer.h"
#include "text/FontGlyph.h"

#include <kavro/Limits.h>
#include <kavro/Matrix4x4.h>
#include <kavro/QuadBlendMode.h>
#include <kavro/Vector2D.h>
#include <kavro/Vector3D.h>
#include <kavro/Vector4D.h>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kavro
{
class IShadowSprite;
class ITexture;
} // namespace Kavro

namespace Orvane
{

// The text's animated properties that keep a timer, one each (a row each in CText::property), in the order
// scripts see their timers.
enum class TextTimer : uint8_t
{
    Fade,
    Move,
    Scale,
    Rotate,
    Transition,
    Shake,
    Color,
    Typing,
    Spline,
    Bezier,
    Count
};

class CEffectShake;
class CFile;
class AxisGlyphs;
class CFont;
class CSpriteDisplacementMap;
class CSpriteList;
class CSpriteMask;
class CTextTokenizer;
struct RubyPlace;
struct TextAxis;

// A text box: markup text laid out into positioned glyphs with a main and a ruby font, typed out
// over time and drawn out of a glyph atlas of its own: one quad list for the base glyphs, one for the ruby.
class CText : public CRenderingTaskObject
{
public:
    // A glyph's own animations, made when the first one starts: most glyphs never have any. Made at rest:
    // full alpha, no move, rotation or shake, unit scale, white corners.
    struct GlyphEffects
    {
        explicit GlyphEffects(float timeScale);
        ~GlyphEffects();
        GlyphEffects(const GlyphEffects&) = delete;
        GlyphEffects& operator=(const GlyphEffects&) = delete;
        // As made, with no shake: such a glyph draws as one without effects.
        bool atRest(float timeScale) const;

        int32_t fading = 0;
        CInterpolator<float> alphaInterpolator;
        int32_t moving = 0;
        CInterpolator<Kavro::Vector2D> moveInterpolator;
        int32_t scaling = 0;
        CInterpolator<Kavro::Vector2D> scaleInterpolator;
        int32_t rotating = 0;
        CInterpolator<Kavro::Vector3D> rotateInterpolator;
        int32_t coloring = 0;
        std::array<CInterpolator<Kavro::Vector3D>, 4> colorInterpolators;
        std::array<uint32_t, 4> colors{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        CEffectShake* shakeEffect = nullptr;
        // The glyph's own transform, as the last glyph pass that rebuilt its quad made it.
        Kavro::Matrix4x4 matrix;
    };

    struct Glyph
    {
        // The glyph's effects, or the ones at rest when it has none.
        const GlyphEffects& current() const { return effects ? *effects : resting(); }

        TextureRef texture;
        int32_t texX = 0;
        int32_t texY = 0;
        int32_t width = 0;
        int32_t height = 0;
        // The inked part of the rectangle (FontGlyph's ink), all of it when the font does not tell.
        std::array<int32_t, 4> ink{};
        Kavro::Vector2D position;
        float typeAlpha = 0.0f;
        float typeStart = 0.0f;
        uint32_t code = 0;
        // x, y, width, height of the glyph's image in the atlas.
        std::array<int32_t, 4> atlasCell{};
        int32_t isRuby = 0;
        int32_t italic = 0;
        int32_t dirty = 0;
        std::unique_ptr<GlyphEffects> effects;
        // Where the glyph's quad went last: among all drawn quads, and in its list.
        int32_t quadIndex = -1;
        int32_t listSlot = -1;
    };

    // One distinct glyph image: where it comes from in its font's texture and where it lies in the atlas.
    struct AtlasEntry
    {
        uint32_t key = 0;
        TextureRef texture;
        std::array<int32_t, 4> source{};
        std::array<int32_t, 4> cell{};
    };

    CText(Services* services, const std::string& name, const int32_t referenceSize[2]);
    // The glyph's effects, made at rest with the text's time scale on first use.
    GlyphEffects& effectsOf(Glyph& glyph);
    ~CText() override;

    Kavro::Vector2D getViewSize() override;
    void updateOwnWorldMatrix() override;
    int update() override;
    void setSurface(IRenderTarget* target) override;
    int draw() override;
    // One copy of the text at another place, scale, rotation and opacity (a motion trail's ghost);
    // the text's own glyph quads are rebuilt afterwards. The place already holds any shake offset.
    virtual int drawInstance(const Kavro::Vector3D* at, float alpha, const Kavro::Vector2D* atScale,
                             const Kavro::Vector3D* atRotation);
    int render() override;
    int beginBatch(CBatchContext& batch) override;
    int addToBatch(CBatchContext& batch) override;
    int endBatch(CBatchContext& batch) override;
    bool isBatched() override { return shadowType != 0; }
    std::string getBatchKey() override;

    // Whether a text of that many bytes may be held (create, and every print added to it), and why not.
    static bool lengthAllowed(size_t bytes) { return bytes <= size_t(Kavro::MaxTextBytes); }
    static std::string explainLength(size_t bytes);

    // 0 on success, -1 on failure; an empty text lays the stored text out again.
    virtual int layoutText(const std::string& text);
    // -1, changing nothing, for a text longer than lengthAllowed.
    virtual int create(const std::string& text);
    virtual int print(const std::string& text);
    virtual void clear();
    virtual int resetType();
    // Draws the glyph images into the atlas when it was laid out anew or lost its contents.
    virtual void refreshAtlas();
    // The glyph pass: every visible glyph's quad into its sprite list, unchanged ones kept.
    virtual void updateGlyphQuads();
    virtual void markDirty();
    // Shows every glyph at once.
    virtual void pushAll();

    virtual void setField(int32_t width, int32_t height);
    virtual void setPitchSpace(int32_t wide, int32_t narrow);
    virtual void setRowSpace(int32_t space);
    virtual void setRubyOffset(int32_t offset);
    virtual void setFont(const std::string& name) { fontName = name; }
    virtual void setRubyFont(const std::string& name) { rubyFontName = name; }
    virtual std::array<int32_t, 2> getFieldSize() const { return {fieldWidth, fieldHeight}; }
    virtual int32_t getGlyphRecordCount() const { return int32_t(glyphStore.size()); }
    virtual void clearString() { sourceText.clear(); }
    virtual const std::string& getString() const { return sourceText; }
    virtual int32_t getLineCount() const { return lineCount; }
    virtual std::array<float, 4> getCharacterRect(int32_t index) const;
    virtual std::array<float, 4> getRubyRect(int32_t index) const;
    virtual void setCenter(float x, float y) { center = {x, y}; }
    virtual void setPivot(float x, float y) { pivot = {x, y}; }
    virtual void setTimeScale(float scale);
    virtual void setShadow(int32_t type, int32_t size, float density, float stampFactor);
    virtual void setShadowShadingParameter(int32_t a, const float& b, const float& c);
    virtual void setDither(int32_t enable, int32_t width, int32_t height, const std::string& texture);
    virtual void setBlendMode(Kavro::BlendMode mode);
    virtual void setTextureFiltering(int32_t filtering);
    // Limits the glyphs to the mask's picture (null: none); the text holds one reference.
    virtual void setMask(CSpriteMask* newMask);
    // Displaces the glyphs by the map's picture (null: none); the text holds one reference.
    virtual void setDisplacementMap(CSpriteDisplacementMap* map);
    virtual Kavro::Vector4D getCompositeCorner(int32_t index) const;

    // Typing.
    virtual void setTypingSpeed(float speed);
    virtual float getTypingSpeed() const { return typingSpeed; }
    virtual void setMinTypingTime(float seconds);
    virtual float getMinTypingTime() const;
    virtual void setMaxTypingTime(float seconds);
    virtual float getMaxTypingTime() const;
    virtual int32_t beginType(int32_t begun);
    virtual int32_t getBeginType() const { return typingBegun; }
    virtual void setTypingThreshold(int32_t threshold) { typingThreshold = threshold; }

    // Whole-text animation.
    virtual void fade(float alpha, uint32_t duration, EasingKind curve);
    virtual void move(float x, float y, uint32_t duration, EasingKind curve);
    virtual void scale(float x, float y, uint32_t duration, EasingKind curve);
    virtual void rotate(float x, float y, float z, uint32_t duration, EasingKind curve);
    virtual void shake(const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude, uint32_t period,
                       uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing);
    virtual void randomShake(const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude,
                             uint32_t period, uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing);
    // Every glyph list loads the rule image; with reload set the text hears when that image goes away and
    // then drops the mask.
    virtual void loadTransitionMask(const std::string& name, int32_t reload);
    virtual void transition(float from, float to, float vague, uint32_t duration, EasingKind curve);
    virtual const std::string& getTransitionFilename() const { return transitionFilename; }
    virtual void resetBezier();
    virtual void setBezier(const Kavro::Vector3D& point);
    virtual int beginBezier(float duration, EasingKind curve);
    virtual void resetSpline();
    virtual void setSpline(const Kavro::Vector3D& point, float time, float weight);
    virtual void beginSpline(uint32_t duration, EasingKind curve);
    virtual float getFade() const { return fadeInterpolator.scaledValue; }
    virtual const Kavro::Vector2D& getMove() const { return moveInterpolator.scaledValue; }
    virtual const Kavro::Vector2D& getScale() const { return scaleInterpolator.scaledValue; }
    virtual const Kavro::Vector3D& getRotate() const { return rotateInterpolator.scaledValue; }
    virtual CEffectShake* getShakeEffect() const { return shakeEffect; }

    // Per-glyph effects: the Character operations address glyphList, the Ruby ones rubyGlyphList; an index
    // outside the list changes nothing.
    virtual void fadeCharacter(int32_t index, float alpha, uint32_t duration, EasingKind curve);
    virtual void moveCharacter(int32_t index, int32_t x, int32_t y, uint32_t duration, EasingKind curve);
    virtual void scaleCharacter(int32_t index, float x, float y, uint32_t duration, EasingKind curve);
    virtual void rotateCharacter(int32_t index, float x, float y, float z, uint32_t duration,
                                 EasingKind curve);
    virtual void shakeCharacter(int32_t index, const Kavro::Vector3D& startAmplitude,
                                const Kavro::Vector3D& endAmplitude, uint32_t period, uint32_t mode,
                                uint32_t duration, int32_t easing, int32_t swingEasing);
    virtual void randomShakeCharacter(int32_t index, const Kavro::Vector3D& startAmplitude,
                                      const Kavro::Vector3D& endAmplitude, uint32_t period, uint32_t mode,
                                      uint32_t duration, int32_t easing, int32_t swingEasing, uint32_t seed);
    virtual void fadeRuby(int32_t index, float alpha, uint32_t duration, EasingKind curve);
    virtual void moveRuby(int32_t index, int32_t x, int32_t y, uint32_t duration, EasingKind curve);
    virtual void scaleRuby(int32_t index, float x, float y, uint32_t duration, EasingKind curve);
    virtual void rotateRuby(int32_t index, float x, float y, float z, uint32_t duration, EasingKind curve);
    virtual void shakeRuby(int32_t index, const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude,
                           uint32_t period, uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing);
    virtual void randomShakeRuby(int32_t index, const Kavro::Vector3D& startAmplitude,
                                 const Kavro::Vector3D& endAmplitude, uint32_t period, uint32_t mode,
                                 uint32_t duration, int32_t easing, int32_t swingEasing, uint32_t seed);

    // Colours: corner -1 (any negative) sets all four corners, 4 or more none.
    virtual void setFontColor(int32_t corner, float r, float g, float b, float duration, EasingKind curve);
    virtual Kavro::Vector4D getFontColor(int32_t corner) const;
    virtual void setShadowColor(int32_t corner, float r, float g, float b, float duration, EasingKind curve);
    virtual Kavro::Vector4D getShadowColor(int32_t corner) const;
    virtual void setCharacterColor(int32_t index, int32_t corner, float r, float g, float b, float duration,
                                   EasingKind curve);
    virtual void setRubyColor(int32_t index, int32_t corner, float r, float g, float b, float duration,
                              EasingKind curve);

    // The animated properties, one row each (propertyTimer, seekProperty and propertyRunning reach them). A
    // timer is in elapsed milliseconds; a seek clamps to the duration. The font colour's row stands for its
    // four corners: it reads corner 0 and seeks them all.
    static const AnimatedProperty<CText>& property(TextTimer which);
    // The colour timers of one corner: -1 (any negative) reads corner 0 and seeks all four, 4 or more reads 0
    // and seeks none.
    virtual float getColorTimer(int32_t corner) const;
    virtual float getShadowColorTimer(int32_t corner) const;
    virtual void setColorTimer(int32_t corner, float t);
    virtual void setShadowColorTimer(int32_t corner, float t);
    virtual Kavro::Vector2D getSize() const { return {float(extentX), float(extentY)}; }
    virtual int32_t isTyping() const { return typingDone ? 0 : 1; }
    virtual float getTotalTime() const { return typingInterpolator.duration; }
    // True with the point's place across the text quad (0..1 each way) when the point hits it.
    virtual bool mapScreenToText(const Kavro::Vector2D& point, Kavro::Vector2D& out) const;

    // The saved state that a fresh layout cannot rebuild: the whole-text shake and, per glyph, typing
    // and running animations. 1 on success, 0 on failure; a failed read leaves the file at the end of
    // the record, so the reader of the enclosing record can go on.
    virtual int serialize(CFile& file);
    // Lays the record onto the glyphs of a text laid out again from the same string and settings.
    virtual int deserialize(CFile& file);
    virtual int writeGlyph(CFile& file, const Glyph& glyph);
    virtual int readGlyph(CFile& file, Glyph& glyph);

    // Places every distinct glyph image in a new atlas (each glyph's atlasCell), makes the atlas texture and
    // the quad lists that draw from it, and marks the atlas to be drawn.
    void buildGlyphAtlas();

    std::string fontName;
    std::string rubyFontName;
    std::string sourceText;
    int32_t typingDone = 0;
    int32_t typingBegun = 0;
    int32_t positionX = 0;
    int32_t positionY = 0;
    int32_t penX = 0;
    int32_t penY = 0;
    int32_t columnWidth = 0;
    int32_t lineHeight = 0;
    int32_t fieldWidth = 0;
    int32_t fieldHeight = 0;
    int32_t pitchWide = 0;
    int32_t pitchNarrow = 0;
    int32_t rubyOffset = 0;
    int32_t rowSpace = 0;
    int32_t lineCount = 1;
    float typingSpeed = 0.29511747f;
    float slowTypingRate = 5.3125f;
    float fastTypingRate = 212.5f;
    float timeScale = 1.0f;
    std::array<CInterpolator<Kavro::Vector3D>, 4> fontColorInterpolators;
    std::array<uint32_t, 4> fontColors{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int32_t extentX = 0;
    int32_t extentY = 0;
    std::array<float, 2> center{};
    Kavro::Vector2D pivot;
    CInterpolator<float> fadeInterpolator;
    CInterpolator<Kavro::Vector2D> moveInterpolator;
    CInterpolator<Kavro::Vector2D> scaleInterpolator;
    CInterpolator<Kavro::Vector3D> rotateInterpolator;
    CInterpolator<float> transitionInterpolator;
    std::string transitionFilename;
    // Drops the text's transition mask when the watched image goes away.
    class CTransitionCallback : public CTextureWacher::ICallback
    {
    public:
        explicit CTransitionCallback(CText* owner) : owner(owner) {}
        void onTextureNotify() override { owner->loadTransitionMask("", 1); }
        CText* const owner;
    };
    CTransitionCallback* transitionCallback = nullptr;
    float transitionVague = 0.0f;
    CInterpolator<float> typingInterpolator;
    CBezier<Kavro::Vector3D> bezier;
    CTimedNouniformSpline<Kavro::Vector3D> spline;
    int32_t atLineStart = 0;
    int32_t previousWide = 0;
    std::string ditherTextureName;
    int32_t ditherWidth = 0;
    int32_t ditherHeight = 0;
    int32_t ditherEnabled = 0;
    int32_t typingThreshold = -1;
    // Glyph lists point into the records, so they never move; a list, unlike a deque, takes no memory while
    // empty (a deque's first block was most of an empty text's size).
    std::list<Glyph> glyphStore;
    // The quad lists that draw the glyphs out of the atlas: the base glyphs' (when there are any, first),
    // then the ruby glyphs'. baseListCount is 1 when the first list is the base glyphs'.
    std::vector<CSpriteList*> glyphSprites;
    size_t baseListCount = 0;
    std::array<float, 4> bounds{};
    std::vector<std::array<float, 4>> quadRects;
    // Quads placed so far in each list, during the glyph pass.
    std::array<int32_t, 2> listCursors{};
    int32_t drawnQuadCount = 0;
    std::vector<Glyph*> glyphList;
    std::vector<Glyph*> rubyGlyphList;
    int32_t atlasDirty = 0;
    Kavro::ITexture* atlasTexture = nullptr;
    // Each distinct image by its key: the character's code, bit 31 for ruby, bit 30 for italic.
    std::unordered_map<uint32_t, AtlasEntry> atlasMap;
    Kavro::BlendMode blendMode = Kavro::BlendMode::Normal;
    int32_t shadowType = 0;
    std::array<CInterpolator<Kavro::Vector3D>, 4> shadowColorInterpolators;
    std::array<uint32_t, 4> shadowColors{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    float shadowAlpha = 1.0f;
    std::vector<Kavro::Vector2D> shadowOffsets;
    float shadowStampFactor = 1.0f;
    float rubyShadowAlpha = 1.0f;
    std::vector<Kavro::Vector2D> rubyShadowOffsets;
    int32_t shadowParametersDirty = 1;
    Kavro::ITexture* shadowTexture = nullptr;
    Kavro::IShadowSprite* shadowObject = nullptr;
    float shadowDensity = 0.0f;
    float shadingParameterC = 0.0f;
    int32_t shadingParameterA = 0;
    float shadingParameterB = 0.0f;
    int32_t textureFiltering = 0;
    int32_t redrawPending = 1;
    int32_t transformDirty = 1;
    int32_t fontColorDirty = 0;
    int32_t shadowColorDirty = 0;
    int32_t glyphsDirty = 0;
    // The last glyph pass changed nothing (kept every quad, left hidden glyphs hidden, met no glyph effects)
    // with this fade and typing threshold. Making glyph effects or glyph lists clears it.
    struct KeptPass
    {
        bool valid = false;
        float fade = 0.0f;
        int32_t typingThreshold = -1;
    };
    KeptPass keptAll;
    Kavro::Matrix4x4 compositeMatrix;
    std::array<Kavro::Vector4D, 4> compositeCorners{};
    CEffectShake* shakeEffect = nullptr;
    CSpriteMask* mask = nullptr;
    CSpriteDisplacementMap* displacementMap = nullptr;

protected:
    // Working state of one layoutText call.
    struct LayoutRun
    {
        bool relayout = false;
        CFont* font = nullptr;
        CFont* rubyFont = nullptr;
        int32_t emptyLineHeight = 0;
        // The ruby font's largest glyph across the line: its height over rows, its width beside columns.
        int32_t rubyThickness = 0;
        size_t baseCount = 0;
        size_t rubyCount = 0;
        int italic = 0;
        std::u16string ruby;
        size_t rubyFirst = 0;
        bool centerActive = false;
        int32_t centerStartX = 0;
        long centerStartGlyph = -1;
        long centerStartRuby = -1;
        int hangCount = 0;
        int32_t charIndex = 0;
    };

    CFont* poolFont(const std::string& name) const;
    // Tokenizes the new text, or the stored one on a re-layout. Broken markup does not hide the text: what
    // is wrong is said on the terminal, once per text, and the rest lays out.
    static void tokenizeForLayout(CTextTokenizer& tokenizer, const std::string& text, bool relayout);
    // The value of a token's TEXT attribute (its ruby); null without one.
    static const std::string* rubyTextOf(const CTextTokenizer::CToken& token);
    // An empty text's pen, extent and line count, before a layout from the start of the string.
    void resetPen(int32_t startsAtLineStart);
    bool centerPendingRun(LayoutRun& run);
    // Centres the pending CENTER run along its line; false when it first moved the run to a line of its
    // own. centerStart is where the run began along the line, emptyThickness how far an empty line reaches.
    bool centerRunOnAxis(const TextAxis& axis, LayoutRun& run, int32_t& centerStart, int32_t emptyThickness,
                         AxisGlyphs& base, AxisGlyphs& ruby);
    // Where the ruby characters of the run go beside base glyphs from run.rubyFirst on, one place each.
    std::vector<RubyPlace> rubyPlaces(const TextAxis& axis, const LayoutRun& run, AxisGlyphs& base) const;
    void walkToken(LayoutRun& run, const std::string& name, const std::string& rubyText, bool hasRubyText);
    void walkText(LayoutRun& run, const std::u16string& units);
    void placeCharacter(LayoutRun& run, char16_t c);
    void lineFeed(LayoutRun& run);
    void endCenter(LayoutRun& run);
    void placeRuby(LayoutRun& run);
    void finishNewText();
    // The gap print puts before the first visible character it appends (none at a line start).
    int32_t printSeamGap(const std::string& text) const;
    // Typing rate in alpha units per frame of the current speed (0: everything at once).
    float typingRate() const;
    // A typing's length in milliseconds, cut to 0 .. the longest a text types.
    static float typingSpan(float milliseconds);
    // Where the text's view and projection put text space on the surface, and the surface size.
    Kavro::Matrix4x4 textMatrix(Kavro::Vector2D& surfaceSize);
    // A new record in glyphStore with its effects at rest.
    Glyph& makeGlyph(const FontGlyph& g, float x, float y, float typeAlpha, char16_t code, int italic, int isRuby);
    Glyph* baseGlyph(size_t index) const { return index < glyphList.size() ? glyphList[index] : nullptr; }

private:
    void relayout();
    // The world matrix and every glyph quad from the current transform.
    void rebuildGlyphQuads();
    void releaseShadow();
    // The surface's shared shadow texture and the text's shadow object, made when the text first has a
    // shadow: a text without one holds neither.
    void makeShadow();
    void ditherShadow();
    void forgetTransitionCallback();
    void stampShadow();
    // The glyph pass proper: every glyph's quad placed, kept or hidden, and the bounds of the drawn ones.
    void placeGlyphQuads(const Kavro::Matrix4x4& text, const Kavro::Matrix4x4& toPixels);
    // Whether a glyph pass now would keep every quad and hide no glyph anew (see keptAll): it is skipped.
    bool glyphPassKeepsAll() const;
    // The field's matrix and corners on the surface.
    void updateComposite(const Kavro::Matrix4x4& text, const Kavro::Matrix4x4& toPixels);
    // toPixels: device space to surface pixels.
    void emitGlyphQuad(Glyph& g, float opacity, bool rebuild, const Kavro::Matrix4x4& text,
                       const Kavro::Matrix4x4& toPixels, int32_t n);
    // True when a texel without alpha leaves the target as it is however the glyphs are drawn, so that a
    // glyph's quad may cover its ink alone (a smaller fill, the same pixels).
    bool blankTexelsDrawNothing() const;
    // The glyph's quad in its list: its texels from the rectangle's top left corner in text space.
    void addTexelQuad(CSpriteList& list, const Glyph& g, const Kavro::Vector2D& topLeft,
                      const Kavro::Matrix4x4& quad, const uint32_t colours[4]);
    class InkOnlyWatch;
    static Glyph* glyphAt(const std::vector<Glyph*>& list, int32_t index);
    static const GlyphEffects& resting();
    void updateGlyphEffects(Glyph& g);
    void shakeGlyph(Glyph* g, CEffectShake* effect, const Kavro::Vector3D& startAmplitude,
                    const Kavro::Vector3D& endAmplitude, uint32_t period, uint32_t mode, uint32_t duration,
                    int32_t easing, int32_t swingEasing);
    // The whole-text move stands on the path's point.
    void standOnPath(const Kavro::Vector3D& point);
    // Eases one of the glyph's own animations (a channel over GlyphEffects), at the text's time scale.
    template <class GlyphChannel, class T>
    void easeGlyph(Glyph* g, const T& target, uint32_t duration, EasingKind curve);
    void colorGlyph(Glyph* g, int32_t corner, float r, float g_, float b, float duration, EasingKind curve);
    void startShake(CEffectShake* effect, const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude,
                    uint32_t period, uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing);
    void releaseAtlas();
    // The index in glyphSprites of the list that draws the glyph; -1 when it has none.
    int32_t listOf(const Glyph& glyph) const;
    std::array<float, 4> glyphRect(const std::vector<Glyph*>& list, int32_t index) const;
};

} // namespace Orvane
