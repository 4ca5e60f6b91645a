#include "kavro/LoadReport.h"

#include "kavro/Limits.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

namespace Kavro
{

void ReportFailure(const std::string& what, const std::string& reason)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    {
        std::lock_guard guard(lock);
        if (!reported.insert(what).second)
            return;
    }
    ReportEachFailure(what, reason);
}

void ReportEachFailure(const std::string& what, const std::string& reason)
{
    std::fprintf(stderr, "orvane: %s: %s\n", what.c_str(), reason.c_str());
    std::fflush(stderr);
}

void ReportLoadFailure(const std::string& name, const std::string& reason)
{
    ReportFailure("cannot load \"" + name + "\"", reason);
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

std::string ExplainUnwritableFile(const char* path, const std::string& writerError)
{
    if (!path || !*path)
        return "no file name was given";
    std::error_code ignored;
    const std::filesystem::path where = std::filesystem::absolute(path, ignored).lexically_normal();
    const std::filesystem::path folder = where.parent_path();
    if (std::filesystem::is_directory(where, ignored))
        return where.string() + " is a folder";
    if (!std::filesystem::exists(folder, ignored))
        return "there is no folder " + folder.string();
    if (!std::filesystem::is_directory(folder, ignored))
        return folder.string() + " is not a folder";
    return writerError;
}

} // namespace Kavro
