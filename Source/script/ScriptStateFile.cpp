#include "script/ScriptStateFile.h"

#include "core/CFile.h"
#include "script/ClassType.h"
#include "script/ReferenceTable.h"
#include "script/StackGuard.h"

#include <sqstatefile.h>

#include <limits>

namespace Orvane
{

namespace
{

// The engine file seen as the runtime's state stream. CFile moves at most 4 GB at a time.
class FileStream final : public SQStateStream
{
public:
    explicit FileStream(CFile& file) : file(file) {}

    std::size_t read(void* buffer, std::size_t size) override
    {
        return size > Largest ? 0 : file.read(buffer, static_cast<uint32_t>(size));
    }
    std::size_t write(const void* buffer, std::size_t size) override
    {
        return size > Largest ? 0 : file.write(buffer, static_cast<uint32_t>(size));
    }
    bool flush() override { return file.flush() >= 0; }
    bool seek(std::int64_t position) override { return file.seekStart(position) >= 0; }
    std::int64_t tell() override { return file.getFilePosition(); }
    std::int64_t size() override { return file.getFileSize(); }
    std::string writeError() override { return file.getWriteError(); }

private:
    static constexpr std::size_t Largest = std::numeric_limits<uint32_t>::max();
    CFile& file;
};

// An engine object's script name, for the messages of a failed save or load.
std::string engineObjectName(HSQUIRRELVM vm, const HSQOBJECT& instance)
{
    StackGuard guard(vm);
    sq_pushobject(vm, instance);
    SQUserPointer tag = nullptr;
    SQUserPointer object = nullptr;
    sq_gettypetag(vm, -1, &tag);
    sq_getinstanceup(vm, -1, &object, nullptr);
    SqPlus::ClassTypeBase* type = tag ? SqPlus::ClassTypeBase::fromTag(tag) : nullptr;
    return type && object ? type->objectName(object) : std::string();
}

} // namespace

int ScriptStateFile::save(const SQObject& infoWriter, const SQObject& stateWriter)
{
    FileStream stream(file);
    sq_setinstancelabel(table.handle(), &engineObjectName);
    return static_cast<int>(sq_savestate(vm, table.handle(), &stream, &infoWriter, &stateWriter));
}

int ScriptStateFile::restore(const SQObject& creator, const SQObject& stateReader, const SQObject& onError)
{
    FileStream stream(file);
    sq_setinstancelabel(table.handle(), &engineObjectName);
    return static_cast<int>(sq_restorestate(vm, table.handle(), &stream, &creator, &stateReader, &onError));
}

std::string ScriptStateFile::failure() const
{
    return sq_statefailure(table.handle());
}

} // namespace Orvane
