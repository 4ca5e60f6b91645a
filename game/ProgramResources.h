#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane
{

// A picture among the program's resources, named by its resource type and number.
struct ProgramResource
{
    const char* type;
    int number;
};

// The launcher's picture and the window's icons (large, small).
inline constexpr ProgramResource LauncherPictureResource{"PNG", 152};
inline constexpr ProgramResource LargeIconResource{"ICON", 107};
inline constexpr ProgramResource SmallIconResource{"ICON", 108};

// Where a game puts a picture of its own to stand in for the program's: "resource/<type>/<number>.png" in
// its folder (resource/PNG/152.png for the launcher's picture).
std::string programResourceFile(ProgramResource resource);

// The resource's bytes: the game's own file (read as the engine reads files), when it has one; else the
// program's own picture; empty for a resource the program does not carry.
std::vector<uint8_t> loadProgramResource(ProgramResource resource);

} // namespace Orvane
