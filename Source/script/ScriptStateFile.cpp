/*
 * Saves and restores the script state through an open engine file by wrapping the CFile as the
 * runtime's state stream and calling the runtime's save and restore on the reference table. Before
 * each run it installs callbacks on the table: one that names engine instances in failure messages
 * and, for saves only, one that reports a blob's byte count. After a save, gapLines turns the
 * runtime's record of what the save left out into terminal lines, with per-kind examples followed
 * by a count of the rest.
 */
#include "script/ScriptStateFile.h"

#include "core/CFile.h"
#include "script/ClassType.h"
#include "script/ReferenceTable.h"
#include "script/StackGuard.h"

#include <sqstatefile.h>
#include <sqstdblob.h>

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
        // A request larger than one CFile transfer returns 0 moved instead of narrowing the size;
        // for example, 5 GB would otherwise be cast down to about 1 GB.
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
    // The guard restores the stack top on return, so the pushed instance never leaks onto the
    // caller's stack.
    StackGuard guard(vm);
    sq_pushobject(vm, instance);
    SQUserPointer tag = nullptr;
    SQUserPointer object = nullptr;
    sq_gettypetag(vm, -1, &tag);
    sq_getinstanceup(vm, -1, &object, nullptr);
    SqPlus::ClassTypeBase* type = tag ? SqPlus::ClassTypeBase::fromTag(tag) : nullptr;
    // Empty when the instance has no type tag or no user pointer, which leaves the message without
    // an engine name.
    return type && object ? type->objectName(object) : std::string();
}

// A blob's bytes, which a save keeps only as far as the game's state writer writes them.
std::uint64_t blobBytes(HSQUIRRELVM vm, const HSQOBJECT& instance)
{
    StackGuard guard(vm);
    sq_pushobject(vm, instance);
    const SQInteger size = sqstd_getblobsize(vm, -1);
    // A size that is zero or negative, as for an object that is not a blob, counts as no bytes
    // kept.
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// "a table", "an instance of class blob" (no word the runtime gives starts with a vowel sounded otherwise, or
// with a "u" sounded as one)
std::string withArticle(const std::string& what)
{
    const bool vowel = !what.empty() && std::string("aeio").find(what[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + what;
}

std::string gapLine(const SQSaveGap& gap)
{
    const std::string start = "orvane:   " + gap.where + ": " + withArticle(gap.what);
    switch (gap.kind)
    {
    case SQ_SAVEGAP_UNNAMED: return start + " that no slot of the root table holds, so the save cannot name it";
    case SQ_SAVEGAP_UNNUMBERED: return start + " added after CreateReferenceTable";
    case SQ_SAVEGAP_UNWRITTEN:
        // Singular only for exactly 1, so 0 reads "0 bytes" and 2 reads "2 bytes".
        return start + " keeping " + std::to_string(gap.bytes) + (gap.bytes == 1 ? " byte" : " bytes") +
               ", none of which the state writer wrote";
    case SQ_SAVEGAP_KINDS: break;
    }
    return start;
}

// The last line of a kind that had more than its examples.
std::string moreLine(SQSaveGapKind kind, std::uint32_t more)
{
    const std::string start = "orvane:   and " + std::to_string(more) + " more ";
    switch (kind)
    {
    case SQ_SAVEGAP_UNNAMED: return start + "classes and native functions that no slot of the root table holds";
    case SQ_SAVEGAP_UNNUMBERED: return start + "added after CreateReferenceTable";
    case SQ_SAVEGAP_UNWRITTEN: return start + "instances whose bytes the state writer did not write";
    case SQ_SAVEGAP_KINDS: break;
    }
    return start;
}

} // namespace

int ScriptStateFile::save(const SQObject& infoWriter, const SQObject& stateWriter)
{
    FileStream stream(file);
    // Both callbacks are set on the table before every save, because the runtime calls them
    // through the table while it writes.
    sq_setinstancelabel(table.handle(), &engineObjectName);
    sq_setinstancebytes(table.handle(), &blobBytes);
    return static_cast<int>(sq_savestate(vm, table.handle(), &stream, &infoWriter, &stateWriter));
}

int ScriptStateFile::restore(const SQObject& creator, const SQObject& stateReader, const SQObject& onError)
{
    FileStream stream(file);
    sq_setinstancelabel(table.handle(), &engineObjectName);
    // Only the label callback is needed here, because blob byte counts matter only for save gaps.
    return static_cast<int>(sq_restorestate(vm, table.handle(), &stream, &creator, &stateReader, &onError));
}

std::string ScriptStateFile::failure() const
{
    return sq_statefailure(table.handle());
}

std::vector<std::string> ScriptStateFile::gapLines(const std::string& path) const
{
    const SQSaveGaps& gaps = *sq_savegaps(table.handle());
    const std::string saved = "orvane: the script state saved to " + path;
    const std::string anyway = " The file written replaces the last save all the same.";
    switch (gaps.numbering)
    {
    case SQSaveGaps::Empty:
        // An empty or load-left table gives this single line whatever the counts hold.
        return {saved + " holds nothing: the reference table is empty (not built, or cleared); call CreateReferenceTable "
                        "right before SerializeRootTable." + anyway};
    case SQSaveGaps::FromALoad:
        return {saved + " holds none of the game's objects: its reference table is the one the last load left, which "
                        "names none of them; call CreateReferenceTable right before SerializeRootTable." + anyway};
    case SQSaveGaps::Built: break;
    }
    // Summed in 64 bits so that several 32-bit counts cannot overflow the total.
    std::uint64_t total = 0;
    for (std::uint32_t count : gaps.counts)
        total += count;
    if (total == 0)
        return {};
    std::vector<std::string> lines{saved + " leaves out " + std::to_string(total) +
                                   (total == 1 ? " value" : " values") +
                                   ", which a load brings back as null or not at all (the saving guide: what a "
                                   "save does not keep)"};
    // Kinds are listed in enum order, each showing its examples in the order recorded; for
    // example, counts of 7 with 3 examples of that kind give 3 lines followed by "and 4 more".
    for (int kind = 0; kind < SQ_SAVEGAP_KINDS; ++kind)
    {
        std::uint32_t shown = 0;
        for (const SQSaveGap& gap : gaps.examples)
            if (gap.kind == kind)
            {
                lines.push_back(gapLine(gap));
                ++shown;
            }
        if (gaps.counts[kind] > shown)
            lines.push_back(moreLine(static_cast<SQSaveGapKind>(kind), gaps.counts[kind] - shown));
    }
    return lines;
}

} // namespace Orvane
