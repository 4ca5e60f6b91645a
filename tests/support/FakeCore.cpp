#include "support/FakeCore.h"

#include <kavro/IGlyphRasterizer.h>

#include <algorithm>
#include <cstring>

namespace OrvaneTest
{

// The render device is given this core's log, so the render device always exists and is released
// unconditionally in the destructor.
FakeCore::FakeCore() : render(new RecordingRenderDevice(log)) {}

FakeCore::~FakeCore()
{
    render->release();
    // fileSystem and sound may still be null here, so only these two are checked before release.
    if (fileSystem)
        fileSystem->release();
    if (sound)
        sound->release();
}

int FakeCore::initialize()
{
    log.add("initialize");
    return initializeResult;
}

void FakeCore::finalize()
{
    log.add("finalize");
}

int FakeCore::pumpMessages()
{
    // Once the queue is drained, every later call answers 0. For example, a queue of {1, 2} gives
    // 1, then 2, then 0 on each further call.
    if (pumpResults.empty())
        return 0;
    const int result = pumpResults.front();
    pumpResults.pop_front();
    return result;
}

void FakeCore::completeStartup()
{
    log.add("completeStartup");
}

Kavro::IFileSystem* FakeCore::createFileSystem()
{
    log.add("createFileSystem");
    // The core keeps its own reference, and the caller gets an extra one to release. The result is
    // null when no file system was installed, but the call is still logged.
    if (fileSystem)
        fileSystem->addRef();
    return fileSystem;
}

Kavro::ISoundDevice* FakeCore::createSoundDevice(int type)
{
    log.add("createSoundDevice", type);
    if (noSoundDevice)
        return nullptr;
    // The device is made once and reused. soundOutput is copied only here, so changing it later
    // does not affect an existing device.
    if (!sound)
    {
        sound = new FakeSoundDevice;
        sound->output = soundOutput;
    }
    sound->addRef();
    return sound;
}

Kavro::IGlyphRasterizer* FakeCore::getGlyphRasterizer()
{
    // Without an installed rasteriser, the library's one is returned and no reference is added
    // here.
    if (!rasterizer)
        return Kavro::GetGlyphRasterizer();
    rasterizer->addRef();
    return rasterizer;
}

Kavro::IPhysicsWorld* FakeCore::createPhysicsWorld()
{
    log.add("createPhysicsWorld");
    // physicsWorldMaker takes precedence over makePhysicsWorlds, and physicsWorldsMade advances
    // only on the fake path.
    if (physicsWorldMaker)
        return physicsWorldMaker();
    if (!makePhysicsWorlds)
        return nullptr;
    return new FakePhysicsWorld(log, "world" + std::to_string(++physicsWorldsMade), fake3D);
}

Kavro::IMovie* FakeCore::openMovie()
{
    // With a Fake3D attached, this call is neither logged here nor counted in moviesMade.
    if (fake3D)
        return fake3D->openMovie();
    log.add("openMovie");
    if (!makeMovies)
        return nullptr;
    lastMovie = new FakeMovie(log, "movie" + std::to_string(++moviesMade));
    lastMovie->width = movieWidth;
    lastMovie->height = movieHeight;
    lastMovie->openResult = movieOpenResult;
    return lastMovie;
}

void FakeCore::attach(Fake3D& fake)
{
    fake3D = &fake;
    render->fake3D = &fake;
    render->recordingScene()->fake3D = &fake;
}

void FakeCore::setWindowName(const char* name)
{
    log.add("setWindowName", name ? name : "");
}

void FakeCore::setScreenSize(int width, int height)
{
    log.add("setScreenSize", width, height);
}

void FakeCore::setDisplayMode(int width, int height, int fullScreen, int fixedAspect)
{
    log.add("setDisplayMode", width, height, fullScreen, fixedAspect);
}

int FakeCore::applyDisplayMode()
{
    log.add("applyDisplayMode");
    return applyResult;
}

void FakeCore::setAntiAliasType(Kavro::AntiAliasType type)
{
    log.add("setAntiAliasType", int(type));
}

int FakeCore::changeDisplayMode(int width, int height, int full, int fixedAspect)
{
    log.add("changeDisplayMode", width, height, full, fixedAspect);
    return changeResult;
}

int FakeCore::changeAntiAliasType(Kavro::AntiAliasType type)
{
    log.add("changeAntiAliasType", int(type));
    return changeResult;
}

int FakeCore::setFrameRate(int fps)
{
    log.add("setFrameRate", fps);
    frameRate = fps;
    return 0;
}

void FakeCore::exit()
{
    log.add("exit");
}

int FakeCore::systemInfo(int line, char* buffer, int size)
{
    ++systemInfoReads;
    // systemInfoReads has already been incremented, so rejected calls still count.
    if (!buffer || size <= 0)
        return -1;
    const std::string& text = systemInfoLines[line];
    // The text is truncated to leave room for the terminator. For example, "abcdef" with size 4
    // copies "abc", writes '\0' at index 3 and returns 3.
    const int length = std::min(int(text.size()), size - 1);
    std::memcpy(buffer, text.data(), size_t(length));
    buffer[length] = '\0';
    return length;
}

int FakeCore::postMessage(void*, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    log.add("postMessage", message, wParam, lParam);
    return 1;
}

void FakeCore::postQuitMessage(int exitCode)
{
    log.add("postQuitMessage", exitCode);
}

intptr_t FakeCore::defWindowProc(void*, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    log.add("defWindowProc", message, wParam, lParam);
    return 0;
}

void FakeCore::setCursor(int cursor)
{
    log.add("setCursor", cursor);
}

int FakeCore::showCursor(int show)
{
    // The count is not clamped. From 0, two hides give -2, and a later show returns -1.
    cursorCount += show ? 1 : -1;
    log.add("showCursor", show);
    return cursorCount;
}

} // namespace OrvaneTest
