/*
 * Finds the program's pictures. loadProgramResource first tries the game's own file at
 * programResourceFile's path, then falls back to builtIn, which uses same to match the type text
 * and number against the three known resources.
 */
#include "ProgramResources.h"

#include "BuiltInPictures.h"

#include "app/CApp.h"
#include "core/CFile.h"

#include <cstring>
#include <span>

namespace Orvane
{

namespace
{

bool same(ProgramResource a, ProgramResource b)
{
    // Types are compared by content, not by pointer, so an equal resource built elsewhere still
    // matches.
    return a.number == b.number && std::strcmp(a.type, b.type) == 0;
}

std::span<const uint8_t> builtIn(ProgramResource resource)
{
    if (same(resource, LauncherPictureResource)) return builtInLauncherPicture();
    if (same(resource, LargeIconResource)) return builtInLargeIcon();
    if (same(resource, SmallIconResource)) return builtInSmallIcon();
    return {};
}

} // namespace

std::string programResourceFile(ProgramResource resource)
{
    // {"ICON", 107} gives "resource/ICON/107.png".
    return std::string("resource/") + resource.type + "/" + std::to_string(resource.number) + ".png";
}

std::vector<uint8_t> loadProgramResource(ProgramResource resource)
{
    CFile file(CApp::get());
    // A file that fails to open or load, or is empty, falls through to the built-in bytes.
    if (file.open(programResourceFile(resource).c_str(), 0, 0, 0) == 0 && file.load() == 0 && file.getLoadData() &&
        file.getFileSize() > 0)
        return std::vector<uint8_t>(file.getLoadData(), file.getLoadData() + file.getFileSize());
    const std::span<const uint8_t> bytes = builtIn(resource);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace Orvane
