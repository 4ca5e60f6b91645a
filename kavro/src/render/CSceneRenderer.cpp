/*
 * Draws one frame of posed model meshes and textured sprite quads into a target texture with
 * OpenGL. Callers fill the frame between begin and draw: addMesh splits each mesh into per-subset
 * draws carrying a material and a view depth, while lights, fog, shadow and post settings wait in
 * members that draw turns into uniforms. draw uploads meshes on first use into a cache keyed by
 * their geometry and held weakly, then renders an optional shadow map, opaque subsets, blended
 * subsets back to front, draw-to-end subsets and sprites. It can do this through a multisampled
 * buffer and post effects, then calls begin to empty the lists. One vertex stage serves the scene
 * program and both depth-only programs.
 */
#include "render/CSceneRenderer.h"

#include "render/BlendMode.h"
#include "render/CRenderDevice.h"
#include "render/CTexture.h"
#include "render/GLErrors.h"
#include "render/GLProgram.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace Kavro
{

namespace
{

// Texture units: the maps of the fragment stage (0-5, 8, 9) and the two buffer textures of the vertex stage.
constexpr int DiffuseUnit = 0;
constexpr int SecondUnit = 1;
constexpr int SpecularUnit = 2;
constexpr int ToonUnit = 3;
constexpr int EdgeUnit = 4;
constexpr int NormalUnit = 5;
constexpr int ShadowUnit = 8;
constexpr int ReflectionUnit = 9;
// Bones and morphs take units 6 and 7, between the normal map and the shadow map. Program::build
// assigns these numbers to the samplers once, and the end of draw unbinds these texture-buffer
// units separately from the 2D ones.
constexpr int BonesUnit = 6;
constexpr int MorphsUnit = 7;
// Morph targets one draw blends (the heaviest ones when more are weighted).
constexpr int MaxMorphs = 8;
// Samplers: one per pair of mesh addressing modes (u x 3 + v), then the sprites' clamped one.
constexpr int SpriteSampler = 9;

// Layout of the sprite vertex buffer only; model meshes keep their own byte layout. setAttributes
// points locations 0 to 6 at these fields by offsetof, so field types and order must agree with
// those calls.
struct GpuVertex
{
    float position[3];
    float normal[3];
    float uv[2];
    // Read through the integer attribute path into the shader's uvec4; sprites leave them zero.
    uint16_t joints[4];
    float weights[4];
    // Normalised as it is read, so 255 arrives as 1.0.
    uint8_t colour[4];
    // Direction of growing u on the surface, and the sign that turns n x tangent into growing v.
    float tangent[4];
};

// Positions and normals come in the library's row-vector convention: a matrix uploaded as it is stored reads
// in GLSL as its transpose, so m * v is v x M. Clip space is the library's (y up, depth 0..w); as in the
// quad renderer, y is negated so that framebuffer row 0 holds the top of the picture, and depth moves to
// OpenGL's -w..w.
const char* vertexSource = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in uvec4 aJoints;
layout(location = 4) in vec4 aWeights;
layout(location = 5) in vec4 aColour;
layout(location = 6) in vec4 aTangent;
layout(location = 7) in vec2 aUv2;
uniform mat4 uWorld;
// Model files' vertices mirror z against the library's axes; sprites' do not.
uniform vec3 uAxes;
uniform mat4 uViewProjection;
uniform bool uSkinned;
uniform samplerBuffer uBones;
uniform samplerBuffer uMorphs;
uniform int uVertexCount;
uniform int uMorphCount;
uniform int uMorphTarget[8];
uniform float uMorphWeight[8];
uniform float uEdgeWidth;   // pixels the outline pass pushes the surface out by (0: not the outline pass)
uniform vec2 uTargetSize;
uniform int uDiffuseSet;            // the texture coordinates the diffuse map reads
uniform vec3 uDiffuseUvRows[2];     // and their transform
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec2 vDiffuseUv;
out vec4 vColour;
out vec4 vTangent;

mat4 bone(uint joint)
{
    int at = int(joint) * 4;
    return mat4(texelFetch(uBones, at), texelFetch(uBones, at + 1), texelFetch(uBones, at + 2),
                texelFetch(uBones, at + 3));
}

void main()
{
    vec3 position = aPosition * uAxes;
    vec3 normal = aNormal * uAxes;
    for (int i = 0; i < uMorphCount; ++i)
    {
        int at = (uMorphTarget[i] * uVertexCount + gl_VertexID) * 2;
        position += uMorphWeight[i] * texelFetch(uMorphs, at).xyz;
#ifndef DEPTH_ONLY
        normal += uMorphWeight[i] * texelFetch(uMorphs, at + 1).xyz;
#endif
    }
    mat4 m = uWorld;
    float total = dot(aWeights, vec4(1.0));
    // A slot without weight may name any joint: it reads joint 0.
    uvec4 joints = aJoints * uvec4(notEqual(aWeights, vec4(0.0)));
    if (uSkinned && total > 0.0)
        m = (bone(joints.x) * aWeights.x + bone(joints.y) * aWeights.y + bone(joints.z) * aWeights.z +
             bone(joints.w) * aWeights.w) * (1.0 / total);
    vec4 world = m * vec4(position, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(m) * normal;
    // Tangents lie in the vertices' axes too; mirroring them, or a mirrored placement, turns the side their w
    // names.
    float handedness = uAxes.x * uAxes.y * uAxes.z * (determinant(mat3(m)) < 0.0 ? -1.0 : 1.0);
    vTangent = vec4(mat3(m) * (aTangent.xyz * uAxes), aTangent.w * handedness);
    vUv = aUv;
    vec3 diffuseUv = vec3(uDiffuseSet == 1 ? aUv2 : aUv, 1.0);
    vDiffuseUv = vec2(dot(uDiffuseUvRows[0], diffuseUv), dot(uDiffuseUvRows[1], diffuseUv));
    vColour = aColour;
    vec4 clip = uViewProjection * world;
#ifndef DEPTH_ONLY
    if (uEdgeWidth > 0.0)
    {
        vec2 outward = (uViewProjection * vec4(vNormal, 0.0)).xy;
        if (dot(outward, outward) > 0.0)
            clip.xy += normalize(outward * uTargetSize) / uTargetSize * 2.0 * uEdgeWidth * clip.w;
    }
#endif
    gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
)";

// The fragment stage: the outline pass returns the edge colour at once. Otherwise the base is the
// diffuse colour times the vertex colour times the diffuse map, with the second map mixed in by
// its alpha times its power, and pixels under the alpha test are discarded. Shaded mode then adds
// ambient, Lambert or toon-ramp light, hemisphere light, point lights, a shaped highlight,
// emissive, reflection and rim. Shadow, fog and the blend mode's output rule follow in every mode.
const char* fragmentSource = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec2 vDiffuseUv;
in vec4 vColour;
in vec4 vTangent;
uniform sampler2D uTexture;
uniform sampler2D uNormalMap;
uniform bool uNormalMapped;
uniform vec2 uBumpUvOffset;
uniform sampler2D uSecondTexture;
uniform sampler2D uSpecularMap;
uniform sampler2D uToonRamp;
uniform bool uTextured;
uniform bool uSecondTextured;
uniform float uSecondPower;
uniform bool uSpecularMapped;
uniform vec2 uColourUvOffset;
uniform vec2 uExtraUvOffset;
uniform vec4 uDiffuse;
uniform vec3 uAmbient;
uniform vec3 uEmissive;
uniform vec4 uSpecular;        // colour, shininess
uniform vec2 uSpecularShape;   // diffusion, sharpness
uniform bool uHemisphere;
uniform vec3 uHemisphereUp;
uniform vec3 uSky;             // times the block's power
uniform vec3 uGround;
uniform bool uRim;
uniform vec3 uRimColour;
uniform float uRimRange;
uniform bool uRimLit;          // the rim takes the light's colour
uniform bool uToon;
uniform bool uFog;
uniform vec3 uFogColour;
uniform vec2 uFogRange;        // near, far
uniform vec3 uEye;
uniform float uAlphaTest;
uniform int uLightMode;       // 0 unlit, 1 shaded, 2 the light's colour only
uniform vec3 uLightDirection; // towards the light
uniform vec3 uLightColour;
uniform int uPointCount;
uniform vec3 uPointPosition[8];
uniform vec3 uPointColour[8];
uniform vec3 uPointFalloff[8]; // range, full up to, none from
uniform int uOutput;           // FragmentOutput of the blend mode
uniform bool uShadowed;        // this material receives and a map was drawn
uniform sampler2D uShadowMap;
uniform mat4 uShadowViewProjection;
uniform vec4 uShadowColour;    // colour, strength
uniform float uShadowOffset;
uniform bool uEdgePass;
uniform vec3 uEdgeColour;
uniform sampler2D uEdgeTexture;
uniform bool uEdgeTextured;
uniform int uReflectionType;   // -1 none; 0 sphere map added, 1 sphere map multiplied, 2 panorama mixed
uniform float uReflectionPower;
uniform sampler2D uReflectionMap;
uniform mat3 uViewRotation;    // world directions to view space
out vec4 fragColour;

float falloff(vec3 f, float d)
{
    if (d >= f.x)
        return 0.0;
    if (f.z <= f.y)
        return d < f.y ? 1.0 : 0.0;
    return clamp((f.z - d) / (f.z - f.y), 0.0, 1.0);
}

// The reflection map's texel for surface normal n seen from direction v (toward the eye): a sphere map
// by the view-space normal, a panorama (latitude and longitude) by the world reflection direction.
vec3 reflection(vec3 n, vec3 v)
{
    if (uReflectionType == 2)
    {
        vec3 r = reflect(-v, n);
        vec2 at = vec2(0.5 + atan(r.x, r.z) / 6.2831853, acos(clamp(r.y, -1.0, 1.0)) / 3.1415927);
        return textureLod(uReflectionMap, at, 0.0).rgb;
    }
    vec3 s = normalize(uViewRotation * n);
    return texture(uReflectionMap, vec2(0.5 + 0.5 * s.x, 0.5 - 0.5 * s.y)).rgb;
}

void main()
{
    if (uEdgePass)
    {
        vec3 edge = uEdgeColour;
        if (uEdgeTextured)
            edge *= texture(uEdgeTexture, vUv).rgb;
        fragColour = vec4(edge, 1.0);
        return;
    }
    vec2 uv = vUv + uColourUvOffset;
    vec4 base = uDiffuse * vColour;
    if (uTextured)
        base *= texture(uTexture, vDiffuseUv + uColourUvOffset);
    if (uSecondTextured)
    {
        vec4 second = texture(uSecondTexture, vUv + uExtraUvOffset);
        base.rgb = mix(base.rgb, second.rgb, clamp(second.a * uSecondPower, 0.0, 1.0));
    }
    if (base.a < uAlphaTest)
        discard;
    vec3 colour = base.rgb;
    if (uLightMode == 1)
    {
        // Two-sided surfaces are lit on the side that faces the eye.
        vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
        if (uNormalMapped && dot(vTangent.xyz, vTangent.xyz) > 0.0)
        {
            vec3 t = normalize(vTangent.xyz - n * dot(n, vTangent.xyz));
            vec3 b = cross(n, t) * vTangent.w;
            vec3 m = texture(uNormalMap, vUv + uBumpUvOffset).rgb * 2.0 - 1.0;
            n = normalize(t * m.x + b * m.y + n * m.z);
        }
        vec3 v = normalize(uEye - vWorld);
        float nl = dot(n, uLightDirection);
        vec3 direct = uToon ? texture(uToonRamp, vec2(clamp(0.5 + 0.5 * nl, 0.0, 1.0), 0.5)).rgb : vec3(max(nl, 0.0));
        vec3 light = uAmbient + uLightColour * direct;
        if (uHemisphere)
            light += mix(uGround, uSky, 0.5 + 0.5 * dot(n, uHemisphereUp));
        vec3 specular = vec3(0.0);
        float highlight = 0.0;
        if (nl > 0.0 && uSpecular.w > 0.0)
        {
            float nh = max(dot(n, normalize(uLightDirection + v)), 0.0);
            highlight = mix(pow(nh, uSpecular.w), pow(nh, uSpecular.w * 0.25), uSpecularShape.x);
            highlight = mix(highlight, smoothstep(0.45, 0.55, highlight), uSpecularShape.y);
        }
        specular = uSpecular.rgb * uLightColour * highlight;
        for (int i = 0; i < uPointCount; ++i)
        {
            vec3 toLight = uPointPosition[i] - vWorld;
            float d = length(toLight);
            if (d > 0.0)
                light += uPointColour[i] * falloff(uPointFalloff[i], d) * max(dot(n, toLight / d), 0.0);
        }
        if (uSpecularMapped)
            specular *= texture(uSpecularMap, uv).rgb;
        colour = colour * light + specular + uEmissive;
        if (uReflectionType >= 0)
        {
            vec3 texel = reflection(n, v);
            if (uReflectionType == 1)
                colour = mix(colour, colour * texel, uReflectionPower);
            else if (uReflectionType == 2)
                colour = mix(colour, texel, uReflectionPower);
            else
                colour += texel * uReflectionPower;
        }
        if (uRim)
        {
            float edge = smoothstep(1.0 - uRimRange, 1.0, 1.0 - max(dot(n, v), 0.0));
            colour += uRimColour * edge * (uRimLit ? uLightColour : vec3(1.0));
        }
    }
    else if (uLightMode == 2)
        colour *= uLightColour;
    if (uShadowed)
    {
        vec4 p = uShadowViewProjection * vec4(vWorld, 1.0);
        vec2 at = vec2(0.5 + 0.5 * p.x, 0.5 - 0.5 * p.y);
        float depth = p.z - uShadowOffset;
        vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
        float dark = 0.0;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                dark += depth > texture(uShadowMap, at + vec2(x, y) * texel).r ? 1.0 : 0.0;
        if (any(lessThan(at, vec2(0.0))) || any(greaterThan(at, vec2(1.0))))
            dark = 0.0;
        colour = mix(colour, colour * uShadowColour.rgb, uShadowColour.a * dark / 9.0);
    }
    if (uFog)
        colour = mix(colour, uFogColour, clamp((distance(vWorld, uEye) - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-6), 0.0, 1.0));
    if (uOutput == 1)
        colour *= base.a;
    else if (uOutput == 2)
        colour = mix(vec3(1.0), colour, base.a);
    fragColour = vec4(colour, base.a);
}
)";

// The shadow map's casters: depth only, with the material's alpha test where it can discard.
const char* depthFragmentSource = R"(
in vec2 vDiffuseUv;
uniform sampler2D uTexture;
uniform bool uTextured;
uniform vec2 uColourUvOffset;
uniform float uDiffuseAlpha;
uniform float uAlphaTest;

void main()
{
#ifdef ALPHA_TEST
    float alpha = uDiffuseAlpha;
    if (uTextured)
        alpha *= texture(uTexture, vDiffuseUv + uColourUvOffset).a;
    if (alpha < uAlphaTest)
        discard;
#endif
}
)";

// The target's picture copied texel for texel into the multisampled buffer the scene is drawn in (which a
// blit cannot write): a triangle over the whole target.
const char* copyVertexSource = R"(
void main()
{
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// For vertices 0, 1 and 2 the copy vertex stage yields corners (0,0), (2,0) and (0,2), which is
// clip space (-1,-1), (3,-1) and (-1,3): one triangle that covers the viewport with no vertex
// data. Here each pixel then reads its own texel with texelFetch, unfiltered, so picture and
// buffer must have the same size.
const char* copyFragmentSource = R"(
uniform sampler2D uPicture;
out vec4 fragColour;
void main()
{
    fragColour = texelFetch(uPicture, ivec2(gl_FragCoord.xy), 0);
}
)";

// Prepended to the shared sources. DEPTH_ONLY drops the morphed normals and the outline push from
// the vertex stage, and ALPHA_TEST turns on the discard in the depth fragment stage.
const char* sceneHeader = "#version 330 core\n";
const char* depthHeader = "#version 330 core\n#define DEPTH_ONLY\n";
const char* alphaTestedDepthHeader = "#version 330 core\n#define DEPTH_ONLY\n#define ALPHA_TEST\n";

// Records the sprite vertex layout into whichever vertex array is bound. The pointers capture the
// buffer bound to GL_ARRAY_BUFFER at call time, so spriteBuffer_ must be bound first, as build
// does.
void setAttributes()
{
    // With a buffer bound, the pointer argument of the attribute calls is a byte offset into it,
    // so offsets travel as pointers.
    const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    // Only locations 0 to 6: sprites have no second texture-coordinate set, so location 7 stays
    // disabled and reads its current generic value.
    for (GLuint i = 0; i < 7; ++i)
        glEnableVertexAttribArray(i);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, tangent)));
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, normal)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, uv)));
    // The integer form, so joints reach the shader as whole numbers rather than converted floats.
    glVertexAttribIPointer(3, 4, GL_UNSIGNED_SHORT, sizeof(GpuVertex), at(offsetof(GpuVertex, joints)));
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, weights)));
    // GL_TRUE normalises the bytes, so 128 reads as about 0.502.
    glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex), at(offsetof(GpuVertex, colour)));
}

// Tangents for normal maps where the model file gives none, from each triangle's texture-coordinate
// derivatives summed per vertex: per vertex the direction of growing u and the sign that turns n x tangent
// into growing v (zero where none).
std::vector<float> tangentsOf(const ModelMesh& mesh)
{
    const size_t n = mesh.vertices.size();
    std::vector<Vector3D> positions(n), tangents(n), bitangents(n);
    std::vector<Vector2D> uvs(n);
    for (size_t i = 0; i < n; ++i)
        positions[i] = mesh.vertices.position(i), uvs[i] = mesh.vertices.uv(i);
    // Widened, so 16-bit and 32-bit index data go through one loop.
    const std::vector<uint32_t> indices = mesh.indices.widened();
    // Indices left over after the last whole triangle are ignored.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle naming a vertex past the end is skipped rather than read out of range.
        if (a >= n || b >= n || c >= n)
            continue;
        const Vector3D e1 = positions[b] - positions[a], e2 = positions[c] - positions[a];
        const float du1 = uvs[b].x - uvs[a].x, dv1 = uvs[b].y - uvs[a].y, du2 = uvs[c].x - uvs[a].x,
                    dv2 = uvs[c].y - uvs[a].y;
        const float det = du1 * dv2 - du2 * dv1;
        // A zero determinant means the triangle's texture coordinates are collinear or repeated,
        // so no u direction exists there.
        if (std::fabs(det) < 1e-12f)
            continue;
        // Solves e1 = du1 T + dv1 B and e2 = du2 T + dv2 B. For example, e1 = (1,0,0) with uv step
        // (1,0) and e2 = (0,1,0) with uv step (0,1) give det 1, T = (1,0,0) and B = (0,1,0).
        const Vector3D t = (e1 * dv2 - e2 * dv1) * (1.0f / det);
        const Vector3D bt = (e2 * du1 - e1 * du2) * (1.0f / det);
        // Sums are not normalised per triangle, so larger triangles weigh more in each shared
        // vertex's result.
        for (uint32_t k : {a, b, c})
            tangents[k] = tangents[k] + t, bitangents[k] = bitangents[k] + bt;
    }
    std::vector<float> out(n * 4, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3D normal = mesh.vertices.normal(i);
        // Removes the part of the summed tangent along the normal, so t lies in the surface at
        // that vertex.
        Vector3D t = tangents[i] - normal * normal.Dot(tangents[i]);
        // Written negated, so a NaN fails too; such vertices keep four zeros, which the fragment
        // stage reads as no tangent and skips the normal map.
        if (!(t.LengthSq() > 0.0f))
            continue;
        t = t.GetNormalize();
        // The sign is +1 when n x t points the same way as the summed growing-v direction,
        // otherwise -1.
        const float handedness = normal.Cross(t).Dot(bitangents[i]) < 0.0f ? -1.0f : 1.0f;
        // In the vertices' own (mirrored) axes, as the vertex stage takes them.
        out[i * 4] = t.x, out[i * 4 + 1] = t.y, out[i * 4 + 2] = -t.z, out[i * 4 + 3] = -handedness;
    }
    // For an unmirrored placement the vertex stage multiplies w by the product of uAxes, -1 for
    // model meshes, so the stored -handedness reaches the fragment stage as the handedness found
    // above.
    return out;
}

// Points the vertex array's attribute at a's bytes inside the buffer holding range.
void setAttribute(GLuint location, const VertexAttribute& a, const VertexByteRange& range, GLuint buffer)
{
    // Entry chosen by the integer value of the attribute's type, so this order must follow that
    // type's enumerators.
    static const GLenum types[] = {GL_FLOAT, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT, GL_BYTE, GL_SHORT};
    const GLenum type = types[int(a.type)];
    // The buffer holds only the bytes from range.begin on, so the offset is made relative. For
    // example, an attribute at byte 112 of a range starting at 96 reads at 16.
    const auto* at = reinterpret_cast<const void*>(a.offset - range.begin);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Location 3 holds the joints, which the shader reads as integers.
    if (location == 3)
        glVertexAttribIPointer(location, a.components, type, GLsizei(a.stride), at);
    else
        glVertexAttribPointer(location, a.components, type, a.normalised ? GL_TRUE : GL_FALSE, GLsizei(a.stride), at);
    glEnableVertexAttribArray(location);
}

// Third column of the row-vector view matrix, the view-space z of p; larger values sort first in
// the back-to-front passes.
float viewDepth(const Vector3D& p, const Matrix4x4& view)
{
    return p.x * view._13 + p.y * view._23 + p.z * view._33 + view._43;
}

} // namespace

// A mesh's vertices, indices and morph deltas on the GPU, made on its first draw.
struct CSceneRenderer::GpuMesh
{
    // The mesh's shared geometry, or the mesh itself when it has none.
    std::weak_ptr<const void> owner;
    // Zero until made; morphBuffer and morphTexture stay zero for meshes without morph data, and
    // bindGeometry then sends no morphs.
    GLuint array = 0, indices = 0, morphBuffer = 0, morphTexture = 0;
    // The byte ranges the vertex attributes read, one buffer each.
    std::vector<GLuint> vertices;
    // Made the first time a normal map is drawn on the mesh.
    GLuint tangents = 0;

    // Deletes no GL objects: release must run while the context is current, so erasing an entry
    // without it only forgets the names.
    ~GpuMesh() = default;
    // Deleting name 0 is ignored by OpenGL, so buffers never made, such as absent tangents, need
    // no check.
    void release()
    {
        glDeleteVertexArrays(1, &array);
        glDeleteBuffers(GLsizei(vertices.size()), vertices.data());
        glDeleteBuffers(1, &tangents);
        glDeleteBuffers(1, &indices);
        glDeleteBuffers(1, &morphBuffer);
        glDeleteTextures(1, &morphTexture);
    }
};

// -1 for uniforms the program lacks or that its compiler dropped; OpenGL ignores glUniform calls
// at location -1, so shared setters may name uniforms that only the scene program has.
GLint CSceneRenderer::Program::operator[](const char* name) const
{
    auto found = uniforms.find(name);
    return found == uniforms.end() ? -1 : found->second;
}

// Builds nothing; create is the only path that also compiles the programs and makes the fixed
// objects.
CSceneRenderer::CSceneRenderer(CRenderDevice* device) : device_(device) {}

std::unique_ptr<CSceneRenderer> CSceneRenderer::create(CRenderDevice* device)
{
    std::unique_ptr<CSceneRenderer> renderer(new CSceneRenderer(device));
    // On failure, reset deletes whatever build had made before returning null.
    if (!renderer->build())
    {
        renderer->reset();
        return nullptr;
    }
    return renderer;
}

CSceneRenderer::~CSceneRenderer()
{
    reset();
}

// Forgets every GL name without deleting it, for when the context cannot be made current. It also
// ends reset, so a later reset or the destructor deletes only zeros. GpuMesh entries are dropped
// without release.
void CSceneRenderer::abandon()
{
    program_.id = shadowProgram_.id = alphaTestedShadowProgram_.id = 0;
    copyProgram_ = 0;
    multisampleFramebuffer_ = multisampleColour_ = multisampleDepth_ = 0;
    multisampleSize_[0] = multisampleSize_[1] = multisampleSize_[2] = 0;
    framebuffer_ = depthBuffer_ = bonesBuffer_ = bonesTexture_ = 0;
    spriteArray_ = spriteBuffer_ = spriteIndices_ = 0;
    std::fill(std::begin(samplers_), std::end(samplers_), 0u);
    sceneCopy_ = sceneCopyFramebuffer_ = 0;
    shadowTexture_ = shadowFramebuffer_ = 0;
    shadowSize_ = 0;
    sceneCopySize_[0] = sceneCopySize_[1] = 0;
    if (post_)
        post_->abandon();
    post_.reset();
    meshes_.clear();
    meshDraws_.clear();
    subsets_.clear();
    drawToEnd_.clear();
    sprites_.clear();
}

void CSceneRenderer::reset()
{
    // Deleting needs this renderer's context current; when it cannot be made so, the names are
    // only dropped.
    if (!device_->makeCurrent())
    {
        abandon();
        return;
    }
    for (auto& [key, mesh] : meshes_)
        mesh->release();
    for (const Program* program : {&program_, &shadowProgram_, &alphaTestedShadowProgram_})
        glDeleteProgram(program->id);
    glDeleteProgram(copyProgram_);
    glDeleteFramebuffers(1, &multisampleFramebuffer_);
    const GLuint buffers[] = {multisampleColour_, multisampleDepth_};
    glDeleteRenderbuffers(2, buffers);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &depthBuffer_);
    glDeleteBuffers(1, &bonesBuffer_);
    glDeleteTextures(1, &bonesTexture_);
    glDeleteVertexArrays(1, &spriteArray_);
    glDeleteBuffers(1, &spriteBuffer_);
    glDeleteBuffers(1, &spriteIndices_);
    glDeleteSamplers(GLsizei(std::size(samplers_)), samplers_);
    glDeleteTextures(1, &sceneCopy_);
    glDeleteFramebuffers(1, &sceneCopyFramebuffer_);
    glDeleteTextures(1, &shadowTexture_);
    glDeleteFramebuffers(1, &shadowFramebuffer_);
    post_.reset();
    // Zeroes what was just deleted and clears the per-frame lists and the mesh cache.
    abandon();
}

// Compiles the shared vertex source under the given header with the given fragment source, then
// caches every active uniform's location by name.
bool CSceneRenderer::Program::build(const char* what, const char* header, const char* fragment)
{
    id = BuildGLProgram(what, header, vertexSource, fragment);
    if (!id)
        return false;
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[128] = {};
        GLint size = 0;
        GLenum type = 0;
        // Names longer than the buffer come back truncated.
        glGetActiveUniform(id, GLuint(i), sizeof name - 1, nullptr, &size, &type, name);
        std::string key = name;
        // Arrays are looked up by their first element's name without the index.
        if (const auto bracket = key.find('['); bracket != std::string::npos)
            key.resize(bracket);
        // The full reported name, such as "uPointPosition[0]", gives an array's base location,
        // stored under the bare name.
        uniforms[key] = glGetUniformLocation(id, name);
    }
    // glUniform1i acts on the program in use, so the sampler units are fixed here once per
    // program.
    glUseProgram(id);
    const std::pair<const char*, int> units[] = {
        {"uTexture", DiffuseUnit},  {"uSecondTexture", SecondUnit},     {"uSpecularMap", SpecularUnit},
        {"uToonRamp", ToonUnit},    {"uEdgeTexture", EdgeUnit},         {"uNormalMap", NormalUnit},
        {"uShadowMap", ShadowUnit}, {"uReflectionMap", ReflectionUnit}, {"uBones", BonesUnit},
        {"uMorphs", MorphsUnit}};
    // Samplers a program does not use, such as the depth programs' maps, get location -1 and the
    // call does nothing.
    for (const auto& [sampler, unit] : units)
        glUniform1i((*this)[sampler], unit);
    return true;
}

// Order: the three programs, the draw framebuffer and its depth texture, the bone palette texture
// buffer, the sprite vertex array, and the samplers. Any GL error reported at the end fails the
// whole build.
bool CSceneRenderer::build()
{
    // The shadow pass draws depth only: the same vertex stage (skinning and morphs) without the shading.
    if (!program_.build("scene", sceneHeader, fragmentSource) ||
        !shadowProgram_.build("scene depth", depthHeader, depthFragmentSource) ||
        !alphaTestedShadowProgram_.build("scene alpha-tested depth", alphaTestedDepthHeader,
                                         depthFragmentSource))
        return false;

    glGenFramebuffers(1, &framebuffer_);
    glGenTextures(1, &depthBuffer_);
    glGenBuffers(1, &bonesBuffer_);
    glGenTextures(1, &bonesTexture_);
    glBindBuffer(GL_TEXTURE_BUFFER, bonesBuffer_);
    // Room for one matrix, so the texture buffer has storage; bindGeometry replaces the data with
    // each skinned draw's palette.
    glBufferData(GL_TEXTURE_BUFFER, sizeof(float) * 16, nullptr, GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, bonesTexture_);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, bonesBuffer_);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glBindTexture(GL_TEXTURE_BUFFER, 0);

    glGenVertexArrays(1, &spriteArray_);
    glGenBuffers(1, &spriteBuffer_);
    glGenBuffers(1, &spriteIndices_);
    glBindVertexArray(spriteArray_);
    glBindBuffer(GL_ARRAY_BUFFER, spriteBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, spriteIndices_);
    setAttributes();
    glBindVertexArray(0);

    glGenSamplers(GLsizei(std::size(samplers_)), samplers_);
    const GLint modes[3] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
    for (int i = 0; i < int(std::size(samplers_)); ++i)
    {
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        const bool sprite = i == SpriteSampler;
        // Index i wraps s by modes[i / 3] and t by modes[i % 3]. For example, 5 gives mirrored
        // repeat on s and clamp on t.
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_S, sprite ? GL_CLAMP_TO_EDGE : modes[i / 3]);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_WRAP_T, sprite ? GL_CLAMP_TO_EDGE : modes[i % 3]);
    }
    return !CheckGLErrors("building the scene renderer");
}

// Must come before the frame's addMesh calls, because addMesh measures depth with view_. draw
// calls it again with the same matrices once it has finished.
void CSceneRenderer::begin(const Matrix4x4& view, const Matrix4x4& projection, int maxPointLights)
{
    view_ = view;
    projection_ = projection;
    // Further point lights are dropped by addPointLight rather than overflowing the shader's
    // arrays.
    maxPointLights_ = std::clamp(maxPointLights, 0, MaxPointLights);
    pointLights_.clear();
    meshDraws_.clear();
    subsets_.clear();
    drawToEnd_.clear();
    sprites_.clear();
}

void CSceneRenderer::setDirectionalLight(const Vector3D& position, const Vector3D& target, const Vector3D& colour)
{
    // Points from the target toward the light, as the fragment stage's uLightDirection expects;
    // when the two coincide, the previous direction stays.
    const Vector3D towards = position - target;
    if (towards.LengthSq() > 0.0f)
        lightDirection_ = towards.GetNormalize();
    lightColour_ = colour;
}

void CSceneRenderer::setShadow(const Shadow& shadow)
{
    shadow_ = shadow;
}

void CSceneRenderer::setPostEffects(const PostEffectSettings& settings, bool keepBuffers)
{
    postSettings_ = settings;
    keepPostBuffers_ = keepBuffers;
}

// Returns the framebuffer the scene is drawn into: the target's own when no post effect is on,
// otherwise the post effects' scene buffer. Their creation is tried until it first fails; after
// that, postFailed_ stops any further attempts.
GLuint CSceneRenderer::sceneFramebuffer(GLuint targetFramebuffer, int width, int height)
{
    if (!postSettings_.any())
    {
        // keepBuffers leaves the post effects' buffers alive while every effect is off, so turning
        // one back on needs no new allocation.
        if (!keepPostBuffers_)
            post_.reset();
        return targetFramebuffer;
    }
    if (!post_ && !postFailed_)
    {
        post_ = CPostEffects::create();
        postFailed_ = !post_;
    }
    const GLuint into = post_ ? post_->beginScene(targetFramebuffer, width, height) : 0;
    return into ? into : targetFramebuffer;
}

CSceneRenderer::KeptDepth CSceneRenderer::keptDepth() const
{
    KeptDepth kept;
    // After a draw through post effects the depth went into their buffer, so theirs is returned;
    // the size is that of the last draw's target.
    kept.texture = depthInPost_ && post_ ? post_->depthTexture() : depthBuffer_;
    kept.width = depthSize_[0], kept.height = depthSize_[1];
    kept.projection = projection_;
    return kept;
}

void CSceneRenderer::setFog(const Fog& fog)
{
    fog_ = fog;
}

void CSceneRenderer::addPointLight(const PointLight& light)
{
    if (int(pointLights_.size()) < maxPointLights_)
        pointLights_.push_back(light);
}

void CSceneRenderer::addMesh(const PosedMesh& posed)
{
    // Invisible meshes and meshes without indices or vertices add nothing, not even a MeshDraw.
    if (!posed.visible || !posed.mesh || posed.mesh->indices.empty() || posed.mesh->vertices.empty())
        return;
    const ModelMesh& mesh = *posed.mesh;
    MeshDraw draw;
    draw.mesh = posed.mesh;
    draw.world = posed.world;
    // Only skinned meshes keep the palette; its emptiness later tells bindGeometry whether to
    // skin.
    if (mesh.skin >= 0)
        draw.palette = posed.palette;
    // Zero weights and targets whose position count differs from the vertex count are left out.
    for (size_t i = 0; i < posed.morphWeights.size() && i < mesh.morphs.size(); ++i)
        if (posed.morphWeights[i] != 0.0f && mesh.morphs[i].positions.size() == mesh.vertices.size())
            draw.morphs.emplace_back(int(i), posed.morphWeights[i]);
    // Heaviest first by magnitude, stable among equals. For example, weights 0.1, -0.9 and 0.5
    // sort as -0.9, 0.5, 0.1 before the cut to MaxMorphs.
    std::stable_sort(draw.morphs.begin(), draw.morphs.end(),
                     [](const auto& a, const auto& b) { return std::fabs(a.second) > std::fabs(b.second); });
    if (draw.morphs.size() > size_t(MaxMorphs))
        draw.morphs.resize(MaxMorphs);

    // The centre of the bounding box, where it stands now, orders blended meshes.
    const Vector3D &low = mesh.low, &high = mesh.high;
    // Skinned meshes are placed by their first palette matrix, since the vertex stage then uses
    // the palette instead of world.
    const Matrix4x4& placement = draw.palette.empty() ? draw.world : draw.palette[0];
    const float depth = viewDepth(((low + high) * 0.5f).TransformCoord(placement), view_);
    draw.mirrored = placement.Determinant() < 0.0f;
    // Bit 0 of i picks x, bit 1 y and bit 2 z from high or low. For example, i = 5 is (high.x,
    // low.y, high.z). drawShadowMap fits the light's view to these corners.
    for (int i = 0; i < 8; ++i)
        draw.corners[i] = Vector3D((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z)
                              .TransformCoord(placement);

    meshDraws_.push_back(std::move(draw));
    // Subsets refer to their mesh by index, which stays valid as meshDraws_ grows and reallocates.
    const size_t index = meshDraws_.size() - 1;
    for (const ModelSubset& subset : mesh.subsets)
    {
        // The posed material list overrides the mesh's own when it has that slot; a subset with
        // neither is skipped.
        const MaterialState* material = posed.materials && subset.material < posed.materials->size()
                                            ? &(*posed.materials)[subset.material]
                                        : subset.material < mesh.materials.size() ? &mesh.materials[subset.material].state
                                                                                  : nullptr;
        // The end of the index range is summed in 64 bits, so a huge count cannot wrap past the
        // check.
        if (!material || !material->visible || subset.indexCount == 0 ||
            uint64_t(subset.firstIndex) + subset.indexCount > mesh.indices.size())
            continue;
        SubsetDraw item{index, &subset, *material, depth};
        (posed.drawToEnd ? drawToEnd_ : subsets_).push_back(std::move(item));
    }
}

void CSceneRenderer::addSprite(SpriteQuads quads)
{
    // Sets with fewer than four corners or no texture are dropped; drawSprite draws only whole
    // groups of four.
    if (quads.texture && quads.corners.size() >= 4)
        sprites_.push_back(std::move(quads));
}

// Returns the cached upload for the mesh's geometry, making it on first use. Keys are raw
// addresses, so an entry whose weak owner no longer locks to this object belongs to a freed object
// at a reused address and is rebuilt.
CSceneRenderer::GpuMesh* CSceneRenderer::gpuMesh(const std::shared_ptr<const ModelMesh>& mesh)
{
    // Meshes that share their geometry are uploaded once for all.
    const std::shared_ptr<const void> owner =
        mesh->geometry ? std::shared_ptr<const void>(mesh->geometry) : std::shared_ptr<const void>(mesh);
    auto found = meshes_.find(owner.get());
    if (found != meshes_.end())
    {
        if (found->second->owner.lock() == owner)
            return found->second.get();
        found->second->release();
        meshes_.erase(found);
    }
    auto gpu = std::make_unique<GpuMesh>();
    gpu->owner = owner;
    glGenVertexArrays(1, &gpu->array);
    glGenBuffers(1, &gpu->indices);
    glBindVertexArray(gpu->array);
    // One GL buffer per byte range the vertex attributes read.
    const std::vector<VertexByteRange> ranges = mesh->vertices.byteRanges();
    gpu->vertices.resize(ranges.size());
    glGenBuffers(GLsizei(ranges.size()), gpu->vertices.data());
    for (size_t r = 0; r < ranges.size(); ++r)
    {
        const VertexByteRange& range = ranges[r];
        glBindBuffer(GL_ARRAY_BUFFER, gpu->vertices[r]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(range.end - range.begin), range.bytes->data() + range.begin,
                     GL_STATIC_DRAW);
    }
    for (int k = 0; k < ModelVertices::AttributeCount; ++k)
    {
        const VertexAttribute& a = mesh->vertices.attribute(ModelVertices::Attribute(k));
        // Each attribute uses the range that comes from the same byte block and holds its offset;
        // attributes without bytes stay disabled and read the constants bindGeometry sets.
        for (size_t r = 0; a.bytes && r < ranges.size(); ++r)
            if (ranges[r].bytes == a.bytes && a.offset >= ranges[r].begin && a.offset < ranges[r].end)
            {
                setAttribute(GLuint(k), a, ranges[r], gpu->vertices[r]);
                break;
            }
    }
    // The element buffer binding is vertex-array state, so binding it here records it in
    // gpu->array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->indices);
    // 32-bit indices as the file holds them go as they lie; others are widened.
    const void* indices = mesh->indices.packed32();
    std::vector<uint32_t> widened;
    if (!indices)
        indices = (widened = mesh->indices.widened()).data();
    // Always 32-bit on the GPU, which lets drawIndices use GL_UNSIGNED_INT and a byte offset of
    // four per index.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * sizeof(uint32_t)), indices, GL_STATIC_DRAW);
    glBindVertexArray(0);

    uploadMorphs(*mesh, *gpu);
    GpuMesh* out = gpu.get();
    meshes_[owner.get()] = std::move(gpu);
    return out;
}

// Stores two RGBA32F texels per target and vertex, position delta then normal delta, at texel
// (target x vertexCount + vertex) x 2, as the vertex stage reads them. For example, with 100
// vertices, target 2 and vertex 7 use texels 414 and 415.
void CSceneRenderer::uploadMorphs(const ModelMesh& mesh, GpuMesh& gpu)
{
    const size_t floats = mesh.morphs.size() * mesh.vertices.size() * 8;
    // Nothing is made for meshes with no targets or no vertices.
    if (floats == 0)
        return;
    // Per target, per vertex: the position delta, then the normal delta (four floats each), written where the
    // buffer lies: a model's deltas may be most of it, and a copy made first would double what the upload
    // touches.
    const auto fill = [&](float* to) {
        for (const ModelMorphTarget& target : mesh.morphs)
            for (size_t i = 0; i < mesh.vertices.size(); ++i, to += 8)
            {
                // Targets shorter than the vertex list are padded with zero deltas.
                const Vector3D p = i < target.positions.size() ? target.positions[i] : Vector3D();
                const Vector3D n = i < target.normals.size() ? target.normals[i] : Vector3D();
                const float delta[8] = {p.x, p.y, p.z, 0.0f, n.x, n.y, n.z, 0.0f};
                std::memcpy(to, delta, sizeof delta);
            }
    };
    const auto bytes = GLsizeiptr(floats * sizeof(float));
    glGenBuffers(1, &gpu.morphBuffer);
    glGenTextures(1, &gpu.morphTexture);
    glBindBuffer(GL_TEXTURE_BUFFER, gpu.morphBuffer);
    glBufferData(GL_TEXTURE_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
    // Writes straight into mapped storage; when mapping fails, a staged copy is uploaded instead.
    if (void* mapped = glMapBufferRange(GL_TEXTURE_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))
    {
        fill(static_cast<float*>(mapped));
        glUnmapBuffer(GL_TEXTURE_BUFFER);
    }
    else
    {
        std::vector<float> staged(floats);
        fill(staged.data());
        glBufferSubData(GL_TEXTURE_BUFFER, 0, bytes, staged.data());
    }
    glBindTexture(GL_TEXTURE_BUFFER, gpu.morphTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, gpu.morphBuffer);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
}

// Releases uploads whose geometry owner has been freed; draw runs it first, so entries for freed
// meshes go before any new upload.
void CSceneRenderer::dropStaleMeshes()
{
    for (auto it = meshes_.begin(); it != meshes_.end();)
        if (it->second->owner.expired())
        {
            it->second->release();
            it = meshes_.erase(it);
        }
        else
            ++it;
}

void CSceneRenderer::setBlend(int mode)
{
    // Modes outside 0 to 5 fall back to 1. The FragmentOutput returned tells the fragment stage to
    // multiply the colour by alpha (1), fade it toward white by alpha (2), or leave it.
    const FragmentOutput output = ApplyBlendMode(mode >= 0 && mode <= 5 ? mode : 1);
    glUniform1i(program_["uOutput"], int(output));
}

void CSceneRenderer::setFrameUniforms()
{
    // With row vectors, view * projection applies the view first, then the projection.
    const Matrix4x4 viewProjection = view_ * projection_;
    glUniformMatrix4fv(program_["uViewProjection"], 1, GL_FALSE, &viewProjection.m[0][0]);
    glUniform3f(program_["uLightDirection"], lightDirection_.x, lightDirection_.y, lightDirection_.z);
    glUniform3f(program_["uLightColour"], lightColour_.x, lightColour_.y, lightColour_.z);
    // The camera's position is the translation of the inverse view.
    const Vector3D eye = view_.Inverse().GetPosition();
    glUniform3f(program_["uEye"], eye.x, eye.y, eye.z);
    // Row vectors: the rotation's rows read in GLSL as columns, so m * d is d x the view's rotation.
    const float rotation[9] = {view_._11, view_._12, view_._13, view_._21, view_._22,
                               view_._23, view_._31, view_._32, view_._33};
    glUniformMatrix3fv(program_["uViewRotation"], 1, GL_FALSE, rotation);
    glUniform3f(program_["uFogColour"], fog_.colour.x, fog_.colour.y, fog_.colour.z);
    glUniform2f(program_["uFogRange"], fog_.nearDistance, fog_.farDistance);
    const int count = int(pointLights_.size());
    glUniform1i(program_["uPointCount"], count);
    std::vector<float> positions, colours, falloffs;
    for (const PointLight& light : pointLights_)
    {
        positions.insert(positions.end(), {light.position.x, light.position.y, light.position.z});
        colours.insert(colours.end(), {light.colour.x, light.colour.y, light.colour.z});
        // Range, full-strength distance and zero distance. For example, range 10 with near 0.2 and
        // far 0.8 gives (10, 2, 8), and the fragment stage's falloff at distance 5 is (8 - 5) / (8
        // - 2) = 0.5.
        falloffs.insert(falloffs.end(),
                        {light.range, light.nearAttenuation * light.range, light.farAttenuation * light.range});
    }
    // With no lights the shader's loop reads none of the arrays, so they are left as they were.
    if (count > 0)
    {
        glUniform3fv(program_["uPointPosition"], count, positions.data());
        glUniform3fv(program_["uPointColour"], count, colours.data());
        glUniform3fv(program_["uPointFalloff"], count, falloffs.data());
    }
}

// Binds a map to a unit with the sampler for its addressing modes and sets its flag uniform by
// whether a texture ended up bound. scene binds the copy of the target made by copyScene in place
// of the texture. A texture that own() does not return as a CTexture binds 0.
void CSceneRenderer::bindMap(const Program& program, int unit, const char* flag, ITexture* texture,
                             bool scene, const TextureAddress* address)
{
    CTexture* ours = device_->own(texture);
    const GLuint name = scene ? sceneCopy_ : ours ? ours->glTexture() : 0;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, name);
    // Sampler address[0] x 3 + address[1]; without an address, sampler 0 repeats in both
    // directions.
    glBindSampler(GLuint(unit), samplers_[address ? int(address[0]) * 3 + int(address[1]) : 0]);
    if (flag)
        glUniform1i(program[flag], name ? 1 : 0);
}

// Copies the target's current picture into sceneCopy_ before the scene draws over it, and only
// when some subset's diffuse or second map asks for the scene. The copy texture is reallocated
// only when the size changes. The result tells whether a copy was made.
bool CSceneRenderer::copyScene(CTexture* target)
{
    const auto wants = [](const SubsetDraw& item) {
        const DiffuseMapParam& d = item.material.diffuseMap;
        return d.enable && (d.sceneFlag || (d.secondEnable && d.secondSceneFlag));
    };
    if (std::none_of(subsets_.begin(), subsets_.end(), wants) && std::none_of(drawToEnd_.begin(), drawToEnd_.end(), wants))
        return false;
    const int width = target->getSize()[0], height = target->getSize()[1];
    if (!sceneCopy_)
    {
        glGenTextures(1, &sceneCopy_);
        glGenFramebuffers(1, &sceneCopyFramebuffer_);
    }
    glBindTexture(GL_TEXTURE_2D, sceneCopy_);
    if (sceneCopySize_[0] != width || sceneCopySize_[1] != height)
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        sceneCopySize_[0] = width, sceneCopySize_[1] = height;
        glBindFramebuffer(GL_FRAMEBUFFER, sceneCopyFramebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneCopy_, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneCopyFramebuffer_);
    // Same size on both sides, so nearest filtering copies texel for texel.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return true;
}

// Sets every material uniform of the scene program and binds its maps. Without a material, as for
// sprites, a white default is used, and fog and shadow reception are forced off.
void CSceneRenderer::setMaterialUniforms(const MaterialState* material)
{
    static const MaterialState plain = [] {
        MaterialState s;
        s.diffuseColor.color = {1.0f, 1.0f, 1.0f, 1.0f};
        return s;
    }();
    const MaterialState& m = material ? *material : plain;
    const DiffuseMapParam& dm = m.diffuseMap;
    bindMap(program_, DiffuseUnit, "uTextured", dm.enable ? m.diffuseTexture.get() : nullptr,
            dm.enable && dm.sceneFlag, m.diffuseAddress);
    bindMap(program_, SecondUnit, "uSecondTextured", dm.secondEnable ? m.secondDiffuseTexture.get() : nullptr,
            dm.enable && dm.secondEnable && dm.secondSceneFlag);
    glUniform1f(program_["uSecondPower"], m.diffuseMap.secondPower);
    bindMap(program_, SpecularUnit, "uSpecularMapped",
            m.specularMap.enable ? m.specularTexture.get() : nullptr);
    bindMap(program_, ToonUnit, "uToon", m.toon.enable ? m.toonTexture.get() : nullptr);
    bindMap(program_, NormalUnit, "uNormalMapped", m.normalMap.enable ? m.normalTexture.get() : nullptr);
    const ReflectionMapParam& rm = m.reflectionMap;
    const bool reflects = rm.enable && m.reflectionTexture;
    bindMap(program_, ReflectionUnit, nullptr, reflects ? m.reflectionTexture.get() : nullptr);
    // Types other than 1 and 2 are drawn as type 0, added; no reflection texture means -1, none.
    glUniform1i(program_["uReflectionType"], !reflects ? -1 : rm.type == 1 || rm.type == 2 ? rm.type : 0);
    glUniform1f(program_["uReflectionPower"], rm.power);
    glUniform2f(program_["uBumpUvOffset"], m.bumpUVOffset[0], m.bumpUVOffset[1]);
    // Back to unit 0, so later texture binds outside bindMap do not land on the reflection unit.
    glActiveTexture(GL_TEXTURE0);
    glUniform2f(program_["uColourUvOffset"], m.colorUVOffset[0], m.colorUVOffset[1]);
    glUniform2f(program_["uExtraUvOffset"], m.extraUVOffset[0], m.extraUVOffset[1]);
    setDiffuseCoordinates(program_, m);
    const ColorF& d = m.diffuseColor.color;
    glUniform4f(program_["uDiffuse"], d.r, d.g, d.b, d.a);
    const ColorF& a = m.ambientColor.color;
    glUniform3f(program_["uAmbient"], a.r, a.g, a.b);
    const ColorF& e = m.emissiveColor.color;
    glUniform3f(program_["uEmissive"], e.r, e.g, e.b);
    const SpecularColorParam& sp = m.specularColor;
    // Negative shininess becomes 0, which the fragment stage treats as no highlight.
    glUniform4f(program_["uSpecular"], sp.color.r, sp.color.g, sp.color.b, std::max(sp.shininess, 0.0f));
    glUniform2f(program_["uSpecularShape"], std::clamp(sp.diffusion, 0.0f, 1.0f), std::clamp(sp.sharpness, 0.0f, 1.0f));
    const HemisphereLightParam& h = m.hemisphereLight;
    glUniform1i(program_["uHemisphere"], h.enable ? 1 : 0);
    const Vector3D up = h.up.LengthSq() > 0.0f ? h.up.GetNormalize() : Vector3D(0.0f, 1.0f, 0.0f);
    glUniform3f(program_["uHemisphereUp"], up.x, up.y, up.z);
    glUniform3f(program_["uSky"], h.skyColor.r * h.power, h.skyColor.g * h.power, h.skyColor.b * h.power);
    glUniform3f(program_["uGround"], h.groundColor.r * h.power, h.groundColor.g * h.power,
                h.groundColor.b * h.power);
    const RimLightParam& r = m.rimLight;
    glUniform1i(program_["uRim"], r.enable ? 1 : 0);
    glUniform3f(program_["uRimColour"], r.color.r, r.color.g, r.color.b);
    // The lower bound keeps the rim's smoothstep edges apart: a range of 0 would make them equal.
    glUniform1f(program_["uRimRange"], std::clamp(r.range, 0.001f, 1.0f));
    glUniform1i(program_["uRimLit"], r.effectiveLight ? 1 : 0);
    glUniform1i(program_["uFog"], material && m.fog && fog_.enabled ? 1 : 0);
    const ShadowParam& sh = m.shadow;
    glUniform1i(program_["uShadowed"], material && shadowDrawn_ && receives(m) ? 1 : 0);
    glUniform4f(program_["uShadowColour"], sh.color.r, sh.color.g, sh.color.b, std::clamp(sh.strength, 0.0f, 1.0f));
    glUniform1f(program_["uShadowOffset"], sh.offset);
    // The 0 to 255 test scaled to alpha, so 128 discards alpha below about 0.502.
    glUniform1f(program_["uAlphaTest"], float(std::clamp(m.alphaTest, 0, 255)) / 255.0f);
}

// uDiffuseSet 1 reads the second texture-coordinate set. The two rows are an affine 2x3 transform,
// so diffuseUvTransform must hold six floats; rows (1,0,0) and (0,1,0) leave the coordinates as
// they are.
void CSceneRenderer::setDiffuseCoordinates(const Program& program, const MaterialState& m)
{
    glUniform1i(program["uDiffuseSet"], m.diffuseTexCoord);
    glUniform3fv(program["uDiffuseUvRows"], 2, m.diffuseUvTransform);
}

// Sets the world or skinning, the morphs and the vertex array for one mesh draw on the given
// program, which must be in use.
void CSceneRenderer::bindGeometry(const Program& program, const MeshDraw& draw, const GpuMesh& gpu)
{
    const bool skinned = !draw.palette.empty();
    glUniform1i(program["uSkinned"], skinned ? 1 : 0);
    glUniformMatrix4fv(program["uWorld"], 1, GL_FALSE, &draw.world.m[0][0]);
    if (skinned)
    {
        glBindBuffer(GL_TEXTURE_BUFFER, bonesBuffer_);
        // Each matrix becomes four RGBA32F texels, so joint j's matrix sits at texels 4j to 4j+3.
        // The shader divides the blend by the weight sum: weights 0.6 and 0.6 act as 0.5 each, and
        // a zero sum falls back to uWorld.
        glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(draw.palette.size() * sizeof(Matrix4x4)), draw.palette.data(),
                     GL_STREAM_DRAW);
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
        glActiveTexture(GL_TEXTURE0 + BonesUnit);
        glBindTexture(GL_TEXTURE_BUFFER, bonesTexture_);
    }
    // Only when the upload has morph data; otherwise the weights are ignored.
    const int morphs = gpu.morphTexture ? int(draw.morphs.size()) : 0;
    glUniform1i(program["uMorphCount"], morphs);
    if (morphs > 0)
    {
        int targets[MaxMorphs] = {};
        float weights[MaxMorphs] = {};
        for (int i = 0; i < morphs; ++i)
            targets[i] = draw.morphs[size_t(i)].first, weights[i] = draw.morphs[size_t(i)].second;
        glUniform1iv(program["uMorphTarget"], morphs, targets);
        glUniform1fv(program["uMorphWeight"], morphs, weights);
        glUniform1i(program["uVertexCount"], GLint(draw.mesh->vertices.size()));
        glActiveTexture(GL_TEXTURE0 + MorphsUnit);
        glBindTexture(GL_TEXTURE_BUFFER, gpu.morphTexture);
    }
    // Model vertices have z mirrored against the library's axes.
    glUniform3f(program["uAxes"], 1.0f, 1.0f, -1.0f);
    glBindVertexArray(gpu.array);
    // What the vertices lack reads as zero, a colour as white (the values are not the vertex array's).
    glVertexAttrib3f(1, 0.0f, 0.0f, 0.0f);
    glVertexAttrib2f(2, 0.0f, 0.0f);
    glVertexAttribI4ui(3, 0, 0, 0, 0);
    glVertexAttrib4f(4, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(5, 1.0f, 1.0f, 1.0f, 1.0f);
    // A zero tangent makes the fragment stage skip the normal map for meshes without tangent data.
    glVertexAttrib4f(6, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib2f(7, 0.0f, 0.0f);
}

// Computes tangents once per upload and records them at location 6 of its vertex array, tightly
// packed. drawSubset calls this only when the mesh data has no tangent attribute.
void CSceneRenderer::addTangents(GpuMesh& gpu, const ModelMesh& mesh)
{
    const std::vector<float> tangents = tangentsOf(mesh);
    glBindVertexArray(gpu.array);
    glGenBuffers(1, &gpu.tangents);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.tangents);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(tangents.size() * sizeof(float)), tangents.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(6);
    glBindVertexArray(0);
}

void CSceneRenderer::drawIndices(const ModelSubset& subset)
{
    // Byte offset into the 32-bit element buffer: firstIndex 300 starts at byte 1200.
    glDrawElements(GL_TRIANGLES, GLsizei(subset.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(size_t(subset.firstIndex) * sizeof(uint32_t)));
}

// Draws one subset with the scene program: geometry and material uniforms, blend, face winding,
// culling and depth writes, then the toon outline when the material has one.
void CSceneRenderer::drawSubset(const SubsetDraw& item)
{
    const MeshDraw& draw = meshDraws_[item.mesh];
    // Uploads the mesh here if this is its first draw.
    GpuMesh& gpu = *gpuMesh(draw.mesh);
    const MaterialState& m = item.material;
    if (m.normalMap.enable && m.normalTexture && !gpu.tangents &&
        !draw.mesh->vertices.attribute(ModelVertices::Tangent).bytes)
        addTangents(gpu, *draw.mesh);
    bindGeometry(program_, draw, gpu);

    setMaterialUniforms(&m);
    glUniform1i(program_["uLightMode"], 1);
    setBlend(m.blendMode);
    // A mirrored placement turns the winding over: its front faces are the other way round on screen.
    glFrontFace(draw.mirrored ? GL_CCW : GL_CW);
    // Cull mode 0 draws both sides, 2 culls front faces and any other value culls back faces.
    if (m.cullMode == 0)
        glDisable(GL_CULL_FACE);
    else
    {
        glEnable(GL_CULL_FACE);
        glCullFace(m.cullMode == 2 ? GL_FRONT : GL_BACK);
    }
    glDepthMask(m.zWrite ? GL_TRUE : GL_FALSE);
    drawIndices(*item.subset);
    // The toon outline: the back faces pushed out by the edge power in pixels, in the edge colour.
    if (m.toon.enable && m.toon.edgePower > 0.0f)
    {
        // Only back faces are drawn, and the vertex stage pushes them outward along the
        // screen-projected normal by edgePower pixels: the offset is 2 x width / target size in
        // clip units per w. For example, width 1 on a 1920-wide target moves 2 / 1920, one pixel.
        glUniform1i(program_["uEdgePass"], 1);
        glUniform1f(program_["uEdgeWidth"], m.toon.edgePower);
        glUniform3f(program_["uEdgeColour"], m.toon.edgeColor.r, m.toon.edgeColor.g, m.toon.edgeColor.b);
        bindMap(program_, EdgeUnit, "uEdgeTextured", m.toonEdgeTexture.get());
        glActiveTexture(GL_TEXTURE0);
        // The outline uses blend mode 0, whatever the material's blend.
        setBlend(0);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        drawIndices(*item.subset);
        // Reset, so the next draw is neither an outline nor pushed out.
        glUniform1i(program_["uEdgePass"], 0);
        glUniform1f(program_["uEdgeWidth"], 0.0f);
    }
    // Restores the default winding that draw set, in case the placement was mirrored.
    glFrontFace(GL_CW);
}

void CSceneRenderer::drawSprite(const SpriteQuads& quads)
{
    // Corners beyond the last whole group of four are ignored.
    const size_t quadCount = quads.corners.size() / 4;
    std::vector<GpuVertex> vertices(quadCount * 4);
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const SpriteCorner& c = quads.corners[i];
        vertices[i] = {{c.position.x, c.position.y, c.position.z},
                       {0.0f, 0.0f, -1.0f},
                       {c.u, c.v},
                       {0, 0, 0, 0},
                       {0.0f, 0.0f, 0.0f, 0.0f},
                       {c.colour[0], c.colour[1], c.colour[2], c.colour[3]},
                       {0.0f, 0.0f, 0.0f, 0.0f}};
    }
    glBindVertexArray(spriteArray_);
    glBindBuffer(GL_ARRAY_BUFFER, spriteBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GpuVertex)), vertices.data(), GL_STREAM_DRAW);
    // The index pattern is the same for every quad, so a buffer made for more quads also serves
    // fewer, and it is rebuilt only when a set needs more. The element buffer was recorded in the
    // sprite vertex array by build.
    if (spriteIndexQuads_ < quadCount)
    {
        std::vector<uint32_t> indices;
        for (uint32_t q = 0; q < quadCount; ++q)
            indices.insert(indices.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 2, 4 * q + 1, 4 * q + 3});
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
        spriteIndexQuads_ = quadCount;
    }
    glEnableVertexAttribArray(5);
    // Sprite corners are already in world space, and their z is not mirrored.
    const Matrix4x4 identity;
    glUniformMatrix4fv(program_["uWorld"], 1, GL_FALSE, &identity.m[0][0]);
    glUniform3f(program_["uAxes"], 1.0f, 1.0f, 1.0f);
    glUniform1i(program_["uSkinned"], 0);
    glUniform1i(program_["uMorphCount"], 0);
    // Resets every material uniform to the plain white default; the sprite's texture and clamped
    // sampler then replace the diffuse binding.
    setMaterialUniforms(nullptr);
    glActiveTexture(GL_TEXTURE0 + DiffuseUnit);
    glBindTexture(GL_TEXTURE_2D, quads.texture->glTexture());
    glBindSampler(DiffuseUnit, samplers_[SpriteSampler]);
    glUniform1i(program_["uTextured"], 1);
    // Lit sprites are tinted by the light's colour only (mode 2); others are unlit.
    glUniform1i(program_["uLightMode"], quads.lit ? 2 : 0);
    setBlend(quads.blendMode);
    glDisable(GL_CULL_FACE);
    // Each sprite set chooses its own depth test, so it is set on every call.
    if (quads.depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(quads.depthWrite ? GL_TRUE : GL_FALSE);
    glDrawElements(GL_TRIANGLES, GLsizei(quadCount * 6), GL_UNSIGNED_INT, nullptr);
}

// Draws one subset into the shadow map, choosing the alpha-tested depth program when the material
// can discard.
void CSceneRenderer::drawShadowCaster(const SubsetDraw& item)
{
    const MaterialState& m = item.material;
    // A negative alpha fails even a test of 0, as in the scene shader.
    const bool tested = m.alphaTest > 0 || m.diffuseColor.color.a < 0.0f;
    // For example, alphaTest 0 with diffuse alpha -0.5 is tested, and every pixel then fails
    // because -0.5 < 0.
    const Program& program = tested ? alphaTestedShadowProgram_ : shadowProgram_;
    glUseProgram(program.id);
    const MeshDraw& draw = meshDraws_[item.mesh];
    bindGeometry(program, draw, *gpuMesh(draw.mesh));
    if (tested)
    {
        const DiffuseMapParam& dm = m.diffuseMap;
        bindMap(program, DiffuseUnit, "uTextured", dm.enable ? m.diffuseTexture.get() : nullptr,
                dm.enable && dm.sceneFlag, m.diffuseAddress);
        glActiveTexture(GL_TEXTURE0);
        glUniform2f(program["uColourUvOffset"], m.colorUVOffset[0], m.colorUVOffset[1]);
        setDiffuseCoordinates(program, m);
        glUniform1f(program["uDiffuseAlpha"], m.diffuseColor.color.a);
        glUniform1f(program["uAlphaTest"], float(std::clamp(m.alphaTest, 0, 255)) / 255.0f);
    }
    drawIndices(*item.subset);
}

// Collects casters and the corners of everything that casts or receives, fits an orthographic
// light view around them and draws the casters' depth. Returns false, leaving uShadowed off, when
// shadows are off, nothing casts, nothing receives, or the framebuffer is incomplete. Otherwise it
// binds the map and its matrix for the scene program.
bool CSceneRenderer::drawShadowMap()
{
    std::vector<const SubsetDraw*> casters;
    bool anyReceiver = false;
    std::vector<Vector3D> points;
    for (const auto* list : {&subsets_, &drawToEnd_})
        for (const SubsetDraw& item : *list)
        {
            const bool cast = casts(item.material), receive = receives(item.material);
            if (cast)
                casters.push_back(&item);
            anyReceiver = anyReceiver || receive;
            if (cast || receive)
                points.insert(points.end(), std::begin(meshDraws_[item.mesh].corners),
                              std::end(meshDraws_[item.mesh].corners));
        }
    if (!shadow_.enabled || casters.empty() || !anyReceiver)
        return false;
    // Sizes outside 64 to 4096 are clamped; the texture is reallocated only when the clamped size
    // changes.
    const int size = std::clamp(shadow_.size, 64, 4096);
    if (!shadowTexture_)
    {
        glGenTextures(1, &shadowTexture_);
        glGenFramebuffers(1, &shadowFramebuffer_);
    }
    if (shadowSize_ != size)
    {
        glBindTexture(GL_TEXTURE_2D, shadowTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
        // No colour buffer to draw into or read from, so a depth-only framebuffer can be complete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        shadowSize_ = size;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;

    // An orthographic view along the light over a sphere around everything that casts or receives.
    Vector3D low = points[0], high = points[0];
    // points holds at least one caster's eight corners here, so points[0] above exists.
    for (const Vector3D& p : points)
    {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const Vector3D centre = (low + high) * 0.5f;
    // Half the box's diagonal, the radius of a sphere around the box.
    const float radius = std::max((high - low).Length() * 0.5f, 1e-3f);
    // Direction from the light into the scene, turned by the shadow's offset angles.
    const Vector3D along = (lightDirection_ * -1.0f)
                               .TransformNormal(Matrix4x4::GetRotationZXY(shadow_.offsetDegrees.x, shadow_.offsetDegrees.y,
                                                                          shadow_.offsetDegrees.z))
                               .GetNormalize();
    // A near-vertical view swaps the up vector, since an up parallel to the view gives no valid
    // LookAt.
    const Vector3D up = std::fabs(along.y) > 0.99f ? Vector3D(0.0f, 0.0f, 1.0f) : Vector3D(0.0f, 1.0f, 0.0f);
    // The eye stands 2r back from the centre, and the depth range 0.5r to 3.5r covers the sphere's
    // 1r to 3r. For example, bounds from (0,0,0) to (2,2,1) give r = 1.5 and depths 0.75 to 5.25.
    const Matrix4x4 lightView = Matrix4x4().LookAt(centre - along * (radius * 2.0f), centre, up);
    const Matrix4x4 lightProjection = Matrix4x4().Ortho(radius * 2.0f, radius * 2.0f, radius * 0.5f, radius * 3.5f);
    shadowViewProjection_ = lightView * lightProjection;

    glViewport(0, 0, size, size);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // No culling: both faces of every caster write depth.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // drawShadowCaster may switch between the two depth programs, so both get the light's matrix
    // first.
    for (const Program* program : {&shadowProgram_, &alphaTestedShadowProgram_})
    {
        glUseProgram(program->id);
        glUniformMatrix4fv((*program)["uViewProjection"], 1, GL_FALSE, &shadowViewProjection_.m[0][0]);
    }
    for (const SubsetDraw* item : casters)
        drawShadowCaster(*item);
    glUseProgram(program_.id);
    glActiveTexture(GL_TEXTURE0 + ShadowUnit);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    // Sampler 0, so the map's own nearest filtering and clamped edges apply. With the default
    // depth range, the stored depth of this orthographic view is the p.z the fragment stage
    // computes.
    glBindSampler(ShadowUnit, 0);
    glActiveTexture(GL_TEXTURE0);
    glUniformMatrix4fv(program_["uShadowViewProjection"], 1, GL_FALSE, &shadowViewProjection_.m[0][0]);
    return true;
}

// Makes or resizes the multisampled colour and depth storage and the copy program on first need.
// Storage is reallocated only when size, sample count or format change. The framebuffer is left
// bound, and the result is its completeness.
bool CSceneRenderer::multisampleBuffer(int width, int height, int samples, GLenum format)
{
    if (!copyProgram_)
    {
        copyProgram_ = BuildGLProgram("scene copy", sceneHeader, copyVertexSource, copyFragmentSource);
        if (!copyProgram_)
            return false;
    }
    if (!multisampleFramebuffer_)
    {
        glGenFramebuffers(1, &multisampleFramebuffer_);
        glGenRenderbuffers(1, &multisampleColour_);
        glGenRenderbuffers(1, &multisampleDepth_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, multisampleFramebuffer_);
    if (multisampleSize_[0] != width || multisampleSize_[1] != height || multisampleSize_[2] != samples ||
        multisampleFormat_ != format)
    {
        // The formats of the picture and of the depth texture the resolving blit copies into.
        glBindRenderbuffer(GL_RENDERBUFFER, multisampleColour_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, multisampleDepth_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, multisampleColour_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, multisampleDepth_);
        multisampleSize_[0] = width, multisampleSize_[1] = height, multisampleSize_[2] = samples;
        multisampleFormat_ = format;
    }
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Fills the multisampled buffer with the picture it will be resolved into, so blended draws
// composite over it. The sprite vertex array is bound only because a core context draws only with
// one bound; the triangle comes from gl_VertexID. Afterwards the scene program is current again
// and depth testing is on.
void CSceneRenderer::copyIntoMultisample(GLuint picture)
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    // The copy writes no depth, so the scene starts from a cleared depth buffer.
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(copyProgram_);
    glUniform1i(glGetUniformLocation(copyProgram_, "uPicture"), DiffuseUnit);
    glActiveTexture(GL_TEXTURE0 + DiffuseUnit);
    glBindTexture(GL_TEXTURE_2D, picture);
    glBindSampler(DiffuseUnit, 0);
    glBindVertexArray(spriteArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(program_.id);
    glEnable(GL_DEPTH_TEST);
}

void CSceneRenderer::resolveMultisample(GLuint into, int width, int height)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampleFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into);
    // Nearest filtering, as a blit that includes depth requires; the sizes match, so each pixel's
    // samples are resolved in place.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    // Leaves into bound for both reading and drawing, ready for the post effects.
    glBindFramebuffer(GL_FRAMEBUFFER, into);
}

// Renders the gathered frame into target and returns whether its framebuffer was complete. An
// incomplete one draws nothing, but the lists are still cleared and the GL state is still reset
// for the quad renderer.
bool CSceneRenderer::draw(CTexture* target)
{
    if (!target || !program_.id || !target->framebuffer())
        return false;
    dropStaleMeshes();
    // "SCENE" maps show the target as it stands before the scene draws into it.
    copyScene(target);
    const int width = target->getSize()[0], height = target->getSize()[1];
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // The depth texture follows the target's size and is reallocated only when that size changes.
    if (depthSize_[0] != width || depthSize_[1] != height)
    {
        // A texture, so that soft particles can read the scene's depth after the capture.
        glBindTexture(GL_TEXTURE_2D, depthBuffer_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthBuffer_, 0);
        depthSize_[0] = width, depthSize_[1] = height;
    }
    // The target is attached for this draw only and detached before returning.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->glTexture(), 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        glViewport(0, 0, width, height);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // Front faces are the ones that wind counter-clockwise on screen, as model files wind them (their
        // mirrored axes drawn through the library's left-handed camera keep the picture the file's own camera
        // would see); with y negated on the way to the framebuffer that is OpenGL's clockwise.
        glFrontFace(GL_CW);
        glUseProgram(program_.id);
        setFrameUniforms();
        // Cleared before drawShadowMap so it reflects only this frame's result.
        shadowDrawn_ = false;
        glUniform1i(program_["uShadowed"], 0);
        glUniform1i(program_["uEdgePass"], 0);
        glUniform1f(program_["uEdgeWidth"], 0.0f);
        shadowDrawn_ = drawShadowMap();
        const GLuint into = sceneFramebuffer(framebuffer_, width, height);
        // Anti-aliased: drawn into a multisampled copy of the picture it goes over (the target's, or the post
        // effects' scene buffer), resolved into it afterwards.
        const int samples = device_->sceneSamples();
        // When post effects are on, the scene is drawn into their buffer and the multisampled
        // buffer takes a float format.
        const bool toPost = into != framebuffer_;
        const bool multisampled =
            samples > 1 && multisampleBuffer(width, height, samples, toPost ? GL_RGBA16F : GL_RGBA8);
        // The scene program must be in use for the uniforms set below, and drawShadowMap may have
        // left another one current.
        glUseProgram(program_.id);
        glBindFramebuffer(GL_FRAMEBUFFER, multisampled ? multisampleFramebuffer_ : into);
        glViewport(0, 0, width, height);
        if (multisampled)
            copyIntoMultisample(toPost ? post_->sceneTexture() : target->glTexture());
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glUniform2f(program_["uTargetSize"], float(width), float(height));
        glUniform1i(program_["uEdgePass"], 0);
        glUniform1f(program_["uEdgeWidth"], 0.0f);

        // Opaque subsets first, in the order added, with depth writes as their materials choose.
        for (const SubsetDraw& item : subsets_)
            if (item.material.blendMode == 0)
                drawSubset(item);
        std::vector<const SubsetDraw*> blended;
        for (const SubsetDraw& item : subsets_)
            if (item.material.blendMode != 0)
                blended.push_back(&item);
        // Farthest first by the view depth measured when the mesh was added; equal depths keep the
        // order added.
        std::stable_sort(blended.begin(), blended.end(),
                         [](const SubsetDraw* a, const SubsetDraw* b) { return a->depth > b->depth; });
        for (const SubsetDraw* item : blended)
            drawSubset(*item);
        // Draw-to-end subsets follow in the order added, unsorted and after every blended subset.
        for (const SubsetDraw& item : drawToEnd_)
            drawSubset(item);

        std::vector<const SpriteQuads*> sprites;
        std::vector<float> depths;
        for (const SpriteQuads& quads : sprites_)
            sprites.push_back(&quads);
        const auto depthOf = [this](const SpriteQuads* q) {
            Vector3D sum;
            for (const SpriteCorner& c : q->corners)
                sum = sum + c.position;
            return viewDepth(sum * (1.0f / float(q->corners.size())), view_);
        };
        // Sprites farthest first by their corners' mean view depth, which is recomputed in each
        // comparison.
        std::stable_sort(sprites.begin(), sprites.end(),
                         [&](const SpriteQuads* a, const SpriteQuads* b) { return depthOf(a) > depthOf(b); });
        for (const SpriteQuads* quads : sprites)
            drawSprite(*quads);
        if (multisampled)
            resolveMultisample(into, width, height);
        // Tells keptDepth where this draw's depth ended up.
        depthInPost_ = into != framebuffer_;
        if (depthInPost_)
            post_->finish(framebuffer_, projection_, postSettings_);
    }
    // What the quad renderer expects: no depth test or culling, its own bindings.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    // The loop below unbinds only 2D textures, so the bone and morph texture buffers are unbound
    // here.
    glActiveTexture(GL_TEXTURE0 + BonesUnit);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0 + MorphsUnit);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    for (int unit :
         {ReflectionUnit, ShadowUnit, NormalUnit, EdgeUnit, ToonUnit, SpecularUnit, SecondUnit, DiffuseUnit})
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(GLuint(unit), 0);
    }
    CheckGLErrors("drawing the 3D scene");
    // Empties this frame's meshes, subsets, sprites and point lights, so callers add them again
    // before the next draw.
    begin(view_, projection_, maxPointLights_);
    return complete;
}

} // namespace Kavro
