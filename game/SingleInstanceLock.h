#pragma once

#include <string>

namespace Orvane
{

// Keeps a second copy of the game from running: an exclusive lock on a file named after the
// instance name in the user's runtime folder (or a folder of the user's own in the temporary folder).
// The lock goes with the process, so a crashed run never blocks the next one.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const std::string& name = "KiruW4Mutex");
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // 1 when this process holds the lock (or no lock file can be had: the game runs all the same), 0 when
    // another process holds it.
    int acquire();
    void release();
    // Empty when no folder for the lock file could be had.
    const std::string& getPath() const { return path; }

private:
    std::string path;
    int descriptor = -1;
};

} // namespace Orvane
