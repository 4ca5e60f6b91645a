#pragma once

#include <kavro/Ref.h>

#include <cstdint>
#include <string>

namespace Kavro
{
class IFileStream;
class CFile;
} // namespace Kavro

namespace Orvane
{

class Services;

// The engine's file: a stream of the library's file system (archives and plain files) when it is handed
// services whose core has a file system, otherwise a plain Kavro::CFile. Every operation goes to the stream
// when there is one, else to the plain file; with neither, reads and writes move nothing.
class CFile
{
public:
    explicit CFile(const Services* services = nullptr);
    // Opens for reading; a failed open shows as a failed read or load.
    explicit CFile(const char* path);
    CFile(const Services* services, const char* path);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Mode 0 reads; mode 1 writes a new file that replaces path at close (the old one is kept when saving
    // fails). 0 on success, -1 on failure. The second argument is not used.
    int open(const char* path, int reserved, int mode, int flag);
    // Opens a file a game asked to load: as open for reading, and when it cannot be opened the terminal says
    // where it was looked for (explainMissing), once per name. 0 on success, -1 on failure.
    int openToLoad(const char* path);
    // 0 on success; negative when a written file could not be saved whole (the old file is kept).
    int close();
    uint32_t read(void* buffer, uint32_t size);
    uint32_t write(const void* buffer, uint32_t size);
    // Negative when buffered bytes could not be written.
    int flush();
    // A file being written will not replace the old one (what wrote it failed): close() then drops what was
    // written, keeps the old file and answers negative, and so does the destructor. Nothing for a file read.
    void discardAtClose();
    int seekStart(int64_t offset);
    // Relative to the end.
    int seekEnd(int64_t offset);
    // Relative to the current position.
    int seek(int64_t offset);
    // Negative when there is no open file.
    int64_t getFilePosition();
    // Loads the whole file; 0 on success, negative on failure.
    int load();
    // 32 bits: 0 for a file of 4 GiB or more (getWholeSize tells those apart). A check against a limit
    // asks getWholeSize or sizeWithin.
    uint32_t getFileSize();
    // The size in bytes however large; -1 when it cannot be told.
    int64_t getWholeSize();
    // Whether the open file holds at most limit bytes (its whole size, 4 GiB and more too), asked before load
    // (an archive entry's size is declared: nothing is inflated). Past it the terminal names the file and its
    // size, read as a what ("script", "W1 file").
    bool sizeWithin(int64_t limit, const std::string& name, const std::string& what);
    // The bytes of load(), owned by the stream or plain file; null before load.
    const uint8_t* getLoadData();

    // Exactly 4 bytes, little-endian; 1 when all 4 moved, else 0.
    int writeDword(const uint32_t& value);
    int readDword(uint32_t& value);

    bool isOpen();
    // Why a write failed (the path and the reason); empty when none did.
    std::string getWriteError();

    // Why path cannot be opened for reading, for a game author's messages: where it was looked for (in the
    // archives of services' core when there is one).
    static std::string explainMissing(const Services* services, const char* path);

private:
    void closeAll();

    const Services* services = nullptr;
    Kavro::Ref<Kavro::IFileStream> stream;
    Kavro::CFile* plainFile = nullptr;
};

} // namespace Orvane
