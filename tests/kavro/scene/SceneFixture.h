#pragma once

#include "../render/RenderFixture.h"

#include <kavro/ICamera.h>
#include <kavro/ISceneManager.h>
#include <kavro/ISceneModel.h>
#include <kavro/ModelFixtureWriter.h>
#include <kavro/Ref.h>

#include <functional>
#include <vector>

namespace OrvaneTest
{

// The headless device's scene with a camera of its own (the test sets its projection) and the light
// straight from -z at the origin; models loaded from fixtures stay alive until tear-down.
class SceneFixture : public RenderFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes fixture as a glTF file (changed by tamper, when given) into the fixture directory, loads it and
    // places it at world.
    Kavro::ISceneModel* load(const Kavro::ModelFixture& fixture, const Kavro::Matrix4x4& world = Kavro::Matrix4x4(),
                             const std::function<void(tinygltf::Model&)>& tamper = {});

    Kavro::ISceneManager* scene_ = nullptr;
    Kavro::Ref<Kavro::ICamera> camera_;
    std::vector<Kavro::Ref<Kavro::ISceneModel>> models_;
};

} // namespace OrvaneTest
