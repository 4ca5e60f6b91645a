// Writes a contact sheet of the scene renderer's materials, headless:
//   orvane-material-sheet OUT.png                  one lit sphere per material feature, labelled
//   orvane-material-sheet --character DIR OUT.png  the demo's character (DIR as orvane-demo-model writes it)
//                                                  with toon shading, an outline, rim light and its shadow
// The models are written by the fixture writer into a temporary folder at run time.
#include "SheetTexels.h"

#include <kavro/FileSystemFactory.h>
#include <kavro/ModelFixtureWriter.h>
#include <kavro/RenderDeviceFactory.h>

#include <kavro/CSceneStateDesc.h>
#include <kavro/ICamera.h>
#include <kavro/IFileSystem.h>
#include <kavro/IMaterialSettings.h>
#include <kavro/IModelResource.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneModel.h>
#include <kavro/MaterialParams.h>
#include <kavro/Matrix4x4.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Kavro;
namespace fs = std::filesystem;

// Each slot on the sheet is CellW wide and CellH tall. The rendered scene fills only the top
// SceneH rows, which leaves 18 rows under it for the label drawn at top + SceneH + 4.
constexpr int CellW = 150;
constexpr int SceneH = 132;
constexpr int CellH = 150;
// Six columns by four rows give 24 slots, which is exactly the number of entries materialCells
// returns. A 25th cell would get top = 24 / 6 * 150 = 600, off the bottom of the 900 x 600 screen.
constexpr int Columns = 6;
constexpr int Rows = 4;
// The screen is 900 x 600 pixels. The character mode renders a single cell of this full size.
constexpr int ScreenW = CellW * Columns;
constexpr int ScreenH = CellH * Rows;
// An ARGB value that clears the screen and each cell before the cell's builder runs.
constexpr uint32_t Backdrop = 0xFF28303Cu;
// Texture wrap modes, numbered as OpenGL numbers repeat, mirrored repeat and clamp to edge. They
// go straight into the fixture texture written by addressedSphere.
constexpr int GlRepeat = 10497, GlMirror = 33648, GlClamp = 33071;

using OrvaneTools::argb;
using OrvaneTools::Texel;

// Samples texel once per pixel in row-major order, so pixel (x, y) ends up at index y * w + x of
// the w * h result.
std::vector<uint32_t> pixels(int w, int h, const Texel& texel)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(texel(x, y));
    return out;
}

uint32_t checker(int x, int y)
{
    // Squares are 8 pixels on a side. (x / 8 + y / 8) is odd, giving yellow, at (8, 0) and blue at
    // (8, 8).
    return (x / 8 + y / 8) % 2 ? argb(0.95f, 0.85f, 0.3f) : argb(0.25f, 0.45f, 0.85f);
}

// Ridges across u: the normal tilts back and forth along the tangent.
uint32_t ridges(int x, int)
{
    // The argument runs through 16 full sine periods over 128 pixels, so one ridge is 8 pixels
    // wide. At x = 2 the tilt is 0.6, z is 0.8 and the encoded colour is (0.8, 0.5, 0.9).
    const float tilt = 0.6f * std::sin(float(x) / 128.0f * 6.2831853f * 16.0f);
    // The tilt stays within ±0.6, so z stays between 0.8 and 1. The (tilt, 0, z) normal keeps unit
    // length before being mapped from -1..1 into 0..1.
    const float z = std::sqrt(1.0f - tilt * tilt);
    return argb(0.5f + 0.5f * tilt, 0.5f, 0.5f + 0.5f * z);
}

// Sphere map: a bright window top left over a dim studio, a warm floor below.
uint32_t studio(int x, int y)
{
    // u and v are texel centres on a 64-pixel grid. The texture must be made 64 x 64 for the
    // shapes to land where the numbers place them.
    const float u = (float(x) + 0.5f) / 64.0f, v = (float(y) + 0.5f) / 64.0f;
    if (std::hypot(u - 0.32f, v - 0.3f) < 0.12f) return argb(1.0f, 1.0f, 1.0f);
    return v > 0.62f ? argb(0.55f, 0.35f, 0.2f)
                     : argb(0.15f + 0.3f * (1.0f - v), 0.2f + 0.3f * (1.0f - v), 0.35f);
}

// Panorama: sky above the horizon with a sun toward +x, grass below, a red post at -z behind the camera.
uint32_t panorama(int x, int y)
{
    // Texel centres on a 128 x 64 grid. The sun disc sits at u = 0.75 with radius 0.05, and v =
    // 0.5 is the horizon.
    const float u = (float(x) + 0.5f) / 128.0f, v = (float(y) + 0.5f) / 64.0f;
    if (std::hypot(u - 0.75f, v - 0.3f) < 0.05f) return argb(1.0f, 0.95f, 0.6f);
    if (v < 0.5f)
        return (u < 0.04f || u > 0.96f) && v > 0.3f ? argb(0.9f, 0.1f, 0.1f)
                                                    : argb(0.35f, 0.6f, 0.95f - 0.4f * v);
    return argb(0.25f, 0.55f - 0.3f * (v - 0.5f), 0.2f);
}

// Dark red at u = 0 rising to yellow at u = 1, a black line just inside the left edge.
uint32_t ramp(int x, int)
{
    // Meant for a 32-pixel-wide texture. Pixel 2 is black, and every other pixel follows t = x /
    // 31, so x = 0 gives (0.5, 0, 0) and x = 31 gives (1, 1, 0).
    if (x == 2) return argb(0.0f, 0.0f, 0.0f);
    const float t = float(x) / 31.0f;
    return argb(0.5f + 0.5f * t, t, 0.0f);
}

// Toon ramp: three bands, shadow to light.
uint32_t bands(int x, int)
{
    // At a width of 48 each band is 16 pixels, splitting the ramp into thirds.
    return x < 16 ? argb(0.35f, 0.3f, 0.45f) : x < 32 ? argb(0.75f, 0.7f, 0.8f) : argb(1.0f, 1.0f, 1.0f);
}

// Second texture: white stripes whose alpha says where they show.
uint32_t stripes(int x, int)
{
    // Stripes repeat every 8 pixels: 3 opaque white pixels, then 5 fully transparent ones.
    return x % 8 < 3 ? argb(1.0f, 1.0f, 1.0f, 1.0f) : argb(0.0f, 0.0f, 0.0f, 0.0f);
}

// Builders add models and set materials on a Sheet. draw then renders those models into the cell
// and copies the cell onto the screen. Textures outlive each cell and are released only by the
// destructor.
class Sheet
{
public:
    // Cells of w x h pixels.
    Sheet(IRenderDevice* device, fs::path folder, int w, int h)
        : device_(device), folder_(std::move(folder)), width_(w), height_(h)
    {
        // The camera is attached to the scene once here. look then only changes its projection and
        // view.
        scene_ = device_->getSceneManager();
        camera_ = device_->createCamera();
        scene_->setCamera(camera_);
        // The cell is a w x h render texture that each draw renders into before it is copied to
        // the screen.
        cell_ = device_->createRenderTexture(w, h, 0, 0, 0, 0);
        // A snapshot of the scene state as the device first gave it. shadows starts from it on
        // every call.
        scene_->getSceneStateDesc(initial_);
    }
    ~Sheet()
    {
        // The camera is detached from the scene before it is released.
        for (ITexture* t : textures_)
            t->release();
        if (cell_) cell_->release();
        scene_->setCamera(nullptr);
        if (camera_) camera_->release();
    }
    // Textures and models are made on demand, so only the three objects made in the constructor
    // are checked here.
    bool ready() const { return scene_ && camera_ && cell_; }

    ITexture* texture(int w, int h, const Texel& texel)
    {
        // The texture is recorded in textures_ before it is filled, so it is released with the
        // Sheet even if filling has no effect. It stays valid for every later cell.
        ITexture* t = device_->createTexture(w, h, 0, 0);
        if (!t) return nullptr;
        textures_.push_back(t);
        OrvaneTools::FillTexture(t, w, h, texel);
        return t;
    }

    // A scene model of the fixture, written and loaded; released with the cell.
    ISceneModel* model(const ModelFixture& fixture, const Matrix4x4& world = Matrix4x4())
    {
        // The fixture is serialised and written as a .glb into the temporary folder. Write
        // failures are not checked here and surface only when load cannot read the file.
        const std::vector<uint8_t> bytes = WriteModelFixture(fixture);
        // count_ only grows, so each model of one Sheet gets its own file name: model0.glb,
        // model1.glb and so on.
        const fs::path path = folder_ / ("model" + std::to_string(count_++) + ".glb");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return load(path.string(), world);
    }
    // motion, when given, is a motion file added to the model (found by its file name).
    ISceneModel* load(const std::string& path, const Matrix4x4& world = Matrix4x4(),
                      const std::string& motion = "")
    {
        IModelResource* resource = device_->loadModel(path.c_str());
        if (!resource)
        {
            std::fprintf(stderr, "orvane-material-sheet: cannot load %s\n", path.c_str());
            return nullptr;
        }
        // A motion that fails to load is only reported. The model is still made, and drawCharacter
        // fails later when it cannot find the motion.
        if (!motion.empty() && resource->loadMotion(motion.c_str()) < 0)
            std::fprintf(stderr, "orvane-material-sheet: cannot load %s\n", motion.c_str());
        ISceneModel* m = scene_->createSceneModel(resource);
        // The resource is released right after the scene model is made from it. Only the scene
        // model is kept.
        resource->release();
        if (!m) return nullptr;
        m->setWorldMatrix(world);
        // The world matrix is applied at once, so a model that is never animated is still placed
        // where it was asked to be when drawn.
        m->applyTransform(0);
        // Kept until the next draw, which renders and releases it.
        models_.push_back(m);
        return m;
    }
    ISceneModel* sphere(const ColorF& colour = {0.85f, 0.85f, 0.85f, 1.0f})
    {
        ModelFixture f;
        f.meshes = {FixtureSphere("sphere", 1.0f, 32, 48)};
        // A texture index of -1 points at no entry of f.textures, so the sphere shows plain paint.
        f.materials = {{"paint", colour, -1}};
        return model(f);
    }
    // A sphere whose u runs from -1 to 2 across the half facing the camera, over the ramp texture with the
    // given wrap mode.
    ISceneModel* addressedSphere(int wrap)
    {
        ModelFixture f;
        f.meshes = {FixtureSphere("sphere", 1.0f, 32, 48)};
        for (FixtureVertex& v : f.meshes[0].vertices)
            v.u = 6.0f * v.u - 4.0f;
        // The chosen mode goes into the first wrap slot and repeat into the second. Material index
        // 0 below selects this texture.
        f.textures = {{"ramp.png", 32, 1, pixels(32, 1, ramp), wrap, GlRepeat}};
        f.materials = {{"paint", {1, 1, 1, 1}, 0}};
        return model(f);
    }
    ISceneModel* floor(float y, float half)
    {
        FixtureMesh mesh;
        mesh.name = "floor";
        // The corners of a 2 * half square at height y, in order (-h, -h), (h, -h), (-h, h), (h,
        // h), as the index list expects.
        const float u[4] = {-half, half, -half, half}, w[4] = {-half, -half, half, half};
        for (int i = 0; i < 4; ++i)
        {
            FixtureVertex v;
            v.position = {u[i], y, w[i]};
            v.normal = {0, 1, 0};
            mesh.vertices.push_back(v);
        }
        // Clockwise seen from above.
        mesh.indices = {0, 2, 1, 1, 2, 3};
        ModelFixture f;
        f.meshes = {mesh};
        f.materials = {{"ground", {0.8f, 0.8f, 0.75f, 1}, -1}};
        return model(f);
    }

    void look(const Vector3D& eye, const Vector3D& target)
    {
        // The field of view is 40 degrees converted to radians. The aspect ratio follows the cell,
        // for example 150 / 132 ≈ 1.14 for material cells.
        camera_->setPerspective(40.0f * 0.0174532924f, float(width_) / float(height_), 0.1f, 100.0f);
        camera_->setLookAt(eye, target, {0.0f, 1.0f, 0.0f});
        camera_->update();
    }
    void light(const Vector3D& from, const Vector3D& to = {})
    {
        // w is 1 for both points, so they are positions and not directions.
        scene_->setLightPosition({from.x, from.y, from.z, 1.0f});
        scene_->setLightLookAt({to.x, to.y, to.z, 1.0f});
    }
    void shadows(int size, bool self = false)
    {
        // Starting from the snapshot means each call resets every other field to its initial
        // value.
        CSceneStateDesc state = initial_;
        state.shadowMode = size > 0 ? 2 : 0;
        // The map size is raised to at least 64 even when shadows are off, so shadows(0) stores
        // 64.
        state.shadowMapSize = std::max(size, 64);
        state.selfShadow = self ? 1 : 0;
        scene_->setSceneStateDesc(state);
        // The new state has no effect until it is committed.
        scene_->commitSceneStateDesc();
    }
    // Paints a band of the cell (the 2D layer a "SCENE" map shows) in one colour.
    void paint(const Rect2DI& rect, uint32_t colour)
    {
        // A 4 x 4 render texture is cleared to the colour, copied over rect of the cell and
        // released, all within one call. If the texture cannot be made, nothing is painted.
        ITexture* solid = device_->createRenderTexture(4, 4, 0, 0, 0, 0);
        if (!solid) return;
        device_->clearTexture(solid, colour);
        device_->copyRect(cell_, rect, solid, {0, 0, 4, 4});
        solid->release();
    }
    ITexture* cell() { return cell_; }

    // The usual stage: a sphere seen from the front, lit from the upper left.
    void defaults()
    {
        // Resets everything a builder may change (camera, light, light colour, fog, shadows), so
        // one cell's settings never carry over into the next.
        look({0.0f, 0.0f, -3.6f}, {0.0f, 0.0f, 0.0f});
        light({-60.0f, 70.0f, -100.0f});
        scene_->setLightColor({1.0f, 1.0f, 1.0f, 1.0f});
        scene_->setFogEnable(0);
        shadows(0);
    }
    void fog(float nearDistance, float farDistance, const ColorF& colour)
    {
        scene_->setFogEnable(1);
        // The colour's alpha is ignored and sent as 1.
        scene_->setFogParameter(nearDistance, farDistance, {colour.r, colour.g, colour.b, 1.0f});
    }
    void clear() { device_->clearTexture(cell_, Backdrop); }
    // Draws the models made since the last call into the cell, then puts the cell on the screen at
    // (left, top) and forgets the models.
    bool draw(int left, int top)
    {
        // Each && stops at the first failure: once a step fails, no further nodes are added and
        // the scene is not rendered.
        bool ok = scene_->setRenderTarget(cell_) == 0;
        for (ISceneModel* m : models_)
            ok = ok && scene_->addSceneNode(m->getSceneNode()) == 0;
        ok = ok && scene_->renderScene() == 0;
        // finishRender and the release of the models run even after a failure, so nothing from
        // this cell is left for the next draw.
        scene_->finishRender();
        for (ISceneModel* m : models_)
            m->release();
        models_.clear();
        // nullptr as the target copies to the screen. Only width_ x height_ pixels are copied,
        // which leaves the label strip of a material slot untouched.
        return ok && device_->copyRect(nullptr, {left, top, left + width_, top + height_}, cell_,
                                       {0, 0, width_, height_}) == 0;
    }

private:
    IRenderDevice* device_;
    fs::path folder_;
    // The cell size, used for both the render texture and the camera's aspect ratio.
    int width_, height_;
    ISceneManager* scene_ = nullptr;
    ICamera* camera_ = nullptr;
    ITexture* cell_ = nullptr;
    CSceneStateDesc initial_;
    std::vector<ITexture*> textures_;
    // Models added since the last draw. They are owned until draw releases them.
    std::vector<ISceneModel*> models_;
    int count_ = 0;
};

// One slot of the sheet: a label and a builder that runs after defaults() and clear().
struct Cell
{
    const char* label;
    // Makes the cell's models and sets their materials and the scene; false when something failed.
    std::function<bool(Sheet&)> build;
};

template <typename Param>
bool apply(ISceneModel* m, int (IMaterialSettings::*set)(const char*, const char*, const Param*),
           const Param& param)
{
    // A null model gives false, so builders can pass the result of sphere() straight in without
    // checking it. Success is a return value of 0.
    return m && (m->*set)(nullptr, nullptr, &param) == 0;
}

// Fills the parameter block and applies it through apply. The helpers below work the same way.
bool specular(ISceneModel* m, float shininess, float diffusion, float sharpness, const ColorF& colour)
{
    SpecularColorParam p;
    p.color = colour;
    p.shininess = shininess;
    p.diffusion = diffusion;
    p.sharpness = sharpness;
    return apply(m, &ISceneModel::setMaterialSpecularColor, p);
}

bool diffuseMap(ISceneModel* m, ITexture* texture, ITexture* second = nullptr, float secondPower = 0.0f)
{
    DiffuseMapParam p;
    p.enable = 1;
    p.texture = texture;
    p.secondEnable = second ? 1 : 0;
    p.secondTexture = second;
    p.secondPower = secondPower;
    return apply(m, &ISceneModel::setMaterialDiffuseMap, p);
}

bool reflection(ISceneModel* m, ITexture* texture, int type, float power)
{
    ReflectionMapParam p;
    p.enable = 1;
    p.texture = texture;
    p.type = type;
    p.power = power;
    return apply(m, &ISceneModel::setMaterialReflectionMap, p);
}

bool rim(ISceneModel* m, const ColorF& colour, float range)
{
    RimLightParam p;
    p.enable = 1;
    p.color = colour;
    p.range = range;
    return apply(m, &ISceneModel::setMaterialRimLight, p);
}

bool toon(ISceneModel* m, ITexture* ramp, float edge, const ColorF& edgeColour = {0.1f, 0.05f, 0.1f, 1.0f})
{
    ToonParam p;
    p.enable = 1;
    p.texture = ramp;
    p.edgeColor = edgeColour;
    p.edgePower = edge;
    return apply(m, &ISceneModel::setMaterialToon, p);
}

bool shadowOf(ISceneModel* m, bool caster, bool receiver)
{
    ShadowParam p;
    p.caster = caster ? 1 : 0;
    p.receiver = receiver ? 1 : 0;
    // Colour, strength and offset are fixed, so every shadow on the sheet looks the same. Only the
    // caster and receiver roles vary.
    p.color = {0.1f, 0.1f, 0.25f, 1.0f};
    p.strength = 0.7f;
    p.offset = 0.02f;
    return apply(m, &ISceneModel::setMaterialShadow, p);
}

// Builds the 24 cells in sheet order: left to right, then top to bottom.
std::vector<Cell> materialCells()
{
    // Captured by copy in the specular cells that use it, so their lambdas stay valid after this
    // function returns.
    const ColorF white{1, 1, 1, 1};
    return {
        {"DIFFUSE", [](Sheet& s) { return s.sphere() != nullptr; }},
        {"AMBIENT+EMISSIVE",
         [](Sheet& s)
         {
             ISceneModel* m = s.sphere();
             AmbientColorParam a;
             a.color = {0.1f, 0.1f, 0.4f, 1};
             EmissiveColorParam e;
             e.color = {0.3f, 0.0f, 0.0f, 1};
             return apply(m, &ISceneModel::setMaterialAmbientColor, a) &&
                    apply(m, &ISceneModel::setMaterialEmissiveColor, e);
         }},
        {"HEMISPHERE",
         [](Sheet& s)
         {
             ISceneModel* m = s.sphere();
             HemisphereLightParam h;
             h.enable = 1;
             h.up = {0, 1, 0};
             h.power = 0.7f;
             h.skyColor = {0.3f, 0.55f, 1.0f, 1};
             h.groundColor = {0.6f, 0.35f, 0.1f, 1};
             // The light is moved to the far right, level with the sphere, overriding the defaults
             // for this cell only.
             s.light({100.0f, 0.0f, -20.0f});
             return apply(m, &ISceneModel::setMaterialHemisphereLight, h);
         }},
        {"SPECULAR 40",
         [=](Sheet& s) {
             return specular(s.sphere({0.5f, 0.1f, 0.1f, 1}), 40.0f, 0, 0, white);
         }},
        {"SPEC DIFFUSION .7",
         [=](Sheet& s) {
             return specular(s.sphere({0.5f, 0.1f, 0.1f, 1}), 40.0f, 0.7f, 0, white);
         }},
        {"SPEC SHARPNESS 1",
         [=](Sheet& s) {
             return specular(s.sphere({0.5f, 0.1f, 0.1f, 1}), 12.0f, 0, 1.0f, white);
         }},
        {"SPECULAR MAP",
         [=](Sheet& s)
         {
             ISceneModel* m = s.sphere({0.3f, 0.3f, 0.3f, 1});
             SpecularMapParam p;
             p.enable = 1;
             // 4-pixel black and white squares, so the cyan highlight shows only on the white
             // squares.
             p.texture = s.texture(
                 64, 32, [](int x, int y) { return (x / 4 + y / 4) % 2 ? argb(1, 1, 1) : argb(0, 0, 0); });
             return specular(m, 8.0f, 0, 0, {0.3f, 1.0f, 0.8f, 1}) &&
                    apply(m, &ISceneModel::setMaterialSpecularMap, p);
         }},
        {"NORMAL MAP",
         [](Sheet& s)
         {
             ISceneModel* m = s.sphere();
             NormalMapParam p;
             p.enable = 1;
             // The ridges run along u, so a height of 4 rows is enough.
             p.texture = s.texture(128, 4, ridges);
             return apply(m, &ISceneModel::setMaterialNormalMap, p);
         }},
        {"TEXTURE",
         [](Sheet& s) {
             return diffuseMap(s.sphere({1, 1, 1, 1}), s.texture(64, 32, checker));
         }},
        {"SECOND TEX .8",
         [](Sheet& s) {
             // A 64 x 1 texture carries the stripes along u. Its alpha, together with the power of
             // 0.8, decides how much of them covers the checker.
             return diffuseMap(s.sphere({1, 1, 1, 1}), s.texture(64, 32, checker), s.texture(64, 1, stripes),
                               0.8f);
         }},
        {"COLOUR UV +.25 U",
         [](Sheet& s)
         {
             ISceneModel* m = s.sphere({1, 1, 1, 1});
             // An offset of 0.25 on a 64-pixel checker shifts it 16 pixels, which is two 8-pixel
             // squares.
             const float offset[2] = {0.25f, 0.0f};
             return diffuseMap(m, s.texture(64, 32, checker)) &&
                    m->setColorUVOffset(nullptr, nullptr, offset) == 0;
         }},
        {"REFLECT SPHERE ADD",
         [](Sheet& s) {
             // The type numbers 0, 1 and 2 are passed as they stand. The cell labels name what
             // each one selects.
             return reflection(s.sphere({0.2f, 0.2f, 0.25f, 1}), s.texture(64, 64, studio), 0, 0.8f);
         }},
        {"REFLECT SPHERE MUL",
         [](Sheet& s) {
             return reflection(s.sphere({1, 1, 1, 1}), s.texture(64, 64, studio), 1, 1.0f);
         }},
        {"REFLECT PANORAMA",
         [](Sheet& s) {
             return reflection(s.sphere({0.2f, 0.2f, 0.2f, 1}), s.texture(128, 64, panorama), 2, 0.85f);
         }},
        {"RIM LIGHT",
         [](Sheet& s)
         {
             // The light sits at z = 60, on the far side of the sphere from the camera at z =
             // -3.6.
             s.light({100.0f, 20.0f, 60.0f});
             return rim(s.sphere(), {1.0f, 0.6f, 0.2f, 1}, 0.45f);
         }},
        {"TOON 3 BANDS",
         [](Sheet& s) {
             return toon(s.sphere({1.0f, 0.8f, 0.7f, 1}), s.texture(48, 1, bands), 0.0f);
         }},
        {"TOON EDGE 3PX",
         [](Sheet& s) {
             return toon(s.sphere({1.0f, 0.8f, 0.7f, 1}), s.texture(48, 1, bands), 3.0f,
                         {0.6f, 0.1f, 0.1f, 1});
         }},
        {"FOG 2..9",
         [](Sheet& s)
         {
             // The camera looks down a line of balls. Their centres lie about 3.3, 6.3 and 9.4
             // units from the eye, which puts them from the near edge of the fog band to past its
             // far edge.
             s.look({0.0f, 0.6f, -3.2f}, {0.3f, 0.0f, 3.0f});
             s.fog(2.0f, 9.0f, {0.55f, 0.6f, 0.7f, 1});
             bool ok = true;
             for (int i = 0; i < 3; ++i)
             {
                 ModelFixture f;
                 f.meshes = {FixtureSphere("ball", 0.6f, 24, 32)};
                 f.materials = {{"paint", {0.9f, 0.3f, 0.2f, 1}, -1}};
                 ISceneModel* m =
                     s.model(f, Matrix4x4::GetTranslation(-0.6f + 1.2f * float(i), 0.0f, 3.0f * float(i)));
                 // A failed ball makes the cell fail, but the loop still builds the remaining
                 // balls.
                 ok = ok && m && m->setMaterialFog(nullptr, nullptr, 1) == 0;
             }
             return ok;
         }},
        {"ADDRESS WRAP", [](Sheet& s) { return s.addressedSphere(GlRepeat) != nullptr; }},
        {"ADDRESS MIRROR", [](Sheet& s) { return s.addressedSphere(GlMirror) != nullptr; }},
        {"ADDRESS CLAMP", [](Sheet& s) { return s.addressedSphere(GlClamp) != nullptr; }},
        {"SCENE MAP",
         [](Sheet& s)
         {
             // The 2D layer under the scene: four upright bands.
             const uint32_t colours[4] = {argb(0.9f, 0.2f, 0.2f), argb(0.2f, 0.8f, 0.3f),
                                          argb(0.2f, 0.4f, 0.9f), argb(0.95f, 0.9f, 0.3f)};
             // Band edges use integer division: 0, 37, 75, 112 and 150, so the last band ends
             // exactly at the cell's right edge. Painting after clear() keeps the bands.
             for (int i = 0; i < 4; ++i)
                 s.paint({i * CellW / 4, 0, (i + 1) * CellW / 4, SceneH}, colours[i]);
             DiffuseMapParam p;
             p.enable = 1;
             p.sceneFlag = 1;
             // The fixture has no materials list. Only the scene flag is set on the diffuse map.
             ISceneModel* m = s.model(
                 []
                 {
                     ModelFixture f;
                     f.meshes = {FixtureSphere("sphere", 0.8f, 32, 48)};
                     return f;
                 }());
             return apply(m, &ISceneModel::setMaterialDiffuseMap, p);
         }},
        {"SHADOW",
         [](Sheet& s)
         {
             s.look({0.0f, 2.6f, -4.2f}, {0.0f, -0.3f, 0.0f});
             s.light({-20.0f, 100.0f, 10.0f});
             s.shadows(1024);
             ModelFixture f;
             f.meshes = {FixtureSphere("ball", 0.6f, 24, 32)};
             f.materials = {{"paint", {0.9f, 0.85f, 0.8f, 1}, -1}};
             // The ball's bottom is at y = -0.2, 0.6 above the floor at -0.8. The ball only casts
             // a shadow and the 5 x 5 floor only receives it.
             ISceneModel* ball = s.model(f, Matrix4x4::GetTranslation(0.0f, 0.4f, 0.0f));
             return shadowOf(ball, true, false) && shadowOf(s.floor(-0.8f, 2.5f), false, true);
         }},
        {"TOON+RIM+EDGE",
         [](Sheet& s)
         {
             ISceneModel* m = s.sphere({1.0f, 0.8f, 0.7f, 1});
             return toon(m, s.texture(48, 1, bands), 2.0f) && rim(m, {0.5f, 0.7f, 1.0f, 1}, 0.35f) &&
                    specular(m, 30.0f, 0, 1.0f, {0.6f, 0.6f, 0.6f, 1});
         }},
    };
}

int drawMaterials(IRenderDevice* device, const fs::path& folder)
{
    // The cell is SceneH tall, not CellH, so rendering never covers the label strip.
    Sheet sheet(device, folder, CellW, SceneH);
    if (!sheet.ready()) return 1;
    const std::vector<Cell> cells = materialCells();
    int i = 0, status = 0;
    for (const Cell& cell : cells)
    {
        // For example, cell 7 goes at left = 7 % 6 * 150 = 150 and top = 7 / 6 * 150 = 150.
        const int left = i % Columns * CellW, top = i / Columns * CellH;
        sheet.defaults();
        sheet.clear();
        const bool built = cell.build(sheet);
        // A failing cell is reported and sets the exit status, but the loop goes on and the
        // remaining cells are still drawn.
        if (!built || !sheet.draw(left, top))
        {
            std::fprintf(stderr, "orvane-material-sheet: cell %s failed\n", cell.label);
            status = 1;
        }
        // The label is drawn even for a failed cell, at 6 pixels in from the slot's left edge and
        // 4 below its scene.
        device->drawDebugText({float(left + 6), float(top + SceneH + 4)}, 0xFFFFFFFFu, "", cell.label);
        ++i;
    }
    return status;
}

// The demo character waving, on its floor: toon ramp and outline, a cool rim light from behind, and the
// shadow of a light above and to the left.
int drawCharacter(IRenderDevice* device, const fs::path& folder, const fs::path& demo)
{
    // One cell the size of the whole screen, drawn at (0, 0).
    Sheet sheet(device, folder, ScreenW, ScreenH);
    if (!sheet.ready()) return 1;
    sheet.defaults();
    sheet.clear();
    sheet.look({0.9f, 1.35f, -2.7f}, {0.0f, 0.85f, 0.0f});
    sheet.light({-30.0f, 60.0f, -40.0f});
    sheet.shadows(2048, true);
    ISceneModel* chara =
        sheet.load((demo / "model/chara.glb").string(), Matrix4x4(), (demo / "motion/wave.anm").string());
    ISceneModel* floor = sheet.floor(0.0f, 1.2f);
    if (!chara || !floor) return 1;
    // The motion is looked up by the name taken from its file, wave.anm, and must be attached
    // before it can be started.
    const int wave = chara->findMotion("wave");
    if (wave < 0 || chara->attachMotion(wave) < 0 || chara->startMotion(wave) < 0)
    {
        std::fprintf(stderr, "orvane-material-sheet: the character has no wave motion\n");
        return 1;
    }
    // Frame 30 of 60: the arm up, the forearm out.
    chara->advanceMotion(wave, 1000.0f);
    // Reapplies the transform so the draw uses the advanced pose and not the pose load applied.
    chara->applyTransform(0);
    // The ramp texture is made through the Sheet so its destructor releases it. Both the character
    // and the floor receive shadows, and only the character casts them.
    const bool ok = toon(chara, sheet.texture(48, 1, bands), 2.0f) &&
                    rim(chara, {0.5f, 0.7f, 1.0f, 1}, 0.5f) && shadowOf(chara, true, true) &&
                    shadowOf(floor, false, true);
    if (!ok || !sheet.draw(0, 0))
    {
        std::fprintf(stderr, "orvane-material-sheet: the character frame failed\n");
        return 1;
    }
    device->drawDebugText({8.0f, 8.0f}, 0xFFFFFFFFu, "",
                          "CHARACTER: TOON RAMP + EDGE 2PX, RIM, SHADOW MAP (SELF SHADOW ON)");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The flag mode needs exactly three arguments. Otherwise only the single OUT.png form is
    // accepted.
    const bool character = argc == 4 && std::string(argv[1]) == "--character";
    if (argc != 2 && !character)
    {
        std::fprintf(stderr, "usage: orvane-material-sheet OUT.png\n"
                             "       orvane-material-sheet --character DEMO_MODEL_DIR OUT.png\n");
        return 2;
    }
    // In both forms the output path is the last argument.
    const char* out = argv[argc - 1];
    IFileSystem* files = CreateArchiveFileSystem();
    // The device renders at the sheet's full size, 900 x 600.
    IRenderDevice* device = CreateRenderDevice(nullptr, ScreenW, ScreenH, files);
    if (!device)
    {
        std::fprintf(stderr, "orvane-material-sheet: no OpenGL 3.3 context\n");
        if (files) files->release();
        return 1;
    }
    // The process id makes the folder name differ between runs at the same time, so their model
    // files cannot collide.
    const fs::path folder = fs::temp_directory_path() / ("orvane-material-sheet-" + std::to_string(getpid()));
    std::error_code error;
    fs::create_directories(folder, error);
    // A failed beginFrame skips drawing and saving, but endFrame and the cleanup below still run.
    int status = device->beginFrame() < 0 ? 1 : 0;
    device->clear(1, &Backdrop);
    if (status == 0)
        status = character ? drawCharacter(device, folder, argv[2]) : drawMaterials(device, folder);
    // nullptr saves the screen, the same target draw copies each cell to.
    if (status == 0 && device->saveTexture(out, nullptr, 0) < 0)
    {
        std::fprintf(stderr, "orvane-material-sheet: cannot write %s\n", out);
        status = 1;
    }
    // Each Sheet is destroyed when drawMaterials or drawCharacter returns, so its textures and
    // camera are released before the device is.
    device->endFrame();
    device->release();
    if (files) files->release();
    // The error-code overload leaves a failed removal unreported, so the exit status does not
    // depend on it.
    fs::remove_all(folder, error);
    return status;
}
