#pragma once

#include "core/ISceneObject.h"

namespace Orvane
{

// The empty scene-object handle: one instance, shared by every drawable without a scene object, so
// counting never deletes it.
class CSceneNullObject : public ISceneObject
{
public:
    static CSceneNullObject& shared();

    int addRef() override { return 1; }
    int release() override { return 1; }
    int isValid() override;
    int isVisible() override;
    int addToScene(Kavro::ISceneManager* scene) override;
};

} // namespace Orvane
