/*
 * Adds the device's scene manager to the render fixture: SetUp gives it its own camera and a
 * light, and load writes a fixture to a numbered .glb file and keeps the scene model it yields
 * until TearDown releases models, then the camera.
 */
#include "SceneFixture.h"

#include <kavro/IModelResource.h>
#include <kavro/IRenderDevice.h>

#include <fstream>
#include <string>

namespace OrvaneTest
{

using namespace Kavro;

void SceneFixture::SetUp()
{
    RenderFixture::SetUp();
    scene_ = device_->getSceneManager();
    camera_ = Ref<ICamera>::adopt(device_->createCamera());
    ASSERT_TRUE(camera_);
    scene_->setCamera(camera_.get());
    scene_->setLightPosition({0.0f, 0.0f, -100.0f, 1.0f});
    scene_->setLightLookAt({0.0f, 0.0f, 0.0f, 1.0f});
}

void SceneFixture::TearDown()
{
    // Models are released first, while the scene and device still exist.
    models_.clear();
    if (scene_) scene_->setCamera(nullptr);
    camera_.reset();
    RenderFixture::TearDown();
}

ISceneModel* SceneFixture::load(const ModelFixture& fixture, const Matrix4x4& world,
                                const std::function<void(tinygltf::Model&)>& tamper)
{
    const std::vector<uint8_t> bytes = WriteModelFixture(fixture, tamper);
    EXPECT_FALSE(bytes.empty());
    // The name follows the count of models kept, e.g. model0.glb then model1.glb; a failed load
    // keeps none, so the next load reuses its name.
    const std::string name = "model" + std::to_string(models_.size()) + ".glb";
    std::ofstream(directory_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Ref<IModelResource> resource = Ref<IModelResource>::adopt(device_->loadModel(name.c_str()));
    EXPECT_TRUE(resource);
    // The EXPECT above has already reported the failure.
    if (!resource) return nullptr;
    Ref<ISceneModel> model = Ref<ISceneModel>::adopt(scene_->createSceneModel(resource.get()));
    model->setWorldMatrix(world);
    model->applyTransform(0);
    models_.push_back(model);
    return model.get();
}

} // namespace OrvaneTest
