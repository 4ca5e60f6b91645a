#pragma once

#include <string>

namespace Kavro
{
class ITexture;
}

namespace Orvane
{

class Services;

// The "suf://" name a surface was made under (at most 511 bytes), empty for none.
std::string SurfaceNameOf(Kavro::ITexture* surface);
// The object that made a surface under its name lets the surface go (is let go itself, or makes another picture):
// the name gives the surface no more to what is made from it from now on, and what was made from it is told
// (isDeletedTexture), even while another object still holds the surface. Nothing for a surface without a name.
void LetSurfaceNameGo(Services* services, Kavro::ITexture* surface);

} // namespace Orvane
