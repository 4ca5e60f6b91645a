#include "script/Squirrel/SQFile.h"

#include "core/CFile.h"
#include "core/CTask.h"
#include "core/Services.h"
#include "core/TextEncoding.h"
#include "script/SqPlus.h"
#include "script/SquirrelError.h"

#include <kavro/IFileSystem.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Orvane::Squirrel
{

namespace
{

// How many bytes after b belong to the character b leads (those are never tested).
int trailingBytes(int codePage, uint8_t b)
{
    if (codePage == int(CodePageShiftJis))
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 1 : 0;
    if (codePage != int(CodePageUtf8))
        return 0;
    return std::max(utf8SequenceLength(b) - 1, 0);
}

bool isLineEnd(uint8_t b)
{
    return b == '\r' || b == '\n';
}

// Where a text ends in a chunk: its length there and the bytes consumed from the chunk's start.
struct TextEnd
{
    size_t length;
    size_t consumed;
};

bool findTextEnd(const uint8_t* chunk, size_t size, int codePage, int lineMode, TextEnd& end)
{
    int skip = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const uint8_t b = chunk[i];
        if (skip > 0)
        {
            --skip;
            continue;
        }
        if ((skip = trailingBytes(codePage, b)) > 0)
            continue;
        if (b == 0)
        {
            end = {i, lineMode ? i : i + 1};
            return true;
        }
        if (lineMode && isLineEnd(b))
        {
            size_t j = i;
            while (j < size && isLineEnd(chunk[j]))
                ++j;
            end = {i, j};
            return true;
        }
    }
    return false;
}

SquirrelObject floatObject(HSQUIRRELVM vm, float value)
{
    sq_pushfloat(vm, value);
    SquirrelObject result;
    result.AttachToStackObject(vm, -1);
    sq_pop(vm, 1);
    return result;
}

// A size or position as a script's integer: -1 past what 32 bits hold, not a number wrapped to a negative one.
int scriptBytes(int64_t bytes)
{
    return bytes > INT32_MAX ? -1 : int(bytes);
}

SquirrelObject stringObject(HSQUIRRELVM vm, const std::string& text)
{
    sq_pushstring(vm, text.c_str(), SQInteger(text.size()));
    SquirrelObject result;
    result.AttachToStackObject(vm, -1);
    sq_pop(vm, 1);
    return result;
}

// Closing a written file is when it replaces the old one; a failure there (a full disk, or a script state save
// through it that failed) means the save was lost, so it is said on stderr. False then.
bool closeHeldFile(std::unique_ptr<CFile> file, const std::string& path, bool writesDiscarded)
{
    if (!file || !file->isOpen() || file->close() == 0)
        return true;
    const std::string shown = Kavro::ShownName(path);
    if (writesDiscarded)
        std::fprintf(stderr, "SQFile: %s keeps its old contents: the script state save written to it failed\n",
                     shown.c_str());
    else
    {
        const std::string reason = file->getWriteError();
        std::fprintf(stderr, "SQFile: %s could not be saved whole%s; the file keeps its old contents\n", shown.c_str(),
                     reason.empty() ? "" : (" (" + reason + ")").c_str());
    }
    return false;
}

// A file to write that could not be opened, when the reason shows in the folders: most often a save folder
// that was never made, where a game retrying its save would otherwise fail in silence. Once per path; a path
// the file system refuses (outside the game's folders, or part of the game itself) was said by its refusal,
// which is the reason alone.
void reportUnwritable(Kavro::IFileSystem* fileSystem, const char* path)
{
    if (fileSystem && !fileSystem->whyUnchangeable(path).empty())
        return;
    const std::string why = Kavro::ExplainUnwritableFile(path, {});
    if (!why.empty())
        Kavro::ReportFailure("cannot write " + Kavro::QuotedName(path), why);
}

} // namespace

SQFile::StateFileRun::StateFileRun(SQFile& owner, bool saving)
    : owner(&owner), file(*owner.file), path(owner.path), saving(saving)
{
    owner.run = this;
}

SQFile::StateFileRun::~StateFileRun()
{
    if (owner)
        owner->run = nullptr;
    else
        closeHeldFile(std::move(orphan), path, orphanDiscarded);
}

void SQFile::StateFileRun::discardWrites()
{
    file.discardAtClose();
    (owner ? owner->writesDiscarded : orphanDiscarded) = true;
}

SQFile::SQFile(Services* services, const char* name) : SQObject(services, name) {}

SQFile::~SQFile()
{
    if (!run)
    {
        closeFile();
        return;
    }
    // The save or load still goes on through the file: it is closed when that ends.
    run->owner = nullptr;
    run->orphan = std::move(file);
    run->orphanDiscarded = writesDiscarded;
}

// A failed close is reported by the open that made it.
bool SQFile::closeFile()
{
    const bool closed = closeHeldFile(std::move(file), path, writesDiscarded);
    writesDiscarded = false;
    return closed;
}

int SQFile::open(const char* newPath, int mode, int flag)
{
    if (run)
        throw SquirrelError("SQFile \"" + getName() + "\" cannot open " + (newPath ? newPath : "") + ": its file " +
                            path + " is in use by the script state " + (run->saving ? "save" : "load") +
                            " that is running (open it after " +
                            (run->saving ? "SerializeRootTable" : "DeserializeRootTable") + " returns)");
    const bool previousClosed = closeFile();
    path = newPath;
    cutReported = false;
    auto opened = std::make_unique<CFile>(getServices());
    if (opened->open(newPath, 0, mode, flag) < 0 || !opened->isOpen())
    {
        if (mode == 1)
            reportUnwritable(fileSystemOf(getServices()), newPath);
        return -1;
    }
    file = std::move(opened);
    return previousClosed ? 0 : -1;
}

CFile* SQFile::getOpenFile()
{
    return file && file->isOpen() ? file.get() : nullptr;
}

CFile* SQFile::findOpenFile(CTask* task, const std::string& name)
{
    if (!task)
        return nullptr;
    auto* fileObject = dynamic_cast<SQFile*>(task->findTaskObject(name));
    return fileObject ? fileObject->getOpenFile() : nullptr;
}

int SQFile::isOpened()
{
    return getOpenFile() ? 1 : 0;
}

void SQFile::setStringCodePage(int codePage)
{
    stringCodePage = codePage;
}

bool SQFile::readText(int lineMode, std::string& text)
{
    CFile* open = getOpenFile();
    if (!open)
        return false;
    const int64_t start = open->getFilePosition();
    std::string data;
    std::vector<uint8_t> chunk(chunkSize);
    TextEnd end{0, 0};
    bool found = false;
    bool ranOut = false;
    for (int i = 0; i < maxChunks && !found && !ranOut; ++i)
    {
        std::fill(chunk.begin(), chunk.end(), 0);
        const uint32_t got = open->read(chunk.data(), chunkSize);
        if (got == 0)
        {
            // Data that ran out exactly at a chunk's end is still a text.
            if (data.empty())
                return false;
            ranOut = true;
            break;
        }
        if (findTextEnd(chunk.data(), chunkSize, stringCodePage, lineMode, end))
        {
            found = true;
            end = {data.size() + end.length, data.size() + end.consumed};
        }
        data.append(reinterpret_cast<const char*>(chunk.data()), got);
    }
    if (!found)
    {
        end = {data.size(), lineMode ? data.size() : data.size() + 1};
        if (!ranOut && goesOn(*open, lineMode))
            reportCut(lineMode);
    }
    data.resize(end.length);
    open->seekStart(start + int64_t(end.consumed));
    if (stringCodePage == int(CodePageUtf8))
    {
        text = std::move(data);
        return true;
    }
    std::u16string wide;
    toWide(uint32_t(stringCodePage), data, wide);
    utf16ToUtf8(wide, text);
    return true;
}

bool SQFile::goesOn(CFile& open, int lineMode)
{
    uint8_t next = 0;
    return open.read(&next, 1) == 1 && next != 0 && !(lineMode && isLineEnd(next));
}

void SQFile::reportCut(int lineMode)
{
    if (cutReported)
        return;
    cutReported = true;
    const char* text = lineMode ? "a line" : "a text";
    std::fprintf(stderr,
                 "orvane: SQFile.readString of %s: %s longer than %d bytes is cut to its first %d bytes (said "
                 "once for this file)\n",
                 Kavro::QuotedName(path).c_str(), text, chunkSize * maxChunks, chunkSize * maxChunks);
    std::fflush(stderr);
}

SquirrelObject SQFile::readString(HSQUIRRELVM vm, int lineMode)
{
    std::string text;
    return readText(lineMode, text) ? stringObject(vm, text) : SquirrelObject();
}

SquirrelObject SQFile::readInteger(HSQUIRRELVM vm)
{
    CFile* open = getOpenFile();
    int32_t value = 0;
    if (!open || open->read(&value, sizeof value) != sizeof value)
        return SquirrelObject();
    SquirrelObject result;
    result.SetByValue(vm, SQInteger(value));
    return result;
}

SquirrelObject SQFile::readFloat(HSQUIRRELVM vm)
{
    CFile* open = getOpenFile();
    float value = 0;
    if (!open || open->read(&value, sizeof value) != sizeof value)
        return SquirrelObject();
    return floatObject(vm, value);
}

int SQFile::writeString(const char* text, int terminator)
{
    CFile* open = getOpenFile();
    if (!open)
        return -1;
    std::string bytes = text;
    if (stringCodePage != int(CodePageUtf8))
    {
        std::u16string wide;
        utf8ToUtf16(text, wide);
        toMultiByte(uint32_t(stringCodePage), wide, bytes);
    }
    if (terminator)
        bytes.push_back('\0');
    return open->write(bytes.data(), uint32_t(bytes.size())) == bytes.size() ? 0 : -1;
}

int SQFile::writeInteger(int value)
{
    CFile* open = getOpenFile();
    const int32_t word = value;
    return open && open->write(&word, sizeof word) == sizeof word ? 0 : -1;
}

int SQFile::writeFloat(float value)
{
    CFile* open = getOpenFile();
    return open && open->write(&value, sizeof value) == sizeof value ? 0 : -1;
}

int SQFile::getFileSize()
{
    CFile* open = getOpenFile();
    if (!open)
        return 0;
    // A size that cannot be told reads as an empty file, as it always has.
    const int64_t size = open->getWholeSize();
    return size < 0 ? 0 : scriptBytes(size);
}

int SQFile::seekStart(int offset)
{
    CFile* open = getOpenFile();
    return open ? open->seekStart(offset) : 0;
}

int SQFile::seekEnd(int offset)
{
    CFile* open = getOpenFile();
    return open ? open->seekEnd(offset) : 0;
}

int SQFile::seek(int offset)
{
    CFile* open = getOpenFile();
    return open ? open->seek(offset) : 0;
}

int SQFile::getFilePosition()
{
    CFile* open = getOpenFile();
    return open ? scriptBytes(open->getFilePosition()) : 0;
}

void SQFile::registerClass(HSQUIRRELVM vm)
{
    SquirrelObject scriptClass = SqPlus::RegisterClassType<SQFile>(vm, "SQFile");
    SqPlus::RegisterTaskObjectConstructor<SQFile, const char*>(scriptClass);
    RegisterLockMethods<SQFile>(scriptClass);
    SqPlus::RegisterInstance(scriptClass, &SQFile::open, "open");
    SqPlus::RegisterInstance(scriptClass, &SQFile::isOpened, "isOpened");
    SqPlus::RegisterInstance(scriptClass, &SQFile::setStringCodePage, "setStringCodePage");
    SqPlus::RegisterInstance(scriptClass, &SQFile::readString, "readString");
    SqPlus::RegisterInstance(scriptClass, &SQFile::readInteger, "readInteger");
    SqPlus::RegisterInstance(scriptClass, &SQFile::readFloat, "readFloat");
    SqPlus::RegisterInstance(scriptClass, &SQFile::writeString, "writeString");
    SqPlus::RegisterInstance(scriptClass, &SQFile::writeInteger, "writeInteger");
    SqPlus::RegisterInstance(scriptClass, &SQFile::writeFloat, "writeFloat");
    SqPlus::RegisterInstance(scriptClass, &SQFile::getFileSize, "getFileSize");
    SqPlus::RegisterInstance(scriptClass, &SQFile::seekStart, "seekStart");
    SqPlus::RegisterInstance(scriptClass, &SQFile::seekEnd, "seekEnd");
    SqPlus::RegisterInstance(scriptClass, &SQFile::seek, "seek");
    SqPlus::RegisterInstance(scriptClass, &SQFile::getFilePosition, "getFilePosition");
}

} // namespace Orvane::Squirrel
