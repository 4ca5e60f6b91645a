#pragma once

#include <functional>

struct SDL_Window;

namespace Kavro
{

// The window message boxes are shown over (null: none), and what a box calls as it opens: the box takes the
// window's keyboard and mouse events while it is up, so the window lets go of what it holds, without taking
// that for releases. Set by the core.
void SetMessageBoxOwner(SDL_Window* window, std::function<void()> boxOpens = {});
// Whether anything shown could be seen: a display to reach and a video driver that draws on it
// (not the offscreen or dummy driver).
bool HaveDisplay();
// Before SDL's video starts: with no display to reach (and no driver asked for) the offscreen driver is
// taken at once. Left to try its drivers in turn, SDL reaches Wayland's client library, which complains
// that XDG_RUNTIME_DIR is not set although nothing wanted Wayland.
void ChooseVideoDriver();

} // namespace Kavro
