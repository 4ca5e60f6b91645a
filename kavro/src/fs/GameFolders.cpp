#include "kavro/GameFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <iterator>

namespace Kavro
{

namespace
{

namespace fs = std::filesystem;

// As many links as the system follows in one path before it gives up (ELOOP).
constexpr int MaxLinks = 40;

// The parts of path to take in turn, first at the back: pushed from the path's end. A final slash counts as
// a "." after the last part (a link it ends in is followed, as the system does).
void pushParts(std::vector<std::string>& pending, const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        pending.emplace_back(".");
    size_t end = path.size();
    while (end > 0)
    {
        const size_t slash = path.rfind('/', end - 1);
        const size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (end > begin)
            pending.emplace_back(path, begin, end - begin);
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

// A folder held open while the walk stands in it, so that each step looks up one name, not the whole path
// again: following a path costs time in its length, not in its square.
class WalkedFolder
{
public:
    WalkedFolder() : fd_(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~WalkedFolder() { closeHeld(); }
    WalkedFolder(const WalkedFolder&) = delete;
    WalkedFolder& operator=(const WalkedFolder&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Steps into name (a folder, or "..") when it can; false leaves the walk where it was, errno saying why.
    bool enter(const char* name)
    {
        const int next = ::openat(fd_, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return false;
        closeHeld();
        fd_ = next;
        return true;
    }
    void restartAtRoot()
    {
        closeHeld();
        fd_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }

private:
    void closeHeld()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd_;
};

void appendPart(std::string& followed, const std::string& part)
{
    if (followed.back() != '/')
        followed += '/';
    followed += part;
}

void dropLastPart(std::string& followed)
{
    const size_t slash = followed.rfind('/');
    followed.resize(slash == 0 ? 1 : slash);
}

// Where the link name in folder points; nothing when it cannot be read, errno saying why.
std::optional<std::string> readLink(int folder, const std::string& name)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length >= 0 && size_t(length) >= target.size())
        errno = ENAMETOOLONG;
    if (length < 0 || size_t(length) >= target.size())
        return std::nullopt;
    target.resize(size_t(length));
    return target;
}

// Whether path is folder or lies inside it; both followed.
bool Holds(const fs::path& folder, const fs::path& path)
{
    const auto [inFolder, inPath] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return inFolder == folder.end();
}

// Errors that say nothing of the path: the walk cannot go on, and must not take the path as it reads.
bool OutOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether a path inside the game's folder, relative to it, is one the engine runs or trusts at its start, or
// the manual its launcher hands the desktop. Names are compared in any case, as the archives' are, and as a
// folder that ignores case would find them.
bool NamesGameFile(const fs::path& relative)
{
    if (relative.empty())
        return false;
    const std::string first = LowerCase(relative.begin()->string());
    const std::string last = LowerCase(relative.filename().string());
    const bool alone = std::next(relative.begin()) == relative.end();
    return first == "media" || first == "patch" ||
           (alone && (last == "setting.ini" || last == LowerCase(GameManualName))) ||
           (last.size() >= 4 && last.compare(last.size() - 4, 4, ".wpk") == 0);
}

} // namespace

const char* const GameManualName = "Kiru_Manual.pdf";

const char* const PartOfGameWords = "part of the game itself (its .wpk archives, its patch and media folders, "
                                    "setting.ini and Kiru_Manual.pdf, and the folders that hold them), which "
                                    "scripts do not change";

bool PathTooLong(const std::string& path)
{
    return path.size() >= PATH_MAX;
}

std::optional<fs::path> FollowPath(const std::string& path, LastLink last, int* failure)
{
    int unused = 0;
    int& why = failure ? *failure : unused;
    why = 0;
    if (path.empty() || PathTooLong(path))
    {
        why = path.empty() ? ENOENT : ENAMETOOLONG;
        return std::nullopt;
    }
    std::vector<std::string> pending;
    pushParts(pending, path);
    if (path.front() != '/')
    {
        std::error_code error;
        const std::string working = fs::current_path(error).string();
        if (error)
        {
            why = error.value();
            return std::nullopt;
        }
        pushParts(pending, working);
    }
    WalkedFolder folder;
    if (!folder.valid())
    {
        why = errno;
        return std::nullopt;
    }
    std::string followed = "/";
    // Parts past the last one that exists: taken as the folders they will be, with nothing to look up.
    size_t missing = 0;
    int links = 0;
    while (!pending.empty())
    {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".")
            continue;
        if (part == "..")
        {
            if (missing > 0)
                --missing;
            else if (followed != "/" && !folder.enter(".."))
            {
                why = errno;
                return std::nullopt;
            }
            dropLastPart(followed);
            continue;
        }
        struct stat info = {};
        const bool found = missing == 0 && ::fstatat(folder.fd(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found || !S_ISLNK(info.st_mode) || (pending.empty() && last == LastLink::Kept))
        {
            if (!found || !S_ISDIR(info.st_mode) || !folder.enter(part.c_str()))
            {
                // A folder the walk cannot enter for want of files: what lies inside it is not known.
                if (found && S_ISDIR(info.st_mode) && OutOfResources(errno))
                {
                    why = errno;
                    return std::nullopt;
                }
                ++missing;
            }
            appendPart(followed, part);
            continue;
        }
        const std::optional<std::string> target = readLink(folder.fd(), part);
        if (!target || ++links > MaxLinks)
        {
            why = target ? ELOOP : errno;
            return std::nullopt;
        }
        if (!target->empty() && target->front() == '/')
        {
            folder.restartAtRoot();
            if (!folder.valid())
            {
                why = errno;
                return std::nullopt;
            }
            followed = "/";
        }
        pushParts(pending, *target);
    }
    return fs::path(followed);
}

bool GameFolders::setGame(const std::string& folder)
{
    const std::optional<fs::path> followed = FollowPath(folder);
    if (!followed)
        return false;
    std::lock_guard guard(lock_);
    game_ = *followed;
    addFollowed(*followed);
    return true;
}

bool GameFolders::add(const std::string& folder)
{
    const std::optional<fs::path> followed = FollowPath(folder);
    if (!followed)
        return false;
    std::lock_guard guard(lock_);
    addFollowed(*followed);
    return true;
}

void GameFolders::addFollowed(const fs::path& followed)
{
    if (std::find(folders_.begin(), folders_.end(), followed) == folders_.end())
        folders_.push_back(followed);
}

bool GameFolders::hold(const fs::path& followed) const
{
    std::lock_guard guard(lock_);
    return std::any_of(folders_.begin(), folders_.end(),
                       [&](const fs::path& folder) { return Holds(folder, followed); });
}

bool GameFolders::partOfGame(const fs::path& followed) const
{
    std::lock_guard guard(lock_);
    if (game_.empty())
        return false;
    // The game's folder, or one above it: moving or deleting it takes all of the game with it.
    if (Holds(followed, game_))
        return true;
    if (!Holds(game_, followed))
        return false;
    // A save folder that holds the game's own folder (one named "./" or "../") frees none of its files.
    const bool inSaveFolder = std::any_of(folders_.begin(), folders_.end(), [&](const fs::path& folder) {
        return !Holds(folder, game_) && Holds(folder, followed);
    });
    return !inSaveFolder && NamesGameFile(followed.lexically_relative(game_));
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
