/*
 * Serves files from one root directory through the Kavro file-system interface; the constructor
 * registers that root with addGameFolder. Every path is joined to the root: open wraps a plain
 * CFile in a reference-counted stream, and delete, copy, move, directory and time calls go to the
 * base class with the joined paths. Null paths stop before the base class is reached. Mounting
 * only records names in a set after checking its arguments, so isMounted answers from that set
 * alone.
 */
#include "support/DirectoryFileSystem.h"

#include <kavro/CFile.h>
#include <kavro/PrintableName.h>

namespace OrvaneTest
{

namespace
{

// An IFileStream over a plain Kavro::CFile.
class PlainStream : public Kavro::RefCounted<Kavro::IFileStream>
{
public:
    // Every stream method forwards to this file unchanged, results included.
    Kavro::CFile file;

    int close() override { return file.Close(); }
    int isOpened() override { return file.IsOpened(); }
    uint32_t write(const void* b, uint32_t n) override { return file.Write(b, n); }
    uint32_t read(void* b, uint32_t n) override { return file.Read(b, n); }
    int load() override { return file.Load(); }
    uint32_t getFileSize() override { return file.GetFileSize(); }
    int seekStart(int64_t o) override { return file.SeekStart(o); }
    int seekEnd(int64_t o) override { return file.SeekEnd(o); }
    int seek(int64_t o) override { return file.Seek(o); }
    int64_t getFilePosition() override { return file.GetFilePosition(); }
    const uint8_t* getLoadData() override { return file.GetLoadData(); }
    int flush() override { return file.Flush(); }
    std::string getWriteError() override { return file.GetWriteError(); }
    void discardAtClose() override { file.DiscardAtClose(); }
};

} // namespace

int DirectoryFileSystem::mount(const char* name, const uint8_t* key, const uint32_t* keyLength)
{
    // A mount needs a name, a key and a key length of exactly 32; the key's bytes are never read,
    // only the name is stored.
    if (!name || !key || !keyLength || *keyLength != 32)
        return -1;
    mounted_.insert(name);
    return 0;
}

int DirectoryFileSystem::unmount(const char* name)
{
    // Null or unknown names give -1; a known name is forgotten and gives 0.
    return name && mounted_.erase(name) ? 0 : -1;
}

int DirectoryFileSystem::isMounted(const char* name)
{
    return name && mounted_.count(name) ? 1 : 0;
}

Kavro::IFileStream* DirectoryFileSystem::open(const char* path, int, int mode, int)
{
    if (!path)
        return nullptr;
    auto* stream = new PlainStream;
    // The mode goes straight to CFile::Open; when it fails, the new stream is handed back through
    // release and the caller gets null.
    if (stream->file.Open((root_ / path).string().c_str(), mode) != 0)
    {
        stream->release();
        return nullptr;
    }
    return stream;
}

Kavro::IFileStream* DirectoryFileSystem::openNamedFile(const char* path)
{
    // Goes on only when checkInside returns 0 for the joined path; the message it is given quotes
    // the path as passed. The file is then opened with mode 0 through open, which joins the root
    // again.
    return path && checkInside((root_ / path).c_str(), "cannot load " + Kavro::QuotedName(path)) == 0
               ? open(path, 0, 0, 0)
               : nullptr;
}

int DirectoryFileSystem::deleteFile(const char* path)
{
    // A null path gives 0 without reaching the base class.
    return path ? IFileSystem::deleteFile((root_ / path).c_str()) : 0;
}

int DirectoryFileSystem::copyFile(const char* source, const char* destination, const int* failIfExists)
{
    if (!source || !destination)
        return 0;
    // Both paths are joined to the root, so copies stay between files under it.
    return IFileSystem::copyFile((root_ / source).c_str(), (root_ / destination).c_str(), failIfExists);
}

int DirectoryFileSystem::moveFile(const char* source, const char* destination)
{
    if (!source || !destination)
        return 0;
    return IFileSystem::moveFile((root_ / source).c_str(), (root_ / destination).c_str());
}

int DirectoryFileSystem::createDirectory(const char* path)
{
    return path ? IFileSystem::createDirectory((root_ / path).c_str()) : 0;
}

int DirectoryFileSystem::getFileTime(const char* path, Kavro::FileTime* time)
{
    return path ? IFileSystem::getFileTime((root_ / path).c_str(), time) : 0;
}

} // namespace OrvaneTest
