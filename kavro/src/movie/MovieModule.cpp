/*
 * Exports the movie module's entry under an unmangled name; the static_assert keeps its type equal
 * to NewTheoraStreamEntry.
 */
#include "movie/CTheoraStream.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) Kavro::ITheoraStream*
KavroMovieNewTheoraStream(const Kavro::MovieBytes& bytes, int serial)
{
    return new Kavro::CTheoraStream(bytes, serial);
}

static_assert(std::is_same_v<decltype(&KavroMovieNewTheoraStream), Kavro::NewTheoraStreamEntry>);
