#pragma once

#include "core/CRenderingTaskObject.h"
#include "curve/CBezier.h"
#include "curve/CCompactInterpolator.h"
#include "curve/AnimatedProperty.h"
#include "curve/CInterpolator.h"
#include "curve/CTimedNouniformSpline.h"
#include "curve/Easing.h"
#include "sprite/CColorTextureCallback.h"
#include "sprite/SplitActionDesc.h"
#include "sprite/SplitPiece.h"
#include "sprite/SpriteTimer.h"

#include <kavro/ColorF.h>
#include <kavro/InputReadMode.h>
#include <kavro/QuadBlendMode.h>
#include <kavro/Matrix4x4.h>
#include <kavro/Vector2D.h>
#include <kavro/Vector3D.h>
#include <kavro/Vector4D.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kavro
{
class ICamera;
class IKeyboard;
class IMovie;
class IMouse;
class IQuad;
class ISpriteQuad;
class ITexture;
} // namespace Kavro

namespace Orvane
{

class CEffectShake;
class CFile;
class CSpriteDisplacementMap;
class CSpriteMask;
class CSpriteShadeMask;
class CTextureWacher;
class CTransitionCallback;
class CVolumeControl;

// The engine's 2D drawable: one textured (or plain-coloured) quad positioned by its frame, animated by
// interpolators, and handed to a library quad once per frame. Setters only record values and raise
// change marks; render pushes what changed (one apply per group) and recomputes the geometry while the
// sprite is dirty, was dirty at the previous render, or has a camera.
class CSprite : public CRenderingTaskObject
{
public:
    // rect: x, y, w, h of the source rectangle in texels; w and h are also the sprite's size.
    CSprite(Services* services, Kavro::ITexture* texture, const Kavro::Vector2D& at, const int32_t rect[4]);
    // The whole texture (which must not be null) at the origin.
    explicit CSprite(Services* services, Kavro::ITexture* texture);
    // A colour sprite; the creator then runs createColorTexture.
    CSprite(Services* services, const Kavro::Vector2D& at, const int32_t rect[4]);
    // A movie sprite over the player (one reference kept): a texture of the movie's size that the player
    // refreshes at every render, and a volume control (sound type 4) with the sound manager. The creator
    // checks getTexture(): without one the sprite cannot show the movie.
    CSprite(Services* services, Kavro::IMovie* player, const Kavro::Vector2D& at);
    ~CSprite() override;

    // Frame operations, in the order the task runs them each frame.
    void updateOwnWorldMatrix() override;
    int render() override;
    int draw() override;
    int update() override;
    // Draws once more with a temporary position, opacity, scale and rotation.
    virtual int drawInstance(const Kavro::Vector3D* atPosition, float alpha, const Kavro::Vector2D* atScale,
                             const Kavro::Vector3D* atRotation);

    Kavro::Vector2D getViewSize() override;
    Kavro::Vector3D getWorldScale() override;
    Kavro::ICamera* getDrawingCamera() override { return viewCamera(); }
    // The largest depth of the four corners in that camera; 0 for any other camera.
    float getCameraDepth(Kavro::ICamera* camera) override;

    // Makes the textured quad (0, or -1 when the device gives none) and watches the texture's name.
    virtual int create();
    // Makes the untextured quad; color is red, green, blue, alpha bytes for all four corners.
    virtual int createColorTexture(const uint8_t color[4]);
    // Recomputes the matrix, corners, colours and texture coordinates and hands them to the quad.
    virtual void updateGeometry();
    // The render of a frame that does not draw the sprite (erased): a clickable one is laid out all the same, so
    // that it answers the mouse where it would be drawn.
    void layOutUndrawn();
    virtual void invalidate() { dirty = 1; }

    // Joins a parent frame. A parent that is this sprite or one of its descendants would make the
    // matrix walk circular: the sprite then leaves its parent and -1 is answered.
    int setParentFrame(CFrame* parent);

    Kavro::ITexture* getTexture() const { return texture; }
    virtual int isNull() { return 0; }
    virtual int hasSceneObject() { return sceneSprite || colorSprite; }
    virtual int isClickable() { return int(readRare().clickable); }
    virtual int isPixelHitTest() { return int(readRare().pixelHitTest); }
    // Copies the alpha of the source rectangle into hitMask (0 where the rectangle leaves the texture);
    // a texture that cannot be read switches pixel hit testing off.
    virtual void buildHitMask();
    virtual void setPixelHitTest(uint32_t flag);
    virtual void setVisible(uint32_t flag) { visible = flag; }
    // index 0..3: that corner; negative: all four; 4 or more: none. The change mark is raised anyway.
    virtual void setColor(int32_t index, float r, float g, float b, float time, EasingKind easing);
    // Corner colour and opacity; an index outside 0..3 reads all zero.
    virtual Kavro::ColorF getColor(int32_t index);
    virtual void setFadeScale(float scaling);
    virtual void setBlendMode(Kavro::BlendMode mode);
    virtual Kavro::BlendMode getBlendMode() { return blendMode; }
    // Limits the sprite to the mask's picture (null: no mask). The sprite holds one reference, and keeps
    // it only while it has a quad to hand the mask's quad to.
    virtual void setMask(CSpriteMask* newMask);
    CSpriteMask* getMask() const { return readRare().mask; }
    virtual void setCenter(const Kavro::Vector2D& value);
    virtual const Kavro::Vector2D* getCenter() { return &readRare().center; }
    virtual void setPivot(const Kavro::Vector2D& value);
    virtual const Kavro::Vector2D* getPivot() { return &readRare().pivot; }
    virtual void setChangeCursor(uint32_t flag) { editRare().changeCursor = flag; }
    virtual void setForceInput(uint32_t flag) { editRare().forceInput = flag; }
    virtual void setScreenRect(const int32_t value[4]);
    virtual float* getTimeScale() { return &editRare().timeScale; }
    virtual uint32_t* getVisible() { return &visible; }
    virtual void resetOverFrames()
    {
        if (rare)
            rare->overFrames = 0;
    }
    virtual void setHitAlphaThreshold(uint8_t threshold) { editRare().hitAlphaThreshold = threshold; }
    virtual void setClickable(uint32_t clickableFlag, uint32_t pixelHitTestFlag);
    // x, y, w, h.
    virtual std::vector<int32_t> getSize() { return {rect[0], rect[1], rect[2], rect[3]}; }
    virtual void setRect(const int32_t value[4]);
    // The camera the sprite is seen through (null: the screen's own projection); one reference kept.
    // With a perspective camera and a positive distance, worldScale makes one unit one pixel at that
    // distance (fieldOfView 0 or less: the camera's own).
    virtual void setCamera(Kavro::ICamera* newCamera, const float& distance, const float& fieldOfView);
    virtual const float& getCameraParam() { return readRare().cameraParam; }
    virtual void setUVOffset(const Kavro::Vector2D& offset);
    virtual Kavro::Vector2D getUVOffset() { return readRare().uvOffset; }
    // Corner in screen pixels (x, y) with its clip-space z and w; zero outside 0..3.
    virtual Kavro::Vector4D getVertex(const int32_t& index);
    // The textured quad takes up what it was handed since its last apply (after something was drawn
    // into the sprite's texture).
    virtual void refreshSceneSprite();

    // Pointer input (only while clickable). point in screen pixels; uv is (0, 0) at the top-left corner
    // and (1, 1) at the bottom-right.
    virtual int hitTest(const Kavro::Vector2D& point, Kavro::Vector2D& uv);
    virtual int isOver(int32_t firstFrameOnly);
    virtual int isDown(Kavro::InputReadMode mode);
    virtual int isUp(int32_t afterActivity);

    // Motions: each eases one value from where it stands.
    virtual void fade(float value, uint32_t time, EasingKind easing);
    virtual void move(const Kavro::Vector2D& to, uint32_t time, EasingKind easing);
    // Keeps the current z; ends any path.
    virtual void move(float x, float y, uint32_t time, EasingKind easing);
    virtual void move3D(float x, float y, float z, uint32_t time, EasingKind easing);
    // index 0..3: that corner's offset; negative: all four; 4 or more: none.
    virtual void moveVertex(int32_t index, float x, float y, uint32_t time, EasingKind easing);
    virtual void scale(const Kavro::Vector2D& value, uint32_t time, EasingKind easing);
    virtual void scale(float x, float y, uint32_t time, EasingKind easing);
    virtual void rotate(const Kavro::Vector3D& angles, uint32_t time, EasingKind easing);
    virtual void rotate(float x, float y, float z, uint32_t time, EasingKind easing);
    // Eases the scroll speed: texture coordinates move by it once per update.
    virtual void scroll(float x, float y, uint32_t time, EasingKind easing);
    virtual float getFade() { return opacity.scaledValue(); }
    virtual Kavro::Vector3D getMove() { return position.scaledValue(); }
    // Zero outside 0..3.
    virtual const Kavro::Vector2D& getVertexMove(const int32_t& index);
    virtual Kavro::Vector2D getScale() { return scaling.scaledValue(); }
    virtual Kavro::Vector3D getRotate() { return rotation.scaledValue(); }
    virtual const Kavro::Vector2D& getScroll() { return readEffects().scrollSpeed.scaledValue; }
    virtual float getVolume() { return readEffects().volume.value; }

    // Movie playback. Commands answer the player's result, or -1 without a player; queries 0 without one.
    // A loop count of 1 reaches the player as -1 (for ever); any other count unchanged.
    virtual Kavro::IMovie* getMovie() { return readRare().movie; }
    virtual int isMovie() { return readRare().movie ? 1 : 0; }
    // The movie's level with the sound manager (null without a movie).
    CVolumeControl* getVolumeControl() const { return readRare().volumeControl; }
    virtual int play(const int32_t& loops);
    virtual int pause();
    virtual int onResume();
    virtual int stop();
    virtual int setLoop(const int32_t& loops);
    virtual int seek(const int32_t& position);
    virtual int getDurationTime();
    virtual int getRemainTime();
    virtual uint32_t isPlaying();
    virtual int isPaused();
    // Eases the movie's sound level (any sprite keeps the value; only a movie is heard); time 0 applies it
    // at once.
    virtual void setVolume(float value, uint32_t time, EasingKind easing);
    // Hands the player its level (control fade x own volume x groups x sound type 4) and tells the
    // control whether the movie is audible now.
    virtual void applyVolume();
    virtual uint32_t isFading() { return isRunning(SpriteTimer::Fade); }
    // The move, or a path.
    virtual uint32_t isMoving() { return isRunning(SpriteTimer::Move); }
    virtual uint32_t isScaling() { return isRunning(SpriteTimer::Scale); }
    virtual uint32_t isRotating() { return isRunning(SpriteTimer::Rotate); }
    virtual uint32_t isShaking() { return isRunning(SpriteTimer::Shake); }
    virtual void resetBezier();
    virtual void setBezier(const Kavro::Vector3D& point);
    virtual void beginBezier(float duration, EasingKind easing);
    virtual void resetSpline();
    virtual void setSpline(const Kavro::Vector3D& point, const float& time, float weight);
    // Puts the sprite on the spline's first point at once.
    virtual void beginSpline(uint32_t duration, EasingKind easing);
    virtual void shake(const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude, uint32_t period,
                       uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing);
    virtual void randomShake(const Kavro::Vector3D& startAmplitude, const Kavro::Vector3D& endAmplitude,
                             uint32_t period, uint32_t mode, uint32_t duration, int32_t easing, int32_t swingEasing);
    virtual CEffectShake* getShakeEffect() { return readRare().shakeEffect; }
    // Writes the time scale into every interpolator of the sprite but the corner offsets, and the shake.
    virtual void setTimeScale(float scaling);
    virtual void setActionCompatibleMode(const int32_t& mode);

    // The animated properties, one row each (sprite/SpriteChannels.h declares those one interpolator holds).
    static const AnimatedProperty<CSprite>& property(SpriteTimer which);
    // Timers: elapsed milliseconds of each animation, and seeks (clamped to the duration, a finished
    // ease revived, the change mark raised).
    float getTimer(SpriteTimer which);
    void setTimer(SpriteTimer which, float t);
    uint32_t isRunning(SpriteTimer which);
    virtual float getMoveVertexTimer(const int32_t& index);
    virtual void setMoveVertexTimer(const int32_t& index, float t);
    virtual float getColorTimer(int32_t index);
    virtual void setColorTimer(int32_t index, float t);

    // Split actions. splitFace cuts the source rectangle into rows x columns cells (cells of at least
    // 15 texels; counts below 1 are refused) and merges neighbours into pieces; the same five values
    // again change nothing, other values rebuild and drop the queued actions. pushSplitAction queues an
    // action for every piece; beginSplitAction runs the clock from x from to x to of the queue's
    // length in duration milliseconds, and keepRunning lets it go on past the end at that speed.
    virtual void updateSplitAction(int32_t seed, const int32_t& even);
    virtual void updateSplitActionTime();
    virtual void applySplitAction();
    virtual void splitFace(int32_t rows, int32_t columns, const float& mergeRatio, int32_t seed, const int32_t& even);
    virtual void clearSplitAction();
    virtual void pushSplitAction(const SplitActionDesc& desc);
    virtual void beginSplitAction(const float& from, const float& to, const float& duration,
                                  EasingKind easing, const int32_t& keepRunning);
    int32_t getSplitCount() const { return readEffects().splitCount; }
    const std::vector<SplitAction>& getSplitActions() const { return readEffects().splitActions; }

    // Transitions: the rule texture by file name (empty: none), watched for going away when watch is set,
    // and the eased transition value the quad draws it with.
    virtual void loadTransitionMask(const std::string& name, int32_t watch);
    virtual const std::string& getTransitionFilename() { return readEffects().transitionFilename; }
    virtual void transition(float from, float to, float vague, uint32_t time, EasingKind easing);
    virtual uint32_t isTransitioning() { return isRunning(SpriteTimer::Transition); }

    // Colour and image effects. Durations are truncated to whole milliseconds. Those marked "quad" do
    // nothing at all while there is no textured quad.
    virtual void setColorHue(float value, float duration, EasingKind easing);        // quad
    virtual void setColorSaturation(float value, float duration, EasingKind easing); // quad
    virtual void setColorBrightness(float value, float duration, EasingKind easing); // quad
    virtual void setColorGlow(float value, float duration, EasingKind easing);       // quad
    virtual void setColorBalance(float r, float g, float b, float duration, EasingKind easing);
    virtual Kavro::Vector3D getColorBalance() { return readEffects().colorBalance.scaledValue; }
    virtual void setNegaposiPower(float value, float duration, EasingKind easing);
    virtual void setMonochromePower(float value, float duration, EasingKind easing);
    virtual void setShadingParameter(int32_t level, float density); // quad
    virtual void setShadingPower(float value, float duration, EasingKind easing); // quad
    virtual int32_t getShadingLevel();
    virtual float getShadingDensity();
    virtual float getShadingPower() { return readEffects().colorEffect[Shading].scaledValue; }
    virtual void setTextureFiltering(int32_t mode);
    // Reaches the quad at once only when duration is 0; otherwise frame by frame.
    virtual void setColorLevel(const float& min, const float& max, const float& power, const float& duration,
                               EasingKind easing);
    virtual float getColorLevelMin();
    virtual float getColorLevelMax();
    virtual float getColorLevelPower();
    // The map whose picture moves the sprite's texels (null: none). The sprite holds one reference, and
    // keeps it only while it has a textured quad to hand the library map to.
    virtual void setDisplacementMap(CSpriteDisplacementMap* map);
    CSpriteDisplacementMap* getDisplacementMap() const { return readRare().displacementMap; }
    // The mask whose map lights the sprite's shading (null: none); no reference is held.
    virtual void setShadeMask(CSpriteShadeMask* shadeMask);
    // The pattern by name (empty or not found: the device's ordered pattern); enable 0 switches it off.
    virtual void setDither(int32_t enable, int32_t width, int32_t height, const std::string& textureName);
    // Centre and direction in pixels of the source rectangle; power eases from fromPower.
    virtual void setRadialBlur(float centreX, float centreY, float fromPower, float toPower, int32_t duration,
                               EasingKind easing); // quad
    virtual float getRadialBlurPower() { return readEffects().radialBlur.power.scaledValue; }
    virtual Kavro::Vector2D getRadialBlurCenter() { return readEffects().radialBlur.vector; }
    virtual void setDirectionalBlur(float directionX, float directionY, float fromPower, float toPower,
                                    int32_t duration, EasingKind easing); // quad
    virtual float getDirectionalBlurPower() { return readEffects().directionalBlur.power.scaledValue; }
    virtual Kavro::Vector2D getDirectionalBlurDirection() { return readEffects().directionalBlur.vector; }
    virtual void setRipple(float centreX, float centreY, float power, float frequency, float speed, int32_t duration,
                           EasingKind easing); // quad
    virtual Kavro::Vector2D getRippleCenter() { return readEffects().ripple.center; }
    virtual float getRipplePower() { return readEffects().ripple.power.scaledValue; }
    virtual float getRippleFrequency() { return readEffects().ripple.frequency.scaledValue; }
    virtual float getRippleSpeed() { return readEffects().ripple.speed.scaledValue; }
    virtual float getRipplePhase() { return readEffects().ripple.phase; }
    virtual void setRipplePhase(const float& phase);
    virtual void setRaster(float rotate, float power, float frequency, float speed, float duration,
                           EasingKind easing); // quad
    virtual float getRasterRotate() { return readEffects().raster.rotation.scaledValue; }
    virtual float getRasterPower() { return readEffects().raster.power.scaledValue; }
    virtual float getRasterFrequency() { return readEffects().raster.frequency.scaledValue; }
    virtual float getRasterSpeed() { return readEffects().raster.speed.scaledValue; }
    virtual float getRasterPhase() { return readEffects().raster.phase; }
    virtual void setRasterPhase(const float& phase);
    virtual void setLens(const Kavro::Vector2D& centre, float power, float radius, float duration,
                         EasingKind easing); // quad
    virtual Kavro::Vector2D getLensCenter() { return readEffects().lens.center.scaledValue; }
    virtual float getLensPower() { return readEffects().lens.power.scaledValue; }
    virtual float getLensRadius() { return readEffects().lens.radius.scaledValue; }

    // The shake effect's record: 1 on success, 0 on failure (a reader then stands at the record's end).
    virtual int saveEffect(CFile& file);
    virtual int loadEffect(CFile& file);
    // Writes the texture, or a copy scaled to width x height, to an image file: the device's answer,
    // or -1 without a texture or when the copy cannot be made.
    virtual int saveImage(const std::string& fileName, int32_t width, int32_t height, int32_t format);

    // Hue, saturation, brightness, glow, negaposi, monochrome, shading: one change mark each.
    enum ColorEffect { Hue, Saturation, Brightness, Glow, Negaposi, Monochrome, Shading, ColorEffectCount };
    struct Blur
    {
        CInterpolator<float> power;
        Kavro::Vector2D vector;
        uint32_t dirty = 0;
    };
    struct Wave
    {
        CInterpolator<float> power, frequency, speed, rotation;
        float phase = 0.0f;
        Kavro::Vector2D center;
        uint32_t dirty = 0;
    };
    struct Lens
    {
        CInterpolator<Kavro::Vector2D> center;
        CInterpolator<float> power, radius;
        uint32_t dirty = 0;
    };
    // What only some sprites use: corner offsets and colours, paths, scrolling, the movie's level, the
    // transition, colour and image effects, split actions. Most sprites never touch any of it, so it
    // lives in a block of its own, made when something first changes it.
    struct EffectState
    {
        // The starting values, as a sprite without the block answers them.
        EffectState();
        // Every interpolator but the corner offsets.
        void setTimeScale(float scaling);
        CInterpolator<Kavro::Vector2D> vertexMove[4];
        CInterpolator<Kavro::Vector3D> vertexColor[4];
        // The corner colours as bytes red, green, blue (the alpha byte is the sprite's opacity).
        uint32_t cornerColours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        CBezier<Kavro::Vector3D> bezier;
        CTimedNouniformSpline<Kavro::Vector3D> spline;
        CInterpolator<Kavro::Vector2D> scrollSpeed;
        CInterpolator<float> volume;
        CInterpolator<float> transitionValue;
        uint32_t transitionDirty = 0;
        Kavro::ITexture* transitionMask = nullptr;
        CTransitionCallback* transitionCallback = nullptr;
        std::string transitionFilename;
        float transitionVague = 0.0f;
        CInterpolator<Kavro::Vector3D> colorBalance;
        uint32_t colorBalanceDirty = 0;
        CInterpolator<float> colorEffect[ColorEffectCount];
        uint32_t colorEffectDirty[ColorEffectCount] = {};
        Blur radialBlur, directionalBlur;
        Wave ripple, raster;
        Lens lens;
        CInterpolator<Kavro::Vector3D> colorLevel;
        uint32_t colorLevelDirty = 0;
        // Split actions: the grid as asked for (compared by splitFace) and as built (reduced to cells of
        // at least 15 texels), the cells, the pieces' root cells, the queued actions and their clock.
        int32_t splitRequestedRows = 1;
        int32_t splitRequestedColumns = 1;
        int32_t splitRows = 1;
        int32_t splitColumns = 1;
        float splitMergeRatio = 0.0f;
        float splitSeed = 0.0f;
        float splitEven = 0.0f;
        float splitActionTime = 0.0f;
        uint32_t splitActionRunning = 0;
        std::vector<SplitPiece> splitPieces;
        int32_t splitCount = 0;
        CInterpolator<float> splitAction;
        std::vector<int32_t> splitList;
        std::vector<SplitAction> splitActions;
        uint32_t splitDirty = 0;
        // The corner offsets' distortion at the last geometry update, for the corner queries.
        Kavro::Matrix4x4 cornerDistortion;
    };
    // The block for reading: the sprite's own, or the starting values while it has none.
    const EffectState& readEffects() const { return effectState ? *effectState : defaultEffects(); }
    // The block for changing, made on first use (its interpolators take the sprite's time scale).
    EffectState& editEffects() { return effectState ? *effectState : makeEffects(); }
    bool hasEffects() const { return effectState != nullptr; }
    // A corner's colour as handed to the quad: bytes red, green, blue, alpha.
    uint32_t cornerColour(int corner) const
    {
        return (readEffects().cornerColours[corner] & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
    }

    // What few sprites have: a movie and its sound level, a shake, a watched texture's callback, a mask,
    // a displacement map, pointer input, a camera's distance and the scale it gives. Made on first use.
    struct RareState
    {
        // The camera the sprite is seen through (one reference held).
        Kavro::ICamera* camera = nullptr;
        // The last geometry update's projection when it was not the screen's.
        Kavro::Matrix4x4 cornerProjection;
        Kavro::IMovie* movie = nullptr;
        CVolumeControl* volumeControl = nullptr;
        CEffectShake* shakeEffect = nullptr;
        // The texture watch of the sprite and of its kinds; the destructor and every create remove it.
        CColorTextureCallback* colorTextureCallback = nullptr;
        CSpriteMask* mask = nullptr;
        CSpriteDisplacementMap* displacementMap = nullptr;
        std::vector<uint8_t> hitMask;
        Kavro::Vector3D worldScale{1.0f, 1.0f, 1.0f};
        // The turning point: centre as a fraction of the size, pivot in pixels from there.
        Kavro::Vector2D center{0.5f, 0.5f};
        Kavro::Vector2D pivot;
        // Where the texture coordinates start: scrolling and setUVOffset move it.
        Kavro::Vector2D uvOffset;
        // The time scale of the sprite's interpolators and effects.
        float timeScale = 1.0f;
        // As set; nothing reads it yet.
        int32_t screenRect[4] = {0, 0, 0, 0};
        float cameraParam = -1.0f;
        uint32_t clickable = 0;
        uint32_t pixelHitTest = 0;
        uint32_t pointerState = 0;
        uint32_t changeCursor = 1;
        uint32_t forceInput = 0;
        uint32_t overFrames = 0;
        uint32_t textureDeleted = 0;
        uint8_t hitAlphaThreshold = 0;
    };
    // The block for reading: the sprite's own, or the starting values while it has none.
    const RareState& readRare() const { return rare ? *rare : restingRare; }
    RareState& editRare() { return rare ? *rare : makeRare(); }

    // Fields, read and written directly by the sprite's verbs. Each frame walks every sprite several times
    // (matrices, render, draw, update) and each walk reads only a few fields: those come first and
    // together, so that a walk touches few of the sprite's memory lines. Pointers before 32-bit values and
    // the bytes last, so that nothing between them pads.
private:
    std::unique_ptr<EffectState> effectState;
    std::unique_ptr<RareState> rare;

public:
    Kavro::ISpriteQuad* sceneSprite = nullptr;
    Kavro::IQuad* colorSprite = nullptr;
    Kavro::ITexture* texture = nullptr;
    // InterpolatorStarts() at the last update.
    uint32_t quietAt = 0;
    uint32_t frameCount = 0;
    uint32_t dirty = 1;
    uint32_t visible = 1;
    int32_t rect[4] = {0, 0, 0, 0};
    // The eased values of the move, scale, rotate and fade verbs: compact while at rest, as nearly all are.
    CCompactInterpolator<Kavro::Vector3D> position;
    CCompactInterpolator<Kavro::Vector2D> scaling;
    CCompactInterpolator<Kavro::Vector3D> rotation;
    CCompactInterpolator<float> opacity;
    Kavro::BlendMode blendMode = Kavro::BlendMode::Normal;
    // Set when update found fade, move, scale and rotate idle: advancing them would change nothing while no
    // interpolator has started since (InterpolatorStarts() still at quietAt).
    uint8_t motionQuiet = 0;
    // Set when update found every effect idle (updateEffects would change nothing); the effects are then
    // skipped until an interpolator starts or an effect verb that sets values without starting one (scroll,
    // ripple, raster, split actions) clears it.
    uint8_t effectsQuiet = 0;
    // The sprite was dirty at the previous render.
    bool prevDirty = true;
    uint8_t vertexColorDirty = 0;
    // The opacity byte of the last geometry update, every corner's alpha; 0 draws nothing.
    uint8_t alpha = 0xFF;
    uint8_t watchingTexture = 0;
    // The action-compatible mode is 1.
    bool actionCompatible = false;
    // The texture filtering mode is not 0.
    bool textureFiltering = true;

protected:
    // Whether the last geometry update saw an orthographic camera, and a distortion by the corner offsets.
    bool cornersOrthographic = false;
    bool cornersDistorted = false;
    // Whether it projected through the screen's own view and projection (no camera, no action-compatible
    // depth): its projection is then made again from the world matrix and the view when asked for.
    bool cornersOnScreen = false;
    // Whether a frame has laid the sprite out. One made since then has corners no frame placed (its first
    // layout comes before its world matrix) and answers the mouse nowhere.
    bool cornersPlaced = false;

public:

protected:
    // What the last geometry update left for the corner queries: only hit tests and depth queries read the
    // corners, so they are worked out when asked for rather than for every sprite every frame. The corner
    // offsets' distortion, when there was one, stays in the effect block; a projection other than the
    // screen's, in the rare block.
    struct CornerSource
    {
        Kavro::Vector2D view;
        Kavro::Vector2D halfSize;
    } cornerSource;
    // The projection the last geometry update handed to the quad. The world matrix changes only where the
    // geometry is updated after it (a changed matrix marks the sprite dirty), or, for a clickable sprite, where
    // the old projection is kept (keepDrawnProjection), so it still holds the one used.
    Kavro::Matrix4x4 cornerProjection() const;
    // Keeps the projection made from the world matrix before a change that no geometry update follows yet (a
    // link made by a script): the sprite answers the mouse where it is drawn until the next frame draws it.
    void keepDrawnProjection(const Kavro::Matrix4x4& drawnWorld);
    // The unit quad (-1..1 in x and y) to screen pixels, as of the last geometry update (the hit test
    // inverts it).
    Kavro::Matrix4x4 quadToScreen() const;
    // The four corners in screen pixels (x, y) with their clip-space z and w, as of the last geometry update.
    void screenCorners(Kavro::Vector4D out[4]) const;
    // The same without the corner offsets' distortion: the quad the hit test answers for.
    void undistortedScreenCorners(Kavro::Vector4D out[4]) const;
    // The corners through the matrix handed to the quad and onto the screen, in single precision with the
    // drawing's steps in its order, so that they come out where the drawing puts them, rounding and all.
    void cornersThrough(const Kavro::Matrix4x4& m, Kavro::Vector4D out[4]) const;

    Kavro::ICamera* viewCamera() const { return rare ? rare->camera : nullptr; }
    // The quad the base operations go to: the textured one, else the colour one, else null.
    Kavro::IQuad* baseQuad() const;
    // World matrix offset that centre and pivot put between the sprite's middle and its turning point.
    Kavro::Vector2D turningOffset() const;
    // Registers the callback that makeTextureCallback gives under the texture's name (when it has one),
    // and removes it again.
    void watchTexture();
    void stopWatchingTexture();
    CTextureWacher* textureWatcher() const;
    virtual CColorTextureCallback* makeTextureCallback() { return new CColorTextureCallback(this); }

private:
    // A function-local static: made on first use, whatever the order of static initialisation.
    static const EffectState& defaultEffects()
    {
        static const EffectState defaults;
        return defaults;
    }
    EffectState& makeEffects();
    // The starting values, for sprites without the block.
    static const RareState restingRare;
    RareState& makeRare();
    // The effect part of update: eases, scrolling, wave phases, the split clock, corner colours and offsets.
    void updateEffects();
    bool effectsIdle() const;
    // The Bezier and spline paths place the position while they run; true when one did.
    bool updatePaths(EffectState& e);
    // Pointer states of the frame (only while clickable).
    void updatePointer();
    // The owning task's devices (forced when forceInput is set), or the application's without a task.
    Kavro::IMouse* pointerMouse();
    Kavro::IKeyboard* pointerKeyboard();
    // What the shake effect adds to the position while it shakes.
    Kavro::Vector3D shakeOffset() const;
    // 1 when a shake moved the sprite.
    int updateShake();
    uint32_t currentFrameCount() const;
    void initialise(const Kavro::Vector2D& at);
    void dropVolumeControl();
    void dropQuads();
    void afterQuadMade();
    void packVertexColours();
    // The render steps that hand changed effect values to the quads.
    void pushEffects();
    void pushTransition(EffectState& e);
    void pushEffectValues(EffectState& e);
    void pushColourBalance();
    void dropTransitionMask();
    float shakeElapsed();
    void seekShake(float t);
    void seekSpline(float t);
    void seekBezier(float t);
    void seekRipple(float t);
    void seekRaster(float t);
    void seekLens(float t);
    void seekSplitAction(float t);
    bool wantsFiltering(const Kavro::Vector3D& origin, float offsetSum) const;
    Kavro::Matrix4x4 projection(const Kavro::Matrix4x4& placement, const Kavro::Vector2D& view,
                                const Kavro::Vector3D& pivotPoint) const;
    Kavro::Matrix4x4 distortion(float offsetSum) const;
    void addWholeQuad(const Kavro::Matrix4x4& m, const uint32_t colours[4]);
    // The usual case: the whole textured quad, undistorted, handed over in one call.
    void setWholeRectangle(const Kavro::Matrix4x4& m, const uint32_t colours[4]);
    // Every other case: the quad list made anew from the whole quad or the pieces, distorted or not.
    void listQuads(const Kavro::Matrix4x4& m, const uint32_t colours[4], float offsetSum);
    void addPieces(const Kavro::Matrix4x4& h, const Kavro::Matrix4x4& m, uint8_t alpha);
};

// A sprite value set at once: from = to = c, no duration.
template <class T> void setAt(CInterpolator<T>& interpolator, const T& value)
{
    interpolator.set(value, value, 0u, 0);
}

} // namespace Orvane
