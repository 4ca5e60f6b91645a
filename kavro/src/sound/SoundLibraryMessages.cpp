#include <kavro/SoundLibraryMessages.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <mpg123.h>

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

// libsndfile makes its MPEG decoders with mpg123_new and has no way to quiet them. libsndfile refers to
// mpg123_new, so the link exports this definition and it is found before the library's: it makes the
// library's decoder and quiets it.
extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error)
{
    using New = mpg123_handle* (*)(const char*, int*);
    static const New library = reinterpret_cast<New>(dlsym(RTLD_NEXT, "mpg123_new"));
    if (!library)
    {
        if (error)
            *error = MPG123_ERR;
        return nullptr;
    }
    mpg123_handle* handle = library(decoder, error);
    if (handle && !Kavro::wanted())
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    return handle;
}
