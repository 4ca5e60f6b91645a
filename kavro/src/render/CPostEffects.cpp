/*
 * Draws a 3D scene into an offscreen float buffer and composes post effects from it onto a target
 * framebuffer. Every shader program is compiled from one source: MODE and five effect switches are
 * set by #defines. Four pass programs are built up front, and compose programs are built on first
 * use, one per effect set, and cached in composePrograms_. A frame calls beginScene, draws into
 * the framebuffer it returns, then calls finish. finish runs the bloom chain and the reduced-size
 * blurs, then draws one full-size compose pass into the target. Buffers are reallocated only when
 * their size changes.
 */
#include "render/CPostEffects.h"

#include "render/GLErrors.h"
#include "render/GLProgram.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Kavro
{

namespace
{

// Each value is both the shader's MODE define and the pass's slot in programs_; compose programs
// live in composePrograms_ instead.
enum Mode
{
    Copy = 0,
    BrightPass = 1,
    Blur = 2,
    Compose = 3,
    GatherBloom = 4,
};

// The compose pass's effects, one bit each: its program is chosen by the set.
enum Effect
{
    Radial = 1,
    DepthOfField = 2,
    SoftFocus = 4,
    Bloom = 8,
    ToneMapping = 16,
    // All five bits together, so effects & AllEffects always indexes composePrograms_ within 0 to
    // 31.
    AllEffects = 31,
};

// Texture units of the compose pass (the other passes read unit 0 only).
constexpr int SourceUnit = 0;
// Each unit number equals the position of its sampler in buildProgram's list, which binds the
// sampler uniform of unit i to i.
constexpr int DepthUnit = 1;
// The gather pass reads uBloom0 to uBloom2 on units 2 to 4; compose reads only uBloom0.
constexpr int BloomUnit = 2; // and the next two
constexpr int DofUnit = 5;
constexpr int SoftUnit = 6;
constexpr int AverageUnit = 7;
// finish unbinds its sampler objects and textures on all eight units.
constexpr int UnitCount = 8;

// One triangle that covers the buffer; texture row 0 stays row 0, so the pictures keep their orientation.
const char* vertexSource = R"(
out vec2 vUv;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One program per mode (MODE), and the compose pass one per set of effects (RADIAL, DOF, SOFT, BLOOM, TONE),
// so that no pass runs code it does not need: software rasterisers execute every side of a branch.
const char* fragmentSource = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform sampler2D uDepth;
uniform sampler2D uBloom0;
uniform sampler2D uBloom1;
uniform sampler2D uBloom2;
uniform sampler2D uDofBlur;
uniform sampler2D uSoftBlur;
uniform sampler2D uAverage;
uniform vec2 uBright;          // low limit, power
uniform vec2 uStep;            // uv between two blur taps
uniform float uBloomPower;
uniform vec2 uDofRange;        // middle, far (view depth)
uniform vec4 uDepthToView;     // projection _33, _43, _34, _44
uniform float uSoftBlend;
uniform vec2 uRadialCentre;    // uv
uniform float uRadialPower;
uniform vec3 uToneParameters;  // bias, dark clamp, light clamp
out vec4 fragColour;

const int RadialSamples = 16;

float viewDepth(float d)
{
    return (d * uDepthToView.w - uDepthToView.y) / (uDepthToView.x - d * uDepthToView.z);
}

vec4 composed()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 base = texelFetch(uSource, at, 0);
    vec3 c = base.rgb;
    float alpha = base.a;
#if RADIAL
    {
        vec3 sum = vec3(0.0);
        for (int i = 0; i < RadialSamples; ++i)
        {
            float along = 1.0 - uRadialPower * float(i) / float(RadialSamples);
            sum += textureLod(uSource, uRadialCentre + (vUv - uRadialCentre) * along, 0.0).rgb;
        }
        c = sum / float(RadialSamples);
    }
#endif
#if DOF
    {
        float d = texelFetch(uDepth, at, 0).r;
        // Where the scene drew nothing the picture beneath stays sharp.
        if (d < 1.0)
        {
            float k = clamp((viewDepth(d) - uDofRange.x) / max(uDofRange.y - uDofRange.x, 1e-6), 0.0, 1.0);
            c = mix(c, textureLod(uDofBlur, vUv, 0.0).rgb, k);
        }
    }
#endif
#if SOFT
    c = mix(c, textureLod(uSoftBlur, vUv, 0.0).rgb, uSoftBlend);
#endif
#if BLOOM
    {
        vec3 glow = textureLod(uBloom0, vUv, 0.0).rgb;
        c += glow;
        // Light spread onto a clear target shows there.
        alpha = max(alpha, clamp(max(glow.r, max(glow.g, glow.b)), 0.0, 1.0));
    }
#endif
#if TONE
    {
        vec3 mean = textureLod(uAverage, vec2(0.5), 32.0).rgb;
        float luminance = dot(mean, vec3(0.2126, 0.7152, 0.0722));
        float low = min(uToneParameters.y, uToneParameters.z), high = max(uToneParameters.y, uToneParameters.z);
        float s = uToneParameters.x / max(clamp(luminance, low, high), 1e-4);
        c = max(c, vec3(0.0)) * s;
        c = c / (1.0 + c);
    }
#endif
    return vec4(c, alpha);
}

void main()
{
#if MODE == 0
    fragColour = textureLod(uSource, vUv, 0.0);
#elif MODE == 1
    fragColour = vec4(max(textureLod(uSource, vUv, 0.0).rgb - uBright.x, vec3(0.0)) * uBright.y, 1.0);
#elif MODE == 2
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -4; i <= 4; ++i)
    {
        float w = exp(-float(i * i) / 8.0);
        sum += w * textureLod(uSource, vUv + uStep * float(i), 0.0);
        total += w;
    }
    fragColour = sum / total;
#elif MODE == 4
    fragColour = vec4(uBloomPower * (textureLod(uBloom0, vUv, 0.0).rgb + textureLod(uBloom1, vUv, 0.0).rgb +
                                     textureLod(uBloom2, vUv, 0.0).rgb) / 3.0, 1.0);
#else
    fragColour = composed();
#endif
}
)";

// Rounds to the nearest pixel and never goes below 1: 1920 at 0.5 gives 960, and 3 at 0.1 gives
// 0.3, which rounds to 0 and is raised to 1.
int scaled(int size, float scale)
{
    return std::max(1, int(std::lround(float(size) * scale)));
}

} // namespace

std::unique_ptr<CPostEffects> CPostEffects::create()
{
    // On a failed build, what was made is deleted and abandon zeroes every name, so the
    // destructor's check of programs_[Copy] returns early.
    std::unique_ptr<CPostEffects> effects(new CPostEffects());
    if (!effects->build())
    {
        glDeleteVertexArrays(1, &effects->emptyArray_);
        effects->deletePrograms();
        effects->abandon();
        return nullptr;
    }
    return effects;
}

GLuint CPostEffects::buildProgram(int mode, int effects)
{
    // Every switch is defined as 0 or 1, so each #if in the shader sees a defined name; effects 9
    // (Radial and Bloom) gives RADIAL 1, DOF 0, SOFT 0, BLOOM 1, TONE 0.
    std::string header = "#version 330 core\n#define MODE " + std::to_string(mode) + "\n";
    const char* switches[] = {"RADIAL", "DOF", "SOFT", "BLOOM", "TONE"}; // the bits of Effect in order
    for (int i = 0; i < 5; ++i)
        header += std::string("#define ") + switches[i] + ((effects >> i & 1) ? " 1\n" : " 0\n");
    const GLuint program = BuildGLProgram("post effects", header.c_str(), vertexSource, fragmentSource);
    if (!program)
        return 0;
    // The program must be current for glUniform1i; a sampler the compiler dropped has location -1,
    // and GL ignores uniform calls on -1.
    glUseProgram(program);
    const char* samplers[UnitCount] = {"uSource", "uDepth",   "uBloom0",   "uBloom1",
                                       "uBloom2", "uDofBlur", "uSoftBlur", "uAverage"};
    for (int unit = 0; unit < UnitCount; ++unit)
        glUniform1i(glGetUniformLocation(program, samplers[unit]), unit);
    return program;
}

bool CPostEffects::build()
{
    // The pass programs are compiled with every effect switch off.
    for (int mode : {Copy, BrightPass, Blur, GatherBloom})
        if (!(programs_[mode] = buildProgram(mode, 0)))
            return false;
    // Every effect at once: what any set of them compiles from.
    if (!useCompose(AllEffects))
        return false;
    // A core profile draws only with a vertex array bound; this one holds no attributes, because
    // the vertex shader works from gl_VertexID alone.
    glGenVertexArrays(1, &emptyArray_);
    // The build fails when CheckGLErrors reports an error raised while building.
    return !CheckGLErrors("building the post effects");
}

CPostEffects::~CPostEffects()
{
    if (!programs_[Copy])
        return; // abandoned with its context, or never built
    for (Buffer* b : {&scene_, &reduced_, &reducedSpare_, &dofBlur_, &softBlur_})
        release(*b);
    for (int i = 0; i < BloomLevels; ++i)
        release(bloom_[i]), release(bloomSpare_[i]);
    glDeleteVertexArrays(1, &emptyArray_);
    deletePrograms();
}

void CPostEffects::deletePrograms()
{
    // glDeleteProgram ignores 0, so compose slots that were never built pass through harmlessly.
    for (GLuint& program : programs_)
        glDeleteProgram(program);
    for (GLuint& program : composePrograms_)
        glDeleteProgram(program);
    forgetPrograms();
}

// Only zeroes the names, with no GL calls, so abandon can use it after the context is gone.
void CPostEffects::forgetPrograms()
{
    for (GLuint& program : programs_)
        program = 0;
    for (GLuint& program : composePrograms_)
        program = 0;
    current_ = 0;
}

void CPostEffects::use(int mode)
{
    current_ = programs_[mode];
    glUseProgram(current_);
}

// Builds an effect set on its first use. A failed build leaves the slot at 0, so the next call
// tries again, and the false result makes finish skip the compose draw.
bool CPostEffects::useCompose(int effects)
{
    GLuint& program = composePrograms_[effects & AllEffects];
    if (!program)
        program = buildProgram(Compose, effects & AllEffects);
    current_ = program;
    glUseProgram(current_);
    return current_ != 0;
}

// Counts allocated framebuffers: five single buffers plus two per bloom level at most.
int CPostEffects::liveBuffers() const
{
    int live = 0;
    for (const Buffer* b : {&scene_, &reduced_, &reducedSpare_, &dofBlur_, &softBlur_})
        live += b->framebuffer ? 1 : 0;
    for (int i = 0; i < BloomLevels; ++i)
        live += (bloom_[i].framebuffer ? 1 : 0) + (bloomSpare_[i].framebuffer ? 1 : 0);
    return live;
}

// Forgets every GL name without deleting it, for a context that no longer exists; with
// programs_[Copy] at 0 the destructor then does nothing.
void CPostEffects::abandon()
{
    forgetPrograms();
    emptyArray_ = 0;
    for (Buffer* b : {&scene_, &reduced_, &reducedSpare_, &dofBlur_, &softBlur_})
        *b = Buffer();
    for (int i = 0; i < BloomLevels; ++i)
        bloom_[i] = bloomSpare_[i] = Buffer();
}

void CPostEffects::release(Buffer& buffer)
{
    // GL ignores 0 names here, so an empty or half-made buffer releases without error before being
    // reset.
    glDeleteFramebuffers(1, &buffer.framebuffer);
    glDeleteTextures(1, &buffer.texture);
    glDeleteTextures(1, &buffer.depth);
    buffer = Buffer();
}

bool CPostEffects::ensure(Buffer& buffer, int width, int height, bool withDepth)
{
    // A buffer is kept only at the same size; anything else, including a failed earlier attempt,
    // is rebuilt from scratch.
    if (buffer.framebuffer && buffer.width == width && buffer.height == height)
        return true;
    release(buffer);
    const auto makeTexture = [&](GLint format, GLenum layout, GLenum type, GLint filter) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, layout, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return texture;
    };
    // Half floats keep values above 1, which bloom adds up and tone mapping then compresses.
    buffer.texture = makeTexture(GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_LINEAR);
    glGenFramebuffers(1, &buffer.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, buffer.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer.texture, 0);
    if (withDepth)
    {
        // Depth is sampled with texelFetch at exact pixels, so no filtering is wanted.
        buffer.depth = makeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT, GL_NEAREST);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, buffer.depth, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    buffer.width = width, buffer.height = height;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        return true;
    // An incomplete framebuffer is released, leaving the buffer empty so callers see a zero
    // texture.
    release(buffer);
    return false;
}

GLuint CPostEffects::beginScene(GLuint targetFramebuffer, int width, int height)
{
    // Returns 0 when the scene buffer cannot be made, and the caller then has nothing to draw
    // into.
    if (!ensure(scene_, width, height, true))
        return 0;
    // Blended meshes mix with the 2D layers beneath exactly as they do without effects.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene_.framebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Read and draw are both bound to the scene, so the caller's drawing lands there; depth is
    // cleared to 1.0, which the DOF code treats as nothing drawn.
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.framebuffer);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    return scene_.framebuffer;
}

// One triangle covering the target, with the viewport set to the target's own size so that reduced
// buffers are filled completely.
void CPostEffects::pass(Buffer& target, GLuint source, int mode)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glActiveTexture(GL_TEXTURE0 + SourceUnit);
    glBindTexture(GL_TEXTURE_2D, source);
    use(mode);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Blurs horizontally into spare, then vertically back into source, so the result ends up in
// source. A radius of 4 gives a step of 1 texel and taps at -4 to +4 texels.
void CPostEffects::blur(Buffer& source, Buffer& spare, float radius)
{
    // Nine taps four apart span the radius each way.
    const float step = std::max(radius, 0.0f) / 4.0f;
    use(Blur);
    // The uniform is set on the Blur program, which pass makes current again without resetting it.
    glUniform2f(uniform("uStep"), step / float(source.width), 0.0f);
    pass(spare, source.texture, Blur);
    glUniform2f(uniform("uStep"), 0.0f, step / float(source.height));
    pass(source, spare.texture, Blur);
}

// Each level halves the last: from a 960x540 base the levels are 480x270, 240x135 and so on. Level
// 0 is the bright pass of the full scene; each later level is a copy of the previous blurred
// level. The chain stops at the first buffer that cannot be made.
void CPostEffects::bloomChain(const PostEffectSettings& settings, int width, int height)
{
    use(BrightPass);
    glUniform2f(uniform("uBright"), settings.lowLimit, settings.brightPower);
    for (int i = 0; i < BloomLevels; ++i)
    {
        width = std::max(1, width / 2), height = std::max(1, height / 2);
        if (!ensure(bloom_[i], width, height) || !ensure(bloomSpare_[i], width, height))
            return;
        if (i == 0)
            pass(bloom_[0], scene_.texture, BrightPass);
        else
            pass(bloom_[i], bloom_[i - 1].texture, Copy);
        blur(bloom_[i], bloomSpare_[i], 2.0f);
    }
    // The levels weighted into one, so that the full-size pass reads one small texture.
    for (int i = 0; i < BloomLevels; ++i)
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + BloomUnit + i));
        glBindTexture(GL_TEXTURE_2D, bloom_[i].texture);
    }
    use(GatherBloom);
    glUniform1f(uniform("uBloomPower"), settings.bloomPower);
    // The gather reads units 2 to 4 rather than unit 0, so no source is given. The swap puts the
    // gathered result in bloom_[0], and the old level 0 becomes scratch space.
    pass(bloomSpare_[0], 0, GatherBloom);
    std::swap(bloom_[0], bloomSpare_[0]);
    for (int i = BloomLevels - 1; i >= 0; --i)
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + BloomUnit + i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Unit 0 is left active, since the later glBindTexture calls in finish act on whichever unit
    // is active.
    glActiveTexture(GL_TEXTURE0);
}

void CPostEffects::finish(GLuint targetFramebuffer, const Matrix4x4& projection, const PostEffectSettings& settings)
{
    glBindVertexArray(emptyArray_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Sampler objects are unbound so that each texture's own filter and wrap settings apply.
    for (int unit = 0; unit < UnitCount; ++unit)
        glBindSampler(GLuint(unit), 0);

    // With a scale of 0.5 on a 1920x1080 scene, the blur buffers are 960x540 and the first bloom
    // level is 480x270.
    const float scale = std::clamp(settings.scale, 0.1f, 1.0f);
    const int width = scaled(scene_.width, scale), height = scaled(scene_.height, scale);
    if (settings.bloom)
        bloomChain(settings, width, height);
    const bool blurs = settings.depthOfField || settings.softFocus || settings.toneMapping;
    // Depth of field, soft focus and tone mapping all read a reduced copy of the scene; if it
    // cannot be made, all three are left out.
    const bool reduced = blurs && ensure(reduced_, width, height) && ensure(reducedSpare_, width, height);
    if (reduced)
    {
        glBindTexture(GL_TEXTURE_2D, reduced_.texture);
        // Tone mapping below switches reduced_ to a mipmap filter, so it is put back to linear
        // before this frame's copies read it.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        pass(reduced_, scene_.texture, Copy);
        if (settings.depthOfField && ensure(dofBlur_, width, height))
        {
            pass(dofBlur_, reduced_.texture, Copy);
            // reducedSpare_ is the scratch buffer for both blurs, because reduced_ must stay
            // intact for the second copy and the tone average.
            blur(dofBlur_, reducedSpare_, 4.0f);
        }
        if (settings.softFocus && ensure(softBlur_, width, height))
        {
            pass(softBlur_, reduced_.texture, Copy);
            blur(softBlur_, reducedSpare_, settings.blurPower);
        }
        if (settings.toneMapping)
        {
            glBindTexture(GL_TEXTURE_2D, reduced_.texture);
            // Mipmaps let compose read the average through textureLod at LOD 32, which GL clamps
            // to the smallest level: one mean of the whole reduced picture.
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        }
    }

    const auto bind = [](int unit, GLuint texture) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, texture);
    };
    // Every unit is bound whether or not its effect is on, so a unit may hold 0.
    bind(DepthUnit, scene_.depth);
    bind(BloomUnit, bloom_[0].texture);
    bind(DofUnit, dofBlur_.texture);
    bind(SoftUnit, softBlur_.texture);
    bind(AverageUnit, reduced_.texture);
    // An effect is compiled in only when its buffer exists. If dofBlur_ could not be made, its
    // texture is 0 and DOF stays off. Radial blur with a complete bloom chain gives 1 | 8 = 9.
    const int effects = (settings.radialBlur ? Radial : 0) |
                        (reduced && settings.depthOfField && dofBlur_.texture ? DepthOfField : 0) |
                        (reduced && settings.softFocus && softBlur_.texture ? SoftFocus : 0) |
                        (settings.bloom && bloom_[BloomLevels - 1].texture ? Bloom : 0) |
                        (reduced && settings.toneMapping ? ToneMapping : 0);
    // Only a driver that compiled every effect at once and not a part of them leaves the target untouched.
    if (useCompose(effects))
    {
        glUniform2f(uniform("uDofRange"), settings.middle, settings.far);
        // These projection elements let viewDepth turn stored depth d into view depth as (d*_44 -
        // _43) / (_33 - d*_34).
        glUniform4f(uniform("uDepthToView"), projection._33, projection._43, projection._34, projection._44);
        glUniform1f(uniform("uSoftBlend"), std::clamp(settings.blendPower, 0.0f, 1.0f));
        // The radial centre is given in pixels and turned into uv: 960,540 on a 1920x1080 scene
        // becomes 0.5,0.5.
        glUniform2f(uniform("uRadialCentre"), settings.radialCentre.x / float(scene_.width),
                    settings.radialCentre.y / float(scene_.height));
        glUniform1f(uniform("uRadialPower"), std::clamp(settings.radialPower, 0.0f, 1.0f));
        glUniform3f(uniform("uToneParameters"), settings.bias, settings.darkClamp, settings.lightClamp);
        glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
        // The compose pass reads the source with texelFetch at gl_FragCoord, so the viewport must
        // match the scene pixel for pixel.
        glViewport(0, 0, scene_.width, scene_.height);
        bind(SourceUnit, scene_.texture);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    // Units are cleared from the highest down, so unit 0 ends up active.
    for (int unit = UnitCount - 1; unit >= 0; --unit)
        bind(unit, 0);
    glBindVertexArray(0);
    // GL errors are reported here but do not change what the call returns, since it returns
    // nothing.
    CheckGLErrors("drawing the post effects");
}

} // namespace Kavro
