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
// path in quotes for a message, cut short (with its length said) when it is long.
std::string QuotedPath(const std::string& path);

// Where path leads when the system follows it: absolute, with "." and ".." taken in turn and every symbolic
// link on the way replaced by where it points (also one whose target does not exist yet). A part that does
// not exist yet is taken as the folder or file it will be. Nothing when the path is empty, longer than the
// system takes, or its links loop. Takes time in the path's length and its links'.
std::optional<std::filesystem::path> FollowPath(const std::string& path, LastLink last = LastLink::Followed);

// The folders a game may change files in: its own folder and its save folder, each followed when given. Safe
// to use from several threads.
class GameFolders
{
public:
    // False when the folder cannot be followed.
    bool add(const std::string& folder);
    // Whether the followed path is one of the folders or lies inside one.
    bool hold(const std::filesystem::path& followed) const;
    // "/game, /game/dev/Save", for messages.
    std::string list() const;

private:
    mutable std::mutex lock_;
    std::vector<std::filesystem::path> folders_;
};

} // namespace Kavro
