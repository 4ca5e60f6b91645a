/*
 * When the watched texture goes away, marks the owning sprite's textureDeleted flag.
 */
#include "sprite/CColorTextureCallback.h"

#include "sprite/CSprite.h"

namespace Orvane
{

void CColorTextureCallback::onTextureNotify()
{
    owner->editRare().textureDeleted = 1;
}

} // namespace Orvane
