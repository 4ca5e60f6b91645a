#pragma once

#include "render/GL.h"

#include <kavro/Matrix4x4.h>
#include <kavro/Vector2D.h>

#include <memory>

namespace Kavro
{

// What the scene's post effects do in one capture; kavro/README.md gives the formulas.
struct PostEffectSettings
{
    bool bloom = false;
    float lowLimit = 1.2f, brightPower = 5.0f, bloomPower = 1.5f;
    bool toneMapping = false;
    float bias = 0.8f, darkClamp = 0.3f, lightClamp = 0.4f;
    bool depthOfField = false;
    float middle = 50.0f, far = 100.0f; // view depth
    bool softFocus = false;
    float blurPower = 4.0f, blendPower = 0.5f;
    bool radialBlur = false;
    Vector2D radialCentre; // target pixels, (0, 0) the top-left corner
    float radialPower = 0.0f;
    // Size of the effect buffers relative to the target.
    float scale = 0.75f;

    bool any() const { return bloom || toneMapping || depthOfField || softFocus || radialBlur; }
};

// The scene's post effects: the scene draws into a floating-point buffer holding the target's picture, and
// finish writes the picture with the effects back into the target. Its GL objects live as long as it does.
class CPostEffects
{
public:
    // Null when the shaders do not build (the reason goes to stderr).
    static std::unique_ptr<CPostEffects> create();
    ~CPostEffects();
    CPostEffects(const CPostEffects&) = delete;
    CPostEffects& operator=(const CPostEffects&) = delete;
    // Forgets the GL objects, which went with their context.
    void abandon();

    // Makes the float buffer of the target's size, copies the target's picture (read from targetFramebuffer)
    // into it and leaves it bound with a cleared depth. Answers its framebuffer, 0 when it cannot be made.
    GLuint beginScene(GLuint targetFramebuffer, int width, int height);
    // Writes the scene with the effects into targetFramebuffer. projection: the scene's, to read view depth.
    void finish(GLuint targetFramebuffer, const Matrix4x4& projection, const PostEffectSettings& settings);
    // The scene's depth (window depth 0..1) of the last capture, kept for soft particles; 0 before one.
    GLuint depthTexture() const { return scene_.depth; }
    // The scene buffer's picture (RGBA16F), which the scene is drawn over.
    GLuint sceneTexture() const { return scene_.texture; }
    // How many of its buffers hold GL objects now.
    int liveBuffers() const;

private:
    // A colour texture with the framebuffer that draws into it.
    struct Buffer
    {
        GLuint texture = 0, framebuffer = 0, depth = 0;
        int width = 0, height = 0;
    };

    CPostEffects() = default;
    bool build();
    // The program of a pass (and for the compose pass, of a set of effects); 0 when it does not build.
    static GLuint buildProgram(int mode, int effects);
    void deletePrograms();
    void forgetPrograms();
    // Makes the program of that pass current; uniform then names its uniforms.
    void use(int mode);
    // The same for the compose pass with that set of effects, built on first use; false when it does not build.
    bool useCompose(int effects);
    GLint uniform(const char* name) const { return glGetUniformLocation(current_, name); }
    static void release(Buffer& buffer);
    // (Re)makes buffer at that size (with a depth texture when withDepth); false when incomplete.
    static bool ensure(Buffer& buffer, int width, int height, bool withDepth = false);
    // Draws one full-buffer triangle of the given mode from source into target.
    void pass(Buffer& target, GLuint source, int mode);
    // A Gaussian blur of source (radius in its pixels) through the spare buffer of its size.
    void blur(Buffer& source, Buffer& spare, float radius);
    // The bright pass and the blur chain of the bloom, from half the effect size (width x height) down; the
    // levels, weighted by the bloom value, end summed in bloom_[0].
    void bloomChain(const PostEffectSettings& settings, int width, int height);

    static constexpr int BloomLevels = 3;
    static constexpr int Modes = 5;
    GLuint programs_[Modes] = {};       // one per pass but the compose pass
    GLuint composePrograms_[32] = {};   // one per set of effects
    GLuint current_ = 0;
    GLuint emptyArray_ = 0;
    Buffer scene_;          // full size: colour (half floats) and depth
    Buffer reduced_;        // the scene at the effect size, mipmapped for the mean brightness (not for bloom)
    Buffer reducedSpare_;
    Buffer dofBlur_, softBlur_;
    Buffer bloom_[BloomLevels], bloomSpare_[BloomLevels];
};

} // namespace Kavro
