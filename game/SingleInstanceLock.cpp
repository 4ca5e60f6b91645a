#include "SingleInstanceLock.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvane
{

namespace
{

// The user's runtime folder. Without one, a folder of the user's own in the temporary folder: a lock
// file there shared by every user would let one user's game keep another's from starting. Empty when
// that folder is not the user's alone (made by someone else, or open to others).
std::string lockFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    std::error_code error;
    const auto temp = std::filesystem::temp_directory_path(error);
    const std::string own = (error ? std::string("/tmp") : temp.string()) + "/orvane-" + std::to_string(::getuid());
    ::mkdir(own.c_str(), 0700);
    struct stat info{};
    if (::lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
    {
        std::fprintf(stderr, "orvane: no single-instance lock: %s is not a folder of this user's alone\n", own.c_str());
        return {};
    }
    return own;
}

} // namespace

SingleInstanceLock::SingleInstanceLock(const std::string& name)
{
    if (const std::string folder = lockFolder(); !folder.empty()) path = folder + "/" + name + ".lock";
}

SingleInstanceLock::~SingleInstanceLock() { release(); }

int SingleInstanceLock::acquire()
{
    if (descriptor >= 0 || path.empty()) return 1;
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file at all the game still runs: refusing to start would be worse.
    if (descriptor < 0) return 1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return 1;
    ::close(descriptor);
    descriptor = -1;
    return 0;
}

void SingleInstanceLock::release()
{
    if (descriptor < 0) return;
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
    descriptor = -1;
}

} // namespace Orvane
