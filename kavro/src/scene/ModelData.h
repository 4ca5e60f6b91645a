#pragma once

#include <kavro/ColorF.h>
#include <kavro/MaterialParams.h>
#include <kavro/Matrix4x4.h>
#include <kavro/Ref.h>
#include <kavro/ITexture.h>
#include <kavro/Vector2D.h>
#include <kavro/Vector3D.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace Kavro
{

// The CPU side of a loaded model, shared by the loader, the scene models that pose it and the renderer.
// Matrices follow the library's row-vector convention (p' = p x M); a frame's model-space matrix is
// local x parent's model-space matrix.

struct ModelVertex
{
    Vector3D position;
    Vector3D normal;
    float u = 0.0f;
    float v = 0.0f;
    // Indices into the mesh's skin joints and their weights; all zero weights for an unskinned mesh.
    uint16_t joints[4] = {};
    float weights[4] = {};
};

// Bytes that vertices, indices and images read where they lie: bytes of their own, or a piece of another's
// storage that keeps all of it alive (a buffer of a model file is a piece of the file as read). Filled by
// whoever makes them, then only read.
class ModelBytes
{
public:
    ModelBytes() = default;
    // size bytes of their own, not zeroed: the maker fills them through writable().
    explicit ModelBytes(size_t size);
    explicit ModelBytes(std::vector<uint8_t>&& bytes);
    // size bytes from offset of whole, which holds them.
    ModelBytes(const ModelBytes& whole, size_t offset, size_t size);

    const uint8_t* data() const { return data_; }
    uint8_t* writable() { return data_; }
    size_t size() const { return size_; }

private:
    std::shared_ptr<void> storage_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

using SharedModelBytes = std::shared_ptr<const ModelBytes>;

// How an attribute's components are stored; integers may be normalised (unsigned read as 0..1, signed as
// -1..1), else they read as the numbers they are.
enum class VertexComponent : uint8_t
{
    Float,
    UnsignedByte,
    UnsignedShort,
    UnsignedInt,
    Byte,
    Short
};

// One vertex attribute where its bytes lie (in the model file's buffer, or in bytes the loader packed): the
// first vertex's element at offset, the next stride bytes further. Absent when bytes is null.
struct VertexAttribute
{
    SharedModelBytes bytes;
    size_t offset = 0;
    size_t stride = 0;
    uint8_t components = 0;
    VertexComponent type = VertexComponent::Float;
    bool normalised = false;

    size_t elementSize() const;
    // From the first element's first byte to the last element's end, for count vertices.
    size_t extent(size_t count) const { return count ? stride * (count - 1) + elementSize() : 0; }
};

// Bytes of one buffer that attributes read, uploaded as one piece: [begin, end) of bytes.
struct VertexByteRange
{
    SharedModelBytes bytes;
    size_t begin = 0;
    size_t end = 0;
};

// A forward iterator over a container that builds each element when read (container[at], by value).
template <class Container, class Value> class ElementIterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value*;
    using reference = Value;

    ElementIterator() = default;
    ElementIterator(const Container* container, size_t at) : container_(container), at_(at) {}
    Value operator*() const { return (*container_)[at_]; }
    ElementIterator& operator++()
    {
        ++at_;
        return *this;
    }
    ElementIterator operator++(int)
    {
        ElementIterator before = *this;
        ++at_;
        return before;
    }
    bool operator==(const ElementIterator& other) const { return at_ == other.at_; }

private:
    const Container* container_ = nullptr;
    size_t at_ = 0;
};

// A vertex as a model file holds it, every attribute read as floats (joints as integers), in the file's axes.
struct FileVertex
{
    float position[3] = {};
    float normal[3] = {};
    float uv[2] = {};
    uint16_t joints[4] = {};
    float weights[4] = {};
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Direction of growing u, and the sign that turns normal x tangent into growing v.
    float tangent[4] = {};
    float uv2[2] = {};
};

// Components [0, n) of element i of a as floats (an integer type read as the attribute says); components the
// attribute lacks, and an absent attribute, leave out as it was.
void ReadVertexFloats(const VertexAttribute& a, size_t i, float* out, size_t n);

// A mesh's vertices as their attributes lie, in glTF's axes (z mirrored against the library's; a tangent's w
// flips with them): the loader checked every attribute (in range, floats finite, weighted joints inside the
// skin), and the renderer uploads the bytes as they stand. Reading a vertex gives it in the library's axes, a
// joint of a zero-weight slot read as 0.
class ModelVertices
{
public:
    // In the order of the renderer's attribute locations.
    enum Attribute
    {
        Position,
        Normal,
        Uv,
        Joints,
        Weights,
        Colour,
        Tangent,
        Uv2,
        AttributeCount
    };
    using Attributes = std::array<VertexAttribute, AttributeCount>;

    using iterator = ElementIterator<ModelVertices, ModelVertex>;

    ModelVertices() = default;
    // The attributes must hold count checked elements; Position must be three floats.
    ModelVertices(size_t count, Attributes attributes) : count_(count), attributes_(std::move(attributes)) {}

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    ModelVertex operator[](size_t i) const;
    // Vertex i in the file's axes, every attribute it has.
    FileVertex fileVertex(size_t i) const;
    Vector3D position(size_t i) const;
    Vector3D normal(size_t i) const;
    Vector2D uv(size_t i) const;
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, count_}; }
    const VertexAttribute& attribute(Attribute a) const { return attributes_[size_t(a)]; }
    // The byte ranges the attributes read, attributes lying next to or across each other sharing one.
    std::vector<VertexByteRange> byteRanges() const;

private:
    size_t count_ = 0;
    Attributes attributes_;
};

// A run of a mesh's indices where they lie: count packed indices of type (an unsigned integer type) from
// offset in bytes, each read plus base.
struct IndexRun
{
    SharedModelBytes bytes;
    size_t offset = 0;
    size_t count = 0;
    VertexComponent type = VertexComponent::UnsignedInt;
    uint32_t base = 0;
};

// A mesh's indices as runs (one per primitive) where the file holds them, in its order (a front face's
// corners counter-clockwise in the file's axes, which the renderer keeps front through the mirror); the
// loader checked each against its vertices.
class ModelIndices
{
public:
    using iterator = ElementIterator<ModelIndices, uint32_t>;

    void append(IndexRun run);
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint32_t operator[](size_t i) const;
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size_}; }
    // The indices as packed 32-bit values where they lie so already (one run of 32-bit indices, base 0),
    // else null.
    const void* packed32() const;
    // All of them as 32-bit values.
    std::vector<uint32_t> widened() const;

private:
    std::vector<IndexRun> runs_;
    // Per run, the position of its first index.
    std::vector<size_t> firsts_;
    size_t size_ = 0;
};

// One delta per vertex of a mesh, never changed once made: the copies of a mesh (on another node, merged into
// another model, changed by a morph loaded or erased) share them, so a copy costs no deltas.
class MorphDeltas
{
public:
    MorphDeltas() = default;
    explicit MorphDeltas(std::vector<Vector3D>&& values)
        : values_(std::make_shared<const std::vector<Vector3D>>(std::move(values)))
    {
    }

    size_t size() const { return values_ ? values_->size() : 0; }
    bool empty() const { return size() == 0; }
    const Vector3D& operator[](size_t i) const { return (*values_)[i]; }
    // The first delta, or null for none; the same for every copy.
    const Vector3D* data() const { return values_ ? values_->data() : nullptr; }

private:
    std::shared_ptr<const std::vector<Vector3D>> values_;
};

// Position and normal deltas for every vertex of its mesh.
struct ModelMorphTarget
{
    std::string name;
    MorphDeltas positions;
    MorphDeltas normals;
    // Read from a morph file (IModelResource::loadMorph) rather than the model file.
    bool loaded = false;
    // Its weight while nothing drives it (the model file's mesh weights).
    float defaultWeight = 0.0f;
};

// How texture coordinates outside 0..1 read a map: repeated, mirrored at every whole number, or held at the
// edge texel.
enum class TextureAddress : uint8_t
{
    Wrap,
    Mirror,
    Clamp
};

// Every material setting a scene model or resource keeps; the renderer reads these.
struct MaterialState
{
    int visible = 1;
    int zWrite = 1;
    // Alpha below boundary / 255 is discarded; 0 keeps every pixel.
    int alphaTest = 0;
    // The quad renderer's blend-mode numbers; cull mode 0 none, 1 back faces, 2 front faces.
    int blendMode = 0;
    int cullMode = 1;
    int fog = 0;
    Ref<ITexture> diffuseTexture;
    // The references behind the other texture pointers of the blocks below.
    Ref<ITexture> secondDiffuseTexture;
    Ref<ITexture> specularTexture;
    Ref<ITexture> normalTexture;
    Ref<ITexture> reflectionTexture;
    Ref<ITexture> toonTexture;
    Ref<ITexture> toonEdgeTexture;
    DiffuseMapParam diffuseMap;
    SpecularMapParam specularMap;
    NormalMapParam normalMap;
    ReflectionMapParam reflectionMap;
    DiffuseColorParam diffuseColor;
    AmbientColorParam ambientColor;
    EmissiveColorParam emissiveColor;
    SpecularColorParam specularColor;
    HemisphereLightParam hemisphereLight;
    RimLightParam rimLight;
    ShadowParam shadow;
    ToonParam toon;
    // Texture-coordinate offsets: colour, bump, extra.
    float colorUVOffset[2] = {};
    float bumpUVOffset[2] = {};
    float extraUVOffset[2] = {};
    // The diffuse map's addressing along u and v, from the model file (no material block carries it).
    TextureAddress diffuseAddress[2] = {TextureAddress::Wrap, TextureAddress::Wrap};
    // Which texture coordinates the diffuse map reads (0 or 1), and their transform from the model file:
    // u' = t[0] u + t[1] v + t[2], v' = t[3] u + t[4] v + t[5].
    int diffuseTexCoord = 0;
    float diffuseUvTransform[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
};

struct ModelMaterial
{
    std::string name;
    MaterialState state;
};

// A run of triangles (indexCount indices from firstIndex) drawn with one material of the mesh.
struct ModelSubset
{
    uint32_t material = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

// Meshes that share one of these share their vertices, indices and morph targets (one mesh of a file hung
// from several nodes): the renderer uploads them once for all. A mesh whose morph targets change takes a new
// one, shared with the meshes that shared the old one and changed the same way.
struct MeshGeometry
{
};

struct ModelMesh
{
    // Stays the same while the mesh changes (a morph loaded), so a scene model's own state for the mesh
    // survives; unique within the process (a mesh merged into another model is a copy with an id of its own).
    uint32_t id = 0;
    std::string name;
    // The file the mesh came from (addMesh and eraseMesh work per file).
    std::string file;
    // The frame the mesh hangs from (unskinned meshes follow it), or -1 for the model's root.
    int frame = -1;
    // Index into ModelData::skins, or -1 when the mesh is not skinned.
    int skin = -1;
    bool visible = true;
    bool drawToEnd = false;
    // The mesh's own material flag (IMaterialSettings::setMeshMaterialFlag).
    int materialFlag = 0;
    ModelVertices vertices;
    // The rest pose's bounding box in the library's axes (zero for a mesh without vertices).
    Vector3D low, high;
    ModelIndices indices;
    std::vector<ModelSubset> subsets;
    std::vector<ModelMaterial> materials;
    std::vector<ModelMorphTarget> morphs;
    std::shared_ptr<const MeshGeometry> geometry;
};

// The frames a skinned mesh is bound to, with the inverse bind matrices (model space to joint space).
struct ModelSkin
{
    std::vector<int> joints;
    std::vector<Matrix4x4> inverseBind;
};

struct ModelFrameData
{
    std::string name;
    // Index of the parent frame, or -1; parents come before their children.
    int parent = -1;
    Matrix4x4 local;
    // Model-space matrix of the rest pose.
    Matrix4x4 rest;
};

// What a scene model hands the renderer for one mesh after posing.
struct PosedMesh
{
    std::shared_ptr<const ModelMesh> mesh;
    // Model world x frame: where an unskinned mesh stands; skinned meshes use the palette instead.
    Matrix4x4 world;
    // Per skin joint: inverseBind x joint's posed model-space matrix x model world.
    std::vector<Matrix4x4> palette;
    // Per morph target of the mesh: its weight (0 for targets no channel drives).
    std::vector<float> morphWeights;
    // Per material of the mesh: the scene model's own state.
    const std::vector<MaterialState>* materials = nullptr;
    bool visible = true;
    // Drawn after every other mesh of the scene (setMeshDrawToEnd).
    bool drawToEnd = false;
};

} // namespace Kavro
