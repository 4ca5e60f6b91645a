/*
 * Keeps extract inside DIR: check looks at every entry's folders from DIR down and at its file,
 * relative to one descriptor for DIR and never through a link, recording the folders that exist
 * (existing_) and the file names each receives (filesIn_). prepare either creates DIR when check
 * found it missing or clears stale temporaries from those existing folders. While writing,
 * openFolderOf reopens a file's folder part by part from that descriptor, making what is missing.
 * check must run first: it is what opens root_ when DIR exists, and prepare relies on root_
 * staying -1 when DIR is missing.
 */
#include "ExtractFolder.h"

#include <kavro/LoadReport.h>
#include <kavro/SafeFileWriter.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Kavro::ExplainSystemError;

namespace
{

// A folder's own descriptor, for the path of folders below it; never a link.
int OpenOwnFolder(int parent, const std::string& name)
{
    // O_PATH gives a descriptor for walking only; with O_NOFOLLOW a link as the part makes the
    // open fail rather than being followed.
    return ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool IsLink(int folder, const std::string& name)
{
    struct stat status{};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

ExtractFolder::~ExtractFolder()
{
    if (root_ >= 0)
        ::close(root_);
}

std::string ExtractFolder::shown() const
{
    return directory_.string();
}

std::string ExtractFolder::below(std::string_view path) const
{
    return path.empty() ? shown() : (directory_ / path).string();
}

std::string ExtractFolder::refuseLink(int folder, const std::string& name, const std::string& path) const
{
    // readlinkat does not end the text with a NUL and returns -1 on failure, so the string is cut
    // to the length read, or to empty; longer targets are cut at 4096 bytes.
    std::string target(4096, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    target.resize(length > 0 ? size_t(length) : 0);
    return "refusing to write through " + below(path) + ", a link to " + target + ": extract follows no link inside " +
           shown();
}

std::string ExtractFolder::lookAtFolder(const std::string& path, bool& missing)
{
    struct stat status{};
    // fstatat follows links in the path's earlier parts, but check looks at those parts first,
    // from DIR down, and stops at any link.
    if (::fstatat(root_, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    {
        // A missing folder is no error: it is made later; any other failure is reported.
        missing = errno == ENOENT;
        return missing ? std::string() : "cannot extract into " + below(path) + ": " + ExplainSystemError(errno);
    }
    missing = false;
    if (S_ISLNK(status.st_mode))
        return refuseLink(root_, path, path);
    if (!S_ISDIR(status.st_mode))
        return "cannot make the folder " + below(path) + ": a file of that name is in the way";
    return {};
}

std::string ExtractFolder::lookAtFile(const std::string& path)
{
    struct stat status{};
    if (::fstatat(root_, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::string() : "cannot write " + below(path) + ": " + ExplainSystemError(errno);
    if (S_ISLNK(status.st_mode))
        return refuseLink(root_, path, path);
    if (!S_ISREG(status.st_mode))
        return "refusing to replace " + below(path) + ": not a regular file";
    return {};
}

std::string ExtractFolder::check(const std::vector<Kavro::Wpk2Entry>& entries)
{
    // A name that is another's folder too: one of the two could not be written.
    std::unordered_set<std::string_view> names;
    // The set holds views into entries, which outlive this function's use of them.
    for (const Kavro::Wpk2Entry& entry : entries)
        names.insert(entry.name);
    // Each prefix ending before a '/' is tried, e.g. "a/b/c" tests "a" and "a/b".
    for (const Kavro::Wpk2Entry& entry : entries)
        for (size_t slash = entry.name.find('/'); slash != std::string::npos; slash = entry.name.find('/', slash + 1))
            if (names.count(std::string_view(entry.name).substr(0, slash)))
                return "refusing " + entry.name + ": the archive holds " + entry.name.substr(0, slash) +
                       " as a file, so it cannot be a folder too";

    struct stat status{};
    // stat follows links, as DIR's own path may. A missing DIR returns empty with root_ still -1:
    // nothing below it can exist, and prepare makes it.
    if (::stat(directory_.c_str(), &status) != 0)
        return errno == ENOENT ? std::string() : "cannot extract into " + shown() + ": " + ExplainSystemError(errno);
    if (!S_ISDIR(status.st_mode))
        return "cannot extract into " + shown() + ": " + ExplainSystemError(ENOTDIR);
    root_ = ::open(directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0)
        return "cannot extract into " + shown() + ": " + ExplainSystemError(errno);

    // Each folder is looked at once, from DIR down: a folder below one found missing is missing too.
    std::unordered_map<std::string, bool> folders{{"", true}}; // whether it exists
    std::unordered_set<std::string> writable;
    existing_.assign(1, "");
    for (const Kavro::Wpk2Entry& entry : entries)
    {
        std::string receiving; // the deepest folder on the way that exists: what is new is made in it
        bool missing = false;
        for (size_t slash = entry.name.find('/'); slash != std::string::npos && !missing;
             slash = entry.name.find('/', slash + 1))
        {
            std::string folder = entry.name.substr(0, slash);
            // A fresh placeholder marks a folder not yet looked at; a folder shared by many names
            // is looked at once.
            const auto [looked, fresh] = folders.try_emplace(folder, false);
            if (fresh)
            {
                if (std::string error = lookAtFolder(folder, missing); !error.empty())
                    return error;
                looked->second = !missing;
                if (!missing)
                    existing_.push_back(folder);
            }
            // Once a folder is missing the walk stops: nothing deeper can exist. For "a/b/c.png"
            // with "a" present and "a/b" missing, receiving is "a" and the file is not looked at.
            missing = !looked->second;
            if (!missing)
                receiving = std::move(folder);
        }
        if (!missing)
        {
            if (std::string error = lookAtFile(entry.name); !error.empty())
                return error;
            const size_t slash = entry.name.rfind('/');
            // Reached only when every folder exists, so receiving is then the file's own folder.
            filesIn_[receiving].push_back(slash == std::string::npos ? entry.name : entry.name.substr(slash + 1));
        }
        // Each receiving folder is tested once, with the effective ids, for write and search
        // permission.
        if (writable.insert(receiving).second &&
            ::faccessat(root_, receiving.empty() ? "." : receiving.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return "cannot write into " + below(receiving) + ": " + ExplainSystemError(errno);
    }
    return {};
}

std::string ExtractFolder::prepare(std::vector<Kavro::RemovedTemporary>& removed)
{
    // root_ still -1 means check found DIR missing: it is made with any missing parents, and a new
    // DIR holds no temporaries to clear.
    if (root_ < 0)
    {
        std::error_code code;
        fs::create_directories(directory_, code);
        if (code)
            return "cannot create " + shown() + ": " + code.message();
        root_ = ::open(directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return root_ < 0 ? "cannot extract into " + shown() + ": " + ExplainSystemError(errno) : std::string();
    }
    for (const std::string& folder : existing_)
    {
        const auto files = filesIn_.find(folder);
        if (files == filesIn_.end())
            continue;
        std::string error;
        // make is false: a folder that exists was found by check, and nothing is created during
        // clearing.
        const int open = openFolder(folder, false, error);
        // One gone or linked meanwhile is met again, and named, when its files are written.
        if (open < 0)
            continue;
        for (Kavro::RemovedTemporary& left : Kavro::RemoveStaleTemporaries(open, files->second))
        {
            // RemoveStaleTemporaries names files within their folder; both names become paths
            // below DIR for the report.
            left.name = below((fs::path(folder) / left.name).string());
            left.target = below((fs::path(folder) / left.target).string());
            removed.push_back(std::move(left));
        }
        ::close(open);
    }
    return {};
}

int ExtractFolder::openFolder(std::string_view path, bool make, std::string& error) const
{
    // A duplicate of root_ lets each step close the previous descriptor alike while root_ itself
    // stays open; an empty path returns this duplicate.
    int folder = ::fcntl(root_, F_DUPFD_CLOEXEC, 0);
    if (folder < 0)
    {
        error = "cannot extract into " + shown() + ": " + ExplainSystemError(errno);
        return -1;
    }
    for (size_t start = 0; start < path.size();)
    {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part(path.substr(start, end - start));
        int next = OpenOwnFolder(folder, part);
        // EEXIST is accepted because another extracting thread may make the same folder between
        // the failed open and mkdirat; the folder is then opened again.
        if (next < 0 && errno == ENOENT && make && (::mkdirat(folder, part.c_str(), 0777) == 0 || errno == EEXIST))
            next = OpenOwnFolder(folder, part);
        if (next < 0)
        {
            // errno is kept before IsLink, whose fstatat may change it.
            const int code = errno;
            const std::string walked(path.substr(0, end));
            error = IsLink(folder, part) ? refuseLink(folder, part, walked)
                                         : "cannot make the folder " + below(walked) + ": " + ExplainSystemError(code);
            ::close(folder);
            return -1;
        }
        ::close(folder);
        folder = next;
        start = end + 1;
    }
    return folder;
}

int ExtractFolder::openFolderOf(std::string_view name, std::string& error) const
{
    const size_t slash = name.rfind('/');
    // A name without '/' lies in DIR itself, reached by the empty path.
    return openFolder(slash == std::string_view::npos ? std::string_view() : name.substr(0, slash), true, error);
}
