#pragma once

#include "kavro/ISoundDevice.h"
#include "sound/CSoundOutput.h"

#include <future>

namespace Kavro
{

class IFileSystem;

// The sound device on the default playback device; with none, on a null output that keeps time. Sounds are
// opened through fileSystem (a reference is kept; null: plain files only). Null only when OpenAL fails.
// With opening (from OpenPlaybackOutputAsync, still valid), its output is waited for and used.
// With gameClock (milliseconds; read from the device's own thread too), a device without speakers mixes by it.
ISoundDevice* CreateSoundDevice(IFileSystem* fileSystem, std::future<CSoundOutput>* opening = nullptr,
                                GameClock gameClock = {});

// Opens the default playback output on a thread of its own, so that what the caller starts meanwhile (the
// window, OpenGL) overlaps OpenAL's start.
std::future<CSoundOutput> OpenPlaybackOutputAsync();

} // namespace Kavro
