#pragma once

#include "kavro/Wpk2Archive.h"
#include "kavro/Wpk2File.h"

#include <sys/stat.h>

#include <memory>
#include <string>

namespace Kavro
{

// Which file an archive was read from, and with which key: a file of the same device and inode, size and
// modification time read with the same key gives the same index.
struct ArchiveIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    Wpk2Key key{};

    bool operator==(const ArchiveIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               key == other.key;
    }
};

// An archive file open with its index read: one descriptor and one index for every mount of that file with
// that key, whatever name each mount gave it. Shared with the streams opened on it, so an unmount while a
// stream is open leaves the stream readable until it is released.
struct OpenArchive
{
    ArchiveIdentity identity;
    Wpk2File file;
    Wpk2Archive archive;
};

// A mount: the name the archive was mounted under, and the archive.
struct MountedArchive
{
    std::string name;
    std::shared_ptr<const OpenArchive> open;
};

} // namespace Kavro
