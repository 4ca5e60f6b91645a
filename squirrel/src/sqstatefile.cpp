#include <sqstatefile.h>

#include "sqreftable.h"

#include "sqsave.h"
#include "sqsavegaps.h"
#include "sqthreadimage.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace
{

constexpr uint32_t InsrFlushBytes = 0x200000;
// Thread records nest when a thread holds another thread that the reference table lacks.
constexpr size_t MaxThreadNesting = 8;
// Bytes of a call frame in a thread record, its closure value at its shortest.
constexpr uint64_t FrameRecordBytes = 36;
// Bytes of an instance's state record at its shortest: the instance's index, tag and end.
constexpr uint64_t StateRecordBytes = 13;
using Digest = std::array<uint8_t, 32>;

Digest sha256(const void* data, size_t size)
{
    Digest digest{};
    EVP_Digest(data, size, digest.data(), nullptr, EVP_sha256(), nullptr);
    return digest;
}

uint16_t loadLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t loadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void storeLE32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A short read or an impossible count: the record being read fails.
struct Truncated
{
};

bool isClosure(const SQObject& value)
{
    return sq_type(value) == OT_CLOSURE;
}

// ---------------------------------------------------------------------------------------------
// Writing

class Writer
{
public:
    // gaps, when given, hears of what the file cannot keep.
    Writer(HSQUIRRELVM vm, SQReferenceTable& table, SQStateStream& file, const SQObject& infoWriter,
           const SQObject& stateWriter, SQSaveGapLog* gaps)
        : vm(vm), table(table), file(file), infoWriter(infoWriter), stateWriter(stateWriter), gaps(gaps)
    {
        bufferStart = file.tell();
        ok = bufferStart >= 0;
    }
    // Whatever was written stays in the file, also after a failure.
    ~Writer() { sync(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Why writing failed: the file, or what came first of the closures and values it could not take.
    std::string failure() const
    {
        if (!ok)
        {
            const std::string reason = file.writeError();
            return "the file did not take the bytes (" +
                   (reason.empty() ? "it is not open for writing, or the disk is full" : reason) + ")";
        }
        return why.empty() ? "a value could not be written" : why;
    }

    // Records are assembled in memory and their ends patched there; the file sees them whole.
    // sync() hands the bytes to the file, before script closures write through it themselves.
    bool sync()
    {
        if (!pending.empty())
        {
            ok = ok && file.write(pending.data(), pending.size()) == pending.size();
            pending.clear();
        }
        bufferStart = file.tell();
        return ok = ok && bufferStart >= 0;
    }
    int64_t position() const { return bufferStart + static_cast<int64_t>(pending.size()); }
    bool flushFile() { return sync() && file.flush(); }

    bool raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        pending.insert(pending.end(), bytes, bytes + size);
        if (pending.size() >= FlushThreshold)
            sync();
        return ok;
    }
    bool u32(uint32_t value)
    {
        uint8_t bytes[4];
        storeLE32(bytes, value);
        return raw(bytes, 4);
    }
    bool u16(uint16_t value)
    {
        uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
        return raw(bytes, 2);
    }
    bool tag(const char* name) { return raw(name, 5); }
    bool string(const SQObject& text)
    {
        std::string_view chars = sqStringView(text);
        return u32(static_cast<uint32_t>(chars.size())) && raw(chars.data(), chars.size());
    }
    // Tag and end placeholder; returns the placeholder's position.
    int64_t begin(const char* name)
    {
        tag(name);
        int64_t at = position();
        u32(0);
        return at;
    }
    // Every count and length comes before bytes of its own and every byte lies inside a record, so a
    // 32-bit field that would wrap always makes some record end past what an end names: checking the
    // ends checks them all.
    bool end(int64_t at)
    {
        int64_t here = position();
        if (here > int64_t(UINT32_MAX))
            return refuse("the file would pass 4 GiB, the most its records' 32-bit end positions name");
        uint8_t bytes[4];
        storeLE32(bytes, static_cast<uint32_t>(here));
        if (at >= bufferStart)
        {
            std::memcpy(&pending[static_cast<size_t>(at - bufferStart)], bytes, 4);
            return ok;
        }
        if (!sync())
            return false;
        file.seek(at);
        ok = ok && file.write(bytes, 4) == 4;
        file.seek(here);
        return ok;
    }

    // How a record holds a value, for telling what a load cannot bring back. Unnoted: a method of an
    // instance (it comes from today's class, whatever the record holds), the value of a slot whose key is
    // lost (told of once, by its key), a coroutine's stack above its top (left over from earlier calls),
    // what a weak reference or a closure's environment names (the table numbers only what is held, so an
    // object held that way alone may be older than the table).
    enum class Held
    {
        Data,
        Unnoted,
        SlotKey,
    };

    bool value(const SQObject& v, Held held = Held::Data)
    {
        uint32_t type = static_cast<uint32_t>(sq_type(v));
        lost = false;
        if (!ISREFCOUNTED(type))
        {
            bool hasWord = type == OT_INTEGER || type == OT_FLOAT || type == OT_BOOL;
            if (!hasWord && type != OT_USERPOINTER)
                type = OT_NULL;
            return u32(0) && u32(type) && (!hasWord || u32(static_cast<uint32_t>(v._unVal.nInteger)));
        }
        if (SQObjectFrame* frame = table.currentFrame())
        {
            int64_t inFrame = frame->indexOf(v);
            if (inFrame >= 0)
            {
                noteUnnamed(v, held, false);
                return u32(2) && u32(type) && u32(static_cast<uint32_t>(inFrame));
            }
        }
        int32_t index = table.indexOf(v);
        if (index < 0)
        {
            noteUnnumbered(v, held);
            return u32(static_cast<uint32_t>(-1));
        }
        noteUnnamed(v, held, true);
        return u32(1) && u32(type) && u32(static_cast<uint32_t>(index));
    }

    bool info(const SQObject& v)
    {
        holdAtTop(v);
        uint32_t type = static_cast<uint32_t>(sq_type(v));
        if (!u32(type) || !ISREFCOUNTED(type))
            return ok;
        switch (sq_type(v))
        {
        case OT_STRING:
        {
            int64_t at = begin("STRI");
            return string(v) && end(at);
        }
        case OT_TABLE:
        {
            int64_t at = begin("TABI");
            return u32(sqRawEqual(v, sqRootTable(vm)) ? 1 : 0) && end(at);
        }
        case OT_CLOSURE:
        {
            int64_t at = begin("CLOI");
            return value(sqClosureParts(v).prototype) && end(at);
        }
        case OT_NATIVECLOSURE: return name("NTCI", table.findNativeClosureName(v));
        case OT_CLASS: return name("CLSI", table.findClassName(v));
        case OT_FUNCPROTO: return protoSizes(sqProtoParts(v));
        case OT_INSTANCE:
        {
            int64_t at = begin("INSI");
            if (!isClosure(infoWriter))
                return refuse("the info writer is not a function");
            if (!sync())
                return false;
            if (!sqCallClosure(vm, infoWriter, &v, nullptr))
                return refuse("the info writer failed: " + sqLastError(vm));
            sync();
            return end(at);
        }
        case OT_WEAKREF:
        {
            int64_t at = begin("WEKI");
            return value(sqReadThrough(v), Held::Unnoted) && end(at);
        }
        case OT_THREAD:
        {
            int64_t at = begin("THRI");
            return u32(static_cast<uint32_t>(sqThreadStackSize(v))) && end(at);
        }
        case OT_ARRAY:
        case OT_USERDATA:
        case OT_GENERATOR: return ok;
        default: return refuse("a value of an unknown type");
        }
    }

    bool contents(const SQObject& v)
    {
        holdAtTop(v);
        uint32_t type = static_cast<uint32_t>(sq_type(v));
        if (!u32(type))
            return false;
        switch (sq_type(v))
        {
        case OT_TABLE: return tableContents(v);
        case OT_ARRAY:
        {
            int64_t at = begin("ARRY");
            u32(static_cast<uint32_t>(sqArraySize(v)));
            sqForEachElement(v, [&](const SQObject& element) { value(element); });
            return end(at);
        }
        case OT_CLOSURE: return closureContents(v);
        case OT_FUNCPROTO: return protoContents(sqProtoParts(v));
        case OT_INSTANCE: return instanceContents(v);
        case OT_THREAD: return threadContents(v);
        case OT_INTEGER:
        case OT_FLOAT:
        case OT_BOOL: return u32(static_cast<uint32_t>(v._unVal.nInteger));
        case OT_STRING:
        case OT_USERDATA:
        case OT_NATIVECLOSURE:
        case OT_GENERATOR:
        case OT_CLASS:
        case OT_WEAKREF:
        case OT_NULL:
        case OT_USERPOINTER: return ok;
        default: return false;
        }
    }

    bool restoreRecord(const SQObject& instance)
    {
        if (sq_type(instance) != OT_INSTANCE)
            return false;
        if (!isClosure(stateWriter))
            return refuse("the state writer is not a function");
        int64_t at = begin("INRE");
        if (!sync())
            return false;
        if (!sqCallClosure(vm, stateWriter, &instance, nullptr))
            return refuse("the state writer failed: " + sqLastError(vm));
        sync();
        if (position() == at + 4)
            noteUnwritten(instance);
        return end(at);
    }

private:
    // False, keeping the first reason.
    bool refuse(const std::string& reason)
    {
        if (why.empty())
            why = reason;
        return false;
    }

    // The entry of the table whose records are being written, outside a coroutine's own objects: what is
    // met inside them is told of by where it holds it.
    void holdAtTop(const SQObject& v)
    {
        if (!table.currentFrame())
            holder = v;
    }

    // Met as an entry of its own (itself), or as a value in the record of the entry written.
    void meet(SQSaveGapKind kind, const SQObject& object, bool itself, bool slotKey = false, uint64_t bytes = 0)
    {
        const bool onStack = table.currentFrame() != nullptr;
        gaps->meet({kind, SQObjectPtr(object), onStack || !itself ? SQObjectPtr(holder) : SQObjectPtr(), onStack, slotKey,
                    bytes});
    }

    // Whether what is met now is told of: a load restores neither the root table's delegate (the engine's
    // own) nor an instance's methods (they come from today's class).
    bool noting(Held held) const
    {
        return gaps && held != Held::Unnoted && (table.currentFrame() || !sqRawEqual(holder, rootDelegate));
    }

    // A class or native function is saved as the name a root slot gives it; a load finds nothing for one
    // without. One the table holds is told of where it is (::Game.Item), not where it was met first.
    void noteUnnamed(const SQObject& v, Held held, bool numbered)
    {
        const SQObjectType type = sq_type(v);
        if ((type != OT_CLASS && type != OT_NATIVECLOSURE) || !noting(held))
            return;
        if (sq_type(type == OT_CLASS ? table.findClassName(v) : table.findNativeClosureName(v)) != OT_STRING)
            meet(SQ_SAVEGAP_UNNAMED, v, numbered);
    }

    // A value the table lacks is written as nothing; the exclusions are left out on purpose. A class in an
    // instance's field is never numbered (classes go by name), so it is told of as one without a name.
    void noteUnnumbered(const SQObject& v, Held held)
    {
        lost = true;
        if (!noting(held) || table.isExcluded(v))
            return;
        const bool byName = sq_type(v) == OT_CLASS || sq_type(v) == OT_NATIVECLOSURE;
        meet(byName ? SQ_SAVEGAP_UNNAMED : SQ_SAVEGAP_UNNUMBERED, v, false, !byName && held == Held::SlotKey);
    }

    // An instance whose record is empty, though it keeps bytes of its own outside its fields (a blob).
    void noteUnwritten(const SQObject& instance)
    {
        if (!gaps || !table.instanceBytes)
            return;
        if (const uint64_t bytes = table.instanceBytes(vm, instance); bytes > 0)
            meet(SQ_SAVEGAP_UNWRITTEN, instance, true, false, bytes);
    }

    // The thread's nested object table, then its machine state; the traps come last.
    bool threadContents(const SQObject& value)
    {
        SQThreadImage image;
        if (table.frameDepth() >= MaxThreadNesting)
            return refuse("coroutines hold one another more than " + std::to_string(MaxThreadNesting) + " deep");
        if (image.capture(value._unVal.pThread))
            return refuse("a coroutine that is running cannot be saved (save while it is suspended)");
        int64_t at = begin("THRD");
        SQReferenceTable::FrameScope scope(table);
        SQObjectFrame& frame = scope.get();
        writing.push_back(value);
        for (const SQObjectPtr& owner : writing)
            frame.exclude(owner);
        for (const SQObjectPtr& slot : image.stack)
            if (ISREFCOUNTED(sq_type(slot)))
                frame.collect(slot, table);
        frame.collect(image.temporary, table);
        for (const SQObjectPtr& argument : image.varargs)
            frame.collect(argument, table);
        for (const SQThreadImage::Frame& call : image.frames)
            frame.collect(call.closure, table);
        frame.sortForWriting();
        bool written = nestedTable(frame) && machineState(image);
        writing.pop_back();
        return written && end(at);
    }

    bool nestedTable(SQObjectFrame& frame)
    {
        u32(frame.size());
        u32(frame.instanceCount());
        for (uint32_t i = 0; i < frame.size(); i++)
            if (!info(SQObjectPtr(frame.at(i))))
                return false;
        for (uint32_t i = 0; i < frame.size(); i++)
            if (!contents(SQObjectPtr(frame.at(i))))
                return false;
        for (uint32_t i = 0; i < frame.size(); i++)
            if (sq_type(frame.at(i)) == OT_INSTANCE && !(u32(i) && restoreRecord(SQObjectPtr(frame.at(i)))))
                return false;
        return ok;
    }

    bool machineState(const SQThreadImage& image)
    {
        u32(static_cast<uint32_t>(image.stack.size()));
        u32(image.top);
        u32(image.base);
        u32(image.suspended);
        u32(image.suspendedRoot);
        u32(static_cast<uint32_t>(image.suspendedTarget));
        u32(image.suspendedTraps);
        u16(image.suspendedVarargCount);
        u16(image.suspendedVarargBase);
        u32(image.nativeCalls);
        value(image.temporary);
        u32(static_cast<uint32_t>(image.varargs.size()));
        for (const SQObjectPtr& argument : image.varargs)
            value(argument);
        u32(static_cast<uint32_t>(image.frames.size()));
        u32(image.frameCapacity);
        u32(image.frameStorage);
        for (const SQThreadImage::Frame& call : image.frames)
        {
            u32(call.traps);
            u32(call.previousBase);
            u32(call.previousTop);
            u32(static_cast<uint32_t>(call.target));
            u32(call.calls);
            u32(call.root);
            u16(call.varargCount);
            u16(call.varargBase);
            u32(call.instruction);
            value(call.closure);
        }
        for (size_t i = 0; i < image.stack.size(); i++)
            value(image.stack[i], i < image.top ? Held::Data : Held::Unnoted);
        u32(static_cast<uint32_t>(image.traps.size()));
        for (const SQThreadImage::Trap& trap : image.traps)
        {
            u32(trap.stackBase);
            u32(trap.stackTop);
            u32(trap.instruction);
            u32(static_cast<uint32_t>(trap.target));
        }
        return ok;
    }

    bool name(const char* tagName, const SQObject& key)
    {
        int64_t at = begin(tagName);
        if (sq_type(key) == OT_STRING)
            u32(OT_STRING) && string(key);
        else
            u32(OT_NULL);
        return end(at);
    }

    bool tableContents(const SQObject& t)
    {
        int64_t at = begin("TABL");
        u32(static_cast<uint32_t>(sqSlotCount(t)));
        sqForEachSlot(t, [&](const SQObject& key, const SQObject& slot) {
            value(key, Held::SlotKey);
            // A slot whose key is lost is lost whole, and told of once.
            value(slot, lost ? Held::Unnoted : Held::Data);
        });
        value(sqDelegateOf(t));
        return end(at);
    }

    bool closureContents(const SQObject& closure)
    {
        int64_t at = begin("CLOS");
        SQClosureParts parts = sqClosureParts(closure);
        value(parts.environment, Held::Unnoted);
        u32(static_cast<uint32_t>(parts.outers.size()));
        for (const SQObjectPtr& outer : parts.outers)
            value(outer);
        u32(static_cast<uint32_t>(parts.defaults.size()));
        for (const SQObjectPtr& parameter : parts.defaults)
            value(parameter);
        return end(at);
    }

    bool instanceContents(const SQObject& instance)
    {
        int64_t at = begin("INST");
        u32(static_cast<uint32_t>(sqMemberCount(instance)));
        sqForEachMember(instance, [&](const SQObject& name, const SQObject& member, bool field) {
            if (sq_type(name) == OT_STRING)
                string(name);
            else
                u32(0);
            value(member, field ? Held::Data : Held::Unnoted);
        });
        return end(at);
    }

    bool protoSizes(const SQProtoParts& f)
    {
        int64_t at = begin("FNCI");
        for (size_t count : {f.code.size(), f.literals.size(), f.parameters.size(), f.functions.size(), f.outers.size(),
                             f.lines.size(), f.locals.size(), f.defaults.size()})
            u32(static_cast<uint32_t>(count));
        return end(at);
    }

    bool flag(bool set)
    {
        uint8_t bytes[4] = {uint8_t(set ? 1 : 0), 0, 0, 0};
        return raw(bytes, 4);
    }

    bool protoContents(const SQProtoParts& f)
    {
        int64_t at = begin("FUNC");
        value(f.sourceName);
        value(f.name);
        size_t codeBytes = f.code.size() * sizeof(SQInstruction);
        u32(static_cast<uint32_t>(codeBytes));
        raw(f.code.data(), codeBytes);
        Digest digest = sha256(f.code.data(), codeBytes);
        raw(digest.data(), digest.size());
        u32(static_cast<uint32_t>(f.stackSize));
        flag(f.generator);
        flag(f.varparams);
        for (const SQProtoParts::Local& local : f.locals)
            value(local.name) && u32(local.start) && u32(local.end) && u32(local.position);
        for (const SQProtoParts::Line& line : f.lines)
            u32(static_cast<uint32_t>(line.line)) && u32(static_cast<uint32_t>(line.op));
        raw(f.code.data(), codeBytes);
        for (const SQObjectPtr& literal : f.literals)
            value(literal);
        for (const SQObjectPtr& parameter : f.parameters)
            value(parameter);
        for (const SQObjectPtr& nested : f.functions)
            value(nested);
        for (const SQProtoParts::Outer& outer : f.outers)
            u32(outer.type) && value(outer.name) && value(outer.source);
        for (int32_t position : f.defaults)
            u32(static_cast<uint32_t>(position));
        return end(at);
    }

    HSQUIRRELVM vm;
    SQReferenceTable& table;
    SQStateStream& file;
    const SQObject& infoWriter;
    const SQObject& stateWriter;
    static constexpr size_t FlushThreshold = 1 << 20;
    std::vector<uint8_t> pending;
    int64_t bufferStart = 0;
    bool ok = true;
    std::string why;
    std::vector<SQObjectPtr> writing; // the threads whose records are open, outermost first
    SQSaveGapLog* gaps;
    SQObjectPtr rootDelegate{sqDelegateOf(sqRootTable(vm))};
    SQObject holder = sqMakeNull(); // see holdAtTop; an entry of the table, which holds it
    bool lost = false;  // the last value written is one the table lacks
};

// ---------------------------------------------------------------------------------------------
// Reading

// The eight sizes of a prototype's creation record, kept until its contents are read.
struct ProtoSizes
{
    uint32_t instructions, literals, parameters, functions, outers, lines, locals, defaults;
};

// While it reads, the reader is a root of the collector: a creator or state reader may run the
// collector between a coroutine's record and the end of the load, when the coroutine's image is the
// only holder of what its stack refers to.
class Reader final : public SQGCRoots
{
public:
    Reader(HSQUIRRELVM vm, SQReferenceTable& table, SQStateStream& file, const SQObject& creator, const SQObject& stateReader)
        : vm(vm), table(table), file(file), creator(creator), stateReader(stateReader)
    {
        size = std::max<int64_t>(file.size(), 0);
        sqAddGCRoots(vm, this);
    }
    ~Reader() { sqRemoveGCRoots(vm, this); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void MarkRoots(SQGCMarker& marker) override
    {
        for (const auto& [thread, image] : restoredThreads)
        {
            marker.MarkObject(thread);
            image.mark(marker);
        }
    }

    int64_t left()
    {
        int64_t at = file.tell();
        return at < 0 || at > size ? 0 : size - at;
    }
    void need(uint64_t count, uint64_t bytesEach)
    {
        if (count * bytesEach > static_cast<uint64_t>(left()))
            cutShort("damaged or cut short in ", ": a count asks for more than the bytes left");
    }
    // A count that something is made by before the bytes it stands for arrive (a coroutine's stack, a
    // function's free variables) promises those bytes further on. No two records' promised bytes are the
    // same bytes, so together the promises must fit in the file: otherwise every record could claim the
    // same tail, and a small file make a huge load.
    void promise(uint64_t count, uint64_t bytesEach)
    {
        need(count, bytesEach);
        const uint64_t bytes = count * bytesEach;
        if (bytes > static_cast<uint64_t>(size) - promised)
            cutShort("damaged in ", ": its records promise more bytes than the file holds");
        promised += bytes;
    }
    void raw(void* data, size_t bytes)
    {
        if (file.read(data, bytes) != bytes)
            cutShort("cut short in ", "");
    }
    [[noreturn]] void cutShort(const char* before, const char* after)
    {
        shortBefore = before;
        shortAfter = after;
        throw Truncated{};
    }
    // Why reading failed while reading part (words for a game's author): what a script closure said, or
    // where the bytes stopped making sense (at, when given: the file has moved since).
    std::string failure(const std::string& part, int64_t at = -1)
    {
        if (!why.empty())
            return why + " (" + part + ")";
        const std::string where = " at byte " + std::to_string(at >= 0 ? at : file.tell()) + " of " + std::to_string(size);
        return shortBefore ? shortBefore + part + shortAfter + where : "damaged in " + part + where;
    }
    // False, keeping the first reason.
    bool refuse(const std::string& reason)
    {
        if (why.empty())
            why = reason;
        return false;
    }
    // Past a failure that was handled (an instance whose state onError took care of).
    void forget()
    {
        why.clear();
        shortBefore = nullptr;
    }

    // The objects of one table (the reference table, named by values of kind 1, or a coroutine's own, kind 2)
    // are created in order, creating(at) before each. A weak reference to one not made yet (one still to come:
    // the root table, created last, an instance a priority put among the last; or a weak reference that waits
    // itself) waits, and endCreation makes it once all are.
    void beginCreation(int32_t kind, uint32_t size) { creation = Creation{kind, size, 0, {}}; }
    void creating(uint32_t at) { creation->at = at; }
    // slot(i) is where the table's i-th object is. Each waiting weak reference is made after the one it points at,
    // however many stand in a row; a row that leads back to itself (only a damaged file holds one) ends at null.
    template <typename Slot> void endCreation(Slot slot)
    {
        const std::vector<Creation::Waiting>& waiting = creation->waiting;
        enum : uint8_t { Waits, OnRow, Made };
        std::vector<uint8_t> state(waiting.size(), Waits);
        std::vector<size_t> row;
        for (size_t start = 0; start < waiting.size(); start++)
        {
            for (size_t at = start; at != NoneWaits && state[at] == Waits; at = waitingAt(waiting[at].target))
            {
                state[at] = OnRow;
                row.push_back(at);
            }
            for (; !row.empty(); row.pop_back())
            {
                slot(waiting[row.back()].place) = sqMakeWeakRef(slot(waiting[row.back()].target));
                state[row.back()] = Made;
            }
        }
        creation.reset();
    }
    // Where among the waiting weak references the one created at place is; NoneWaits when none waits there.
    static constexpr size_t NoneWaits = SIZE_MAX;
    size_t waitingAt(uint32_t place) const
    {
        const std::vector<Creation::Waiting>& waiting = creation->waiting;
        auto found = std::lower_bound(waiting.begin(), waiting.end(), place,
                                      [](const Creation::Waiting& w, uint32_t p) { return w.place < p; });
        if (found == waiting.end() || found->place != place)
            return NoneWaits;
        return static_cast<size_t>(found - waiting.begin());
    }
    uint32_t u32()
    {
        uint8_t b[4];
        raw(b, 4);
        return loadLE32(b);
    }
    uint16_t u16()
    {
        uint8_t b[2];
        raw(b, 2);
        return loadLE16(b);
    }
    bool tag(const char* name)
    {
        char bytes[5];
        raw(bytes, 5);
        return std::memcmp(bytes, name, 5) == 0;
    }
    std::string bytes()
    {
        uint32_t length = u32();
        need(length, 1);
        std::string text(length, '\0');
        if (length)
            raw(text.data(), length);
        return text;
    }
    SQObjectPtr makeString(const std::string& text) { return sqMakeString(vm, text); }
    // Tag and end field of a record. Reading only moves forward, so that no byte is read twice: an end
    // before the record's contents, or past the file, is damage.
    bool record(const char* name, int64_t* end = nullptr)
    {
        if (!tag(name))
            return false;
        uint32_t at = u32();
        if (end)
        {
            if (at < file.tell() || at > size)
                cutShort("damaged in ", ": a record ends before its contents or past the file");
            *end = at;
        }
        return true;
    }
    // On to a record's end, past what its reader left unread; false when the reader went past it.
    bool skipTo(int64_t end)
    {
        const int64_t at = file.tell();
        return at <= end && (at == end || file.seek(end));
    }

    // An integer, float or bool from its word; false, reading nothing, for any other type.
    bool wordValue(uint32_t type, SQObjectPtr& target)
    {
        switch (type)
        {
        case OT_INTEGER: target.SetInteger(static_cast<SQInteger>(u32())); return true;
        case OT_FLOAT:
        {
            uint32_t word = u32();
            float f;
            std::memcpy(&f, &word, 4);
            target.SetFloat(f);
            return true;
        }
        case OT_BOOL: target.SetBool(u32() != 0); return true;
        default: return false;
        }
    }

    bool value(SQObjectPtr& target, bool* unresolved = nullptr)
    {
        int32_t kind = static_cast<int32_t>(u32());
        if (kind < 0)
        {
            if (unresolved)
                *unresolved = true;
            return true;
        }
        uint32_t type = u32();
        if (kind == 0)
        {
            if (wordValue(type, target))
                return true;
            if (type != OT_NULL && type != OT_USERPOINTER)
                return false;
            target.Null();
            return true;
        }
        uint32_t index = u32();
        if (kind == 2)
        {
            SQObjectFrame* frame = table.currentFrame();
            if (!frame || index >= frame->size())
                return false;
            if (frame->isUnresolved(index) && unresolved)
                *unresolved = true;
            target = frame->at(index);
            return true;
        }
        if (kind != 1 || index >= table.size())
            return false;
        SQReferenceTable::Entry& entry = table.entry(index);
        if (entry.orderKey < 0 && unresolved)
            *unresolved = true;
        target = entry.value;
        return true;
    }

    bool info(SQObjectPtr& target)
    {
        uint32_t type = u32();
        if (!ISREFCOUNTED(type))
            return true;
        switch (static_cast<SQObjectType>(type))
        {
        case OT_INSTANCE: return createInstance(target);
        case OT_STRING:
        {
            if (!record("STRI"))
                return false;
            target = makeString(bytes());
            return true;
        }
        case OT_TABLE:
        {
            if (!record("TABI"))
                return false;
            if (!u32())
                target = sqNewTable(vm);
            else if (std::exchange(rootNamed, true))
                return refuse("damaged: a second table is marked as the root table");
            else
                target = sqRootTable(vm);
            return true;
        }
        case OT_FUNCPROTO: return createProto(target);
        case OT_CLOSURE: return createClosure(target);
        case OT_WEAKREF: return createWeakRef(target);
        case OT_ARRAY: target = sqNewArray(vm); return true;
        case OT_THREAD: return createThread(target);
        case OT_NATIVECLOSURE:
            if (!findByName("NTCI", OT_NATIVECLOSURE, target))
                return false;
            if (sq_type(target) == OT_NULL)
                target.SetInteger(0);
            return true;
        case OT_CLASS:
            if (!findByName("CLSI", OT_CLASS, target) || sq_type(target) != OT_CLASS)
                target.SetInteger(0);
            return true;
        case OT_USERDATA: target.SetInteger(0); return true;
        case OT_GENERATOR: return true;
        default: return false;
        }
    }

    bool contents(SQObjectPtr& target)
    {
        uint32_t type = u32();
        if (wordValue(type, target))
            return true;
        switch (static_cast<SQObjectType>(type))
        {
        case OT_TABLE: return tableContents(target);
        case OT_ARRAY: return arrayContents(target);
        case OT_CLOSURE: return closureContents(target);
        case OT_FUNCPROTO: return protoContents(target);
        case OT_INSTANCE: return instanceContents(target);
        case OT_THREAD: return threadContents(target);
        case OT_NULL: target.Null(); return true;
        case OT_STRING:
        case OT_USERDATA:
        case OT_NATIVECLOSURE:
        case OT_GENERATOR:
        case OT_CLASS:
        case OT_WEAKREF:
        case OT_USERPOINTER: return true;
        default: return false;
        }
    }

    bool restoreRecord(const SQObject& target)
    {
        int64_t end = 0;
        if (!record("INRE", &end))
            return false;
        if (!ISREFCOUNTED(sq_type(target)))
            return skipTo(end);
        if (sq_type(target) != OT_INSTANCE)
        {
            skipTo(end);
            return false;
        }
        if (!isClosure(stateReader))
            return refuse("the state reader is not a function");
        const bool called = sqCallClosure(vm, stateReader, &target, nullptr);
        if (!skipTo(end))
            return refuse("the state reader read past the end of its record");
        return called || refuse("the state reader failed: " + sqLastError(vm));
    }

    // Once every record is read: every nested function arrived, and none nests in itself. (Each
    // was checked against its parent as the second of the two arrived.) Failing prototypes are
    // emptied so that their code can never run.
    bool checkNesting()
    {
        bool good = true;
        for (const SQObjectPtr& value : createdProtos)
        {
            if (needsOf.count(value._unVal.pFunctionProto) == 0)
                continue;
            for (const SQObjectPtr& nested : sqProtoFunctions(value))
                if (needsOf.count(nested._unVal.pFunctionProto) == 0)
                {
                    good = false;
                    disable(value);
                    break;
                }
        }
        if (good && hasNestingCycle())
            good = false;
        return good;
    }

    // Tables get their delegates once every table's contents are read: checked for a cycle all together,
    // each chain is walked once, not again for every table that joins it.
    bool finishDelegates()
    {
        const bool set = sqTableSetDelegates(delegates);
        delegates.clear();
        return set;
    }

    // Threads get their machine state once every function prototype is final: their frames
    // point into the prototypes' code. A thread whose state does not fit stays idle.
    bool finishThreads()
    {
        std::vector<std::pair<SQObjectPtr, SQThreadImage>> threads = std::move(restoredThreads);
        restoredThreads.clear();
        for (auto& [thread, image] : threads)
        {
            SQVM* machine = thread._unVal.pThread;
            if (sq_getvmstate(machine) != SQ_VMSTATE_IDLE || image.check() || !image.applyTo(machine))
                return false;
        }
        return true;
    }

private:
    bool createThread(SQObjectPtr& target)
    {
        if (!record("THRI"))
            return false;
        uint32_t stackSize = u32();
        if (stackSize > static_cast<uint32_t>(sqMaxThreadStack()))
            return false;
        // The contents record holds a value for every slot the new thread gets.
        promise(std::max<uint64_t>(stackSize, sqMinThreadStack()), 4);
        // Until its contents arrive the thread is an idle one with no function in slot 0, so that
        // a script reaching it early can only fail to call it.
        SQObjectPtr thread = sqNewIdleThread(vm, static_cast<SQInteger>(stackSize));
        if (sq_type(thread) != OT_THREAD)
            return false;
        target = thread;
        return true;
    }

    bool threadContents(SQObjectPtr& target)
    {
        int64_t end = 0;
        if (!record("THRD", &end) || sq_type(target) != OT_THREAD || table.frameDepth() >= MaxThreadNesting)
            return false;
        SQThreadImage image;
        {
            SQReferenceTable::FrameScope scope(table);
            if (!nestedTable(scope.get()))
                return false;
            if (!machineState(image, end))
                return false;
        }
        restoredThreads.emplace_back(target, std::move(image));
        return true;
    }

    bool nestedTable(SQObjectFrame& frame)
    {
        uint32_t count = u32();
        // Each value has at least its type word in both passes.
        promise(count, 8);
        uint32_t instances = u32();
        if (instances > count)
            return false;
        frame.reset(count);
        beginCreation(2, count);
        for (uint32_t i = 0; i < count; i++)
        {
            SQObjectPtr created;
            creating(i);
            if (!info(created))
                return false;
            if (sq_type(created) != OT_NULL && !ISREFCOUNTED(sq_type(created)))
            {
                frame.markUnresolved(i);
                created.Null();
            }
            frame.at(i) = created;
        }
        endCreation([&](uint32_t i) -> SQObjectPtr& { return frame.at(i); });
        for (uint32_t i = 0; i < count; i++)
            if (!contents(frame.at(i)))
                return false;
        for (uint32_t n = 0; n < instances; n++)
        {
            uint32_t index = u32();
            if (index >= count || !restoreRecord(SQObjectPtr(frame.at(index))))
                return false;
        }
        return true;
    }

    bool machineState(SQThreadImage& image, int64_t end)
    {
        uint32_t stackSize = u32();
        if (stackSize > static_cast<uint32_t>(sqMaxThreadStack()))
            return false;
        need(stackSize, 4);
        image.top = u32();
        image.base = u32();
        image.suspended = u32() != 0;
        image.suspendedRoot = u32() != 0;
        image.suspendedTarget = static_cast<int32_t>(u32());
        image.suspendedTraps = u32();
        image.suspendedVarargCount = u16();
        image.suspendedVarargBase = u16();
        image.nativeCalls = u32();
        if (!value(image.temporary))
            return false;
        uint32_t varargCount = u32();
        need(varargCount, 4);
        image.varargs.resize(varargCount);
        for (SQObjectPtr& argument : image.varargs)
            if (!value(argument))
                return false;
        uint32_t frameCount = u32();
        need(frameCount, FrameRecordBytes);
        image.frameCapacity = u32();
        image.frameStorage = u32();
        image.frames.resize(frameCount);
        for (SQThreadImage::Frame& call : image.frames)
        {
            call.traps = u32();
            call.previousBase = u32();
            call.previousTop = u32();
            call.target = static_cast<int32_t>(u32());
            call.calls = u32();
            call.root = u32() != 0;
            call.varargCount = u16();
            call.varargBase = u16();
            call.instruction = u32();
            if (!value(call.closure))
                return false;
        }
        image.stack.resize(stackSize);
        for (SQObjectPtr& slot : image.stack)
            if (!value(slot))
                return false;
        // A record without the trap list can only stand for a thread that had no traps.
        if (file.tell() < end)
        {
            uint32_t trapCount = u32();
            need(trapCount, 16);
            image.traps.resize(trapCount);
            for (SQThreadImage::Trap& trap : image.traps)
            {
                trap.stackBase = u32();
                trap.stackTop = u32();
                trap.instruction = u32();
                trap.target = static_cast<int32_t>(u32());
            }
        }
        return skipTo(end);
    }

    bool createInstance(SQObjectPtr& target)
    {
        int64_t end = 0;
        if (!record("INSI", &end))
            return false;
        if (!isClosure(creator))
            return refuse("the creator is not a function");
        const int64_t start = file.tell();
        if (!sqCallClosure(vm, creator, nullptr, &target))
            return refuse("the creator failed: " + sqLastError(vm));
        // Reading on from the wrong place would blame the bytes after it.
        if (file.tell() != end)
            return refuse("the creator read " + std::to_string(file.tell() - start) + " bytes where the info writer wrote " +
                          std::to_string(end - start) + " (a creator reads all of it and no more), answering " +
                          table.describe(vm, target));
        return true;
    }

    bool findByName(const char* name, SQObjectType kind, SQObjectPtr& target)
    {
        if (!record(name))
            return false;
        if (u32() != OT_STRING)
            return true;
        SQObjectPtr key = makeString(bytes());
        SQObjectPtr found;
        if (sqTableGet(sqRootTable(vm), key, found) && sq_type(found) == kind)
            target = found;
        return true;
    }

    bool createWeakRef(SQObjectPtr& target)
    {
        if (!record("WEKI"))
            return false;
        int32_t kind = static_cast<int32_t>(u32());
        // A target the save does not hold is gone, as one that was gone when it was saved: null, which keeps the
        // slot that holds it.
        if (kind < 0)
        {
            target.Null();
            return true;
        }
        if (u32() == OT_NULL)
        {
            target.Null();
            return true;
        }
        uint32_t index = u32();
        if (creation && kind == creation->kind && index < creation->size &&
            (index > creation->at || waitingAt(index) != NoneWaits))
        {
            creation->waiting.push_back({creation->at, index});
            target.Null();
            return true;
        }
        SQObjectPtr object;
        SQObjectFrame* frame = table.currentFrame();
        if (kind == 1)
            object = table.get(index);
        else if (kind == 2 && frame && index < frame->size())
            object = frame->at(index);
        target = sqMakeWeakRef(object);
        return true;
    }

    bool createProto(SQObjectPtr& target)
    {
        if (!record("FNCI"))
            return false;
        ProtoSizes s{};
        uint32_t* fields[] = {&s.instructions, &s.literals, &s.parameters, &s.functions,
                              &s.outers,       &s.lines,    &s.locals,     &s.defaults};
        for (uint32_t* field : fields)
            *field = u32();
        // The contents record needs at least this many bytes.
        uint64_t least = uint64_t(s.instructions) * 16 + uint64_t(s.literals) * 4 + uint64_t(s.parameters) * 4 +
                         uint64_t(s.functions) * 4 + uint64_t(s.outers) * 12 + uint64_t(s.lines) * 8 +
                         uint64_t(s.locals) * 16 + uint64_t(s.defaults) * 4;
        promise(least, 1);
        target = sqNewProto(vm, s.outers, s.defaults);
        createdProtos.push_back(target);
        sizes[target._unVal.pFunctionProto] = s;
        return true;
    }

    // A body that only returns: what a prototype runs until its checked code is in place.
    void disable(const SQObject& proto)
    {
        sqDisableProto(vm, proto);
        needsOf.erase(proto._unVal.pFunctionProto);
    }

    bool createClosure(SQObjectPtr& target)
    {
        if (!record("CLOI"))
            return false;
        SQObjectPtr proto;
        if (!value(proto) || sq_type(proto) != OT_FUNCPROTO)
            return false;
        // Its contents record holds a value for each of them.
        const SQClosureSizes counts = sqClosureSizes(proto);
        promise(uint64_t(counts.outers) + counts.defaults, 4);
        target = sqNewClosure(vm, proto);
        return true;
    }

    bool tableContents(SQObjectPtr& target)
    {
        int64_t end = 0;
        if (!record("TABL", &end) || sq_type(target) != OT_TABLE)
            return false;
        bool isRoot = sqRawEqual(target, sqRootTable(vm));
        uint32_t count = u32();
        need(count, 8);
        std::optional<SQTableFill> slots;
        if (count)
            slots.emplace(target);
        for (uint32_t i = 0; i < count; i++)
        {
            SQObjectPtr key, val;
            bool unresolved = false;
            if (!value(key, &unresolved) || !value(val, &unresolved))
                return false;
            if (unresolved || sq_type(key) == OT_NULL || (isRoot && sq_type(val) == OT_CLASS))
                continue;
            slots->newSlot(key, val);
        }
        if (file.tell() < end)
        {
            SQObjectPtr delegate;
            if (!value(delegate))
                return false;
            if (!isRoot && sq_type(delegate) == OT_TABLE)
                delegates.emplace_back(target, delegate);
        }
        return true;
    }

    bool arrayContents(SQObjectPtr& target)
    {
        if (!record("ARRY") || sq_type(target) != OT_ARRAY)
            return false;
        uint32_t count = u32();
        need(count, 4);
        std::vector<SQObjectPtr> elements(count);
        for (SQObjectPtr& element : elements)
            if (!value(element))
                return false;
        return sqArrayAssign(target, std::move(elements));
    }

    bool closureContents(SQObjectPtr& target)
    {
        if (!record("CLOS") || sq_type(target) != OT_CLOSURE)
            return false;
        SQClosureParts parts = sqClosureParts(target);
        if (!value(parts.environment))
            return false;
        for (std::vector<SQObjectPtr>* values : {&parts.outers, &parts.defaults})
        {
            if (u32() != values->size())
                return false;
            for (SQObjectPtr& element : *values)
                if (!value(element))
                    return false;
        }
        return sqSetClosureParts(target, parts);
    }

    bool instanceContents(SQObjectPtr& target)
    {
        int64_t end = 0;
        if (!record("INST", &end))
            return false;
        if (!ISREFCOUNTED(sq_type(target)))
            return skipTo(end);
        if (sq_type(target) != OT_INSTANCE)
            return false;
        uint32_t count = u32();
        need(count, 8);
        for (uint32_t i = 0; i < count; i++)
        {
            SQObjectPtr name = makeString(bytes());
            SQObjectPtr val;
            bool unresolved = false;
            if (!value(val, &unresolved))
                return false;
            if (!unresolved)
                sqInstanceSet(target, name, val);
        }
        return true;
    }

    bool readFlag()
    {
        uint8_t bytes[4];
        raw(bytes, 4);
        return bytes[0] != 0;
    }

    static bool compiledConstant(const SQObjectPtr& value)
    {
        switch (sq_type(value))
        {
        case OT_NULL:
        case OT_INTEGER:
        case OT_FLOAT:
        case OT_STRING:
            return true;
        default:
            return false;
        }
    }

    bool protoContents(SQObjectPtr& target)
    {
        if (!record("FUNC") || sq_type(target) != OT_FUNCPROTO)
            return false;
        SQFunctionProto* proto = target._unVal.pFunctionProto;
        auto known = sizes.find(proto);
        if (known == sizes.end())
            return false;
        const ProtoSizes s = known->second;
        sizes.erase(known);

        SQProtoParts fresh;
        if (!value(fresh.sourceName) || !value(fresh.name))
            return false;
        uint32_t codeBytes = u32();
        if (codeBytes != uint64_t(s.instructions) * sizeof(SQInstruction))
            return false;
        need(codeBytes, 2);
        std::vector<uint8_t> code(codeBytes);
        raw(code.data(), codeBytes);
        Digest digest;
        raw(digest.data(), digest.size());
        if (digest != sha256(code.data(), code.size()))
            return false;
        fresh.stackSize = static_cast<int32_t>(u32());
        fresh.generator = readFlag();
        fresh.varparams = readFlag();
        fresh.locals.resize(s.locals);
        for (SQProtoParts::Local& local : fresh.locals)
        {
            if (!value(local.name) || !compiledConstant(local.name))
                return false;
            local.start = u32();
            local.end = u32();
            local.position = u32();
        }
        fresh.lines.resize(s.lines);
        for (SQProtoParts::Line& line : fresh.lines)
        {
            line.line = static_cast<int32_t>(u32());
            line.op = static_cast<int32_t>(u32());
        }
        fresh.code.resize(s.instructions);
        raw(fresh.code.data(), codeBytes);
        if (codeBytes && std::memcmp(fresh.code.data(), code.data(), codeBytes) != 0)
            return false;
        for (auto [values, count] : {std::pair{&fresh.literals, s.literals}, std::pair{&fresh.parameters, s.parameters},
                                     std::pair{&fresh.functions, s.functions}})
        {
            values->resize(count);
            for (SQObjectPtr& element : *values)
                if (!value(element))
                    return false;
        }
        for (const SQObjectPtr& nested : fresh.functions)
            if (sq_type(nested) != OT_FUNCPROTO || nested._unVal.pFunctionProto == proto)
                return false;
        // Compiled code holds only these; anything else (the prototype itself, a table) could make a cycle
        // of references the collector never sees.
        for (const std::vector<SQObjectPtr>* values : {&fresh.literals, &fresh.parameters})
            for (const SQObjectPtr& element : *values)
                if (!compiledConstant(element))
                    return false;
        if (!compiledConstant(fresh.sourceName) || !compiledConstant(fresh.name))
            return false;
        fresh.outers.resize(s.outers);
        for (SQProtoParts::Outer& outer : fresh.outers)
        {
            outer.type = u32();
            if (!value(outer.name) || !value(outer.source) || !compiledConstant(outer.name) ||
                !compiledConstant(outer.source))
                return false;
        }
        fresh.defaults.resize(s.defaults);
        for (int32_t& position : fresh.defaults)
            position = static_cast<int32_t>(u32());

        // The function alone here; against its parents, what it needs of them, below.
        SQParentNeeds needs;
        if (!sqProtoPartsValid(fresh, needs) || !fitsItsFamily(target, fresh, needs))
            return false;

        sqSetProtoParts(target, std::move(fresh));
        needsOf[proto] = needs;
        return true;
    }

    // Code a creator or state reader calls in the middle of the load may already reach a function read
    // here, so it is checked against its parents and its nested functions now, before it can run: a
    // parent's closure op takes its free variables and default values from the parent's frame. A nested
    // function still to come runs nothing, and a parent still to come makes no closure of it; each pair is
    // checked once, as the second of the two arrives. One function may be nested in several: a chunk
    // that two coroutines run is saved once in each coroutine's record, its nested functions once.
    bool fitsItsFamily(const SQObjectPtr& proto, const SQProtoParts& parts, const SQParentNeeds& needs)
    {
        const auto parentMeets = [&](const SQParentNeeds& nested) {
            return nested.metBy(parts.stackSize, parts.outers.size());
        };
        for (const SQObjectPtr& nested : parts.functions)
        {
            auto known = needsOf.find(nested._unVal.pFunctionProto);
            if (known == needsOf.end())
                waitingParents[nested._unVal.pFunctionProto].push_back(proto);
            else if (!parentMeets(known->second))
                return refuse(NestedMisfit);
        }
        auto parents = waitingParents.find(proto._unVal.pFunctionProto);
        if (parents == waitingParents.end())
            return true;
        const std::vector<SQObjectPtr> waiting = std::move(parents->second);
        waitingParents.erase(parents);
        for (const SQObjectPtr& parent : waiting)
            if (!sqProtoMeets(parent, needs))
            {
                disable(parent);
                return refuse(NestedMisfit);
            }
        return true;
    }
    static constexpr const char* NestedMisfit =
        "damaged: a nested function takes free variables or default values its parent function does not have";

    bool hasNestingCycle()
    {
        struct Step
        {
            SQObjectPtr proto;
            std::vector<SQObjectPtr> nested;
            size_t next = 0;
        };
        std::unordered_map<SQFunctionProto*, int> state; // 1 on the path, 2 done
        std::vector<Step> path;
        for (const SQObjectPtr& start : createdProtos)
        {
            if (needsOf.count(start._unVal.pFunctionProto) == 0 || state[start._unVal.pFunctionProto])
                continue;
            path.push_back({start, sqProtoFunctions(start)});
            state[start._unVal.pFunctionProto] = 1;
            while (!path.empty())
            {
                Step& step = path.back();
                if (step.next == step.nested.size())
                {
                    state[step.proto._unVal.pFunctionProto] = 2;
                    path.pop_back();
                    continue;
                }
                SQObjectPtr child = step.nested[step.next++];
                int& seen = state[child._unVal.pFunctionProto];
                if (seen == 1)
                {
                    disable(child);
                    return true;
                }
                if (seen == 0)
                {
                    seen = 1;
                    path.push_back({child, sqProtoFunctions(child)});
                }
            }
        }
        return false;
    }

    HSQUIRRELVM vm;
    SQReferenceTable& table;
    SQStateStream& file;
    const SQObject& creator;
    const SQObject& stateReader;
    int64_t size = 0;
    uint64_t promised = 0;
    // How a read that ran out of bytes is told, null while none has.
    const char* shortBefore = nullptr;
    const char* shortAfter = "";
    std::string why;
    std::unordered_map<SQFunctionProto*, ProtoSizes> sizes;
    // What each function read and found good needs of its parents.
    std::unordered_map<SQFunctionProto*, SQParentNeeds> needsOf;
    // The parents read before the nested function they hold, until it arrives.
    std::unordered_map<SQFunctionProto*, std::vector<SQObjectPtr>> waitingParents;
    bool rootNamed = false;
    struct Creation
    {
        int32_t kind;
        uint32_t size;
        uint32_t at = 0;
        // A weak reference's place and its target's, in the order of their places.
        struct Waiting
        {
            uint32_t place, target;
        };
        std::vector<Waiting> waiting;
    };
    std::optional<Creation> creation;
    // Every prototype read stays alive until reading ends: the bookkeeping above names them by
    // address, and those of a thread record's nested table may have no other holder.
    std::vector<SQObjectPtr> createdProtos;
    std::vector<std::pair<SQObjectPtr, SQThreadImage>> restoredThreads;
    // Each table with the delegate its record names, until every table's contents are read.
    std::vector<std::pair<SQObjectPtr, SQObjectPtr>> delegates;
};

template <typename Step> bool guarded(Step step)
{
    try
    {
        return step();
    }
    catch (const Truncated&)
    {
        return false;
    }
}

} // namespace

namespace
{

// The code, with the reason kept in the table for sq_statefailure.
int failWith(SQReferenceTable& table, int code, const std::string& reason)
{
    table.setFailure(reason);
    return code;
}

int saveState(HSQUIRRELVM vm, SQReferenceTable& table, SQStateStream& file, const SQObject& infoWriter,
              const SQObject& stateWriter)
{
    if (table.isBusy())
        return failWith(table, -1, "a save or load with this reference table is already running");
    table.setFailure({});
    SQReferenceTable::BusyScope scope(table);
    // Only a table built from the root names the machine's objects: from another, everything is left out,
    // and that alone is told.
    table.saveGaps = {};
    table.saveGaps.numbering = table.numbering();
    SQSaveGapLog gaps;
    Writer out(vm, table, file, infoWriter, stateWriter, table.numbering() == SQSaveGaps::Built ? &gaps : nullptr);
    // A table a load left holds the loaded objects by position alone: written from it, every reference would
    // name nothing (a closure without its function, the root table marked twice), a file its own load refuses.
    // It writes the empty state instead, as an empty table does, which loads and brings back nothing.
    uint32_t count = table.numbering() == SQSaveGaps::FromALoad ? 0 : table.size();
    uint32_t instances = 0;
    for (uint32_t i = 0; i < count; i++)
        instances += sq_type(table.entry(i).value) == OT_INSTANCE;
    if (!out.tag("ROOT") || !out.u32(count) || !out.u32(instances) || !out.tag("INSC"))
        return failWith(table, -1, out.failure());
    for (uint32_t i = 0; i < count; i++)
        if (!out.info(SQObjectPtr(table.entry(i).value)))
            return failWith(table, -1, out.failure() + ", writing " + table.objectName(vm, i));
    if (!out.flushFile() || !out.tag("REFT"))
        return failWith(table, -1, out.failure());
    for (uint32_t i = 0; i < count; i++)
        if (!out.contents(SQObjectPtr(table.entry(i).value)))
            return failWith(table, -1, out.failure() + ", writing the contents of " + table.objectName(vm, i));
    if (!out.flushFile())
        return failWith(table, -1, out.failure());
    int64_t flushedAt = out.position();
    if (!out.tag("INSR"))
        return failWith(table, -1, out.failure());
    for (uint32_t i = 0; i < count; i++)
    {
        SQObjectPtr value = table.entry(i).value;
        if (sq_type(value) == OT_INSTANCE && !(out.u32(i) && out.restoreRecord(value)))
            return failWith(table, -1, out.failure() + ", writing the state of " + table.objectName(vm, i));
        int64_t here = out.position();
        if (here - flushedAt >= InsrFlushBytes)
        {
            out.flushFile();
            flushedAt = here;
        }
    }
    if (!out.sync())
        return failWith(table, -1, out.failure());
    gaps.finish(vm, table, table.saveGaps);
    return 0;
}

int readState(HSQUIRRELVM vm, SQReferenceTable& table, SQStateStream& file, const SQObject& creator,
              const SQObject& stateReader, const SQObject& onError)
{
    Reader in(vm, table, file, creator, stateReader);
    uint32_t count = 0;
    uint32_t instances = 0;
    bool started = false;
    bool header = guarded([&] {
        if (!in.tag("ROOT"))
            return false;
        started = true;
        count = in.u32();
        // Every entry takes at least its type word in each of the two sections.
        in.promise(count, 8);
        instances = in.u32();
        if (instances > count)
            return false;
        in.promise(instances, StateRecordBytes);
        return true;
    });
    if (!header)
        return failWith(table, -2, started ? in.failure("its header") : "not a script state file (no ROOT record at its start)");
    table.reset(vm, count);
    if (!guarded([&] { return in.tag("INSC"); }))
        return failWith(table, -2, in.failure("its header"));
    in.beginCreation(1, count);
    for (uint32_t i = 0; i < count; i++)
    {
        SQObjectPtr value;
        in.creating(i);
        if (!guarded([&] { return in.info(value); }))
            return failWith(table, -1, in.failure("the record of object " + std::to_string(i + 1) + " of " +
                                                  std::to_string(count)));
        SQReferenceTable::Entry& entry = table.entry(i);
        bool object = sq_type(value) == OT_NULL || ISREFCOUNTED(sq_type(value));
        entry.orderKey = object ? 0 : -1;
        entry.value = object ? value : SQObjectPtr();
    }
    in.endCreation([&](uint32_t i) -> SQObjectPtr& { return table.entry(i).value; });
    if (!guarded([&] { return in.tag("REFT"); }))
        return failWith(table, -2, in.failure("the start of the contents"));
    for (uint32_t i = 0; i < count; i++)
        if (!guarded([&] { return in.contents(table.entry(i).value); }))
            return failWith(table, -2, in.failure("the contents of " + table.objectName(vm, i)));
    if (!in.finishDelegates())
        return failWith(table, -2, "damaged: its tables' delegates make a chain that leads back to its start");
    if (!in.checkNesting())
        return failWith(table, -2, "damaged: its function code does not pass the loader's checks");
    if (!in.finishThreads())
        return failWith(table, -2, "damaged: a coroutine's state does not fit its functions");
    if (!guarded([&] { return in.tag("INSR"); }))
        return failWith(table, -2, in.failure("the start of the instances' states"));
    int result = 0;
    uint32_t unread = 0;
    std::string firstUnread;
    for (uint32_t n = 0; n < instances; n++)
    {
        uint32_t index = 0;
        if (!guarded([&] {
                index = in.u32();
                return index < count;
            }))
            return failWith(table, -2, in.failure("the state of instance " + std::to_string(n + 1) + " of " +
                                                  std::to_string(instances)));
        SQObjectPtr value = table.entry(index).value;
        if (guarded([&] { return in.restoreRecord(value); }))
            continue;
        // Put in words only where they are said: naming an object takes a search of the root table.
        const int64_t failedAt = file.tell();
        const auto why = [&] { return in.failure("the state of " + table.objectName(vm, index), failedAt); };
        // A lost instance must not look like success.
        if (!isClosure(onError))
            return failWith(table, -1, why());
        if (unread++ == 0)
            firstUnread = why();
        SQObjectPtr answer;
        // An onError that fails took care of nothing: the instance is lost, as with no onError.
        if (!sqCallClosure(vm, onError, &value, &answer))
        {
            const std::string error = sqLastError(vm);
            return failWith(table, -1, why() + ", and onError failed too: " + error);
        }
        in.forget();
        if (sq_type(answer) == OT_INTEGER)
            result = std::min(result, static_cast<int>(answer._unVal.nInteger));
    }
    if (result < 0)
        table.setFailure("the state of " + std::to_string(unread) + " instance(s) could not be read, and onError answered " +
                         std::to_string(result) + "; the first: " + firstUnread);
    return result;
}

int restoreState(HSQUIRRELVM vm, SQReferenceTable& table, SQStateStream& file, const SQObject& creator,
                 const SQObject& stateReader, const SQObject& onError)
{
    if (table.isBusy())
        return failWith(table, -2, "a save or load with this reference table is already running");
    table.setFailure({});
    SQReferenceTable::BusyScope scope(table);
    // What a file asks for stays in proportion to its size, but memory may run out all the same (a game
    // near its limit): the load fails, the game goes on.
    try
    {
        return readState(vm, table, file, creator, stateReader, onError);
    }
    catch (const std::bad_alloc&)
    {
        return failWith(table, -2, "not enough memory to load it");
    }
}

} // namespace

SQInteger sq_savestate(HSQUIRRELVM v, HSQREFTABLE table, SQStateStream *stream, const HSQOBJECT *infoWriter,
                       const HSQOBJECT *stateWriter)
{
    return saveState(v, *table, *stream, *infoWriter, *stateWriter);
}

SQInteger sq_restorestate(HSQUIRRELVM v, HSQREFTABLE table, SQStateStream *stream, const HSQOBJECT *creator,
                          const HSQOBJECT *stateReader, const HSQOBJECT *onError)
{
    return restoreState(v, *table, *stream, *creator, *stateReader, *onError);
}

void sq_setinstancelabel(HSQREFTABLE table, SQINSTANCELABEL label)
{
    if (table)
        table->instanceLabel = label;
}

void sq_setinstancebytes(HSQREFTABLE table, SQINSTANCEBYTES bytes)
{
    if (table)
        table->instanceBytes = bytes;
}

const SQChar *sq_statefailure(HSQREFTABLE table)
{
    return table ? table->failure().c_str() : "";
}
