#pragma once

#include "scene/ModelData.h"
#include "scene/ModelFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Kavro
{

// An image a material uses, still encoded (PNG or JPEG); the resource decodes it with the device's codec.
// An image stored in the file lies in one of its buffers (ModelContents::buffers), read where it is; one
// given by URI keeps its own bytes.
struct ModelImage
{
    std::string name;
    int buffer = -1; // -1: the bytes are in encoded
    size_t offset = 0;
    size_t size = 0;
    std::vector<uint8_t> encoded;
};

struct NamedMotion
{
    std::string name;
    MotionClip clip;
};

// Everything a glTF binary file holds that the library uses, in the library's axes (see kavro/README.md).
struct ModelContents
{
    // The default scene's name, or empty.
    std::string name;
    std::vector<ModelFrameData> frames;
    std::vector<ModelSkin> skins;
    std::vector<std::shared_ptr<ModelMesh>> meshes;
    std::vector<NamedMotion> motions;
    std::vector<ModelImage> images;
    // The file's buffers, which the images point into and the meshes' vertices read. The one the binary
    // chunk holds is that piece of the file's bytes as read, so it keeps the whole file alive.
    std::vector<SharedModelBytes> buffers;
    // Per mesh, per material of the mesh: the image of its base colour texture, or -1.
    std::vector<std::vector<int>> materialImages;
};

// The encoded bytes of an image of contents.
std::span<const uint8_t> ModelImageBytes(const ModelContents& contents, const ModelImage& image);

// Reads a file a glTF file refers to by a relative URI (path relative to the model's folder); false when
// it cannot be read.
using ModelFileReader = std::function<bool(const std::string& path, std::vector<uint8_t>& out)>;

// Reads a glTF 2.0 binary (".glb") file held in memory, whose binary chunk out then reads in place. folder
// is the model's folder for relative URIs (empty: none); file names the meshes' source file. The bytes are
// untrusted: every index, range and count is checked, and a broken file gives false (out unchanged) with
// the reason in error.
bool ReadGltfModel(const ModelBytes& glb, const std::string& folder, const std::string& file,
                   const ModelFileReader& readFile, ModelContents& out, std::string* error = nullptr);

// Rate at which glTF animations are sampled into motions (frames per second).
inline constexpr float GltfMotionFrameRate = 30.0f;

} // namespace Kavro
