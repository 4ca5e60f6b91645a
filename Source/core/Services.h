#pragma once

#include "core/ColourBytes.h"

#include <kavro/Vector2D.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Kavro
{
class ICore;
class IFileSystem;
class IGamepad;
class IGlyphRasterizer;
class IInputManager;
class IInterface;
class IKeyboard;
class IMouse;
class IPhysicsWorld;
class IRenderDevice;
class ISceneManager;
class ISoundDevice;
class ITouch;
} // namespace Kavro

namespace Orvane
{

class CAppSystemState;
class CFontPool;
class CSoundManager;
class CTask;
class CTextureWacher;
class INullGamepad;
class INullKeyboard;
class INullMouse;
class INullTexture;
class INullTouch;
class IRenderTarget;
class IScriptHost;

// What the application lends to the tasks and the objects they make: the library core and its devices,
// the frame clock, the screen, and the application's shared pieces. The application object is built on
// this record, so a device it swaps is the device every holder of the record sees next. Tasks hold a
// pointer to it; task objects take their task's. Every pointer may be null (no application, a test).
class Services
{
public:
    Services() = default;
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    Kavro::ICore* getCore() const { return core; }
    // The core's glyph rasteriser with one reference for the caller; null without a core.
    Kavro::IGlyphRasterizer* acquireGlyphRasterizer() const;
    // The last task of the stack; null when it is empty.
    CTask* getTopTask() const { return taskStack.empty() ? nullptr : taskStack.back(); }
    // Switches a full-screen display to a window (so that a box can be seen); the settings keep asking
    // for full screen. Whether it did: not without a core or when the settings ask for a window.
    bool leaveFullScreen();
    // printf-style text (cut to 511 bytes) in the render device's debug font; alpha is always 255. -1 without
    // a render device.
    int drawDebugString(const Kavro::Vector2D& position, const ColourBytes& colour, const char* format,
                        ...) const __attribute__((format(printf, 4, 5)));
    // The world with one reference for the caller; null when no world has the id.
    Kavro::IPhysicsWorld* getPhysicsWorld(int32_t id);

    // Library devices; the application holds one reference of each.
    Kavro::IRenderDevice* renderDevice = nullptr;
    Kavro::ISceneManager* sceneManager = nullptr;
    Kavro::ISoundDevice* soundDevice = nullptr;
    Kavro::IInputManager* inputManager = nullptr;
    Kavro::IMouse* mouse = nullptr;
    Kavro::ITouch* touch = nullptr;
    Kavro::IGamepad* gamepad = nullptr;
    Kavro::IFileSystem* fileSystem = nullptr;
    Kavro::IKeyboard* keyboard = nullptr;

    // The frame clock. Elapsed milliseconds x 0.06, clamped to 0..5.0; 1.0 at start.
    float frameSpeed = 1.0f;
    // Elapsed milliseconds clamped to 0..83.333336; 0 at start.
    float frameTimeCap = 0.0f;

    // The logical screen the game draws.
    int screenWidth = 0;
    int screenHeight = 0;
    // The surfaces of the render targets the game's scripts made, alive now, in bytes.
    int64_t renderTargetBytes = 0;
    // Cursor wanted for this frame: 1 arrow, 7 hand, 0 none.
    int32_t cursorKind = 1;
    // What the program ends with: 1 once the main script failed or could not be loaded, else 0.
    int exitStatus = 0;
    // Whether a script state file was loaded in this run: the save folder then moves only inside the folders
    // where files may change. A soft reset keeps it: the save's code may have left an archive mounted whose
    // main script then runs.
    bool scriptStateLoaded = false;

    IScriptHost* scriptHost = nullptr;
    // Builds a task's default render target (the frame it draws into); the application hands down the sprite
    // layer's. Without it a task has none.
    IRenderTarget* (*backSurfaceFactory)(CTask& task) = nullptr;
    CFontPool* fontPool = nullptr;
    // Settings record, made with the screen size and the quality of preset 2.
    CAppSystemState* systemState = nullptr;
    // Sound groups, type volumes and the volume controls of every sound-playing object.
    CSoundManager* soundManager = nullptr;
    CTextureWacher* textureWatcher = nullptr;
    // Library objects shared by name (textures among them); one reference each.
    std::map<std::string, Kavro::IInterface*> sharedObjects;
    // Worlds by the scripts' ids, one reference each.
    std::map<int32_t, Kavro::IPhysicsWorld*> physicsWorlds;
    // Bottom first; the last element is the top task. The application's registry holds the references.
    std::vector<CTask*> taskStack;

    // Handed to tasks that are not on top; owned by the application.
    INullKeyboard* nullKeyboard = nullptr;
    INullMouse* nullMouse = nullptr;
    INullGamepad* nullGamepad = nullptr;
    INullTexture* nullTexture = nullptr;
    INullTouch* nullTouch = nullptr;

protected:
    ~Services() = default;

    // One reference, held by the application.
    Kavro::ICore* core = nullptr;
};

// Readers of a record that may be null: the core, its file system, its millisecond and system clocks (0
// without one), the render device, the scene, the sound manager and the texture watcher.
Kavro::ICore* coreOf(const Services* services);
Kavro::IFileSystem* fileSystemOf(const Services* services);
Kavro::IRenderDevice* renderDeviceOf(const Services* services);
Kavro::ISceneManager* sceneManagerOf(const Services* services);
CSoundManager* soundManagerOf(const Services* services);
CTextureWacher* textureWatcherOf(const Services* services);
// The screen size as floats; (0, 0) without a record. Inline: every sprite asks for it several times a frame.
inline Kavro::Vector2D screenSizeOf(const Services* services)
{
    if (!services)
        return {};
    return {float(services->screenWidth), float(services->screenHeight)};
}
uint32_t milliTimeOf(const Services* services);
uint64_t systemTimeOf(const Services* services);

} // namespace Orvane
