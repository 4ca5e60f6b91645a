#pragma once

#include <SDL2/SDL_events.h>

#include <bitset>

namespace Kavro
{

// Tells a key's auto-repeat from a press. SDL marks a repeat only while its own key state says the key is
// down, and it clears that state whenever the keyboard leaves one of our windows: a key held while a box
// opens or closes comes to the next window as a new press once it starts repeating, and a key let go
// meanwhile leaves no release. The X server's own events say what is held, whichever of our windows has the
// keyboard: its key map on each focus change, then every press and release.
class CPhysicalKeys
{
public:
    // Reads every event in the order they come (the server's own, SDL_SYSWMEVENT, come just before what SDL
    // makes of them); true for a key press that repeats a key already held.
    bool repeats(const SDL_Event& event);

private:
    void readServerEvent(const SDL_SysWMmsg& message);

    std::bitset<256> down_; // by the server's key codes
    // The server's press just read, for the SDL key press that follows it.
    bool pressRead_ = false;
    bool pressRepeats_ = false;
    // The last release: without detectable auto-repeat the server repeats a key as a release and a press at
    // the same time.
    unsigned releasedKey_ = 0;
    unsigned long releasedAt_ = 0;
};

// The one keyboard of the display, read by the game's window and by the boxes alike.
CPhysicalKeys& PhysicalKeys();

// Asks SDL for the server's events that CPhysicalKeys reads; once SDL's video has started.
void WatchPhysicalKeys();

} // namespace Kavro
