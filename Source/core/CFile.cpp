/*
 * Sends every operation to whichever backend the last open made: a stream from the services' file
 * system, or a plain Kavro::CFile this object owns and deletes. Each open closes both first, so at
 * most one is held. A call with neither answers 0 bytes, 0 or -1, as each operation has it.
 * getWholeSize and sizeWithin are built on the seeks, and the dword calls fix the byte order.
 */
#include "core/CFile.h"

#include "core/Services.h"

#include <kavro/Bytes.h>
#include <kavro/CFile.h>
#include <kavro/IFileSystem.h>
#include <kavro/LoadReport.h>

namespace Orvane
{

std::string CFile::explainMissing(const Services* services, const char* path)
{
    if (Kavro::IFileSystem* fileSystem = fileSystemOf(services))
        return fileSystem->explainMissing(path);
    return Kavro::ExplainMissingPlainFile(path);
}

CFile::CFile(const Services* services) : services(services) {}

CFile::CFile(const char* path)
{
    // No services here, so this always opens a plain file.
    open(path, 0, 0, 0);
}

CFile::CFile(const Services* services, const char* path) : services(services)
{
    open(path, 0, 0, 0);
}

CFile::~CFile()
{
    closeAll();
}

void CFile::closeAll()
{
    stream.reset();
    delete plainFile;
    plainFile = nullptr;
}

int CFile::open(const char* path, int, int mode, int flag)
{
    closeAll();
    if (Kavro::IFileSystem* fileSystem = fileSystemOf(services))
    {
        // The stream's reference is taken over; a stream that opened nothing stays held, and later
        // calls go to it.
        stream = Kavro::Ref<Kavro::IFileStream>::adopt(fileSystem->open(path, 0, mode, flag));
        if (!stream)
            return -1;
        return stream->isOpened() ? 0 : -1;
    }
    // The plain file is kept even when Open fails, and its result is returned as it stands.
    plainFile = new Kavro::CFile;
    return plainFile->Open(path, mode);
}

int CFile::openToLoad(const char* path)
{
    if (open(path, 0, 0, 0) == 0)
        return 0;
    // A null path is not reported; the explanation is handed over as a callable, using the
    // services this file was made with.
    if (path)
        Kavro::ReportLoadFailure(path, [&] { return explainMissing(services, path); });
    return -1;
}

int CFile::close()
{
    if (stream)
        return stream->close();
    return plainFile ? plainFile->Close() : 0;
}

bool CFile::isOpen()
{
    if (stream)
        return stream->isOpened() != 0;
    return plainFile && plainFile->IsOpened();
}

uint32_t CFile::read(void* buffer, uint32_t size)
{
    if (stream)
        return stream->read(buffer, size);
    return plainFile ? plainFile->Read(buffer, size) : 0;
}

uint32_t CFile::write(const void* buffer, uint32_t size)
{
    if (stream)
        return stream->write(buffer, size);
    return plainFile ? plainFile->Write(buffer, size) : 0;
}

int CFile::flush()
{
    if (stream)
        return stream->flush();
    return plainFile ? plainFile->Flush() : -1;
}

void CFile::discardAtClose()
{
    if (stream)
        stream->discardAtClose();
    else if (plainFile)
        plainFile->DiscardAtClose();
}

int CFile::seekStart(int64_t offset)
{
    if (stream)
        return stream->seekStart(offset);
    return plainFile ? plainFile->SeekStart(offset) : -1;
}

int CFile::seekEnd(int64_t offset)
{
    if (stream)
        return stream->seekEnd(offset);
    return plainFile ? plainFile->SeekEnd(offset) : -1;
}

int CFile::seek(int64_t offset)
{
    if (stream)
        return stream->seek(offset);
    return plainFile ? plainFile->Seek(offset) : -1;
}

int64_t CFile::getFilePosition()
{
    if (stream)
        return stream->getFilePosition();
    return plainFile ? plainFile->GetFilePosition() : -1;
}

int CFile::load()
{
    if (stream)
        return stream->load();
    return plainFile ? plainFile->Load() : -1;
}

uint32_t CFile::getFileSize()
{
    if (stream)
        return stream->getFileSize();
    return plainFile ? plainFile->GetFileSize() : 0;
}

int64_t CFile::getWholeSize()
{
    // Remembers the position, seeks to the end to read the size there, then seeks back: at 100 in
    // a 5 GiB file it answers 5368709120 and leaves the position at 100. If only the seek back
    // fails, it answers -1 and the position is left at the end.
    const int64_t here = getFilePosition();
    if (here < 0 || seekEnd(0) < 0)
        return -1;
    const int64_t size = getFilePosition();
    return seekStart(here) < 0 ? -1 : size;
}

std::string CFile::getWriteError()
{
    if (stream)
        return stream->getWriteError();
    return plainFile ? plainFile->GetWriteError() : std::string();
}

bool CFile::sizeWithin(int64_t limit, const std::string& name, const std::string& what)
{
    // The whole size: the 32-bit one reads 0 for a file of 4 GiB and more, which would pass. One that cannot
    // be told passes to the load, which fails.
    const int64_t size = getWholeSize();
    if (size <= limit)
        return true;
    Kavro::ReportLoadFailure(name, Kavro::ExplainFileSize(uint64_t(size), limit, what));
    return false;
}

const uint8_t* CFile::getLoadData()
{
    if (stream)
        return stream->getLoadData();
    return plainFile ? plainFile->GetLoadData() : nullptr;
}

int CFile::writeDword(const uint32_t& value)
{
    uint8_t bytes[4];
    // Low byte first on any host: 257 is written as 01 01 00 00.
    Kavro::storeLE32(bytes, value);
    return write(bytes, 4) == 4 ? 1 : 0;
}

int CFile::readDword(uint32_t& value)
{
    uint8_t bytes[4];
    // A short read leaves value as it was.
    if (read(bytes, 4) != 4)
        return 0;
    value = Kavro::loadLE32(bytes);
    return 1;
}

} // namespace Orvane
