#pragma once

#include "render/GL.h"
#include "render/QuadVertex.h"
#include "render/SpriteEffects.h"

#include <kavro/Vector2D.h>
#include <kavro/Vector4D.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace Kavro
{

// Everything a batch of quads shares. Quads whose state equals the pending batch's join it.
struct QuadDrawState
{
    // 0 is the window.
    GLuint framebuffer = 0;
    int targetWidth = 1;
    int targetHeight = 1;
    GLuint texture = 0;
    // Bit 0: linear minification, bit 1: linear magnification, bit 2: repeat instead of clamp.
    int filter = 0;
    static constexpr int RepeatBit = 4;
    // 0..5 (other modes already mapped to 1), or PremultipliedNormal.
    int blendMode = 1;
    // Clip units to move every corner by (times its w).
    Vector2D offset;
    // Multiplies every vertex colour (alpha already scaled by the draw factor).
    Vector4D colour{1.0f, 1.0f, 1.0f, 1.0f};
    Vector2D uvOffset;
    // A mask texture of the target's proportions whose alpha multiplies every fragment's (0: none).
    GLuint mask = 0;
    // The texture's colour is premultiplied by its alpha: samples are divided back first.
    bool premultiplied = false;
    // Every texel of the texture is white (only its alpha varies).
    bool whiteTexels = false;
    // The sprite shader's stages (SpriteEffects::Stage bits) and what they read; with none set the
    // effects are not looked at.
    int stages = 0;
    SpriteEffects effects;
    GLuint transitionMask = 0;
    GLuint ditherPattern = 0;
    // Effect maps, stretched over the target.
    GLuint displacementMap = 0;
    GLuint shadeMap = 0;
    // Soft particles: above 0, fragments fade out where the scene's depth (sceneDepth, a depth texture of the
    // target's size) lies less than this many view-depth units behind them; depthToView holds the scene
    // projection's _33, _43, _34, _44.
    float softLength = 0.0f;
    GLuint sceneDepth = 0;
    Vector4D depthToView;

    bool operator==(const QuadDrawState& other) const;
};

// The shader programs, streaming vertex buffer and samplers that every quad goes through. Quads are
// collected in submission order and drawn as one call until the state changes or flush is called.
class CQuadRenderer
{
public:
    // Null when the shaders do not compile or link (the reason goes to stderr).
    static std::unique_ptr<CQuadRenderer> create();
    ~CQuadRenderer();

    // Adds quads (four corners each) to the batch; a different state draws the pending batch first, and so
    // the GL context must be current whenever hasPending() or a flush may follow.
    void append(const QuadVertex* corners, size_t quadCount, const QuadDrawState& state);
    // Adds the quads when they join the pending batch without drawing it (no GL call, so no current
    // context needed); false, adding nothing, when append would draw first.
    bool appendWithoutDrawing(const QuadVertex* corners, size_t quadCount, const QuadDrawState& state);
    // Adds the quads to the pending batch as they are, when there is one and it has room; no GL call.
    // For a caller that knows its state equals that batch's (see batch()).
    bool appendToPending(const QuadVertex* corners, size_t quadCount);
    // Draws the pending batch into its framebuffer; leaves that framebuffer bound.
    void flush();
    bool hasPending() const { return !corners_.empty(); }
    // Names the pending batch: a new one gets a new number; 0 while nothing is pending.
    unsigned long batch() const { return hasPending() ? batch_ : 0; }
    // Draws the pending batch, then the lines (two ends each) at once with the state; the texture should be
    // plain white, since the ends carry no texture coordinates of their own.
    void drawLines(const QuadVertex* ends, size_t lineCount, const QuadDrawState& state);
    // Drops the pending quads and the names of the GL objects, which went with their context.
    void abandon();
    // Draw calls made so far.
    long drawCalls() const { return drawCalls_; }

private:
    // Quads per draw call. The pending quads' storage and the driver's copy of the last batch stay for the
    // whole run: at 2,048 quads they are 229 KB each, where 16-bit indices' full reach took 1.8 MB each
    // (a fifth of what 10,000 sprites hold themselves). A picture split into 40 x 30 pieces still draws
    // in one call. Smaller batches draw no slower on llvmpipe; one draw for a whole large scene (32-bit
    // indices) measured slower, its per-draw buffers growing with the batch.
    static constexpr size_t MaxBatchQuads = 2048;

    CQuadRenderer() = default;
    bool build();
    // Index: fragment output (0..2), plus 3 for the program that applies the draw's adjustments, plus 6
    // for the sprite shader (adjustments and effect stages), plus 9 for the plain program over quads flat
    // on the target with one colour each; plus 12 for each of those reading a mask.
    // From WhiteProgram on, the plain programs for quads whose corners are all opaque white, then the same
    // over quads flat on the target: they leave the corner colour out (a multiply by one), which saves the
    // software rasteriser an input to set up and interpolate for every triangle and pixel.
    bool buildProgram(int index);
    // Starts a batch with the state when none is pending.
    void startBatch(const QuadDrawState& state);
    static constexpr int FlatVariant = 3;
    static constexpr int WhiteProgram = 24;
    static constexpr int ProgramCount = 30;

    // Uniforms of the sprite shader, in the order of effectUniformNames.
    enum EffectUniform
    {
        Stages,
        RadialBlurUniform,
        Streak,
        RippleUniform,
        RipplePhase,
        RasterUniform,
        LensUniform,
        ColourAdjust,
        Balance,
        Tone,
        Level,
        TransitionUniform,
        DitherSize,
        DisplacementScale,
        EffectUniformCount
    };
    struct Program
    {
        GLuint id = 0;
        GLint colour = -1;
        GLint offset = -1;
        GLint uvOffset = -1;
        GLint targetSize = -1;
        GLint premultiplied = -1;
        GLint softLength = -1;
        GLint depthToView = -1;
        GLint effects[EffectUniformCount] = {};
        bool attempted = false;
    };
    // The program of an index, built on its first use: most games draw with a few of them, and each costs
    // a compile and link at start-up otherwise. After abandon() nothing is built.
    const Program& program(int index);
    // Sets up everything a draw of the vertices with the state needs: target, blend, program, buffer, textures.
    // white: every vertex is opaque white. flatQuads: the vertices are quads that the flat programs may draw
    // (FlatOnTarget).
    void bindDraw(const QuadDrawState& state, const QuadVertex* vertices, size_t vertexCount, bool white,
                  bool flatQuads);
    // Adds the quads to the pending batch.
    void take(const QuadVertex* corners, size_t quadCount);
    // The soft-particle fade of the adjusted programs (off unless the state asks for it).
    void setSoftUniforms(const Program& program, const QuadDrawState& state);
    // Uploads the effect parameters and binds the textures the stages read.
    void setEffectUniforms(const Program& program, const QuadDrawState& state);
    Program programs_[ProgramCount];
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    GLuint samplers_[8] = {};
    std::vector<QuadVertex> corners_;
    QuadDrawState state_;
    unsigned long batch_ = 0;
    // Every corner of the pending batch is opaque white.
    bool white_ = true;
    long drawCalls_ = 0;
    bool abandoned_ = false;
};

} // namespace Kavro
