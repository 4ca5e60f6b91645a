/*
 * Reads a window's size from the X server's geometry when the window is an X11 one, and from SDL's
 * own sizes elsewhere. It also recognises the X server's ConfigureNotify as SDL passes it on in
 * window-manager events.
 */
#include "core/WindowSize.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <X11/Xlib.h>

namespace Kavro
{

namespace
{

// The X server's size of the window; false when it is not an X11 window or the server does not answer.
bool serverSize(SDL_Window* window, int& width, int& height)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // SDL_VERSION must fill info.version first, because SDL_GetWindowWMInfo checks it.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth))
        return false;
    width = int(w);
    height = int(h);
    return true;
}

} // namespace

bool IsServerReconfigure(const SDL_Event& event)
{
    return event.type == SDL_SYSWMEVENT && event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11 &&
           event.syswm.msg->msg.x11.event.type == ConfigureNotify;
}

WindowSize ReadWindowSize(SDL_Window* window)
{
    WindowSize size;
    if (!window) return size;
    if (serverSize(window, size.width, size.height))
    {
        // XGetGeometry gives pixels, and on X11 the window units are taken to be the same numbers.
        size.pixelWidth = size.width;
        size.pixelHeight = size.height;
        return size;
    }
    SDL_GetWindowSize(window, &size.width, &size.height);
    // Only an OpenGL window has a separate drawable size, so any other window's pixels equal its
    // window units.
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)
        SDL_GL_GetDrawableSize(window, &size.pixelWidth, &size.pixelHeight);
    else
        size.pixelWidth = size.width, size.pixelHeight = size.height;
    return size;
}

} // namespace Kavro
