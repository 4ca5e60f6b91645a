#pragma once

// What a bare loop drawing with the scene renderer's own program (CSceneRenderer::program()) sets itself:
// the frame's camera and directional light, and a plain material as a model file without one gets (white,
// lit, its diffuse map or none, nothing else switched on). Vertices go up as the model file holds them:
// the vertex stage mirrors z into the library's axes, and front faces wind clockwise on the way to the
// framebuffer.

#include "render/GL.h"

#include <kavro/Matrix4x4.h>
#include <kavro/Vector3D.h>

namespace OrvaneBench
{

inline GLint UniformOf(GLuint program, const char* name)
{
    return glGetUniformLocation(program, name);
}

// program in use.
inline void SetBareSceneFrame(GLuint program, const Kavro::Matrix4x4& viewProjection, const Kavro::Vector3D& eye,
                              const Kavro::Vector3D& toLight, int width, int height)
{
    glUniformMatrix4fv(UniformOf(program, "uViewProjection"), 1, GL_FALSE, &viewProjection.m[0][0]);
    glUniform3f(UniformOf(program, "uEye"), eye.x, eye.y, eye.z);
    glUniform3f(UniformOf(program, "uLightDirection"), toLight.x, toLight.y, toLight.z);
    glUniform3f(UniformOf(program, "uLightColour"), 1.0f, 1.0f, 1.0f);
    glUniform2f(UniformOf(program, "uTargetSize"), float(width), float(height));
    glUniform3f(UniformOf(program, "uAxes"), 1.0f, 1.0f, -1.0f);
    glFrontFace(GL_CW);
}

// program in use; skinned: its palette at the bones unit; textured: its map at the diffuse unit.
inline void SetBarePlainMaterial(GLuint program, bool skinned, bool textured)
{
    const Kavro::Matrix4x4 identity;
    glUniformMatrix4fv(UniformOf(program, "uWorld"), 1, GL_FALSE, &identity.m[0][0]);
    glUniform1i(UniformOf(program, "uSkinned"), skinned ? 1 : 0);
    glUniform1i(UniformOf(program, "uMorphCount"), 0);
    glUniform1f(UniformOf(program, "uEdgeWidth"), 0.0f);
    glUniform1i(UniformOf(program, "uEdgePass"), 0);
    for (const char* off : {"uSecondTextured", "uSpecularMapped", "uNormalMapped", "uHemisphere", "uRim", "uToon",
                            "uFog", "uOutput", "uShadowed"})
        glUniform1i(UniformOf(program, off), 0);
    glUniform1i(UniformOf(program, "uTextured"), textured ? 1 : 0);
    const float uvRows[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}; // the first coordinates as they stand
    glUniform1i(UniformOf(program, "uDiffuseSet"), 0);
    glUniform3fv(UniformOf(program, "uDiffuseUvRows"), 2, uvRows);
    glUniform2f(UniformOf(program, "uColourUvOffset"), 0.0f, 0.0f);
    glUniform1i(UniformOf(program, "uReflectionType"), -1);
    glUniform4f(UniformOf(program, "uDiffuse"), 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform3f(UniformOf(program, "uAmbient"), 0.0f, 0.0f, 0.0f);
    glUniform3f(UniformOf(program, "uEmissive"), 0.0f, 0.0f, 0.0f);
    glUniform4f(UniformOf(program, "uSpecular"), 0.0f, 0.0f, 0.0f, 0.0f);
    glUniform1f(UniformOf(program, "uAlphaTest"), 0.0f);
    glUniform1i(UniformOf(program, "uLightMode"), 1);
    glUniform1i(UniformOf(program, "uPointCount"), 0);
    glDisable(GL_BLEND);
}

} // namespace OrvaneBench
