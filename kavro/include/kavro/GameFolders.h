#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Kavro
{

// Whether a symbolic link that the path ends in is followed too (where a write lands) or kept (the entry a
// delete or a rename changes).
enum class LastLink
{
    Followed,
    Kept,
};

// Whether the system refuses path for its length (PATH_MAX, 4,096 bytes with the closing zero).
bool PathTooLong(const std::string& path);

// Where path leads when the system follows it: absolute, with "." and ".." taken in turn and every symbolic
// link on the way replaced by where it points (also one whose target does not exist yet). A part that does
// not exist yet is taken as the folder or file it will be. Nothing when the path is empty, longer than the
// system takes, or its links loop, or when the walk cannot go on (the process or the system has run out of
// open files); *failure then says which, as an errno value (ENOENT, ENAMETOOLONG, ELOOP, EMFILE, ...). Takes
// time in the path's length and its links'.
std::optional<std::filesystem::path> FollowPath(const std::string& path, LastLink last = LastLink::Followed,
                                                int* failure = nullptr);

// The folders a game may change files in: its own folder and its save folders, each followed when given. Safe
// to use from several threads.
//
// What the engine runs or trusts as the game itself stays as the game shipped it, so that code a save file
// carries cannot plant code that runs before any save is loaded: in the game's folder every ".wpk", the
// "patch" and "media" folders and all below them, "setting.ini", and the manual the launcher hands the
// desktop (GameManualName), names in any case, and the folders on the way to them (the game's folder and
// those above it). A save folder below the game's keeps its files changeable wherever it lies.
class GameFolders
{
public:
    // The game's own folder: where it changes files, and where its own files lie. False when it cannot be
    // followed.
    bool setGame(const std::string& folder);
    // A save folder. False when it cannot be followed.
    bool add(const std::string& folder);
    // Whether the followed path is one of the folders or lies inside one.
    bool hold(const std::filesystem::path& followed) const;
    // Whether the followed path is part of the game itself, as above.
    bool partOfGame(const std::filesystem::path& followed) const;
    // "/game, /game/dev/Save", for messages.
    std::string list() const;

private:
    void addFollowed(const std::filesystem::path& followed);

    mutable std::mutex lock_;
    std::filesystem::path game_;
    std::vector<std::filesystem::path> folders_;
};

// The manual in the game's folder that the launcher hands the desktop: part of the game itself.
extern const char* const GameManualName;
// What partOfGame protects, in words, for messages.
extern const char* const PartOfGameWords;

} // namespace Kavro
