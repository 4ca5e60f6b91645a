#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OrvaneTest
{

class XvfbDisplay;

// The launcher's dialog, which comes before the game's window on a display.
inline const char* const LauncherCaption = "Kiru Launcher";

// A connection of the test's own to an X display, to find a program's windows and read what they show.
class X11Windows
{
public:
    explicit X11Windows(const std::string& displayName);
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool connected() const { return display_ != nullptr; }
    // The mapped top-level window whose UTF-8 title (_NET_WM_NAME) is exactly title, waited for up to
    // timeoutSeconds; 0 when none came.
    unsigned long findTitled(const std::string& title, int timeoutSeconds);
    // As findTitled, once the window has also shown its first frame: a window not yet drawn shows one colour
    // throughout (the black behind it on a display of the test's own). For the launcher and the boxes, which
    // never draw one colour; a game's window says when its first frame is shown (RunningProgram).
    unsigned long findShown(const std::string& title, int timeoutSeconds);
    // The window's pixels as 0xFFRRGGBB, row after row; false when they cannot be read.
    bool readPixels(unsigned long window, int& width, int& height, std::vector<uint32_t>& pixels);
    // The first picture of the window's icon (_NET_WM_ICON) as 0xAARRGGBB, row after row; false when the
    // window has none.
    bool readIcon(unsigned long window, int& width, int& height, std::vector<uint32_t>& pixels);

private:
    // The viewable top-level windows titled so; under a window manager, those in its frames.
    std::vector<unsigned long> titled(const std::string& title);
    // A window manager's frame holds the window it decorates a few windows down (openbox: frame, then plate).
    static constexpr int MostFrameDepth = 3;
    void collectTitled(unsigned long parent, const std::string& title, int depth, std::vector<unsigned long>& found);
    bool drawn(unsigned long window);
    std::string utf8Title(unsigned long window);

    void* display_ = nullptr;
};

// Focuses the window and sends it the xdotool words (a key, a click); their exit code. Never sent to window 0.
int pressOn(const XvfbDisplay& server, unsigned long window, const std::string& words);
// pressOn again until happened(seconds), given the seconds to wait, says what the press does has happened: a
// loaded display can drop a key or refuse the focus at first. Whether it happened; false at once for window 0.
bool pressUntil(const XvfbDisplay& server, unsigned long window, const std::string& words,
                const std::function<bool(int seconds)>& happened);
// The words that click the launcher's Start Game.
std::string startGameClick(unsigned long dialog);

} // namespace OrvaneTest
