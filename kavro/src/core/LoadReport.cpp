#include "kavro/LoadReport.h"

#include "kavro/Limits.h"
#include "kavro/PrintableName.h"

#include <sys/resource.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string_view>

namespace Kavro
{

namespace
{

// A part of what a failure is remembered by, longer than this, is remembered by its start, length and hash.
constexpr size_t RememberedBytes = 256;
// Distinct failures remembered at once: a game fails at a few dozen things; one that asks for thousands of
// missing files by name has each said once, and past this count some of them said again.
constexpr size_t RememberedFailures = 4096;
// What one line shows of its what and of its reason.
constexpr size_t LinePartBytes = 4096;

// The parts a failure is remembered by, each bounded in size whatever its own.
std::string RememberedAs(std::initializer_list<std::string_view> parts)
{
    std::string key;
    for (const std::string_view part : parts)
    {
        key.append(part.substr(0, RememberedBytes));
        if (part.size() > RememberedBytes)
            key += '\1' + std::to_string(part.size()) + ':' + std::to_string(std::hash<std::string_view>()(part));
        key += '\0';
    }
    return key;
}

// True the first time for these parts.
bool FirstReport(std::initializer_list<std::string_view> parts)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    std::string key = RememberedAs(parts);
    std::lock_guard guard(lock);
    if (reported.count(key))
        return false;
    if (reported.size() >= RememberedFailures)
        reported.clear();
    reported.insert(std::move(key));
    return true;
}

std::string LoadWhat(const std::string& name)
{
    return "cannot load " + QuotedName(name);
}

} // namespace

// The reason is part of what is remembered: a what that quotes a long name shows only its start, and two names
// that start alike are told apart by why they failed.
void ReportFailure(const std::string& what, const std::string& reason)
{
    if (FirstReport({"failure", what, reason}))
        ReportEachFailure(what, reason);
}

void ReportFailureOnce(const std::string& key, const std::string& what, const std::string& reason)
{
    if (FirstReport({"keyed", key}))
        ReportEachFailure(what, reason);
}

void ReportEachFailure(const std::string& what, const std::string& reason)
{
    std::fprintf(stderr, "orvane: %s: %s\n", ShownLine(what, LinePartBytes).c_str(),
                 ShownLine(reason, LinePartBytes).c_str());
    std::fflush(stderr);
}

void ReportLoadFailure(const std::string& name, const std::string& reason)
{
    if (FirstReport({"load", name}))
        ReportEachFailure(LoadWhat(name), reason);
}

void ReportLoadFailure(const std::string& name, const std::function<std::string()>& reason)
{
    if (FirstReport({"load", name}))
        ReportEachFailure(LoadWhat(name), reason());
}

std::string ExplainPictureSize(int64_t width, int64_t height)
{
    return ExplainPictureSize(width, height, MaxImagePixels, {});
}

std::string ExplainPictureSize(int64_t width, int64_t height, int64_t maxPixels, const std::string& what)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width < 1 || height < 1)
        return size + " is an empty picture (a picture has at least 1 pixel a side)";
    return size + " is larger than the largest picture" + (what.empty() ? "" : " " + what) + " (" +
           std::to_string(MaxImageSide) + " on a side, " + std::to_string(maxPixels) + " pixels in all)";
}

std::string ExplainFileSize(uint64_t size, int64_t limit, const std::string& what)
{
    return "the file of " + std::to_string(size) + " bytes is larger than any " + what + " (" +
           std::to_string(limit) + " bytes, " + std::to_string(limit / MiB) + " MiB, at most)";
}

std::string ExplainSystemError(int code)
{
    if (code == ENFILE)
        return "the system has run out of open files";
    if (code != EMFILE)
        return std::strerror(code);
    struct rlimit limit = {};
    const bool known = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    return "the game has run out of open files" +
           (known ? " (it may hold " + std::to_string(limit.rlim_cur) + " at once)" : std::string());
}

std::string ExplainPathLength(const std::string& path)
{
    if (path.size() < PATH_MAX)
        return {};
    return "the path is " + std::to_string(path.size()) + " bytes long, more than the system takes (" +
           std::to_string(PATH_MAX - 1) + " bytes)";
}

std::string ExplainUnwritableFile(const char* path, const std::string& writerError)
{
    if (!path || !*path)
        return "no file name was given";
    const std::string given = path;
    if (std::string tooLong = ExplainPathLength(given); !tooLong.empty())
        return tooLong;
    std::error_code ignored;
    const std::filesystem::path where = std::filesystem::absolute(given, ignored).lexically_normal();
    const std::filesystem::path folder = where.parent_path();
    if (std::filesystem::is_directory(where, ignored))
        return ShownFullPath(given, where.string()) + " is a folder";
    if (!std::filesystem::exists(folder, ignored))
        return "there is no folder " + ShownFullPath(given, folder.string());
    if (!std::filesystem::is_directory(folder, ignored))
        return ShownFullPath(given, folder.string()) + " is not a folder";
    return writerError;
}

std::string ShownFullPath(const std::string& given, const std::string& full)
{
    return given.size() <= ShownNameBytes ? PrintableName(full) : ShownName(full);
}

} // namespace Kavro
