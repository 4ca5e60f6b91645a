/*
 * Reads the X server's key events, which arrive as SDL_SYSWMEVENT, to decide whether an SDL key
 * press is an auto-repeat. A server KeyPress records its answer in pressRead_ and pressRepeats_,
 * and the very next event consumes it. PhysicalKeys gives the one shared tracker, and
 * WatchPhysicalKeys turns those events on.
 */
#include "input/CPhysicalKeys.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <X11/Xlib.h>

namespace Kavro
{

bool CPhysicalKeys::repeats(const SDL_Event& event)
{
    const bool pressRead = pressRead_;
    // Cleared on every event, so a server press only speaks for the event directly after it.
    pressRead_ = false;
    if (event.type == SDL_SYSWMEVENT)
    {
        if (event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11) readServerEvent(*event.syswm.msg);
        return false;
    }
    if (event.type != SDL_KEYDOWN) return false;
    return event.key.repeat != 0 || (pressRead && pressRepeats_);
}

void CPhysicalKeys::readServerEvent(const SDL_SysWMmsg& message)
{
    const XEvent& x = message.msg.x11.event;
    switch (x.type)
    {
    case KeymapNotify:
        // Byte n holds keys 8n to 8n + 7.
        down_.reset();
        // X key codes start at 8, so bytes below that are skipped.
        for (unsigned key = 8; key < 256; ++key)
            down_[key] = (x.xkeymap.key_vector[key / 8] >> (key % 8)) & 1;
        break;
    case KeyPress:
    {
        const unsigned key = x.xkey.keycode & 0xFF;
        // A press repeats if the key is still down, or if the same key was released with the same
        // server time, which is the release and press pair the server sends for a repeat.
        pressRepeats_ = down_[key] || (key == releasedKey_ && x.xkey.time == releasedAt_);
        pressRead_ = true;
        down_[key] = true;
        break;
    }
    case KeyRelease:
        down_[x.xkey.keycode & 0xFF] = false;
        releasedKey_ = x.xkey.keycode & 0xFF;
        releasedAt_ = x.xkey.time;
        break;
    default:
        break;
    }
}

CPhysicalKeys& PhysicalKeys()
{
    static CPhysicalKeys keys;
    return keys;
}

void WatchPhysicalKeys()
{
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

} // namespace Kavro
