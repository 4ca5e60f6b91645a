// Ribbon triangles drawn by the library's particle object on the headless device and read back.
#include "SceneFixture.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneParticle.h>
#include <kavro/Ref.h>

#include <vector>

namespace OrvaneTest
{
namespace
{

using namespace Kavro;

constexpr uint32_t Black = 0xFF000000u;

class SceneParticleTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        writePng("white.png", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
        white_ = Ref<ITexture>::adopt(device_->loadTexture("white.png", 1, 0));
        ASSERT_TRUE(white_);
        particle_ = Ref<ISceneParticle>::adopt(device_->createSceneParticle(white_.get(), 16));
        ASSERT_TRUE(particle_);
        object_ = Ref<IParticleSceneObject>::adopt(scene_->createParticleObject(particle_.get()));
        ASSERT_TRUE(object_);
        // One unit a pixel, y up, the origin at the screen's centre.
        particle_->setViewProjection(Matrix4x4().LookAt({0.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}) *
                                     Matrix4x4().Ortho(float(ScreenWidth), float(ScreenHeight), 0.5f, 200.0f));
    }

    // The red of the pixel at (x, y) in units.
    int redAt(float x, float y) const
    {
        return int((pixel(int(x) + ScreenWidth / 2, ScreenHeight / 2 - int(y)) >> 16) & 0xFF);
    }

    Ref<ITexture> white_;
    Ref<ISceneParticle> particle_;
    Ref<IParticleSceneObject> object_;
};

// A ribbon of three samples 40 units apart, 80 wide, as particle systems hand ribbons over: per sample the
// left edge, the middle and the right edge; per segment four triangles, two on each side of the middle.
// Then one more pair of triangles sharing an edge, the second turned to face away from the viewer.
TEST_F(SceneParticleTest, RibbonTrianglesCoverTheirAreaOnceUnderEveryCullingAndColourOperation)
{
    const uint32_t halfRed = Rgba(255, 0, 0, 128);
    std::vector<ParticleVertex> vertices;
    std::vector<Vector2D> uvs;
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k)
        {
            vertices.push_back({Vector3D(-40.0f + 40.0f * float(k), -100.0f + 40.0f * float(s), 0.0f), halfRed});
            uvs.push_back({0.5f * float(k), 0.5f * float(s)});
        }
    std::vector<uint16_t> indices;
    for (uint16_t b : {uint16_t(0), uint16_t(3)})
        for (const int corner : {0, 3, 1, 1, 3, 4, 1, 4, 5, 2, 1, 5})
            indices.push_back(uint16_t(b + corner));
    // A square of 40 at (60..100, 40..80): its lower triangle faces the viewer as the ribbon does, its
    // upper one (named the other way round) faces away.
    for (const Vector3D& p : {Vector3D(60, 40, 0), Vector3D(100, 40, 0), Vector3D(60, 80, 0), Vector3D(100, 80, 0)})
    {
        vertices.push_back({p, halfRed});
        uvs.push_back({0.0f, 0.0f});
    }
    for (const int corner : {9, 11, 10, 11, 10, 12})
        indices.push_back(uint16_t(corner));

    struct Case
    {
        const char* what;
        int culling;
        int colourOperation;
        int ribbon;     // the red inside the ribbon
        int lowerHalf;  // the red inside the square's lower triangle
        int upperHalf;  // and its upper one
    };
    const Case cases[] = {
        {"nothing culled", 2, 4, 128, 128, 128},
        {"those facing away culled", 0, 4, 128, 128, 0},
        {"those facing the viewer culled", 1, 4, 0, 0, 128},
        {"the texture's colour plus the colour", 2, 3, 128, 128, 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        particle_->setCulling(c.culling);
        particle_->setColorOperation(c.colourOperation);
        ASSERT_EQ(particle_->begin(1, 1), 0);
        ASSERT_EQ(particle_->addVertices(vertices.data(), int(vertices.size())), 0);
        ASSERT_EQ(particle_->addTexCoords(uvs.data(), int(uvs.size())), 0);
        ASSERT_EQ(particle_->addIndices(indices.data(), int(indices.size())), 0);
        particle_->end();
        device_->clear(1, &Black);
        ASSERT_EQ(object_->draw(), 0);
        readBack();
        // Every triangle of the ribbon, once: one drawn twice would show darker red over black.
        for (const float y : {-95.0f, -75.0f, -55.0f, -35.0f})
            for (const float x : {-35.0f, -20.0f, -5.0f, 5.0f, 20.0f, 35.0f})
                EXPECT_NEAR(redAt(x, y), c.ribbon, 2) << x << ", " << y;
        EXPECT_NEAR(redAt(70.0f, 45.0f), c.lowerHalf, 2);
        EXPECT_NEAR(redAt(95.0f, 75.0f), c.upperHalf, 2);
        for (const Vector2D& outside : {Vector2D(-50, -80), Vector2D(50, -80), Vector2D(0, -110), Vector2D(0, -15)})
            EXPECT_EQ(redAt(outside.x, outside.y), 0) << outside.x << ", " << outside.y;
    }
}

} // namespace
} // namespace OrvaneTest
