/*
 * Sizes what a model's meshes, morph targets and textures cost against the budgets in
 * kavro/Limits.h. ModelHoldings adds these sizes up and keeps sets of the geometry and texture
 * keys it has already charged, so anything shared is counted once. refusal compares the totals
 * with an earlier snapshot to decide whether an addition may go ahead.
 */
#include "scene/ModelBudget.h"

#include <kavro/Limits.h>

namespace Kavro
{

size_t MeshUploadBytes(const ModelMesh& mesh)
{
    // Each index is widened to 4 bytes. Each vertex of each target takes 32 bytes, a position and
    // a normal delta of four floats each: 2 targets over 100 vertices add 6400 bytes.
    size_t bytes = mesh.indices.size() * sizeof(uint32_t) + mesh.morphs.size() * mesh.vertices.size() * 32;
    for (const VertexByteRange& range : mesh.vertices.byteRanges())
        bytes += range.end - range.begin;
    return bytes;
}

size_t MeshOwnBytes(const ModelMesh& mesh)
{
    return sizeof(ModelMesh) + mesh.subsets.size() * sizeof(ModelSubset) + mesh.materials.size() * sizeof(ModelMaterial);
}

size_t MorphDeltaBytes(size_t targets, size_t vertices)
{
    // A position and a normal Vector3D for each vertex of each target.
    return targets * vertices * 2 * sizeof(Vector3D);
}

size_t MeshMorphBytes(const ModelMesh& mesh)
{
    size_t bytes = 0;
    for (const ModelMorphTarget& target : mesh.morphs)
        bytes += (target.positions.size() + target.normals.size()) * sizeof(Vector3D);
    return bytes;
}

size_t TextureBytes(int64_t width, int64_t height)
{
    // A side of zero or less gives 0; otherwise 4 bytes a texel, so 256 x 256 takes 262144.
    return width > 0 && height > 0 ? size_t(width) * size_t(height) * 4 : 0;
}

std::string PastModelBytes()
{
    return "more than the " + std::to_string(MaxModelBytes / MiB) + " MiB a model may take";
}

std::string PastModelTextureBytes()
{
    return "more than the " + std::to_string(MaxModelTextureBytes / MiB) + " MiB a model's textures may take";
}

std::string PastModelDrawnCorners()
{
    return "more than " + std::to_string(MaxModelDrawnCorners) + " triangle corners a frame";
}

void ModelHoldings::addFrames(size_t count)
{
    bytes_ += count * sizeof(ModelFrameData);
}

void ModelHoldings::addMesh(const ModelMesh& mesh)
{
    // The renderer keys its uploads the same way; meshes sharing one hold the same morph targets.
    const void* upload = mesh.geometry ? static_cast<const void*>(mesh.geometry.get()) : &mesh;
    bytes_ += MeshOwnBytes(mesh);
    // Only the first mesh with a given upload key pays for vertices and morphs. Later sharers add
    // only their own bytes.
    if (uploads_.insert(upload).second)
        bytes_ += MeshUploadBytes(mesh) + MeshMorphBytes(mesh);
    // Corners count for every mesh, even with shared geometry, since each one is drawn.
    corners_ += mesh.indices.size();
    // All seven texture slots are charged through addTexture, keyed by the texture object.
    for (const ModelMaterial& material : mesh.materials)
        for (const Ref<ITexture>* texture :
             {&material.state.diffuseTexture, &material.state.secondDiffuseTexture, &material.state.specularTexture,
              &material.state.normalTexture, &material.state.reflectionTexture, &material.state.toonTexture,
              &material.state.toonEdgeTexture})
            if (ITexture* t = texture->get())
                addTexture(t, TextureBytes(t->getSize()[0], t->getSize()[1]));
}

void ModelHoldings::addTexture(const void* key, size_t bytes)
{
    if (textures_.insert(key).second)
        textureBytes_ += bytes;
}

std::string ModelHoldings::refusal(const ModelHoldings& before, const std::string& subject) const
{
    // A budget is broken only when the total is above the limit and has grown since before. With a
    // limit of 100 and before at 120, a total of 120 passes but 121 is refused.
    const auto past = [](size_t now, size_t was, int64_t limit) { return now > size_t(limit) && now > was; };
    if (past(bytes_, before.bytes_, MaxModelBytes))
        return subject + " would need " + PastModelBytes();
    if (past(textureBytes_, before.textureBytes_, MaxModelTextureBytes))
        return subject + " would hold textures of " + PastModelTextureBytes();
    if (past(corners_, before.corners_, MaxModelDrawnCorners))
        return subject + " would draw " + PastModelDrawnCorners();
    return {};
}

} // namespace Kavro
