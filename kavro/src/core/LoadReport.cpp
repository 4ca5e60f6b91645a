#include "kavro/LoadReport.h"

#include "kavro/Limits.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace Kavro
{

void ReportFailure(const std::string& what, const std::string& reason)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard guard(lock);
    if (!reported.insert(what).second)
        return;
    std::fprintf(stderr, "orvane: %s: %s\n", what.c_str(), reason.c_str());
    std::fflush(stderr);
}

void ReportLoadFailure(const std::string& name, const std::string& reason)
{
    ReportFailure("cannot load \"" + name + "\"", reason);
}

std::string ExplainPictureSize(int64_t width, int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " is larger than the largest picture (" +
           std::to_string(MaxImageSide) + " on a side, " + std::to_string(MaxImagePixels) + " pixels in all)";
}

std::string ExplainFileSize(uint64_t size, int64_t limit, const std::string& what)
{
    return "the file of " + std::to_string(size) + " bytes is larger than any " + what + " (" +
           std::to_string(limit) + " bytes, " + std::to_string(limit / MiB) + " MiB, at most)";
}

} // namespace Kavro
