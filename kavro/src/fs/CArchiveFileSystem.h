#pragma once

#include "MountedArchive.h"

#include "kavro/IFileSystem.h"
#include "kavro/RefCounted.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Kavro
{

// Archives and plain files under one name space. Entry paths are looked up lower-cased in the archives,
// the most recently mounted first; a path no archive holds is read as a plain file, as given or, when nothing
// has that name, lower-cased. Writing always goes to plain files, under the name as given. Mount results are the negated reader codes (Wpk2::Result). A file mounted again under
// another name (with the same key) is not opened again: the mounts share its descriptor and index. At most
// MaxMountedArchives are mounted at once; a mount past them answers -1, said once.
class CArchiveFileSystem : public RefCounted<IFileSystem>
{
public:
    // A null key or a key length of 0 mounts with the built-in archive key; other lengths than 32 give -6.
    int mount(const char* name, const uint8_t* key, const uint32_t* keyLength) override;
    // 0, or -4 for a name that is not mounted.
    int unmount(const char* name) override;
    // 1 or 0.
    int isMounted(const char* name) override;
    IFileStream* open(const char* path, int reserved, int mode, int flag) override;
    IFileStream* openNamedFile(const char* path) override;
    // Names the mounted archives searched before the plain file (the newest, and how many more).
    std::string explainMissing(const char* path) override;
    // The file OpenArchiveFile tries first, or the lower-cased name where only that is there.
    std::string explainUnopenedArchive(const char* name) override;

private:
    // True, said once, when MaxMountedArchives are mounted.
    bool refuseMountPastLimit();
    // The archive another mount has open for that file and key; null when none has.
    std::shared_ptr<const OpenArchive> findOpen(const ArchiveIdentity& identity);
    // The archive file opened (its index not read yet); null when it cannot be.
    std::shared_ptr<OpenArchive> openArchive(const std::string& name, const std::optional<ArchiveIdentity>& identity,
                                             const Wpk2Key& key);
    IFileStream* openEntry(const std::string& path);
    IFileStream* openPlain(const char* path, int mode);

    std::mutex lock_;
    std::vector<std::shared_ptr<const MountedArchive>> mounts_; // newest first; mounts of one file share it
};

} // namespace Kavro
