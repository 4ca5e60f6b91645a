// Writes the demo game's 3D assets: orvane-demo-model <folder> makes, under <folder>,
//   model/chara.glb    the girl of the opening's picture as a small skinned character: long brown hair with a
//                      fringe and a pink bow, a blue dress with a white collar and ribbon, white socks, and a
//                      face mesh (eyes with highlights, cheeks, mouth) with eye and mouth morphs
//   motion/idle.anm    breathing and a slow sway, looping
//   motion/wave.anm    the right arm raised, the forearm waving
//   morph/smile.mph    the face mesh's mouth corners raised (a morph file)
//   model/box.glb, model/ball.glb, model/floor.glb   props for the physics scene
//   texture/*.png      the props' textures and the toon ramp, which the material files name
//   material/*.mat     how each material of the models looks in the scene, one file per material name:
//                      lit by the sun, the evening sky and the ground, toon shading with an outline for the
//                      character, shadows; material/lantern.mat a small glowing light
//   voice/hello.ogg    a short voice and voice/hello.lip its lip timeline
// Units are metres, y up, the character facing -z (towards a camera on the -z side).
#include <kavro/ImageCodec.h>
#include <kavro/ModelFixtureWriter.h>
#include <model/CModelMaterial.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using namespace Kavro;
namespace fs = std::filesystem;

bool writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
    {
        std::fprintf(stderr, "orvane-demo-model: nothing to write for %s\n", path.string().c_str());
        return false;
    }
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "orvane-demo-model: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

// Builds the triangles of one mesh; every triangle faces the way its outward direction says, so the
// shapes below need not care about winding.
class MeshBuilder
{
public:
    explicit MeshBuilder(FixtureMesh& mesh) : mesh_(mesh) {}

    // Starts a run of triangles with one material.
    void material(int index)
    {
        closeSubset();
        subsetMaterial_ = index;
        subsetStart_ = uint32_t(mesh_.indices.size());
    }
    void finish() { closeSubset(); }

    uint32_t vertex(const Vector3D& p, const Vector3D& n, float u, float v, int joint)
    {
        FixtureVertex out;
        out.position = p;
        out.normal = n;
        out.u = u;
        out.v = v;
        if (joint >= 0)
        {
            out.joints[0] = uint16_t(joint);
            out.weights[0] = 1.0f;
        }
        mesh_.vertices.push_back(out);
        return uint32_t(mesh_.vertices.size() - 1);
    }

    // Front faces wind so that (b - a) x (c - a) points along outward.
    void triangle(uint32_t a, uint32_t b, uint32_t c, const Vector3D& outward)
    {
        const Vector3D& pa = mesh_.vertices[a].position;
        const Vector3D n = (mesh_.vertices[b].position - pa).Cross(mesh_.vertices[c].position - pa);
        if (n.Dot(outward) < 0.0f)
            std::swap(b, c);
        mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
    }

    // A flat quad from corner, spanned by du and dv, facing normal.
    void quad(const Vector3D& corner, const Vector3D& du, const Vector3D& dv, const Vector3D& normal, int joint)
    {
        const uint32_t a = vertex(corner, normal, 0, 1, joint);
        const uint32_t b = vertex(corner + du, normal, 1, 1, joint);
        const uint32_t c = vertex(corner + dv, normal, 0, 0, joint);
        const uint32_t d = vertex(corner + du + dv, normal, 1, 0, joint);
        triangle(a, b, c, normal);
        triangle(b, d, c, normal);
    }

    void box(const Vector3D& centre, const Vector3D& half, int joint)
    {
        const Vector3D axes[3] = {{half.x, 0, 0}, {0, half.y, 0}, {0, 0, half.z}};
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-1.0f, 1.0f})
            {
                const Vector3D normal = axes[axis].GetNormalize() * side;
                const Vector3D& u = axes[(axis + 1) % 3];
                const Vector3D& v = axes[(axis + 2) % 3];
                quad(centre + axes[axis] * side - u - v, u * 2.0f, v * 2.0f, normal, joint);
            }
    }

    void sphere(const Vector3D& centre, const Vector3D& radii, int joint, int rings = 12, int segments = 16)
    {
        const uint32_t base = uint32_t(mesh_.vertices.size());
        for (int r = 0; r <= rings; ++r)
        {
            const float theta = std::numbers::pi_v<float> * float(r) / float(rings);
            for (int s = 0; s <= segments; ++s)
            {
                const float phi = 2.0f * std::numbers::pi_v<float> * float(s) / float(segments);
                const Vector3D unit{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
                const Vector3D p{centre.x + unit.x * radii.x, centre.y + unit.y * radii.y, centre.z + unit.z * radii.z};
                vertex(p, unit, float(s) / float(segments), float(r) / float(rings), joint);
            }
        }
        const uint32_t row = uint32_t(segments + 1);
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s)
            {
                const uint32_t a = base + uint32_t(r) * row + uint32_t(s);
                const Vector3D outward = mesh_.vertices[a].normal + mesh_.vertices[a + row + 1].normal;
                if (r > 0)
                    triangle(a, a + 1, a + row + 1, outward);
                if (r < rings - 1)
                    triangle(a, a + row + 1, a + row, outward);
            }
    }

    // The side of a tube with elliptic cross-sections from the ring at bottom to the ring at top (radii in x
    // and z), closed at the top when capTop; for limbs, bodices and skirts.
    void tube(const Vector3D& bottom, float bottomRx, float bottomRz, const Vector3D& top, float topRx, float topRz,
              int joint, bool capTop = false, int segments = 16)
    {
        const float height = top.y - bottom.y;
        std::vector<uint32_t> lower, upper;
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * std::numbers::pi_v<float> * float(s) / float(segments);
            const float c = std::cos(phi), sn = std::sin(phi);
            const float rx = 0.5f * (bottomRx + topRx), rz = 0.5f * (bottomRz + topRz);
            const float flare = (topRx * c * c + topRz * sn * sn) - (bottomRx * c * c + bottomRz * sn * sn);
            const Vector3D normal = (Vector3D{c / rx, 0.0f, sn / rz}.GetNormalize() * height -
                                     Vector3D{0.0f, flare, 0.0f}).GetNormalize();
            const float u = float(s) / float(segments);
            lower.push_back(vertex(bottom + Vector3D{c * bottomRx, 0.0f, sn * bottomRz}, normal, u, 1.0f, joint));
            upper.push_back(vertex(top + Vector3D{c * topRx, 0.0f, sn * topRz}, normal, u, 0.0f, joint));
        }
        for (int s = 0; s < segments; ++s)
        {
            const Vector3D outward = mesh_.vertices[lower[size_t(s)]].normal;
            triangle(lower[size_t(s)], lower[size_t(s) + 1], upper[size_t(s) + 1], outward);
            triangle(lower[size_t(s)], upper[size_t(s) + 1], upper[size_t(s)], outward);
        }
        if (!capTop)
            return;
        const Vector3D up{0.0f, 1.0f, 0.0f};
        const uint32_t centre = vertex(top, up, 0.5f, 0.5f, joint);
        for (int s = 0; s < segments; ++s)
        {
            const uint32_t a = vertex(mesh_.vertices[upper[size_t(s)]].position, up, 0, 0, joint);
            const uint32_t b = vertex(mesh_.vertices[upper[size_t(s) + 1]].position, up, 0, 0, joint);
            triangle(centre, a, b, up);
        }
    }

    // A flat oval lying on the front of the ellipsoid round centre (radii), a little in front of it, facing
    // out of it: the face's eyes, cheeks and mouth.
    void decal(const Vector3D& centre, const Vector3D& radii, float x, float y, float rx, float ry, float lift,
               int segments = 12)
    {
        auto onSurface = [&](float px, float py)
        {
            const float dx = (px - centre.x) / radii.x, dy = (py - centre.y) / radii.y;
            const float depth = std::sqrt(std::max(0.0f, 1.0f - dx * dx - dy * dy));
            const Vector3D normal = Vector3D{dx / radii.x, dy / radii.y, -depth / radii.z}.GetNormalize();
            return std::pair{Vector3D{px, py, centre.z - radii.z * depth} + normal * lift, normal};
        };
        const auto [middle, facing] = onSurface(x, y);
        const uint32_t first = vertex(middle, facing, 0.5f, 0.5f, -1);
        for (int s = 0; s < segments; ++s)
        {
            const float phi = 2.0f * std::numbers::pi_v<float> * float(s) / float(segments);
            const auto [p, n] = onSurface(x + rx * std::cos(phi), y + ry * std::sin(phi));
            vertex(p, n, 0.5f + 0.5f * std::cos(phi), 0.5f - 0.5f * std::sin(phi), -1);
        }
        for (int s = 0; s < segments; ++s)
            triangle(first, first + 1 + uint32_t(s), first + 1 + uint32_t((s + 1) % segments), facing);
    }

    size_t vertexCount() const { return mesh_.vertices.size(); }

private:
    void closeSubset()
    {
        const uint32_t end = uint32_t(mesh_.indices.size());
        if (subsetMaterial_ >= 0 && end > subsetStart_)
            mesh_.subsets.push_back({subsetMaterial_, subsetStart_, end - subsetStart_});
        subsetMaterial_ = -1;
    }

    FixtureMesh& mesh_;
    int subsetMaterial_ = -1;
    uint32_t subsetStart_ = 0;
};

FixtureTexture stripes(const std::string& name, uint32_t a, uint32_t b)
{
    FixtureTexture t{name, 16, 16, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            t.argb.push_back((y / 4) % 2 ? a : b);
    return t;
}

FixtureTexture checker(const std::string& name, uint32_t a, uint32_t b, int cells)
{
    FixtureTexture t{name, 64, 64, {}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            t.argb.push_back(((x * cells / 64) + (y * cells / 64)) % 2 ? a : b);
    return t;
}

// The texture as a file of its own under texture/, where a material table can name it.
bool writeTexture(const fs::path& folder, const FixtureTexture& texture)
{
    return writeFile(folder / "texture" / texture.name, EncodePng(texture.width, texture.height, texture.argb.data()));
}

// The toon shading's ramp, shadow to light: a soft lilac shade, a narrow middle band, full light.
FixtureTexture toonRamp()
{
    FixtureTexture t{"toon.png", 48, 1, {}};
    for (int x = 0; x < 48; ++x)
        t.argb.push_back(x < 20 ? 0xFF7A6E8Cu : x < 26 ? 0xFFC8BED0u : 0xFFFFFFFFu);
    return t;
}

// A material as the scene shows it: its colour (and texture), lit by the sun, the evening sky and the ground
// so that no side turned from the sun is black, casting and receiving shadows; toon shading with an outline
// of outline pixels when outline is not negative.
Orvane::MaterialRecord look(const ColorF& colour, const std::string& texture, float outline)
{
    Orvane::MaterialRecord m{};
    auto name = [](char (&field)[Orvane::MaterialRecord::NameSize], const std::string& text)
    { std::snprintf(field, sizeof field, "%s", text.c_str()); };
    m.visible = 1;
    m.cullMode = 1;
    m.zWriteEnable = 1;
    if (!texture.empty())
    {
        m.diffuseMapEnable = 1;
        name(m.diffuseMapFile, "texture/" + texture);
    }
    m.diffuseColor = {colour.r, colour.g, colour.b};
    m.diffusePower = 1.0f;
    m.ambientColor = {0.04f, 0.03f, 0.05f};
    m.ambientPower = 1.0f;
    m.hemisphereEnable = 1;
    m.hemisphereUp[1] = 1.0f;
    m.hemispherePower = 1.0f;
    m.skyColor = {0.25f, 0.25f, 0.38f};
    m.skyPower = 1.0f;
    m.groundColor = {0.2f, 0.15f, 0.11f};
    m.groundPower = 1.0f;
    m.shadowCaster = 1;
    m.shadowReceiver = 1;
    m.shadowColor = {0.1f, 0.1f, 0.25f};
    m.shadowPower = 0.6f;
    m.shadowOffset = 0.02f;
    if (outline >= 0.0f)
    {
        m.toonEnable = 1;
        name(m.toonFile, "texture/toon.png");
        m.edgeColor = {0.18f, 0.1f, 0.16f};
        m.edgePower = outline;
    }
    return m;
}

std::vector<uint8_t> bytesOf(const Orvane::MaterialRecord& record)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return {bytes, bytes + sizeof record};
}

// The scene's material files: each of the models' materials under its own name, and the lantern.
bool writeMaterials(const fs::path& folder, const std::vector<ModelFixture>& models)
{
    for (const ModelFixture& model : models)
        for (const FixtureMaterial& material : model.materials)
        {
            const bool character = model.name == "chara";
            // The face's small parts are not outlined.
            const bool face = material.name == "eye" || material.name == "eye_shine" || material.name == "cheek" ||
                              material.name == "mouth";
            const float outline = !character ? -1.0f : face ? 0.0f : material.name == "skin" ? 1.5f : 2.0f;
            const std::string texture = material.texture >= 0 ? model.textures[size_t(material.texture)].name : "";
            Orvane::MaterialRecord record = look(material.baseColor, texture, outline);
            // The lawn only receives.
            record.shadowCaster = model.name != "floor";
            if (!writeFile(folder / "material" / (material.name + ".mat"), bytesOf(record)))
                return false;
        }
    Orvane::MaterialRecord lantern = look({1.0f, 0.8f, 0.5f, 1.0f}, "", -1.0f);
    lantern.emissiveColor = {1.0f, 0.75f, 0.4f};
    lantern.emissivePower = 1.6f;
    lantern.shadowCaster = 0;
    return writeFile(folder / "material/lantern.mat", bytesOf(lantern));
}

// The character's frames; rest positions are offsets from the parent, no rest rotation.
enum Frame
{
    Root, Hips, Spine, Chest, Neck, Head, EyeL, EyeR, Hair,
    ShoulderL, UpperArmL, ForeArmL, HandL, ShoulderR, UpperArmR, ForeArmR, HandR,
    ThighL, ShinL, FootL, ThighR, ShinR, FootR, FrameCount
};

std::vector<FixtureFrame> characterFrames()
{
    std::vector<FixtureFrame> f(FrameCount);
    auto set = [&](Frame id, const char* name, int parent, Vector3D t) { f[id] = {name, parent, t, {}, {1, 1, 1}}; };
    set(Root, "root", -1, {0, 0, 0});
    set(Hips, "hips", Root, {0, 0.95f, 0});
    set(Spine, "spine", Hips, {0, 0.12f, 0});
    set(Chest, "chest", Spine, {0, 0.2f, 0});
    set(Neck, "neck", Chest, {0, 0.2f, 0});
    set(Head, "head", Neck, {0, 0.07f, 0});
    set(EyeL, "eye_L", Head, {0.04f, 0.09f, -0.09f});
    set(EyeR, "eye_R", Head, {-0.04f, 0.09f, -0.09f});
    set(Hair, "hair", Head, {0, 0.12f, 0.02f});
    set(ShoulderL, "shoulder_L", Chest, {0.09f, 0.15f, 0});
    set(UpperArmL, "upperarm_L", ShoulderL, {0.08f, 0, 0});
    set(ForeArmL, "forearm_L", UpperArmL, {0, -0.27f, 0});
    set(HandL, "hand_L", ForeArmL, {0, -0.25f, 0});
    set(ShoulderR, "shoulder_R", Chest, {-0.09f, 0.15f, 0});
    set(UpperArmR, "upperarm_R", ShoulderR, {-0.08f, 0, 0});
    set(ForeArmR, "forearm_R", UpperArmR, {0, -0.27f, 0});
    set(HandR, "hand_R", ForeArmR, {0, -0.25f, 0});
    set(ThighL, "thigh_L", Hips, {0.09f, -0.05f, 0});
    set(ShinL, "shin_L", ThighL, {0, -0.43f, 0});
    set(FootL, "foot_L", ShinL, {0, -0.42f, 0});
    set(ThighR, "thigh_R", Hips, {-0.09f, -0.05f, 0});
    set(ShinR, "shin_R", ThighR, {0, -0.43f, 0});
    set(FootR, "foot_R", ShinR, {0, -0.42f, 0});
    return f;
}

std::vector<Vector3D> restPositions(const std::vector<FixtureFrame>& frames)
{
    std::vector<Vector3D> at(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        at[i] = frames[i].translation + (frames[i].parent >= 0 ? at[size_t(frames[i].parent)] : Vector3D{});
    return at;
}

enum Material
{
    Skin, Dress, HairColour, Ribbon, Collar, Socks, Shoes, EyeColour, EyeShine, Cheek, MouthColour
};

// The head's ellipsoid, in the head frame's space; the face lies on its front.
const Vector3D kHeadCentre{0.0f, 0.1f, 0.0f};
const Vector3D kHeadRadii{0.115f, 0.125f, 0.115f};

// Where the face's parts are among its vertices, for the morphs.
struct FaceLayout
{
    size_t eyes[2], shine[2], mouth[2];
    float eyeY, eyeRy, mouthX, mouthY, mouthRx, mouthRy;
};

// The face: large dark-blue eyes with a highlight, pink cheeks and a small mouth, lying on the front of the
// head. Targets: eye_open and mouth_close move nothing (the rest of each channel), eye_blink shuts the eyes
// to a line, mouth_open drops the lower lip.
FixtureMesh faceMesh(FaceLayout* layout = nullptr)
{
    FaceLayout at{{}, {}, {}, 0.085f, 0.027f, 0.0f, 0.03f, 0.016f, 0.006f};
    FixtureMesh face;
    face.name = "face";
    face.frame = Head;
    MeshBuilder b(face);
    b.material(Cheek);
    for (float x : {0.07f, -0.07f})
        b.decal(kHeadCentre, kHeadRadii, x, 0.05f, 0.02f, 0.01f, 0.002f);
    b.material(EyeColour);
    at.eyes[0] = b.vertexCount();
    for (float x : {0.045f, -0.045f})
        b.decal(kHeadCentre, kHeadRadii, x, at.eyeY, 0.019f, at.eyeRy, 0.003f);
    at.eyes[1] = b.vertexCount();
    b.material(EyeShine);
    at.shine[0] = b.vertexCount();
    for (float x : {0.051f, -0.039f})
        b.decal(kHeadCentre, kHeadRadii, x, at.eyeY + 0.01f, 0.006f, 0.007f, 0.005f, 8);
    at.shine[1] = b.vertexCount();
    b.material(MouthColour);
    at.mouth[0] = b.vertexCount();
    b.decal(kHeadCentre, kHeadRadii, at.mouthX, at.mouthY, at.mouthRx, at.mouthRy, 0.003f);
    at.mouth[1] = b.vertexCount();
    b.finish();

    const size_t n = face.vertices.size();
    FixtureMorph eyeOpen{"eye_open", std::vector<Vector3D>(n), {}};
    FixtureMorph eyeBlink{"eye_blink", std::vector<Vector3D>(n), {}};
    FixtureMorph mouthClose{"mouth_close", std::vector<Vector3D>(n), {}};
    FixtureMorph mouthOpen{"mouth_open", std::vector<Vector3D>(n), {}};
    // Shut, an eye is a thin line low in it; the highlight goes altogether.
    const float lid = at.eyeY - 0.4f * at.eyeRy;
    for (size_t i = at.eyes[0]; i < at.eyes[1]; ++i)
        eyeBlink.positions[i] = {0, (lid - face.vertices[i].position.y) * 0.88f, 0};
    for (size_t i = at.shine[0]; i < at.shine[1]; ++i)
        eyeBlink.positions[i] = {0, lid - face.vertices[i].position.y, 0};
    // Open, the mouth stretches down from its top edge.
    const float top = at.mouthY + at.mouthRy;
    for (size_t i = at.mouth[0]; i < at.mouth[1]; ++i)
        mouthOpen.positions[i] = {0, -(top - face.vertices[i].position.y) * 2.5f, 0};
    face.morphs = {eyeOpen, eyeBlink, mouthClose, mouthOpen};
    if (layout)
        *layout = at;
    return face;
}

// Her hair, in the head frame's space: a cap round the back and top of the head that leaves the face
// free, a fringe over the forehead, long hair down her back, and a bow above her left ear.
void hair(MeshBuilder& b, const Vector3D& head)
{
    b.material(HairColour);
    b.sphere(head + Vector3D{0.0f, 0.12f, 0.02f}, {0.128f, 0.13f, 0.125f}, Head, 14, 20);
    b.sphere(head + Vector3D{0.0f, 0.175f, -0.04f}, {0.118f, 0.06f, 0.085f}, Head, 10, 20);
    b.sphere(head + Vector3D{0.0f, -0.03f, 0.075f}, {0.14f, 0.23f, 0.08f}, Head, 12, 18);
    b.material(Ribbon);
    b.sphere(head + Vector3D{0.1f, 0.225f, -0.01f}, {0.024f, 0.024f, 0.024f}, Head, 6, 10);
    b.sphere(head + Vector3D{0.14f, 0.24f, -0.01f}, {0.045f, 0.03f, 0.022f}, Head, 8, 12);
    b.sphere(head + Vector3D{0.075f, 0.27f, -0.01f}, {0.03f, 0.042f, 0.022f}, Head, 8, 12);
}

// The dress: a bodice, a skirt flaring to above the knees, puffed sleeves, a white collar and a pink
// ribbon at the throat.
void dress(MeshBuilder& b, const std::vector<Vector3D>& at)
{
    b.material(Dress);
    b.tube({0, 1.0f, 0}, 0.1f, 0.075f, {0, 1.2f, 0}, 0.105f, 0.08f, Spine);
    b.tube({0, 1.2f, 0}, 0.105f, 0.08f, {0, 1.38f, 0}, 0.125f, 0.078f, Chest, true);
    b.tube({0, 0.55f, 0}, 0.24f, 0.2f, {0, 1.05f, 0}, 0.1f, 0.078f, Hips, true);
    for (Frame arm : {UpperArmL, UpperArmR})
        b.sphere(at[arm] + Vector3D{0, -0.05f, 0}, {0.06f, 0.075f, 0.06f}, arm, 8, 12);
    b.material(Collar);
    b.tube({0, 1.35f, 0}, 0.155f, 0.1f, {0, 1.43f, 0}, 0.05f, 0.045f, Chest);
    b.material(Ribbon);
    b.sphere({0, 1.37f, -0.1f}, {0.018f, 0.018f, 0.014f}, Chest, 6, 10);
    for (float x : {0.035f, -0.035f})
        b.sphere({x, 1.365f, -0.095f}, {0.028f, 0.02f, 0.014f}, Chest, 6, 10);
}

ModelFixture character()
{
    ModelFixture f;
    f.name = "chara";
    f.frames = characterFrames();
    f.materials = {{"skin", {1.0f, 0.86f, 0.76f, 1}, -1},      {"dress", {0.25f, 0.45f, 0.8f, 1}, -1},
                   {"hair", {0.28f, 0.16f, 0.12f, 1}, -1},     {"ribbon", {0.95f, 0.35f, 0.45f, 1}, -1},
                   {"collar", {1.0f, 1.0f, 1.0f, 1}, -1},      {"socks", {0.96f, 0.96f, 1.0f, 1}, -1},
                   {"shoes", {0.4f, 0.14f, 0.12f, 1}, -1},     {"eye", {0.2f, 0.25f, 0.45f, 1}, -1},
                   {"eye_shine", {1.0f, 1.0f, 1.0f, 1}, -1},   {"cheek", {1.0f, 0.72f, 0.74f, 1}, -1},
                   {"mouth", {0.7f, 0.3f, 0.3f, 1}, -1}};
    const std::vector<Vector3D> at = restPositions(f.frames);

    FixtureMesh body;
    body.name = "body";
    body.frame = Root;
    for (int i = 0; i < FrameCount; ++i)
        body.joints.push_back(i);
    MeshBuilder b(body);
    dress(b, at);
    b.material(Skin);
    b.tube(at[Neck] - Vector3D{0, 0.04f, 0}, 0.036f, 0.034f, at[Head] + Vector3D{0, 0.03f, 0}, 0.034f, 0.032f, Neck);
    b.sphere(at[Head] + kHeadCentre, kHeadRadii, Head);
    for (auto [upper, fore, hand] : {std::tuple{UpperArmL, ForeArmL, HandL}, std::tuple{UpperArmR, ForeArmR, HandR}})
    {
        b.tube(at[fore], 0.033f, 0.033f, at[upper] - Vector3D{0, 0.06f, 0}, 0.036f, 0.036f, upper);
        b.sphere(at[fore], {0.034f, 0.034f, 0.034f}, fore, 6, 10);
        b.tube(at[hand], 0.027f, 0.024f, at[fore], 0.032f, 0.03f, fore);
        b.sphere(at[hand] + Vector3D{0, -0.045f, 0}, {0.03f, 0.05f, 0.018f}, hand, 8, 10);
    }
    for (auto [thigh, shin, foot] : {std::tuple{ThighL, ShinL, FootL}, std::tuple{ThighR, ShinR, FootR}})
    {
        b.tube(at[shin], 0.046f, 0.046f, at[thigh] + Vector3D{0, 0.04f, 0}, 0.06f, 0.06f, thigh);
        b.sphere(at[shin], {0.046f, 0.046f, 0.046f}, shin, 6, 10);
        b.tube(at[shin] - Vector3D{0, 0.15f, 0}, 0.042f, 0.042f, at[shin], 0.046f, 0.046f, shin);
        b.material(Socks);
        b.tube(at[foot] + Vector3D{0, 0.02f, 0}, 0.036f, 0.036f, at[shin] - Vector3D{0, 0.15f, 0}, 0.043f, 0.043f,
               shin);
        b.material(Shoes);
        b.sphere(at[foot] + Vector3D{0, -0.005f, -0.03f}, {0.048f, 0.04f, 0.09f}, foot, 8, 12);
        b.material(Skin);
    }
    hair(b, at[Head]);
    b.finish();

    f.meshes = {body, faceMesh()};
    return f;
}

// A rotation about the z axis that swings a limb hanging down (-y) out towards side (+1: +x, -1: -x).
Quaternion swingOut(float degrees, float side)
{
    const Quaternion q = Quaternion::GetRotationAxis({0, 0, 1}, degrees);
    const Vector3D down = Vector3D{0, -1, 0}.TransformNormal(Matrix4x4().RotationQuaternion(q));
    return down.x * side >= 0.0f ? q : Quaternion::GetRotationAxis({0, 0, 1}, -degrees);
}

std::vector<uint8_t> idleMotion()
{
    const Quaternion still{};
    std::vector<FixtureMotionTrack> tracks;
    tracks.push_back({"chest", {}, {{0, still}, {30, Quaternion::GetRotationAxis({1, 0, 0}, 3.0f)}, {59, still}}, {}});
    tracks.push_back({"head", {}, {{0, still}, {20, Quaternion::GetRotationAxis({0, 1, 0}, 6.0f)},
                                   {40, Quaternion::GetRotationAxis({0, 1, 0}, -6.0f)}, {59, still}}, {}});
    tracks.push_back({"upperarm_L", {}, {{0, swingOut(6, 1)}, {30, swingOut(10, 1)}, {59, swingOut(6, 1)}}, {}});
    tracks.push_back({"upperarm_R", {}, {{0, swingOut(6, -1)}, {30, swingOut(10, -1)}, {59, swingOut(6, -1)}}, {}});
    tracks.push_back({"hips", {{0, {0, 0.95f, 0}}, {30, {0, 0.94f, 0}}, {59, {0, 0.95f, 0}}}, {}, {}});
    return WriteMotionFixture(30.0f, 60, tracks);
}

// Only the right arm moves: played on a second layer, the idle keeps the rest of the body.
std::vector<uint8_t> waveMotion()
{
    const Quaternion raised = swingOut(150.0f, -1);
    std::vector<std::pair<float, Quaternion>> forearm;
    for (int k = 0; k <= 6; ++k)
        forearm.push_back({float(k * 10 > 59 ? 59 : k * 10), swingOut(k % 2 ? 35.0f : -10.0f, -1)});
    std::vector<FixtureMotionTrack> tracks;
    tracks.push_back({"upperarm_R", {}, {{0, swingOut(6, -1)}, {10, raised}, {50, raised}, {59, swingOut(6, -1)}}, {}});
    tracks.push_back({"forearm_R", {}, forearm, {}});
    return WriteMotionFixture(30.0f, 60, tracks);
}

// The smile: the mouth's corners up, a morph file for the face mesh.
std::vector<uint8_t> smileMorph()
{
    FaceLayout at;
    const FixtureMesh face = faceMesh(&at);
    std::vector<Vector3D> positions(face.vertices.size()), normals(face.vertices.size());
    for (size_t i = at.mouth[0]; i < at.mouth[1]; ++i)
    {
        const float across = std::fabs(face.vertices[i].position.x - at.mouthX) / at.mouthRx;
        if (across > 0.5f)
            positions[i] = {0, 0.008f * across, 0};
    }
    return WriteMorphFixture("face", positions, normals);
}

ModelFixture prop(const char* name, const char* material, ColorF colour, FixtureTexture texture, int shape)
{
    ModelFixture f;
    f.name = name;
    f.textures = {std::move(texture)};
    f.materials = {{material, colour, 0}};
    FixtureMesh mesh;
    mesh.name = name;
    MeshBuilder b(mesh);
    b.material(0);
    if (shape == 0)
        b.box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, -1);
    else if (shape == 1)
        b.sphere({0, 0, 0}, {0.5f, 0.5f, 0.5f}, -1);
    else
        b.quad({-5, 0, -5}, {10, 0, 0}, {0, 0, 10}, {0, 1, 0}, -1);
    b.finish();
    f.meshes = {mesh};
    return f;
}

// "Ko-n-ni-chi-wa": a vowel-like buzz per syllable; the lip keys open the mouth with each one.
struct Syllable
{
    float start, length, pitch, open;
};
const Syllable kSyllables[] = {{0.05f, 0.18f, 190, 0.7f}, {0.27f, 0.14f, 180, 0.4f}, {0.45f, 0.16f, 200, 0.6f},
                               {0.65f, 0.16f, 185, 0.5f}, {0.85f, 0.28f, 170, 1.0f}};
constexpr float kVoiceSeconds = 1.3f;

bool writeVoice(const fs::path& path)
{
    constexpr int rate = 22050;
    std::vector<float> samples(size_t(kVoiceSeconds * rate), 0.0f);
    for (const Syllable& s : kSyllables)
        for (size_t i = size_t(s.start * rate); i < size_t((s.start + s.length) * rate) && i < samples.size(); ++i)
        {
            const float t = float(i) / rate - s.start;
            const float envelope = std::sin(std::numbers::pi_v<float> * t / s.length);
            float v = 0.0f;
            for (int h = 1; h <= 8; ++h) // a buzz shaped by two formant-like peaks
            {
                const float f = s.pitch * float(h);
                const float gain = std::exp(-std::pow((f - 700.0f) / 300.0f, 2.0f)) +
                                   0.6f * std::exp(-std::pow((f - 1200.0f) / 300.0f, 2.0f)) + 0.15f / float(h);
                v += gain * std::sin(2.0f * std::numbers::pi_v<float> * f * t);
            }
            samples[i] = 0.3f * envelope * v;
        }
    fs::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!file)
    {
        std::fprintf(stderr, "orvane-demo-model: cannot write %s: %s\n", path.string().c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t written = sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return written == sf_count_t(samples.size());
}

// A lip timeline: i32 count, then count pairs of f32 seconds and f32 mouth weight.
std::vector<uint8_t> lipTimeline()
{
    std::vector<std::pair<float, float>> keys;
    for (const Syllable& s : kSyllables)
    {
        keys.push_back({s.start, s.open * 0.6f});
        keys.push_back({s.start + s.length * 0.4f, s.open});
        keys.push_back({s.start + s.length * 0.85f, 0.1f});
    }
    keys.push_back({kVoiceSeconds, 0.0f});
    std::vector<uint8_t> out(4 + keys.size() * 8);
    const int32_t count = int32_t(keys.size());
    std::memcpy(out.data(), &count, 4);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        std::memcpy(out.data() + 4 + i * 8, &keys[i].first, 4);
        std::memcpy(out.data() + 8 + i * 8, &keys[i].second, 4);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: orvane-demo-model <folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const ModelFixture chara = character();
    const ModelFixture box = prop("box", "wood", {1, 1, 1, 1}, checker("wood.png", 0xFFB07840u, 0xFF8A5A2Eu, 4), 0);
    const ModelFixture ball =
        prop("ball", "rubber", {1, 1, 1, 1}, stripes("rubber.png", 0xFFE04040u, 0xFFF0F0F0u), 1);
    const ModelFixture floor =
        prop("floor", "grass", {1, 1, 1, 1}, checker("grass.png", 0xFF5FA050u, 0xFF4C8A42u, 8), 2);
    const bool ok =
        writeFile(folder / "model/chara.glb", WriteModelFixture(chara)) &&
        writeFile(folder / "motion/idle.anm", idleMotion()) && writeFile(folder / "motion/wave.anm", waveMotion()) &&
        writeFile(folder / "morph/smile.mph", smileMorph()) &&
        writeFile(folder / "model/box.glb", WriteModelFixture(box)) &&
        writeFile(folder / "model/ball.glb", WriteModelFixture(ball)) &&
        writeFile(folder / "model/floor.glb", WriteModelFixture(floor)) &&
        writeTexture(folder, box.textures[0]) && writeTexture(folder, ball.textures[0]) &&
        writeTexture(folder, floor.textures[0]) && writeTexture(folder, toonRamp()) &&
        writeMaterials(folder, {chara, box, ball, floor}) && writeVoice(folder / "voice/hello.ogg") &&
        writeFile(folder / "voice/hello.lip", lipTimeline());
    return ok ? 0 : 1;
}
