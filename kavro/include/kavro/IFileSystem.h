#pragma once

#include "GameFolders.h"
#include "IInterface.h"

#include <string>

namespace Kavro
{

// An open file of the file system: an archive entry or a plain file.
class IFileStream : public IInterface
{
public:
    // 0 on success; negative when a written file could not be saved (the old file is then kept).
    virtual int close() = 0;
    virtual int isOpened() = 0;
    // Byte counts moved. A read that fails (a damaged archive block) moves nothing and leaves the
    // position; getError() then tells it from the end of the file.
    virtual uint32_t write(const void* buffer, uint32_t size) = 0;
    virtual uint32_t read(void* buffer, uint32_t size) = 0;
    // 0, or negative once a read has failed.
    virtual int getError() { return 0; }
    // Why a write failed, in words for a game's author (the path and the reason); empty when none did.
    virtual std::string getWriteError() { return {}; }
    // Loads the whole file; 0 on success, negative on failure.
    virtual int load() = 0;
    virtual uint32_t getFileSize() = 0;
    // 0 on success, negative on failure.
    virtual int seekStart(int64_t offset) = 0;
    virtual int seekEnd(int64_t offset) = 0;
    virtual int seek(int64_t offset) = 0;
    virtual int64_t getFilePosition() = 0;
    // The bytes of load(), owned by the stream; null before load.
    virtual const uint8_t* getLoadData() = 0;
    virtual int flush() = 0;
    // A file being written will not replace the old one (what wrote it failed): the close that follows drops
    // what was written, keeps the old file and answers negative. Nothing for a file read.
    virtual void discardAtClose() {}
};

// The modification time of a plain file, in local time; month 0 is January, weekday 0 is Sunday.
struct FileTime
{
    int32_t year;
    int32_t month;
    int32_t weekday;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t reserved;
};

// Archives and plain files under one name space. Archives mounted later win.
//
// Files are created, written, copied, moved and deleted only inside the game's folders: the working folder
// when the file system is made (the game's folder) and those added with addGameFolder (the save folder), and
// never what is part of the game itself there (GameFolders::partOfGame: its archives, media, patches,
// settings and manual). A path is followed first as the system would follow it (FollowPath: "..", symbolic
// links, parents still to be made); one that leads elsewhere or to part of the game, or is longer than the
// system takes, is refused with the operation's failure value and a line naming it. Reading is not limited,
// except for the files another file names (openNamedFile).
class IFileSystem : public IInterface
{
public:
    IFileSystem();

    // Mounts a ".wpk" archive with a key (32 bytes); negative on failure. An archive that is not there is no
    // failure to say: the game's start mounts each of its archives that may be there.
    virtual int mount(const char* name, const uint8_t* key, const uint32_t* keyLength) = 0;
    // Why the archive name could not be opened to be mounted, naming the file it was looked for as (missing, not
    // a file, unreadable); empty when it opens, or when this file system does not tell.
    virtual std::string explainUnopenedArchive(const char* name);
    virtual int unmount(const char* name) = 0;
    virtual int isMounted(const char* name) = 0;
    // mode 0 reads, 1 writes a plain file that replaces path when closed (kept old on failure). Null when
    // it cannot be opened, or when a file to write leads outside the game's folders.
    virtual IFileStream* open(const char* path, int reserved, int mode, int flag) = 0;

    // Opens for reading a file that another file names (a model's buffers and pictures): an archive entry, or
    // a plain file that lies inside the game's folders once followed. Null otherwise (said once).
    virtual IFileStream* openNamedFile(const char* path) = 0;

    // Adds a folder files may be changed in; 0, or -1 when it cannot be followed.
    virtual int addGameFolder(const char* folder);
    // 0 when path leads inside the game's folders and not to part of the game itself; -1 otherwise, said once
    // on the terminal as "cannot <what> "path"" with where the path leads.
    virtual int checkChange(const char* path, const char* what);
    // checkChange of both ends of a move or a rename (what: "move", then "move to"), and, when source is a
    // folder, of everything it holds where it is and where it would be.
    int checkMove(const char* source, const char* destination, const char* what);
    // 0 when target may be handed to the desktop's opener: a web address (http, https, mailto) or a plain file
    // that is part of the game itself. Anything a script may have written (a save's code can write a
    // ".desktop" file or a program's archive) or that lies outside the game could start a program, so it is
    // refused: -1, said once on the terminal.
    int checkDesktopOpen(const char* target) const;
    // Empty when path leads inside the game's folders; otherwise why not, in words: where it leads and the
    // folders, or its length. Nothing is said.
    std::string whyOutside(const char* path) const;
    // Empty when checkChange lets a change at path through; otherwise why it refuses it. Nothing is said.
    std::string whyUnchangeable(const char* path) const;

    // Plain files only (archive entries are read-only). Each returns 1 on success, 0 on failure, also when a
    // path that would be changed leads outside the game's folders (nothing is then touched).
    virtual int deleteFile(const char* path);
    // A nonzero *failIfExists (or a null pointer) refuses an existing destination; an existing one is
    // otherwise replaced whole or kept as it was.
    virtual int copyFile(const char* source, const char* destination, const int* failIfExists);
    // Refuses an existing destination.
    virtual int moveFile(const char* source, const char* destination);
    // Creates the folder and any missing parents; 1 also when it already exists; 0 on failure or outside the
    // game's folders.
    virtual int createDirectory(const char* path);
    // 1 with *time filled for an existing plain file or folder, 0 (time untouched) otherwise.
    virtual int getFileTime(const char* path, FileTime* time);
    // Why path cannot be opened for reading, in words for a game's author: where it was looked for.
    virtual std::string explainMissing(const char* path);
    // Says once that path cannot be loaded, and why (explainMissing, worked out only when it is said).
    void reportMissing(const std::string& path);

protected:
    // 0 when path leads inside the game's folders; -1 otherwise, said once: refusal, then where it leads.
    int checkInside(const char* path, const std::string& refusal);

private:
    // Empty when no change at path changes the game itself; otherwise why, in words.
    std::string whyPartOfGame(const char* path) const;
    std::string whyMoveTakesPartOfGame(const char* source, const char* destination) const;
    // 0 when why is empty; -1 otherwise, said once: refusal, then why.
    static int refuse(const std::string& refusal, const std::string& why);

    GameFolders gameFolders_;
};

} // namespace Kavro
