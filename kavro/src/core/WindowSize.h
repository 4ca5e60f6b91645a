#pragma once

struct SDL_Window;
union SDL_Event;

namespace Kavro
{

// A window's size as the window system has it: in window units, which the mouse's positions use, and in
// pixels, which OpenGL draws.
struct WindowSize
{
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// SDL's own sizes, except on X11: there SDL takes a full-screen request as granted at once and reports the
// display's size from then on, while without a window manager (or with one that refuses) the window keeps its
// size. The X server's geometry of the window is what is drawn and clicked on.
WindowSize ReadWindowSize(SDL_Window* window);

// Whether the event is the X server's own word (SDL_SYSWMEVENT) that a window changed its size or place,
// which SDL passes on only where it differs from what SDL already believes.
bool IsServerReconfigure(const SDL_Event& event);

} // namespace Kavro
