#include <kavro/SoundLibraryMessages.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dlfcn.h>

namespace Kavro
{

namespace
{

// ALSA's error handler type (alsa/error.h), declared here: the engine does not link ALSA, OpenAL Soft
// loads it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool wanted()
{
    const char* value = std::getenv("ORVANE_SOUND_LOG");
    return value && *value && std::strcmp(value, "0") != 0;
}

void quietAlsa()
{
    // Loaded now and kept: OpenAL Soft's own load of the library later finds this copy, with its handler.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        return;
    if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&ignoreAlsaError);
}

} // namespace

void QuietSoundLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (wanted())
            return;
        // A level the user chose stands.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        quietAlsa();
    });
}

} // namespace Kavro
