/*
 * One shared scene-object handle that is never valid or visible and adds nothing to a scene.
 */
#include "core/CSceneNullObject.h"

namespace Orvane
{

CSceneNullObject& CSceneNullObject::shared()
{
    // A function-local static, so the one instance is created on first use.
    static CSceneNullObject instance;
    return instance;
}

int CSceneNullObject::isValid()
{
    return 0;
}

int CSceneNullObject::isVisible()
{
    return 0;
}

int CSceneNullObject::addToScene(Kavro::ISceneManager*)
{
    return 0;
}

} // namespace Orvane
