#include "input/CPhysicalKeys.h"

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <SDL2/SDL_syswm.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

using Kavro::CPhysicalKeys;

namespace
{

constexpr unsigned ReturnKey = 36; // the X server's key code of Return

// What the X server and SDL hand the game, in order.
enum class Step
{
    KeysHeldOnFocus,   // the server's key map on a focus change: Return held
    NoKeysOnFocus,     // the same with nothing held
    ServerPress,       // the server's key press of Return
    ServerRelease,     // and release
    ServerPressAtOnce, // a press at the moment of the release before
    SdlPress,          // SDL's key press that follows the server's (as a new one: repeat 0)
    SdlRepeat,         // SDL's key press that SDL itself knows for a repeat
    Motion,            // anything else
};

// Feeds the steps, a millisecond apart; what repeats() answers to each SDL press.
std::string answers(const std::vector<Step>& steps)
{
    CPhysicalKeys keys;
    std::string said;
    unsigned long time = 1000, released = 0;
    for (const Step step : steps)
    {
        SDL_SysWMmsg message{};
        message.subsystem = SDL_SYSWM_X11;
        XEvent& x = message.msg.x11.event;
        SDL_Event event{};
        event.type = SDL_SYSWMEVENT;
        event.syswm.msg = &message;
        switch (step)
        {
        case Step::KeysHeldOnFocus:
        case Step::NoKeysOnFocus:
            x.type = KeymapNotify;
            if (step == Step::KeysHeldOnFocus)
                x.xkeymap.key_vector[ReturnKey / 8] = char(1 << (ReturnKey % 8));
            break;
        case Step::ServerPress:
        case Step::ServerPressAtOnce:
            x.type = KeyPress;
            x.xkey.keycode = ReturnKey;
            x.xkey.time = step == Step::ServerPress ? time : released;
            break;
        case Step::ServerRelease:
            x.type = KeyRelease;
            x.xkey.keycode = ReturnKey;
            x.xkey.time = released = time;
            break;
        case Step::SdlPress:
        case Step::SdlRepeat:
            event.type = SDL_KEYDOWN;
            event.key.keysym.scancode = SDL_SCANCODE_RETURN;
            event.key.repeat = step == Step::SdlRepeat;
            break;
        case Step::Motion:
            event.type = SDL_MOUSEMOTION;
            break;
        }
        const bool repeats = keys.repeats(event);
        if (event.type == SDL_KEYDOWN)
            said += repeats ? 'R' : 'P';
        else
            EXPECT_FALSE(repeats);
        ++time;
    }
    return said;
}

} // namespace

// R: a repeat, P: a press.
TEST(PhysicalKeys, APressOfAKeyTheServerHasHeldIsARepeat)
{
    using enum Step;
    const struct
    {
        const char* what;
        std::vector<Step> steps;
        const char* said;
    } table[] = {
        {"a press", {NoKeysOnFocus, ServerPress, SdlPress}, "P"},
        {"the keyboard's repeat, detectable", {ServerPress, SdlPress, ServerPress, SdlPress}, "PR"},
        {"held when the window got the keyboard", {KeysHeldOnFocus, ServerPress, SdlPress}, "R"},
        {"let go, where SDL told nothing, then pressed",
         {KeysHeldOnFocus, ServerRelease, ServerPress, SdlPress},
         "P"},
        {"held, then a focus change with nothing held",
         {ServerPress, SdlPress, NoKeysOnFocus, ServerPress, SdlPress},
         "PP"},
        // Without detectable auto-repeat the server repeats with a release and a press at the same moment.
        {"the keyboard's repeat, a release and a press at once",
         {ServerPress, SdlPress, ServerRelease, ServerPressAtOnce, SdlPress},
         "PR"},
        {"SDL's own repeat", {ServerPress, SdlPress, SdlRepeat}, "PR"},
        // A server press SDL made nothing of (an input method took it) says nothing of SDL's next press.
        {"an unpaired server press", {KeysHeldOnFocus, ServerPress, Motion, SdlPress}, "P"},
    };
    for (const auto& row : table)
        EXPECT_EQ(answers(row.steps), row.said) << row.what;
}
