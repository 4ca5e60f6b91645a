#include "kavro/GameFolders.h"

#include <sys/stat.h>

#include <algorithm>

namespace Kavro
{

namespace
{

namespace fs = std::filesystem;

// As many links as the system follows in one path before it gives up (ELOOP).
constexpr int MaxLinks = 40;

bool isLink(const fs::path& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The parts of path to take in turn, first at the back.
void pushParts(std::vector<fs::path>& pending, const fs::path& path)
{
    std::vector<fs::path> parts;
    for (const fs::path& part : path.relative_path())
        parts.push_back(part);
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

} // namespace

std::optional<fs::path> FollowPath(const std::string& path, LastLink last)
{
    if (path.empty())
        return std::nullopt;
    std::error_code error;
    const fs::path start = fs::path(path).is_absolute() ? fs::path(path) : fs::current_path(error) / path;
    if (error)
        return std::nullopt;
    std::vector<fs::path> pending;
    pushParts(pending, start);
    fs::path followed = "/";
    int links = 0;
    while (!pending.empty())
    {
        const fs::path part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            followed = followed.has_relative_path() ? followed.parent_path() : followed;
            continue;
        }
        const fs::path next = followed / part;
        if (!isLink(next) || (pending.empty() && last == LastLink::Kept))
        {
            followed = next;
            continue;
        }
        const fs::path target = fs::read_symlink(next, error);
        if (error || ++links > MaxLinks)
            return std::nullopt;
        if (target.is_absolute())
            followed = "/";
        pushParts(pending, target);
    }
    return followed;
}

bool GameFolders::add(const std::string& folder)
{
    const std::optional<fs::path> followed = FollowPath(folder);
    if (!followed)
        return false;
    std::lock_guard guard(lock_);
    if (std::find(folders_.begin(), folders_.end(), *followed) == folders_.end())
        folders_.push_back(*followed);
    return true;
}

bool GameFolders::hold(const fs::path& followed) const
{
    std::lock_guard guard(lock_);
    return std::any_of(folders_.begin(), folders_.end(), [&](const fs::path& folder) {
        const auto [inFolder, inPath] = std::mismatch(folder.begin(), folder.end(), followed.begin(), followed.end());
        return inFolder == folder.end();
    });
}

std::string GameFolders::list() const
{
    std::lock_guard guard(lock_);
    std::string text;
    for (const fs::path& folder : folders_)
        text += (text.empty() ? "" : ", ") + folder.string();
    return text;
}

} // namespace Kavro
