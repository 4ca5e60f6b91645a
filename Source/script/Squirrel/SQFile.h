#pragma once

#include "script/Squirrel/SQObject.h"

#include "script/SquirrelObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Orvane
{
class CFile;
class CTask;
} // namespace Orvane

namespace Orvane::Squirrel
{

// Scripts' file of 32-bit integers, floats and texts over the engine file; also the file the state
// serialiser and the bindings' saved blocks go through, found by its task-object name.
class SQFile : public SQObject
{
public:
    static constexpr int chunkSize = 1024;
    static constexpr int maxChunks = 1024;

    // A script state save or load running through the open file, from its start to its end. Meanwhile the
    // file stays where it is: open refuses with a script error, and an SQFile destroyed meanwhile leaves its
    // file to the run, which closes it at its end.
    class StateFileRun
    {
    public:
        // The owner's file must be open.
        StateFileRun(SQFile& owner, bool saving);
        ~StateFileRun();
        StateFileRun(const StateFileRun&) = delete;
        StateFileRun& operator=(const StateFileRun&) = delete;

        CFile& getFile() { return file; }
        // Whether the SQFile was destroyed during the run.
        bool lostItsObject() const { return owner == nullptr; }
        // The save failed: what it wrote will not replace the old file, however the file is closed.
        void discardWrites();

    private:
        friend class SQFile;
        SQFile* owner; // null once the SQFile is destroyed
        CFile& file;
        const std::string path; // as opened, for the messages of its close
        const bool saving;
        // The file of an SQFile destroyed during the run, closed at the run's end.
        std::unique_ptr<CFile> orphan;
        bool orphanDiscarded = false;
    };

    explicit SQFile(Services* services, const char* name);
    ~SQFile() override;

    // 0 on success, -1 on failure; a file already held is closed first, and when that close fails (a
    // written file could not replace the old one) the new file is still opened but -1 is returned. A file to
    // write whose folder does not exist (or is a file) is -1 with a line on the terminal. A script error
    // while a state save or load runs through the file.
    int open(const char* path, int mode, int flag);
    int isOpened();
    void setStringCodePage(int codePage);
    // Script-facing reads push null where there is nothing to read.
    SquirrelObject readString(HSQUIRRELVM vm, int lineMode);
    SquirrelObject readInteger(HSQUIRRELVM vm);
    SquirrelObject readFloat(HSQUIRRELVM vm);
    int writeString(const char* text, int terminator);
    int writeInteger(int value);
    int writeFloat(float value);
    int getFileSize();
    int seekStart(int offset);
    int seekEnd(int offset);
    int seek(int offset);
    int getFilePosition();

    // The text of readString; false for null.
    bool readText(int lineMode, std::string& text);
    // The engine file while it is open, else null.
    CFile* getOpenFile();
    // The open engine file of the SQFile named name in task; null when there is no such object, it
    // is another kind of object, or its file is not open.
    static CFile* findOpenFile(CTask* task, const std::string& name);

    static void registerClass(HSQUIRRELVM vm);

    const std::string& getPath() const { return path; }
    int getStringCodePage() const { return stringCodePage; }
    // Whether a script state save or load runs through the file now.
    bool isInStateFileRun() const { return run != nullptr; }

private:
    // Closes the held file; false when a written file could not be saved.
    bool closeFile();
    // Whether the byte after a text read to the limit continues it (read, the caller seeks after).
    static bool goesOn(CFile& open, int lineMode);
    // Says on the terminal, once for each opened file, that a text was cut at the limit.
    void reportCut(int lineMode);

    std::string path;
    std::unique_ptr<CFile> file;
    int stringCodePage = 65001;
    bool cutReported = false;
    // Set when a script state save through the file failed: its close keeps the old file.
    bool writesDiscarded = false;
    StateFileRun* run = nullptr;
};

} // namespace Orvane::Squirrel
