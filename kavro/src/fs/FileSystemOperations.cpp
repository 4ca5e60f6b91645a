/*
 * Implements IFileSystem's shared guards and file operations. Each change (delete, copy, move,
 * make folder, write) first passes checkChange or checkMove. whyOutside requires both the entry
 * and its link target to lie in the game's folders; whyPartOfGame then refuses the game's own
 * files. refuse turns a non-empty reason into a reported failure. The operations answer 1 or 0 and
 * the checks 0 or -1, while the Explain functions build the messages for files that could not be
 * loaded.
 */
#include <kavro/IFileSystem.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>
#include <kavro/SafeFileWriter.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace Kavro
{

namespace
{

bool isRegularFile(const char* path)
{
    struct stat info = {};
    // stat follows links, so a link to a regular file counts; a null path gives false.
    return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool exists(const char* path)
{
    struct stat info = {};
    // lstat is used, so a dangling link still counts as existing, which stops copies and moves
    // from writing through it.
    return lstat(path, &info) == 0;
}

} // namespace

IFileSystem::IFileSystem()
{
    std::error_code ignored;
    // The starting working folder becomes the game's folder; if it cannot be read, the empty path
    // is passed.
    gameFolders_.setGame(std::filesystem::current_path(ignored).string());
}

int IFileSystem::addGameFolder(const char* folder)
{
    return folder && gameFolders_.add(folder) ? 0 : -1;
}

int IFileSystem::checkChange(const char* path, const char* what)
{
    return refuse("cannot " + std::string(what) + " " + QuotedName(path ? path : ""), whyUnchangeable(path));
}

std::string IFileSystem::whyUnchangeable(const char* path) const
{
    std::string why = whyOutside(path);
    // The part-of-game question is asked only once the path is found inside.
    return why.empty() ? whyPartOfGame(path) : why;
}

int IFileSystem::checkMove(const char* source, const char* destination, const char* what)
{
    const std::string verb = what;
    // Both ends must be changeable; the destination's refusal reads, for instance, "cannot move to
    // ...".
    if (checkChange(source, what) < 0 || checkChange(destination, (verb + " to").c_str()) < 0)
        return -1;
    return refuse("cannot " + verb + " " + QuotedName(source ? source : ""),
                  whyMoveTakesPartOfGame(source, destination));
}

// Both the entry a path names and, when that is a link, where the link leads must lie inside: a delete
// or a rename changes the entry, a write what the link leads to.
std::string IFileSystem::whyOutside(const char* path) const
{
    const std::string given = path ? path : "";
    if (std::string tooLong = ExplainPathLength(given); !tooLong.empty())
        return tooLong;
    // Kept judges the entry itself and Followed judges where its links end; both must be inside.
    for (const LastLink last : {LastLink::Kept, LastLink::Followed})
    {
        int failure = 0;
        const std::optional<std::filesystem::path> followed = FollowPath(given, last, &failure);
        if (followed && gameFolders_.hold(*followed))
            continue;
        // Where a path leads is not known when the walk stopped for want of files: it is not said to be outside.
        if (!followed && !given.empty() && failure != ELOOP)
            return "where it leads cannot be told: " + ExplainSystemError(failure);
        // A walk stopped by ELOOP arrives here without a path and is reported as looping links; an
        // empty path is reported as no path at all.
        const std::string where = followed ? "it leads to " + ShownFullPath(given, followed->string())
                                           : (!given.empty() ? "its links loop" : "no path was given");
        return where + ", outside the game's folders (" + gameFolders_.list() + ")";
    }
    return {};
}

// Asked once the path is found inside the game's folders; judged as whyOutside judges it: the entry, and
// where a link leads.
std::string IFileSystem::whyPartOfGame(const char* path) const
{
    const std::string given = path ? path : "";
    for (const LastLink last : {LastLink::Kept, LastLink::Followed})
    {
        const std::optional<std::filesystem::path> followed = FollowPath(given, last);
        // It is enough for either the entry or its link target to be part of the game.
        if (followed && gameFolders_.partOfGame(*followed))
            return "it leads to " + ShownFullPath(given, followed->string()) + ", " + PartOfGameWords;
    }
    return {};
}

// A folder that moves takes all it holds: each of its entries is judged where it is and where it would be.
std::string IFileSystem::whyMoveTakesPartOfGame(const char* source, const char* destination) const
{
    namespace fs = std::filesystem;
    const std::optional<fs::path> from = FollowPath(source ? source : "", LastLink::Kept);
    const std::optional<fs::path> to = FollowPath(destination ? destination : "", LastLink::Kept);
    struct stat info = {};
    // lstat is used, so a link to a folder is not walked. A plain file, or a path that cannot be
    // followed, needs no walk, because checkChange has already judged it.
    if (!from || !to || lstat(from->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    // Each path as the script would spell it, to cut it as a path it gave.
    const auto shown = [](const char* given, const fs::path& inside, const fs::path& full) {
        return ShownFullPath((fs::path(given) / inside).string(), full.string());
    };
    std::error_code error;
    // Folders that deny permission are skipped; any other error ends the walk and is reported
    // below.
    for (fs::recursive_directory_iterator it(*from, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
    {
        const fs::path inside = it->path().lexically_relative(*from);
        // For example, moving "old" to "new" checks old/a/b.png where it is and as new/a/b.png.
        if (gameFolders_.partOfGame(*from / inside))
            return "it holds " + shown(source, inside, *from / inside) + ", " + PartOfGameWords;
        if (gameFolders_.partOfGame(*to / inside))
            return "it holds " + ShownName(inside.string()) + ", which would become " +
                   shown(destination, inside, *to / inside) + ", " + PartOfGameWords;
    }
    return error ? "what the folder holds cannot be read: " + error.message() : std::string();
}

int IFileSystem::checkDesktopOpen(const char* target) const
{
    const std::string given = target ? target : "";
    std::string scheme = given.substr(0, given.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (given.find(':') != std::string::npos && (scheme == "http" || scheme == "https" || scheme == "mailto"))
        return 0;
    const std::optional<std::filesystem::path> followed = FollowPath(given);
    // A local target must resolve to a regular file that is part of the game.
    if (followed && isRegularFile(followed->c_str()) && gameFolders_.partOfGame(*followed))
        return 0;
    return refuse("cannot hand " + QuotedName(given) + " to the desktop",
                  "only web addresses (http, https, mailto) and the game's own files (its .wpk archives, the "
                  "files under its media/ and patch/, its setting.ini and Kiru_Manual.pdf, none of them inside a "
                  "save folder), which scripts cannot change, are opened: a file a script may have written could "
                  "start a program");
}

int IFileSystem::checkInside(const char* path, const std::string& refusal)
{
    return refuse(refusal, whyOutside(path));
}

int IFileSystem::refuse(const std::string& refusal, const std::string& why)
{
    if (why.empty())
        return 0;
    ReportFailure(refusal, why);
    return -1;
}

int IFileSystem::deleteFile(const char* path)
{
    // Every refusal or failure answers 0, including a path that is not a regular file; the answer
    // is 1 only when the file was removed.
    if (!path || !*path)
        return 0;
    if (checkChange(path, "delete") < 0)
        return 0;
    if (!isRegularFile(path))
        return 0;
    return std::remove(path) == 0 ? 1 : 0;
}

int IFileSystem::copyFile(const char* source, const char* destination, const int* failIfExists)
{
    if (!source || !destination || !*destination)
        return 0;
    if (checkChange(destination, "copy to") < 0)
        return 0;
    if (!isRegularFile(source))
        return 0;
    // A null failIfExists means the copy fails when the destination exists, and a dangling link
    // there counts as existing.
    if ((!failIfExists || *failIfExists) && exists(destination))
        return 0;
    std::ifstream in(source, std::ios::binary);
    // The whole source is read into memory, and only a hard stream failure stops the copy.
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return 0;
    return WriteFileReplacing(destination, bytes.data(), bytes.size(), nullptr) == 0 ? 1 : 0;
}

int IFileSystem::moveFile(const char* source, const char* destination)
{
    if (!source || !*source || !destination || !*destination)
        return 0;
    if (checkMove(source, destination, "move") < 0)
        return 0;
    // A move never replaces an existing destination, though rename itself would.
    if (!exists(source) || exists(destination))
        return 0;
    return std::rename(source, destination) == 0 ? 1 : 0;
}

int IFileSystem::createDirectory(const char* path)
{
    if (!path || !*path)
        return 0;
    if (checkChange(path, "make the folder") < 0)
        return 0;
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // Success means the path is a folder afterwards, whether made now or already there. When no
    // error is set but something else is there, it is reported as a file.
    if (!error && std::filesystem::is_directory(path, error))
        return 1;
    std::error_code ignored;
    const std::string where = std::filesystem::absolute(path, ignored).lexically_normal().string();
    ReportFailure("cannot make the folder \"" + ShownFullPath(path, where) + "\"",
                  error ? ExplainSystemError(error.value()) : "a file of that name is there");
    return 0;
}

int IFileSystem::getFileTime(const char* path, FileTime* time)
{
    struct stat info = {};
    if (!path || !time || stat(path, &info) != 0)
        return 0;
    std::tm local = {};
    // Uses local time, and a failed conversion answers 0. The month is kept as std::tm gives it,
    // counting from 0, while the year is made absolute.
    if (!localtime_r(&info.st_mtime, &local))
        return 0;
    *time = FileTime{local.tm_year + 1900, local.tm_mon, local.tm_wday, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec, 0};
    return 1;
}

std::string IFileSystem::explainUnopenedArchive(const char*)
{
    return {};
}

std::string IFileSystem::explainMissing(const char* path)
{
    return ExplainMissingPlainFile(path);
}

void IFileSystem::reportMissing(const std::string& path)
{
    // The explanation is passed as a function, so it is built only if ReportLoadFailure calls it.
    ReportLoadFailure(path, [&] { return explainMissing(path.c_str()); });
}

std::string ExplainMissingPlainFile(const char* path)
{
    if (!path || !*path)
        return "no file name was given";
    // The checks run in order: length, then existence (lstat), then regular file (stat), then
    // whether it opens. A file that passes them all does open, so the failure lay in reading it
    // whole.
    const std::string given = path;
    if (std::string tooLong = ExplainPathLength(given); !tooLong.empty())
        return tooLong;
    std::error_code ignored;
    const std::string where = ShownFullPath(given, std::filesystem::absolute(given, ignored).lexically_normal().string());
    if (!exists(path))
        return "no file " + where;
    if (!isRegularFile(path))
        return where + " is not a file";
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return where + " cannot be read: " + ExplainSystemError(errno);
    std::fclose(file);
    return where + " could not be read whole";
}

} // namespace Kavro
