/*
 * Turns a ModelFixture into glTF binary (GLB) bytes through tinygltf, and turns fixture motion
 * tracks and morph deltas into the library's own motion and morph files. WriteModelFixture first
 * checks the fixture with validFixture. It then writes frames as nodes, textures as PNG images,
 * materials, meshes (with skins and morph targets) and animations. All binary data goes into one
 * buffer that Builder grows four-byte aligned, with one buffer view per block. Every vector,
 * rotation, matrix and triangle crosses the z mirror through gltfVector, gltfRotation,
 * appendMatrix and an index swap, and FixtureRestMatrices supplies the rest poses that skins fall
 * back on.
 */
#include "kavro/ModelFixtureWriter.h"

#include "kavro/ImageCodec.h"
#include "scene/ModelFiles.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

namespace Kavro
{

namespace
{

// glTF's z is the library's -z (see the loader); its front faces wind the other way round.
std::vector<double> gltfVector(const Vector3D& v)
{
    // Negating z mirrors a point or direction into glTF space, e.g. (1, 2, 3) goes out as (1, 2,
    // -3).
    return {v.x, v.y, -v.z};
}

// The mirror maps a rotation axis (x, y, z) to (x, y, -z) and also reverses the turning sense,
// which negates the vector part once more: (-x, -y, z), with w unchanged.
std::vector<double> gltfRotation(const Quaternion& q)
{
    return {-q.x, -q.y, q.z, q.w};
}

// Writes the 16 elements row by row, conjugated by the z mirror: an element is negated when
// exactly one of its row and column is 2, so [2][0] and [0][2] flip while [2][2] and [3][3] keep
// their sign.
void appendMatrix(std::vector<float>& out, const Matrix4x4& m)
{
    static const float sign[4] = {1.0f, 1.0f, -1.0f, 1.0f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.push_back(m.m[r][c] * sign[r] * sign[c]);
}

// Scale, then rotation, with translation set straight into _41 to _43; the rotation is normalised
// exactly as the node rotation written in WriteModelFixture is, so rest matrices and written nodes
// agree.
Matrix4x4 localOf(const FixtureFrame& frame)
{
    Matrix4x4 m = Matrix4x4::GetScaling(frame.scale.x, frame.scale.y, frame.scale.z) *
                  frame.rotation.GetNormalize().ToMatrix();
    m._41 = frame.translation.x, m._42 = frame.translation.y, m._43 = frame.translation.z;
    return m;
}

// Appends binary blocks to the model's single buffer (index 0, created in the constructor) and
// wraps them in buffer views and accessors; each call returns the index of the view or accessor it
// added.
class Builder
{
public:
    explicit Builder(tinygltf::Model& model) : model_(model) { model_.buffers.emplace_back(); }

    // Pads the buffer with zeros to a multiple of four before each block, since glTF accessors
    // must start aligned to their component size; e.g. a 10-byte buffer gets 2 zero bytes and the
    // block starts at offset 12. A target of 0 leaves the view untargeted, as for images and
    // animation data.
    int view(const void* data, size_t size, int target)
    {
        std::vector<unsigned char>& buffer = model_.buffers[0].data;
        while (buffer.size() % 4)
            buffer.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = buffer.size();
        view.byteLength = size;
        view.target = target;
        const auto* bytes = static_cast<const unsigned char*>(data);
        buffer.insert(buffer.end(), bytes, bytes + size);
        model_.bufferViews.push_back(view);
        return int(model_.bufferViews.size()) - 1;
    }

    // Stores tightly packed floats with count = values / components, e.g. 12 floats as VEC3 give
    // count 4. Non-empty VEC3 accessors also get per-axis min and max, which glTF requires for
    // POSITION attributes and morph target positions.
    int floats(const std::vector<float>& values, int type, int target = 0)
    {
        const int components = tinygltf::GetNumComponentsInType(uint32_t(type));
        tinygltf::Accessor a;
        a.bufferView = view(values.data(), values.size() * 4, target);
        a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        a.type = type;
        a.count = values.size() / size_t(components);
        if (type == TINYGLTF_TYPE_VEC3 && a.count > 0)
        {
            a.minValues.assign(3, 1e30);
            a.maxValues.assign(3, -1e30);
            for (size_t i = 0; i < values.size(); ++i)
            {
                a.minValues[i % 3] = std::min(a.minValues[i % 3], double(values[i]));
                a.maxValues[i % 3] = std::max(a.maxValues[i % 3], double(values[i]));
            }
        }
        model_.accessors.push_back(a);
        return int(model_.accessors.size()) - 1;
    }

    // Like floats, but for integer data of any width and with no min or max; sizeof(T) must match
    // componentType, as uint16_t does UNSIGNED_SHORT.
    template <typename T> int integers(const std::vector<T>& values, int componentType, int type, int target)
    {
        tinygltf::Accessor a;
        a.bufferView = view(values.data(), values.size() * sizeof(T), target);
        a.componentType = componentType;
        a.type = type;
        a.count = values.size() / size_t(tinygltf::GetNumComponentsInType(uint32_t(type)));
        model_.accessors.push_back(a);
        return int(model_.accessors.size()) - 1;
    }

private:
    tinygltf::Model& model_;
};

// Checks every index the writer later follows, so writeMesh and WriteModelFixture can index nodes,
// frames, vertices and materials without further checks. A parent must come earlier in the list
// than its child (or be -1), which lets nodes and rest matrices be built in one forward pass and
// rules out cycles.
bool validFixture(const ModelFixture& fixture)
{
    for (size_t f = 0; f < fixture.frames.size(); ++f)
        if (fixture.frames[f].parent >= int(f) || fixture.frames[f].parent < -1)
            return false;
    for (const FixtureMesh& mesh : fixture.meshes)
    {
        if (mesh.frame >= int(fixture.frames.size()) || mesh.frame < -1 || mesh.vertices.empty())
            return false;
        for (uint32_t i : mesh.indices)
            if (i >= mesh.vertices.size())
                return false;
        for (const FixtureSubset& s : mesh.subsets)
            if (s.material >= int(fixture.materials.size()) || uint64_t(s.firstIndex) + s.indexCount > mesh.indices.size())
                return false;
        for (int joint : mesh.joints)
            if (joint < 0 || joint >= int(fixture.frames.size()))
                return false;
        // inverseBind is either empty, and then derived from the rest poses, or holds one matrix
        // per joint.
        if (!mesh.inverseBind.empty() && mesh.inverseBind.size() != mesh.joints.size())
            return false;
        for (const FixtureMorph& morph : mesh.morphs)
            if (morph.positions.size() != mesh.vertices.size() ||
                (!morph.normals.empty() && morph.normals.size() != mesh.vertices.size()))
                return false;
    }
    for (const FixtureMaterial& material : fixture.materials)
        if (material.texture >= int(fixture.textures.size()))
            return false;
    for (const FixtureAnimation& animation : fixture.animations)
        for (const FixtureAnimationTrack& track : animation.tracks)
            if (track.frame < 0 || track.frame >= int(fixture.frames.size()))
                return false;
    return true;
}

// Emits one mesh: shared vertex accessors, an optional skin, morph targets and one triangle
// primitive per subset, then hangs it on a node. A node for every frame must already exist, since
// mesh.frame indexes model.nodes directly.
void writeMesh(const ModelFixture& fixture, const FixtureMesh& mesh, const std::vector<Matrix4x4>& rest,
               tinygltf::Model& model, Builder& builder)
{
    std::vector<float> positions, normals, uvs, weights;
    std::vector<uint16_t> joints;
    for (const FixtureVertex& v : mesh.vertices)
    {
        for (double d : gltfVector(v.position))
            positions.push_back(float(d));
        for (double d : gltfVector(v.normal))
            normals.push_back(float(d));
        uvs.push_back(v.u);
        uvs.push_back(v.v);
        // Four joint slots and weights are gathered for every vertex but written only when the
        // mesh has joints.
        for (int k = 0; k < 4; ++k)
            joints.push_back(v.joints[k]), weights.push_back(v.weights[k]);
    }
    // All primitives of the mesh share these accessors; only the index data differs from subset to
    // subset.
    std::map<std::string, int> attributes{
        {"POSITION", builder.floats(positions, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER)},
        {"NORMAL", builder.floats(normals, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER)},
        {"TEXCOORD_0", builder.floats(uvs, TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER)}};
    tinygltf::Node node;
    node.name = mesh.name;
    if (!mesh.joints.empty())
    {
        attributes["JOINTS_0"] = builder.integers(joints, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4,
                                                  TINYGLTF_TARGET_ARRAY_BUFFER);
        attributes["WEIGHTS_0"] = builder.floats(weights, TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
        tinygltf::Skin skin;
        std::vector<float> inverse;
        for (size_t j = 0; j < mesh.joints.size(); ++j)
        {
            skin.joints.push_back(mesh.joints[j]);
            // Without explicit inverse binds, each joint's matrix is the inverse of its frame's
            // rest matrix, so the mesh is bound at the rest pose.
            appendMatrix(inverse, mesh.inverseBind.empty() ? rest[size_t(mesh.joints[j])].Inverse() : mesh.inverseBind[j]);
        }
        // No buffer target is given, because inverse bind matrices are neither vertex nor index
        // data.
        skin.inverseBindMatrices = builder.floats(inverse, TINYGLTF_TYPE_MAT4);
        model.skins.push_back(skin);
        node.skin = int(model.skins.size()) - 1;
    }
    std::vector<std::map<std::string, int>> targets;
    tinygltf::Value::Array names;
    for (const FixtureMorph& morph : mesh.morphs)
    {
        std::vector<float> dp, dn;
        for (const Vector3D& d : morph.positions)
            for (double x : gltfVector(d))
                dp.push_back(float(x));
        // Morph deltas pass through gltfVector like positions, and their VEC3 accessor gets the
        // min and max that glTF requires for target positions.
        std::map<std::string, int> target{{"POSITION", builder.floats(dp, TINYGLTF_TYPE_VEC3)}};
        if (!morph.normals.empty())
        {
            for (const Vector3D& d : morph.normals)
                for (double x : gltfVector(d))
                    dn.push_back(float(x));
            target["NORMAL"] = builder.floats(dn, TINYGLTF_TYPE_VEC3);
        }
        targets.push_back(std::move(target));
        names.emplace_back(morph.name);
    }
    tinygltf::Mesh out;
    out.name = mesh.name;
    if (!names.empty())
        out.extras = tinygltf::Value(tinygltf::Value::Object{{"targetNames", tinygltf::Value(names)}});
    std::vector<FixtureSubset> subsets = mesh.subsets;
    // With no subsets, the whole index list becomes one primitive, using material 0 when any
    // material exists and -1 (none) otherwise.
    if (subsets.empty())
        subsets.push_back({fixture.materials.empty() ? -1 : 0, 0, uint32_t(mesh.indices.size())});
    for (const FixtureSubset& subset : subsets)
    {
        tinygltf::Primitive prim;
        prim.attributes = attributes;
        prim.targets = targets;
        prim.material = subset.material;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        std::vector<uint32_t> indices(mesh.indices.begin() + subset.firstIndex,
                                      mesh.indices.begin() + subset.firstIndex + subset.indexCount);
        // The mirror turns the library's clockwise front faces into glTF's counter-clockwise ones only if
        // each triangle's order turns with it.
        for (size_t k = 0; k + 2 < indices.size(); k += 3)
            std::swap(indices[k + 1], indices[k + 2]);
        prim.indices = builder.integers(indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                                        TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        out.primitives.push_back(std::move(prim));
    }
    model.meshes.push_back(std::move(out));
    const int meshIndex = int(model.meshes.size()) - 1;
    // The mesh rides on its frame's node unless that node carries a mesh already.
    if (mesh.frame >= 0 && model.nodes[size_t(mesh.frame)].mesh < 0)
    {
        model.nodes[size_t(mesh.frame)].mesh = meshIndex;
        // The frame's node takes the skin as well, so the skin applies to the mesh it now carries.
        model.nodes[size_t(mesh.frame)].skin = node.skin;
        return;
    }
    // Otherwise a new node named after the mesh carries it, as a child of the frame's node or, for
    // frame -1, as a root of the scene; its skin stays unset unless one was made above.
    node.mesh = meshIndex;
    model.nodes.push_back(node);
    const int index = int(model.nodes.size()) - 1;
    if (mesh.frame >= 0)
        model.nodes[size_t(mesh.frame)].children.push_back(index);
    else
        model.scenes[0].nodes.push_back(index);
}

// Writes one glTF animation with up to three channels per track (translation, rotation, scale),
// skipping any kind that has no keys. Key frames become seconds by dividing by keysPerSecond, e.g.
// frame 45 at 30 keys per second is 1.5 s.
void writeAnimation(const FixtureAnimation& animation, tinygltf::Model& model, Builder& builder)
{
    tinygltf::Animation out;
    out.name = animation.name;
    const auto channel = [&](int node, const char* path, const std::vector<float>& times, const std::vector<float>& values,
                             int type) {
        if (times.empty())
            return;
        tinygltf::AnimationSampler sampler;
        sampler.input = builder.floats(times, TINYGLTF_TYPE_SCALAR);
        // glTF requires min and max on a sampler's input; the first and last times serve as them,
        // which holds when keys are in ascending order.
        model.accessors[size_t(sampler.input)].minValues = {times.front()};
        model.accessors[size_t(sampler.input)].maxValues = {times.back()};
        sampler.output = builder.floats(values, type);
        sampler.interpolation = "LINEAR";
        out.samplers.push_back(sampler);
        tinygltf::AnimationChannel c;
        c.sampler = int(out.samplers.size()) - 1;
        c.target_node = node;
        c.target_path = path;
        out.channels.push_back(c);
    };
    for (const FixtureAnimationTrack& track : animation.tracks)
    {
        std::vector<float> times, values;
        for (const auto& [frame, v] : track.translations)
        {
            times.push_back(frame / animation.keysPerSecond);
            for (double d : gltfVector(v))
                values.push_back(float(d));
        }
        channel(track.frame, "translation", times, values, TINYGLTF_TYPE_VEC3);
        times.clear(), values.clear();
        for (const auto& [frame, q] : track.rotations)
        {
            times.push_back(frame / animation.keysPerSecond);
            for (double d : gltfRotation(q))
                values.push_back(float(d));
        }
        channel(track.frame, "rotation", times, values, TINYGLTF_TYPE_VEC4);
        times.clear(), values.clear();
        for (const auto& [frame, s] : track.scales)
        {
            times.push_back(frame / animation.keysPerSecond);
            // Scales go out unchanged, because mirroring z leaves a scale factor as it is.
            values.insert(values.end(), {s.x, s.y, s.z});
        }
        channel(track.frame, "scale", times, values, TINYGLTF_TYPE_VEC3);
    }
    model.animations.push_back(std::move(out));
}

} // namespace

// Composes each frame's local matrix with its parent's rest matrix as local * parent, so the
// child's own transform applies first. Validated parents precede their children, so rest[parent]
// already exists; a parent of -1 or out of range leaves the frame at its local matrix.
std::vector<Matrix4x4> FixtureRestMatrices(const ModelFixture& fixture)
{
    std::vector<Matrix4x4> rest;
    for (const FixtureFrame& frame : fixture.frames)
    {
        const Matrix4x4 local = localOf(frame);
        rest.push_back(frame.parent >= 0 && size_t(frame.parent) < rest.size() ? local * rest[size_t(frame.parent)]
                                                                                  : local);
    }
    return rest;
}

// Builds a UV sphere of radius r around the origin. rings is raised to at least 2 and segments to
// at least 3. Each ring holds segments + 1 vertices, the last repeating the first with u = 1, so 2
// rings and 3 segments give 3 * 4 = 12 vertices.
FixtureMesh FixtureSphere(const std::string& name, float r, int rings, int segments)
{
    FixtureMesh mesh;
    mesh.name = name;
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    for (int ring = 0; ring <= rings; ++ring)
    {
        const float theta = 3.14159265f * float(ring) / float(rings);
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 6.28318531f * float(s) / float(segments);
            FixtureVertex v;
            // theta runs from +y at ring 0 to -y at the last ring, and the unit normal scaled by r
            // is also the position.
            v.normal = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            v.position = v.normal * r;
            v.u = float(s) / float(segments);
            v.v = float(ring) / float(rings);
            mesh.vertices.push_back(v);
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    // Wound so that each triangle faces away from the centre.
    const auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        const Vector3D& pa = mesh.vertices[a].position;
        const Vector3D outward = pa + mesh.vertices[b].position + mesh.vertices[c].position;
        // The face normal's sign against the sum of the three positions tells which way the
        // triangle faces; swapping b and c turns an inward triangle outward.
        if ((mesh.vertices[b].position - pa).Cross(mesh.vertices[c].position - pa).Dot(outward) < 0.0f)
            std::swap(b, c);
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    };
    // The first and last rings collapse to a pole, so each quad there keeps only its
    // non-degenerate triangle: segments * (2 * rings - 2) triangles in all, 6 for 2 rings and 3
    // segments.
    for (uint32_t ring = 0; ring < uint32_t(rings); ++ring)
        for (uint32_t s = 0; s < uint32_t(segments); ++s)
        {
            const uint32_t a = ring * row + s;
            if (ring > 0)
                triangle(a, a + 1, a + row + 1);
            if (ring + 1 < uint32_t(rings))
                triangle(a, a + row + 1, a + row);
        }
    return mesh;
}

// Returns GLB bytes, or an empty vector when validation, PNG encoding or serialisation fails.
// tamper, if set, sees the finished model just before serialisation, so it can alter anything the
// earlier steps built.
std::vector<uint8_t> WriteModelFixture(const ModelFixture& fixture,
                                       const std::function<void(tinygltf::Model&)>& tamper)
{
    if (!validFixture(fixture))
        return {};
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "orvane fixture writer";
    Builder builder(model);
    model.scenes.emplace_back();
    model.scenes[0].name = fixture.name;
    model.defaultScene = 0;
    for (const FixtureFrame& frame : fixture.frames)
    {
        tinygltf::Node node;
        node.name = frame.name;
        node.translation = gltfVector(frame.translation);
        node.rotation = gltfRotation(frame.rotation.GetNormalize());
        node.scale = {frame.scale.x, frame.scale.y, frame.scale.z};
        model.nodes.push_back(node);
        // The parent's node already exists, because validFixture put every parent earlier in the
        // list.
        if (frame.parent >= 0)
            model.nodes[size_t(frame.parent)].children.push_back(int(model.nodes.size()) - 1);
        else
            model.scenes[0].nodes.push_back(int(model.nodes.size()) - 1);
    }
    for (const FixtureTexture& texture : fixture.textures)
    {
        const std::vector<uint8_t> png = EncodePng(texture.width, texture.height, texture.argb.data());
        // A pixel count other than width * height rejects the whole fixture.
        if (png.empty() || texture.argb.size() != size_t(texture.width) * size_t(texture.height))
            return {};
        tinygltf::Image image;
        image.name = texture.name;
        image.mimeType = "image/png";
        image.bufferView = builder.view(png.data(), png.size(), 0);
        model.images.push_back(image);
        tinygltf::Texture t;
        t.source = int(model.images.size()) - 1;
        // A sampler is added only for wrapping other than repeat, since glTF treats a texture
        // without a sampler as repeating.
        if (texture.wrapS != TINYGLTF_TEXTURE_WRAP_REPEAT || texture.wrapT != TINYGLTF_TEXTURE_WRAP_REPEAT)
        {
            tinygltf::Sampler sampler;
            sampler.wrapS = texture.wrapS;
            sampler.wrapT = texture.wrapT;
            model.samplers.push_back(sampler);
            t.sampler = int(model.samplers.size()) - 1;
        }
        model.textures.push_back(t);
    }
    for (const FixtureMaterial& material : fixture.materials)
    {
        tinygltf::Material out;
        out.name = material.name;
        out.pbrMetallicRoughness.baseColorFactor = {material.baseColor.r, material.baseColor.g, material.baseColor.b,
                                                    material.baseColor.a};
        out.pbrMetallicRoughness.baseColorTexture.index = material.texture;
        model.materials.push_back(out);
    }
    const std::vector<Matrix4x4> rest = FixtureRestMatrices(fixture);
    for (const FixtureMesh& mesh : fixture.meshes)
        writeMesh(fixture, mesh, rest, model, builder);
    for (const FixtureAnimation& animation : fixture.animations)
        writeAnimation(animation, model, builder);
    // An empty buffer is dropped, because glTF allows no zero-length buffer; otherwise the tail is
    // padded to four bytes for the binary chunk.
    if (model.buffers[0].data.empty())
        model.buffers.clear();
    else
        while (model.buffers[0].data.size() % 4)
            model.buffers[0].data.push_back(0);
    if (tamper)
        tamper(model);

    std::ostringstream stream;
    tinygltf::TinyGLTF writer;
    // No pretty printing and binary output, so the stream holds GLB rather than JSON text.
    if (!writer.WriteGltfSceneToStream(&model, stream, false, true))
        return {};
    const std::string bytes = stream.str();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Copies fixture tracks into a MotionClip with the default linear modes and end of -1, so the
// clip's last frame is frameCount - 1. Key values are copied without the z mirror that the glTF
// path applies, and nothing is checked before WriteMotionFile.
std::vector<uint8_t> WriteMotionFixture(float frameRate, uint32_t frameCount,
                                        const std::vector<FixtureMotionTrack>& tracks)
{
    MotionClip clip;
    clip.frameRate = frameRate;
    clip.frameCount = frameCount;
    for (const FixtureMotionTrack& source : tracks)
    {
        MotionTrack track;
        track.frame = source.frame;
        for (const auto& [frame, v] : source.translations)
            track.translations.push_back({frame, v});
        for (const auto& [frame, q] : source.rotations)
            track.rotations.push_back({frame, q});
        for (const auto& [frame, v] : source.scales)
            track.scales.push_back({frame, v});
        clip.tracks.push_back(std::move(track));
    }
    return WriteMotionFile(clip);
}

// Copies the mesh name and the deltas as given, without any z mirror, into a MorphTargetFile for
// WriteMorphFile.
std::vector<uint8_t> WriteMorphFixture(const std::string& mesh, const std::vector<Vector3D>& positions,
                                       const std::vector<Vector3D>& normals)
{
    MorphTargetFile morph;
    morph.mesh = mesh;
    morph.positions = positions;
    morph.normals = normals;
    return WriteMorphFile(morph);
}

} // namespace Kavro
