/*
 * Finds the movie module's exported entry by name and calls it; when the lookup gives null, no
 * stream is made and null comes back.
 */
#include "movie/ITheoraStream.h"

#include "core/ModuleLoader.h"

namespace Kavro
{

std::unique_ptr<ITheoraStream> NewTheoraStream(const MovieBytes& bytes, int serial)
{
    const auto create = reinterpret_cast<NewTheoraStreamEntry>(FindModuleFunction("movie", NewTheoraStreamEntryName));
    return std::unique_ptr<ITheoraStream>(create ? create(bytes, serial) : nullptr);
}

} // namespace Kavro
