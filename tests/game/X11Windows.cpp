/*
 * Opens an Xlib connection of its own to a display, finds a program's windows by their exact
 * _NET_WM_NAME, and reads back their pixels and icon. titled walks the window tree from the root
 * through collectTitled, so windows inside a window manager's frames are found too. findTitled and
 * findShown poll titled through pollFor; findShown also asks drawn, which reads the window's
 * pixels and looks for a second colour. The constructor sets an X error handler that ignores
 * errors, so a call on a window that has gone only fails. pressUntil repeats pressOn through an
 * XvfbDisplay until the caller sees the effect.
 */
#include "X11Windows.h"

#include "ProgramRun.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace OrvaneTest
{

namespace
{

Display* asDisplay(void* display)
{
    // The header holds display_ as void* and includes no Xlib header, so every method casts it
    // back here.
    return static_cast<Display*>(display);
}

// A window can go between listing it and asking about it (the launcher closing, say); Xlib's own
// handler would end the test process there, where the call's failure is all the test needs.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

// Asks look every tenth of a second until it answers a window, for up to timeoutSeconds; 0 when none came.
unsigned long pollFor(int timeoutSeconds, const std::function<unsigned long()>& look)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;)
    {
        if (const unsigned long window = look())
            return window;
        if (std::chrono::steady_clock::now() >= end)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

X11Windows::X11Windows(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str()))
{
    // Xlib's error handler is process-wide, so it is set even when XOpenDisplay failed, and it
    // stays set after the object is destroyed.
    XSetErrorHandler(IgnoreError);
}

X11Windows::~X11Windows()
{
    if (display_)
        XCloseDisplay(asDisplay(display_));
}

std::string X11Windows::utf8Title(unsigned long window)
{
    Display* display = asDisplay(display_);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Only a UTF8_STRING property of 8-bit items counts. A window with just WM_NAME, or no title,
    // gives "", which matches only an empty title. At most 1024 32-bit units are read, which is
    // 4096 bytes.
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == utf8 && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    // Freed even when the type check failed, because the property can come back with another type.
    if (data)
        XFree(data);
    return title;
}

std::vector<unsigned long> X11Windows::titled(const std::string& title)
{
    std::vector<unsigned long> found;
    if (display_)
        collectTitled(DefaultRootWindow(asDisplay(display_)), title, 0, found);
    return found;
}

void X11Windows::collectTitled(unsigned long parent, const std::string& title, int depth,
                               std::vector<unsigned long>& found)
{
    Display* display = asDisplay(display_);
    Window root = 0, itsParent = 0, *children = nullptr;
    unsigned int count = 0;
    // A child that has gone since its parent was listed makes XQueryTree fail; with IgnoreError in
    // place, the branch is just skipped.
    if (!XQueryTree(display, parent, &root, &itsParent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        // Unviewable windows and everything under them are passed over.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        // A match is not searched further. Other windows are descended until depth reaches
        // MostFrameDepth, so windows up to four levels below the root are checked.
        if (utf8Title(children[i]) == title)
            found.push_back(children[i]);
        else if (depth < MostFrameDepth)
            collectTitled(children[i], title, depth + 1, found);
    }
    if (children)
        XFree(children);
}

bool X11Windows::drawn(unsigned long window)
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // A window that cannot be read, or has no pixels, counts as not drawn.
    if (!readPixels(window, width, height, pixels) || pixels.empty())
        return false;
    // Any pixel that differs from the first means drawn; a picture of one colour, black or not,
    // does not.
    for (const uint32_t pixel : pixels)
        if (pixel != pixels.front())
            return true;
    return false;
}

unsigned long X11Windows::findTitled(const std::string& title, int timeoutSeconds)
{
    return pollFor(timeoutSeconds, [&] {
        const std::vector<unsigned long> windows = titled(title);
        return windows.empty() ? 0ul : windows.front();
    });
}

unsigned long X11Windows::findShown(const std::string& title, int timeoutSeconds)
{
    // A window can be made anew before its first frame: the first one found may never be drawn.
    return pollFor(timeoutSeconds, [&] {
        // Each poll lists the windows anew and tries every match. A window made again after a
        // never-drawn one is therefore still found.
        for (const unsigned long window : titled(title))
            if (drawn(window))
                return window;
        return 0ul;
    });
}

bool X11Windows::readPixels(unsigned long window, int& width, int& height, std::vector<uint32_t>& pixels)
{
    if (!display_ || !window)
        return false;
    Display* display = asDisplay(display_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    width = attributes.width;
    height = attributes.height;
    // The alpha byte is forced opaque and the low 24 bits are kept, so a pixel value of 0x00336699
    // becomes 0xFF336699.
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    pixels.clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(0xFF000000u | uint32_t(XGetPixel(image, x, y) & 0xFFFFFFu));
    XDestroyImage(image);
    return true;
}

bool X11Windows::readIcon(unsigned long window, int& width, int& height, std::vector<uint32_t>& pixels)
{
    if (!display_ || !window)
        return false;
    Display* display = asDisplay(display_);
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool read = false;
    if (XGetWindowProperty(display, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count >= 2)
    {
        // Xlib hands 32-bit items over as longs: width, height, then the pixels.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        width = int(items[0]);
        height = int(items[1]);
        const unsigned long size = (unsigned long)(width) * (unsigned long)(height);
        // The item count must cover the whole first picture: a 16x16 icon needs count ≥ 258. Any
        // later pictures are ignored. count ≥ 2 keeps count - 2 from wrapping.
        if (width > 0 && height > 0 && count - 2 >= size)
        {
            pixels.assign(size, 0);
            for (unsigned long i = 0; i < size; ++i)
                pixels[i] = uint32_t(items[2 + i]);
            read = true;
        }
    }
    if (data)
        XFree(data);
    return read;
}

int pressOn(const XvfbDisplay& server, unsigned long window, const std::string& words)
{
    if (!window)
        return -1;
    return server.xdotool("windowfocus --sync " + std::to_string(window) + " " + words, 10);
}

bool pressUntil(const XvfbDisplay& server, unsigned long window, const std::string& words,
                const std::function<bool(int seconds)>& happened)
{
    // At most 8 presses; for window 0 the loop never runs.
    for (int attempt = 0; window && attempt < 8; ++attempt)
    {
        pressOn(server, window, words);
        // The first wait is 5 seconds and each later one 10, so the waits total up to 5 + 7 × 10 =
        // 75 seconds.
        if (happened(attempt == 0 ? 5 : 10))
            return true;
    }
    return false;
}

std::string startGameClick(unsigned long dialog)
{
    return "mousemove --window " + std::to_string(dialog) + " 432 58 click 1";
}

} // namespace OrvaneTest
