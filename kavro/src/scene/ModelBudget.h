#pragma once

#include "scene/ModelData.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace Kavro
{

// How much of a model's budgets (kavro/Limits.h) what it holds takes: the bytes made for drawing it, its
// decoded textures, and the triangle corners it draws a frame. The model reader charges a file as it reads
// it; a loaded model counts what it holds before it takes more (a morph file, another file's meshes).

// What the renderer uploads for a mesh: its vertex ranges, its indices widened to 32 bits, and a position
// and a normal delta of four floats per vertex and morph target.
size_t MeshUploadBytes(const ModelMesh& mesh);
// What a mesh keeps of its own besides the file's bytes and its morph deltas.
size_t MeshOwnBytes(const ModelMesh& mesh);
// The deltas of targets morph targets over vertices vertices: a position and a normal each.
size_t MorphDeltaBytes(size_t targets, size_t vertices);
// The deltas of a mesh's morph targets, each target for itself.
size_t MeshMorphBytes(const ModelMesh& mesh);
// A texture of width x height decoded.
size_t TextureBytes(int64_t width, int64_t height);

// How a refusal ends, one for each budget: "more than the 256 MiB a model may take".
std::string PastModelBytes();
std::string PastModelTextureBytes();
std::string PastModelDrawnCorners();

// What a model's frames and meshes hold, as the budgets count it: what meshes share (geometry uploaded once
// with its morph targets, a texture) counts once.
class ModelHoldings
{
public:
    void addFrames(size_t count);
    void addMesh(const ModelMesh& mesh);
    // A texture of bytes, once for each key.
    void addTexture(const void* key, size_t bytes);

    size_t bytes() const { return bytes_; }
    size_t textureBytes() const { return textureBytes_; }
    size_t corners() const { return corners_; }
    // Why a model holding this in place of before goes past a budget, or further past one it was past
    // already, said of subject ("the model with this morph"); empty when it does not.
    std::string refusal(const ModelHoldings& before, const std::string& subject) const;

private:
    size_t bytes_ = 0;
    size_t textureBytes_ = 0;
    size_t corners_ = 0;
    std::set<const void*> uploads_, textures_;
};

} // namespace Kavro
