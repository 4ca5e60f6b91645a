/*
 * Mounts archives and serves reads from them ahead of plain files, while writes go only to plain
 * files. mount resolves the key and refuses a repeated name or a mount past the limit. When the
 * device, inode, size, modification time and key match, it reuses the archive another mount
 * already opened; otherwise it opens and indexes the file outside the lock. openEntry hashes the
 * lower-cased path and asks the mounts newest first. Streams hold the shared archive, so
 * unmounting never closes a file still being read.
 */
#include "CArchiveFileSystem.h"

#include "ArchiveFileSystem.h"
#include "CArchiveStream.h"
#include "CPlainFileStream.h"

#include "kavro/ArchiveKey.h"
#include "kavro/Limits.h"
#include "kavro/LoadReport.h"
#include "kavro/PrintableName.h"
#include "kavro/Wpk2DigestIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace Kavro
{

IFileSystem* CreateArchiveFileSystem()
{
    return new CArchiveFileSystem;
}

namespace
{

// The mounted archives a line naming them names; it counts the others.
constexpr size_t ArchivesNamed = 16;

// The plain file a read of path opens: path itself when it names something, else the lower-cased path when that
// does. Windows finds "W4_sys.wpk" or "image/Bg.png" whatever the case on disk; here a game unpacked from its
// archives holds their lower-cased names (orvane-wpk extract writes them so), and finds them as the archives
// did. Writes take the path as given.
std::string PlainReadPath(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) == 0)
        return path;
    std::string lower = Wpk2DigestIndex::lowerCaseName(path);
    // Lower-casing is tried only when it changes the path. If "image/Bg.png" is missing but
    // "image/bg.png" exists, the latter is used. When neither exists, the path comes back as
    // given, so later messages name what was asked.
    return lower != path && ::stat(lower.c_str(), &info) == 0 ? lower : path;
}

// The plain file a read would have opened; when neither spelling names a file, both are named.
std::string ExplainMissingPlainRead(const char* path)
{
    if (!path || !*path)
        return ExplainMissingPlainFile(path);
    const std::string plain = PlainReadPath(path);
    std::string why = ExplainMissingPlainFile(plain.c_str());
    const std::string lower = Wpk2DigestIndex::lowerCaseName(plain);
    struct stat info = {};
    // The lower-cased spelling is named too only when the given one is not even a dangling link
    // and the lower-cased one is not too long to explain.
    if (lower != plain && ::lstat(plain.c_str(), &info) != 0 && ExplainPathLength(lower).empty())
    {
        std::error_code ignored;
        why += " nor " + ShownFullPath(lower, std::filesystem::absolute(lower, ignored).lexically_normal().string());
    }
    return why;
}

bool OpenArchiveFile(Wpk2File& file, const std::string& name)
{
    return file.open(PlainReadPath(name));
}

// The file OpenArchiveFile would open for name, read with key; nothing when neither spelling names one.
std::optional<ArchiveIdentity> IdentityOf(const std::string& name, const Wpk2Key& key)
{
    struct stat info = {};
    if (::stat(PlainReadPath(name).c_str(), &info) != 0)
        return std::nullopt;
    // The key is part of the identity, so one file mounted with two keys is opened and indexed
    // twice.
    return ArchiveIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, key};
}

} // namespace

int CArchiveFileSystem::mount(const char* name, const uint8_t* key, const uint32_t* keyLength)
{
    if (!name || !*name)
        return -Wpk2::BadArgument;
    // A null key length counts as 0 and so selects the built-in key.
    const uint32_t length = keyLength ? *keyLength : 0;
    Wpk2Key archiveKey{};
    if (!key || length == 0)
        archiveKey = BuildArchiveKey();
    else if (length == archiveKey.size())
        std::memcpy(archiveKey.data(), key, archiveKey.size());
    else
        return -Wpk2::BadArgument;

    // This check lets a repeated name skip the open. It is repeated under the lock below, because
    // the index loads unlocked and another thread may mount the same name meanwhile.
    if (isMounted(name))
        return -Wpk2::AlreadyMounted;
    if (refuseMountPastLimit())
        return -Wpk2::OpenFailed;
    const std::optional<ArchiveIdentity> identity = IdentityOf(name, archiveKey);
    // When the file cannot be found by stat, no sharing is tried and the open below decides.
    std::shared_ptr<const OpenArchive> open = identity ? findOpen(*identity) : nullptr;
    if (!open)
    {
        std::shared_ptr<OpenArchive> opened = openArchive(name, identity, archiveKey);
        if (!opened)
            return -Wpk2::OpenFailed;
        // Reads the archive's index; a nonzero result code is reported and returned negated.
        if (const int code = opened->archive.load(opened->file, archiveKey))
        {
            ReportFailure("cannot mount " + QuotedName(name), opened->archive.failure());
            return -code;
        }
        open = std::move(opened);
    }

    std::lock_guard guard(lock_);
    const bool raced = std::any_of(mounts_.begin(), mounts_.end(), [&](const auto& m) { return m->name == name; });
    // A mount that lost the race drops its newly opened archive when open goes out of scope.
    if (raced)
        return -Wpk2::AlreadyMounted;
    // Inserted at the front: openEntry searches in order, so the newest mount shadows older ones
    // that hold the same entry.
    mounts_.insert(mounts_.begin(), std::make_shared<const MountedArchive>(MountedArchive{name, std::move(open)}));
    return 0;
}

bool CArchiveFileSystem::refuseMountPastLimit()
{
    // The count is read under the lock but judged after it, and each mount counts, including
    // several that share one file.
    size_t mounted = 0;
    {
        std::lock_guard guard(lock_);
        mounted = mounts_.size();
    }
    if (mounted < size_t(MaxMountedArchives))
        return false;
    ReportFailure("cannot mount more than " + std::to_string(MaxMountedArchives) + " archives at once",
                  "the archives mounted past them are refused until one is unmounted");
    return true;
}

std::shared_ptr<const OpenArchive> CArchiveFileSystem::findOpen(const ArchiveIdentity& identity)
{
    std::lock_guard guard(lock_);
    for (const auto& mounted : mounts_)
    {
        if (mounted->open->identity == identity)
            return mounted->open;
    }
    return nullptr;
}

std::shared_ptr<OpenArchive> CArchiveFileSystem::openArchive(const std::string& name,
                                                             const std::optional<ArchiveIdentity>& identity,
                                                             const Wpk2Key& key)
{
    auto opened = std::make_shared<OpenArchive>();
    // A file that stat could not find gets a default identity; the key is set either way.
    opened->identity = identity.value_or(ArchiveIdentity{});
    opened->identity.key = key;
    if (OpenArchiveFile(opened->file, name))
        return opened;
    // A missing archive is no failure (its files are simply absent); a game out of files is.
    if (errno == EMFILE || errno == ENFILE)
        ReportFailure("cannot mount " + QuotedName(name), ExplainSystemError(errno));
    return nullptr;
}

int CArchiveFileSystem::unmount(const char* name)
{
    if (!name)
        return -Wpk2::BadArgument;
    std::lock_guard guard(lock_);
    const auto found = std::find_if(mounts_.begin(), mounts_.end(), [&](const auto& m) { return m->name == name; });
    if (found == mounts_.end())
        return -Wpk2::NotFound;
    // Only this mount's reference is dropped; the open archive lives on in any other mount or
    // stream holding it.
    mounts_.erase(found);
    return 0;
}

int CArchiveFileSystem::isMounted(const char* name)
{
    if (!name)
        return 0;
    std::lock_guard guard(lock_);
    return std::any_of(mounts_.begin(), mounts_.end(), [&](const auto& m) { return m->name == name; }) ? 1 : 0;
}

IFileStream* CArchiveFileSystem::open(const char* path, int, int mode, int)
{
    // The reserved and flag arguments are ignored, and any mode other than read or write gives
    // null.
    if (!path || !*path || (mode != CFile::ModeRead && mode != CFile::ModeWrite))
        return nullptr;
    if (mode == CFile::ModeRead)
    {
        if (IFileStream* stream = openEntry(path))
            return stream;
        return openPlain(PlainReadPath(path).c_str(), mode);
    }
    // Writes must pass checkChange, which refuses paths outside the game's folders or belonging to
    // the game, and they use the path without lower-casing.
    if (checkChange(path, "write") < 0)
        return nullptr;
    return openPlain(path, mode);
}

IFileStream* CArchiveFileSystem::openNamedFile(const char* path)
{
    if (!path || !*path)
        return nullptr;
    if (IFileStream* stream = openEntry(path))
        return stream;
    const std::string plain = PlainReadPath(path);
    // Unlike open, a plain read here must also lie inside the game's folders, judged on the
    // spelling that will actually be opened.
    if (checkInside(plain.c_str(), "cannot load " + QuotedName(path)) < 0)
        return nullptr;
    return openPlain(plain.c_str(), CFile::ModeRead);
}

IFileStream* CArchiveFileSystem::openPlain(const char* path, int mode)
{
    auto* plain = new CPlainFileStream;
    if (!plain->open(path, mode))
    {
        plain->release();
        return nullptr;
    }
    return plain;
}

IFileStream* CArchiveFileSystem::openEntry(const std::string& path)
{
    // No archive holds a longer name: such a path is neither lowered nor hashed.
    if (path.size() > Wpk2::MaxNameLength)
        return nullptr;
    // The digest is computed before locking; the first mount that holds it wins, and the stream
    // keeps that archive alive.
    const Wpk2Digest digest = Wpk2DigestIndex::digestOf(Wpk2DigestIndex::lowerCaseName(path));
    std::lock_guard guard(lock_);
    for (const auto& mounted : mounts_)
    {
        if (const Wpk2Entry* entry = mounted->open->archive.find(digest))
            return new CArchiveStream(mounted->open, *entry);
    }
    return nullptr;
}

std::string CArchiveFileSystem::explainUnopenedArchive(const char* name)
{
    if (!name || !*name)
        return "no file name was given";
    Wpk2File file;
    // An empty answer means the archive file does open, so the mount failed for some other reason.
    if (OpenArchiveFile(file, name))
        return {};
    return ExplainMissingPlainFile(PlainReadPath(name).c_str());
}

std::string CArchiveFileSystem::explainMissing(const char* path)
{
    std::string archives;
    size_t count = 0;
    {
        std::lock_guard guard(lock_);
        count = mounts_.size();
        // Only names are copied under the lock, and the plain-file explanation below touches the
        // disk unlocked. With 20 mounts, 16 are named, then " and 4 more".
        for (size_t i = 0; i < std::min(count, ArchivesNamed); ++i)
            archives += (i == 0 ? "" : ", ") + ShownName(mounts_[i]->name);
    }
    const std::string plain = ExplainMissingPlainRead(path);
    if (count == 0)
        return "no archive is mounted, and " + plain;
    if (count > ArchivesNamed)
        archives += " and " + std::to_string(count - ArchivesNamed) + " more";
    return "not in " + archives + " (the mounted archives, newest first), and " + plain;
}

} // namespace Kavro
