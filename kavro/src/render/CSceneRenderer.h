#pragma once

#include "render/CPostEffects.h"
#include "render/GL.h"

#include "scene/ModelData.h"

#include <kavro/Matrix4x4.h>
#include <kavro/Vector2D.h>
#include <kavro/Vector3D.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Kavro
{

class CRenderDevice;
class CTexture;

// Draws one capture of the 3D scene: the drawables submit their meshes, quads and lights, then draw puts
// them into a render texture over what it holds, with a depth buffer of its own. Order: opaque meshes in
// submission order, blended meshes back to front, meshes marked draw-to-end in their order, then the
// 3D sprites back to front. kavro/README.md gives the shading formulas.
class CSceneRenderer
{
public:
    // The most point lights one draw takes.
    static constexpr int MaxPointLights = 8;

    // A corner of a 3D sprite's quad, in world space.
    struct SpriteCorner
    {
        Vector3D position;
        uint8_t colour[4];
        float u, v;
    };
    struct SpriteQuads
    {
        CTexture* texture = nullptr; // a texture of the device (kept alive by its sprite over the capture)
        std::vector<SpriteCorner> corners; // four per quad: top-left, top-right, bottom-left, bottom-right
        int blendMode = 1;
        bool depthTest = true;
        bool depthWrite = true;
        // Multiplied by the directional light's colour.
        bool lit = false;
    };
    struct PointLight
    {
        Vector3D position;
        Vector3D colour; // times the power
        float range = 0.0f;
        float nearAttenuation = 0.0f, farAttenuation = 1.0f;
    };

    // The scene's fog; a material with its fog flag set fades toward the colour from near to far (distance
    // from the eye).
    struct Fog
    {
        bool enabled = false;
        float nearDistance = 1000.0f, farDistance = 2000.0f;
        Vector3D colour{1.0f, 1.0f, 1.0f};
    };

    // The scene's shadow map: drawn from the directional light (turned by offsetDegrees, RotationZXY) over the
    // casting and receiving meshes.
    struct Shadow
    {
        bool enabled = false;
        int size = 512;
        Vector3D offsetDegrees;
        // Whether meshes that cast also receive.
        bool selfShadow = false;
    };

    // Null when the shaders do not compile or link (the reason goes to stderr).
    static std::unique_ptr<CSceneRenderer> create(CRenderDevice* device);
    ~CSceneRenderer();

    // Starts collecting a capture seen through view and projection (the library's clip space).
    void begin(const Matrix4x4& view, const Matrix4x4& projection, int maxPointLights);
    // The directional light: it shines from position towards target.
    void setDirectionalLight(const Vector3D& position, const Vector3D& target, const Vector3D& colour);
    void addPointLight(const PointLight& light);
    void setFog(const Fog& fog);
    void setShadow(const Shadow& shadow);
    // The post effects of the next draws; with none running the scene draws straight into the target, and
    // the effect buffers go unless keepBuffers.
    void setPostEffects(const PostEffectSettings& settings, bool keepBuffers);
    // The depth of the last capture (window depth 0..1, row 0 the top), for soft particles drawn after it.
    struct KeptDepth
    {
        GLuint texture = 0; // 0 before a capture
        int width = 0, height = 0;
        Matrix4x4 projection; // the capture's, to turn the depth into view depth
    };
    KeptDepth keptDepth() const;
    // The post effects' buffers that hold GL objects now (0 once released).
    int liveEffectBuffers() const { return post_ ? post_->liveBuffers() : 0; }
    void addMesh(const PosedMesh& mesh);
    void addSprite(SpriteQuads quads);
    // Draws what was collected into target (a render texture) and forgets it. False when the target cannot
    // be drawn into.
    bool draw(CTexture* target);
    // Forgets the GL objects, which went with their context.
    void abandon();
    // The scene shader and the shadow pass's depth-only one, for a benchmark's bare loop drawing beside the
    // renderer.
    GLuint program() const { return program_.id; }
    GLuint shadowProgram() const { return shadowProgram_.id; }

private:
    struct GpuMesh;
    struct MeshDraw
    {
        std::shared_ptr<const ModelMesh> mesh;
        Matrix4x4 world;
        std::vector<Matrix4x4> palette;
        std::vector<std::pair<int, float>> morphs; // target, weight; nonzero weights only
        Vector3D corners[8]; // the bounding box where it stands
        // Placed mirrored (a negative scale on one or three axes): its faces wind the other way round.
        bool mirrored = false;
    };
    struct SubsetDraw
    {
        size_t mesh;
        const ModelSubset* subset;
        MaterialState material;
        float depth; // view-space depth of the mesh's centre
    };
    struct Program
    {
        GLuint id = 0;
        std::map<std::string, GLint> uniforms;
        GLint operator[](const char* name) const;
        // Builds the scene's vertex stage with fragment, both after header; false when it fails.
        bool build(const char* what, const char* header, const char* fragment);
    };

    explicit CSceneRenderer(CRenderDevice* device);
    bool build();
    GpuMesh* gpuMesh(const std::shared_ptr<const ModelMesh>& mesh);
    void dropStaleMeshes();
    // The mesh's morph deltas into a buffer of gpu's, read by the vertex stage as a texture.
    static void uploadMorphs(const ModelMesh& mesh, GpuMesh& gpu);
    void setFrameUniforms();
    void drawSubset(const SubsetDraw& draw);
    // Binds the mesh's vertices, placement, palette and morphs for program (the one in use).
    void bindGeometry(const Program& program, const MeshDraw& draw, const GpuMesh& gpu);
    // The mesh's tangents for normal maps, computed and bound to its vertex array.
    static void addTangents(GpuMesh& gpu, const ModelMesh& mesh);
    static void drawIndices(const ModelSubset& subset);
    // Draws a caster's depth into the shadow map, both faces.
    void drawShadowCaster(const SubsetDraw& item);
    // Which texture coordinates the material's diffuse map reads, and their transform.
    static void setDiffuseCoordinates(const Program& program, const MaterialState& m);
    // The material's shading switches, maps and colours (null: a plain white unlit-capable material).
    void setMaterialUniforms(const MaterialState* material);
    // Binds texture (a texture of the device, else none) to the unit and sets the flag uniform to match.
    // scene: the copy of the target instead ("SCENE" maps); address: the u and v addressing (null: repeat).
    void bindMap(const Program& program, int unit, const char* flag, ITexture* texture, bool scene = false,
                 const TextureAddress* address = nullptr);
    // Copies the target's picture when a queued material shows it; false when none does.
    bool copyScene(CTexture* target);
    // Draws the casters' depth from the light; false when nothing casts on a receiver or the map cannot be made.
    bool drawShadowMap();
    static bool casts(const MaterialState& m) { return m.shadow.caster || m.shadow.caster2; }
    bool receives(const MaterialState& m) const
    {
        return (m.shadow.receiver || m.shadow.receiver2) && (shadow_.selfShadow || !casts(m));
    }
    void drawSprite(const SpriteQuads& quads);
    // Blend mode and the fragment output it needs.
    void setBlend(int mode);
    // The framebuffer the scene's meshes go into: the float buffer of the post effects while one runs,
    // else targetFramebuffer itself.
    GLuint sceneFramebuffer(GLuint targetFramebuffer, int width, int height);
    void reset();
    // The multisampled buffer of the target's size (made or remade as needed) bound; false when it cannot be.
    bool multisampleBuffer(int width, int height, int samples, GLenum format);
    // Puts the picture the scene goes over into the bound multisampled buffer.
    void copyIntoMultisample(GLuint picture);
    // The multisampled picture and depth into the framebuffer into.
    void resolveMultisample(GLuint into, int width, int height);

    CRenderDevice* device_;
    Program program_;
    Program shadowProgram_, alphaTestedShadowProgram_;
    GLuint framebuffer_ = 0;
    GLuint copyProgram_ = 0;
    GLuint multisampleFramebuffer_ = 0, multisampleColour_ = 0, multisampleDepth_ = 0;
    int multisampleSize_[3] = {0, 0, 0}; // width, height, samples
    GLenum multisampleFormat_ = 0;
    GLuint depthBuffer_ = 0; // a depth texture
    bool depthInPost_ = false; // the last capture's depth is the post effects' buffer's
    int depthSize_[2] = {0, 0};
    GLuint sceneCopy_ = 0, sceneCopyFramebuffer_ = 0;
    int sceneCopySize_[2] = {0, 0};
    GLuint bonesBuffer_ = 0, bonesTexture_ = 0;
    GLuint spriteArray_ = 0, spriteBuffer_ = 0, spriteIndices_ = 0;
    size_t spriteIndexQuads_ = 0;
    GLuint samplers_[10] = {}; // linear; meshes: per pair of addressing modes; sprites: clamp
    // By the meshes' shared geometry (or the mesh, for one without).
    std::map<const void*, std::unique_ptr<GpuMesh>> meshes_;

    Matrix4x4 view_, projection_;
    int maxPointLights_ = 0;
    Vector3D lightDirection_{0.0f, -1.0f, 0.0f}; // towards the light
    Vector3D lightColour_{1.0f, 1.0f, 1.0f};
    std::vector<PointLight> pointLights_;
    Fog fog_;
    Shadow shadow_;
    GLuint shadowFramebuffer_ = 0, shadowTexture_ = 0;
    int shadowSize_ = 0;
    Matrix4x4 shadowViewProjection_;
    bool shadowDrawn_ = false;
    std::vector<MeshDraw> meshDraws_;
    std::vector<SubsetDraw> subsets_;
    std::vector<SpriteQuads> sprites_;
    std::vector<SubsetDraw> drawToEnd_;
    PostEffectSettings postSettings_;
    bool keepPostBuffers_ = false;
    std::unique_ptr<CPostEffects> post_;
    bool postFailed_ = false;
};

} // namespace Kavro
