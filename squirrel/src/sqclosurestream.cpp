/*
 * Serializes a tree of function prototype images to a byte stream through a caller-supplied
 * writer, reads it back through a reader, and checks the decoded tree before accepting it. Out and
 * In mirror each other field for field: two marker bytes, a head tag, a version word of 1, the
 * recursive prototype with part tags between its sections, then a tail tag, with every integer as
 * a little-endian 32-bit word. Any failure inside them throws StreamFailure, which the public
 * entry points catch and turn into an error string and a false result. After decoding, Validator
 * checks each prototype's operands against its own sizes and records what it takes from its
 * parent, and validateTree compares those needs with the enclosing prototype, recursing under a
 * depth limit.
 */
#include "sqclosurestream.h"

#include "sqfuncproto.h"

#include <algorithm>

#include <cstring>

namespace {

// Messages handed back through the error string; kShortRead covers every reader call that returns
// fewer bytes than requested, including a truncated stream.
const char *kIoError = "io error";
const char *kInvalidStream = "invalid stream";
const char *kCorrupted = "invalid or corrupted closure stream";
const char *kShortRead = "io error, read function failure, the origin stream could be corrupted/trucated";
const char *kShortWrite = "io error (write function failure)";

// typeof name of a type code (the stream layer does not depend on the object model).
std::string typeName(std::uint32_t type) {
    // OT_CLOSURE, OT_NATIVECLOSURE and OT_FUNCPROTO all report "function"; unlisted codes, such as
    // a garbage type word read from a stream, give "unknown".
    switch (type) {
        case OT_NULL: return "null";
        case OT_INTEGER: return "integer";
        case OT_FLOAT: return "float";
        case OT_BOOL: return "bool";
        case OT_STRING: return "string";
        case OT_TABLE: return "table";
        case OT_ARRAY: return "array";
        case OT_USERDATA: return "userdata";
        case OT_CLOSURE:
        case OT_NATIVECLOSURE: return "function";
        case OT_GENERATOR: return "generator";
        case OT_USERPOINTER: return "userpointer";
        case OT_THREAD: return "thread";
        case OT_FUNCPROTO: return "function";
        case OT_CLASS: return "class";
        case OT_INSTANCE: return "instance";
        case OT_WEAKREF: return "weakref";
        default: return "unknown";
    }
}

// A stream cannot nest prototypes deeper than the compiler does in practice; the limit keeps a
// hostile stream from exhausting the native stack.
constexpr int kMaxNesting = 200;

// Thrown by Out and In on short transfers or malformed data; only write and read catch it, so one
// failure abandons the whole transfer and leaves its message in error.
struct StreamFailure {
    std::string message;
};

// Encodes onto the writer; it keeps only a reference, so the Writer must outlive the Out.
class Out {
public:
    explicit Out(const SQClosureStream::Writer &w) : _w(w) {}
    void bytes(const void *p, size_t n) {
        if (n == 0) return;
        // A count other than n, including a partial write, aborts the stream; zero-length
        // transfers are skipped, so the writer is never called with n = 0.
        if (_w(p, static_cast<SQInteger>(n)) != static_cast<SQInteger>(n)) throw StreamFailure{kShortWrite};
    }
    void u32(std::uint32_t v) {
        // Least significant byte first regardless of host byte order: 0x01020304 goes out as 04 03
        // 02 01.
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        bytes(b, 4);
    }
    // Signed values keep their two's complement bits, so -1 is written as FF FF FF FF.
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void part() { u32(SQClosureStream::kPartTag); }
    // Only strings, integers, floats and null can be encoded; each starts with its type word so
    // In::object can choose how to decode the rest.
    void object(const SQStreamObject &o) {
        switch (o.type) {
            case OT_STRING:
                u32(OT_STRING);
                // A string is its byte length followed by the raw bytes with no terminator.
                i32(static_cast<std::int32_t>(o.text.size()));
                bytes(o.text.data(), o.text.size());
                break;
            case OT_INTEGER:
                u32(OT_INTEGER);
                i32(o.integer);
                break;
            case OT_FLOAT: {
                u32(OT_FLOAT);
                std::uint32_t bits;
                // The four bytes of o.real travel as one u32, so the float's bit pattern
                // round-trips exactly and its byte order follows u32's little-endian layout.
                std::memcpy(&bits, &o.real, 4);
                u32(bits);
                break;
            }
            case OT_NULL: u32(OT_NULL); break;
            default:
                // Any other type aborts the whole write with a message naming the type.
                throw StreamFailure{"cannot serialize a " + typeName(o.type)};
        }
    }
    // Eight bytes per instruction: _arg1 as a 32-bit word, then op, _arg0, _arg2 and _arg3 as
    // single bytes, the order In::instruction reads.
    void instruction(const SQInstruction &i) {
        i32(i._arg1);
        unsigned char b[4] = {i.op, i._arg0, i._arg2, i._arg3};
        bytes(b, 4);
    }
    // The order here must match In::proto exactly: all eight counts precede any element so the
    // reader knows each section's size, children are nested inline after the instructions, and
    // stacksize and the two flags come only after the children. Part tags between sections make a
    // misaligned read fail at the next tag.
    void proto(const SQProtoImage &f) {
        part();
        object(f.sourcename);
        object(f.name);
        part();
        i32(static_cast<std::int32_t>(f.literals.size()));
        i32(static_cast<std::int32_t>(f.parameters.size()));
        i32(static_cast<std::int32_t>(f.outervalues.size()));
        i32(static_cast<std::int32_t>(f.localvarinfos.size()));
        i32(static_cast<std::int32_t>(f.lineinfos.size()));
        i32(static_cast<std::int32_t>(f.defaultparams.size()));
        i32(static_cast<std::int32_t>(f.instructions.size()));
        i32(static_cast<std::int32_t>(f.functions.size()));
        part();
        for (const SQStreamObject &o : f.literals) object(o);
        part();
        for (const SQStreamObject &o : f.parameters) object(o);
        part();
        for (const SQProtoImage::Outer &o : f.outervalues) {
            u32(o.type);
            object(o.src);
            object(o.name);
        }
        part();
        for (const SQProtoImage::Local &l : f.localvarinfos) {
            object(l.name);
            u32(l.pos);
            u32(l.start_op);
            u32(l.end_op);
        }
        part();
        for (const SQProtoImage::Line &l : f.lineinfos) {
            i32(l.line);
            i32(l.op);
        }
        part();
        for (std::int32_t d : f.defaultparams) i32(d);
        part();
        for (const SQInstruction &i : f.instructions) instruction(i);
        part();
        for (const SQProtoImage &child : f.functions) proto(child);
        i32(f.stacksize);
        // Flags are single bytes 0 or 1; In::flag rejects any other value.
        u8(f.generator ? 1 : 0);
        u8(f.varparams ? 1 : 0);
    }

private:
    const SQClosureStream::Writer &_w;
};

// Decodes what Out encodes, in the same order, throwing on the first short read or malformed
// value.
class In {
public:
    explicit In(const SQClosureStream::Reader &r) : _r(r) {}
    void bytes(void *p, size_t n) {
        if (n == 0) return;
        if (_r(p, static_cast<SQInteger>(n)) != static_cast<SQInteger>(n)) throw StreamFailure{kShortRead};
    }
    std::uint32_t u32() {
        unsigned char b[4];
        bytes(b, 4);
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint8_t u8() {
        std::uint8_t v;
        bytes(&v, 1);
        return v;
    }
    bool flag() {
        std::uint8_t b = u8();
        // Only 0 and 1 are accepted, so a byte such as 2 marks the stream corrupt rather than
        // reading as true.
        if (b > 1) throw StreamFailure{kCorrupted};
        return b != 0;
    }
    // Checks part tags as well as the head and tail tags; any mismatch means the reader is out of
    // step with the writer.
    void tag(std::uint32_t expected) {
        if (u32() != expected) throw StreamFailure{kCorrupted};
    }
    // A count read from the stream; each element needs at least minBytes, so a count larger than
    // the data could hold fails at the first short read instead of allocating up front.
    size_t count() {
        std::int32_t n = i32();
        // Negative counts are corrupt, so a count read here is at most 2^31 - 1.
        if (n < 0) throw StreamFailure{kCorrupted};
        return static_cast<size_t>(n);
    }
    SQStreamObject object() {
        SQStreamObject o;
        o.type = u32();
        switch (o.type) {
            case OT_STRING: {
                size_t len = count();
                // Read in bounded chunks so a huge length in a short stream cannot allocate it all.
                constexpr size_t kChunk = 4096;
                // A length of 10000 is read as 4096, 4096 and 1808 bytes; if the stream ends after
                // 100 bytes, only the first 4096-byte chunk is allocated before the short read
                // throws.
                while (o.text.size() < len) {
                    size_t n = std::min(kChunk, len - o.text.size());
                    size_t at = o.text.size();
                    o.text.resize(at + n);
                    bytes(o.text.data() + at, n);
                }
                break;
            }
            case OT_INTEGER: o.integer = i32(); break;
            case OT_FLOAT: {
                std::uint32_t bits = u32();
                std::memcpy(&o.real, &bits, 4);
                break;
            }
            case OT_NULL: break;
            default:
                // An unserializable or unknown type code aborts the read; an unknown code produces
                // "cannot serialize a unknown".
                throw StreamFailure{"cannot serialize a " + typeName(o.type)};
        }
        return o;
    }
    SQInstruction instruction() {
        SQInstruction i;
        i._arg1 = i32();
        unsigned char b[4];
        bytes(b, 4);
        i.op = b[0];
        i._arg0 = b[1];
        i._arg2 = b[2];
        i._arg3 = b[3];
        return i;
    }
    void proto(SQProtoImage &f, int depth) {
        // The main function is read at depth 0, so a chain of 201 nested children is rejected.
        if (depth > kMaxNesting) throw StreamFailure{kCorrupted};
        tag(SQClosureStream::kPartTag);
        f.sourcename = object();
        f.name = object();
        tag(SQClosureStream::kPartTag);
        // The counts are read in the order Out::proto writes them; elements below are pushed one
        // at a time, so vectors grow only as data actually arrives.
        size_t nliterals = count(), nparameters = count(), noutervalues = count(), nlocalvarinfos = count(),
               nlineinfos = count(), ndefaultparams = count(), ninstructions = count(), nfunctions = count();
        tag(SQClosureStream::kPartTag);
        for (size_t i = 0; i < nliterals; i++) f.literals.push_back(object());
        tag(SQClosureStream::kPartTag);
        for (size_t i = 0; i < nparameters; i++) f.parameters.push_back(object());
        tag(SQClosureStream::kPartTag);
        for (size_t i = 0; i < noutervalues; i++) {
            SQProtoImage::Outer o;
            o.type = u32();
            o.src = object();
            o.name = object();
            f.outervalues.push_back(std::move(o));
        }
        tag(SQClosureStream::kPartTag);
        for (size_t i = 0; i < nlocalvarinfos; i++) {
            SQProtoImage::Local l;
            l.name = object();
            l.pos = u32();
            l.start_op = u32();
            l.end_op = u32();
            f.localvarinfos.push_back(std::move(l));
        }
        tag(SQClosureStream::kPartTag);
        for (size_t i = 0; i < nlineinfos; i++) {
            SQProtoImage::Line l;
            l.line = i32();
            l.op = i32();
            f.lineinfos.push_back(l);
        }
        tag(SQClosureStream::kPartTag);
        for (size_t i = 0; i < ndefaultparams; i++) f.defaultparams.push_back(i32());
        tag(SQClosureStream::kPartTag);
        for (size_t i = 0; i < ninstructions; i++) f.instructions.push_back(instruction());
        tag(SQClosureStream::kPartTag);
        for (size_t i = 0; i < nfunctions; i++) {
            // The child is constructed in place and then filled; f.functions is not touched while
            // the child is read, so back() stays valid through the recursive call.
            f.functions.emplace_back();
            proto(f.functions.back(), depth + 1);
        }
        // stacksize is taken as read here; its range is checked later by Validator::run.
        f.stacksize = i32();
        f.generator = flag();
        f.varparams = flag();
    }

private:
    const SQClosureStream::Reader &_r;
};

// Operand checks ------------------------------------------------------------------------------

class Validator {
public:
    // Holds a reference to f; needs() is meaningful only after run() has returned true.
    explicit Validator(const SQProtoImage &f) : _f(f) {}

    // The function alone; what it takes from its parent's frame is gathered into needs.
    bool run() {
        // stacksize must lie in 1..256, at least one parameter is required, and there may not be
        // more parameters than stack slots.
        if (_f.stacksize < 1 || _f.stacksize > 256) return false;
        if (_f.parameters.empty() || static_cast<std::int32_t>(_f.parameters.size()) > _f.stacksize) return false;
        for (const SQStreamObject &p : _f.parameters)
            if (!p.isString()) return false;
        for (const SQProtoImage::Outer &o : _f.outervalues)
            if (!outerOk(o)) return false;
        for (const SQProtoImage::Local &l : _f.localvarinfos)
            if (!l.name.isString() || l.pos >= static_cast<std::uint32_t>(_f.stacksize)) return false;
        for (std::int32_t d : _f.defaultparams)
            if (!parentRegister(d)) return false;
        // Default parameters must number fewer than parameters: with 3 parameters, at most 2
        // defaults pass.
        if (_f.defaultparams.size() >= _f.parameters.size()) return false;
        // The last instruction must be RETURN, so straight-line execution cannot run past the end
        // of the code.
        if (_f.instructions.empty() || _f.instructions.back().op != _OP_RETURN) return false;
        for (size_t i = 0; i < _f.instructions.size(); i++)
            if (!instructionOk(_f.instructions[i], static_cast<std::int64_t>(i))) return false;
        // any is set when the function takes outer values or default parameters from its parent;
        // validateTree rejects a root that needs anything.
        _needs.any = !_f.outervalues.empty() || !_f.defaultparams.empty();
        return true;
    }
    const SQParentNeeds &needs() const { return _needs; }

private:
    // registers keeps the highest parent register read plus one: a default parameter in register 5
    // and a local outer in register 2 give registers = 6.
    bool parentRegister(std::int64_t r) {
        if (r < 0 || r >= 256) return false;
        _needs.registers = std::max(_needs.registers, static_cast<std::int32_t>(r + 1));
        return true;
    }
    bool outerOk(const SQProtoImage::Outer &o) {
        if (!o.name.isString()) return false;
        switch (o.type) {
            // otLOCAL needs an integer source naming a parent register, otSYMBOL a string source,
            // and otOUTER an index into the parent's outer values.
            case otLOCAL: return o.src.type == OT_INTEGER && parentRegister(o.src.integer);
            case otSYMBOL: return o.src.isString();
            case otOUTER:
                if (o.src.type != OT_INTEGER || o.src.integer < 0) return false;
                // An outer index of 3 requires the parent to have at least 4 outer values.
                _needs.outers = std::max(_needs.outers, static_cast<size_t>(o.src.integer) + 1);
                return true;
            default: return false;
        }
    }
    bool reg(int r) const { return r >= 0 && r < _f.stacksize; }
    // With stacksize 10, regRange(8, 2) passes and regRange(8, 3) fails; a count of 0 passes for
    // any first up to stacksize.
    bool regRange(int first, int count) const { return count >= 0 && first >= 0 && first + count <= _f.stacksize; }
    bool literal(std::int64_t k) const { return k >= 0 && static_cast<size_t>(k) < _f.literals.size(); }
    // Offsets are relative to the next instruction: from 5 with offset -6 targets 0, while -7
    // targets -1 and is rejected, as is any target past the last instruction.
    bool jump(std::int64_t from, std::int64_t offset) const {
        std::int64_t target = from + 1 + offset;
        return target >= 0 && target < static_cast<std::int64_t>(_f.instructions.size());
    }

    // Register operands are checked against stacksize, literal indices against the literal count
    // and jumps against the instruction count; any opcode not listed fails.
    bool instructionOk(const SQInstruction &i, std::int64_t at) const {
        const int a0 = i._arg0, a2 = i._arg2, a3 = i._arg3;
        const std::int32_t a1 = i._arg1;
        switch (i.op) {
            case _OP_LINE: return true;
            case _OP_LOAD: return reg(a0) && literal(a1);
            case _OP_LOADINT:
            case _OP_LOADFLOAT:
            case _OP_LOADROOTTABLE:
            case _OP_LOADBOOL:
            case _OP_VARGC:
            case _OP_NEWTABLE:
            case _OP_NEWARRAY: return reg(a0);
            case _OP_DLOAD: return reg(a0) && literal(a1) && reg(a2) && literal(a3);
            case _OP_TAILCALL:
            // a3 counts arguments starting at register a2, and every call needs at least one.
            case _OP_CALL: return reg(a0) && reg(a1) && a3 >= 1 && regRange(a2, a3);
            case _OP_PREPCALL: return reg(a0) && reg(a1) && reg(a2) && reg(a3);
            case _OP_PREPCALLK: return reg(a0) && literal(a1) && reg(a2) && reg(a3);
            case _OP_GETK: return reg(a0) && literal(a1) && reg(a2);
            case _OP_MOVE:
            case _OP_NEG:
            case _OP_NOT:
            case _OP_BWNOT:
            case _OP_CLONE:
            case _OP_TYPEOF:
            case _OP_RESUME:
            case _OP_GETPARENT:
            case _OP_GETVARGV: return reg(a0) && reg(a1);
            case _OP_NEWSLOT:
            case _OP_SET:
            case _OP_NEWSLOTA:
                // For NEWSLOTA, a0 holds flags rather than a register; with the attributes flag
                // set, register a2 - 1 must also exist.
                if (i.op == _OP_NEWSLOTA && (a0 & NEW_SLOT_ATTRIBUTES_FLAG) && !reg(a2 - 1)) return false;
                return (i.op == _OP_NEWSLOTA || reg(a0)) && reg(a1) && reg(a2) && reg(a3);
            case _OP_DELETE:
            case _OP_GET:
            case _OP_EXISTS:
            case _OP_INSTANCEOF:
            case _OP_DELEGATE: return reg(a0) && reg(a1) && reg(a2);
            case _OP_EQ:
            // A nonzero a3 makes a1 a literal index instead of a register.
            case _OP_NE: return reg(a0) && reg(a2) && (a3 != 0 ? literal(a1) : reg(a1));
            case _OP_ARITH:
            case _OP_BITW:
            case _OP_CMP:
            case _OP_COMPARITHL: return reg(a0) && reg(a1) && reg(a2);
            case _OP_RETURN:
            // A RETURN or YIELD whose a0 is SQ_NO_OPERAND carries no value, so a1 is not checked.
            case _OP_YIELD: return a0 == SQ_NO_OPERAND || reg(a1);
            case _OP_LOADNULLS: return regRange(a0, a1);
            case _OP_DMOVE: return reg(a0) && reg(a1) && reg(a2) && reg(a3);
            case _OP_JMP: return jump(at, a1);
            case _OP_JNZ:
            case _OP_JZ:
            case _OP_AND:
            // AND and OR also read register a2; JZ and JNZ do not.
            case _OP_OR: return reg(a0) && jump(at, a1) && (i.op == _OP_JNZ || i.op == _OP_JZ || reg(a2));
            case _OP_LOADFREEVAR: return reg(a0) && a1 >= 0 && static_cast<size_t>(a1) < _f.outervalues.size();
            case _OP_APPENDARRAY: return reg(a0) && (a3 != 0 ? literal(a1) : reg(a1));
            case _OP_COMPARITH:
                // a1 packs two registers into its high and low 16 bits: 0x00030005 checks
                // registers 3 and 5.
                return reg(a0) && reg((a1 >> 16) & 0xFFFF) && reg(a1 & 0xFFFF) && reg(a2);
            case _OP_INC:
            case _OP_PINC: return reg(a0) && reg(a1) && reg(a2);
            case _OP_INCL:
            case _OP_PINCL: return reg(a0) && reg(a1);
            case _OP_CLOSURE: return reg(a0) && a1 >= 0 && static_cast<size_t>(a1) < _f.functions.size();
            // FOREACH uses three consecutive registers starting at a2.
            case _OP_FOREACH: return reg(a0) && regRange(a2, 3) && jump(at, a1);
            // POSTFOREACH exits to the same place as the FOREACH before it: ip + a1 - 1.
            case _OP_POSTFOREACH: return reg(a0) && regRange(a2, 3) && jump(at - 1, a1);
            case _OP_PUSHTRAP: return reg(a0) && jump(at, a1);
            case _OP_POPTRAP: return true;
            case _OP_THROW: return reg(a0);
            // a1 of -1 and a2 of SQ_NO_OPERAND skip their register checks.
            case _OP_CLASS: return reg(a0) && (a1 == -1 || reg(a1)) && (a2 == SQ_NO_OPERAND || reg(a2));
            default: return false;
        }
    }

    const SQProtoImage &_f;
    SQParentNeeds _needs;
};

// Each child's needs are checked against the enclosing prototype's stacksize and outer value
// count; the root has no parent, so it must need nothing at all.
bool validateTree(const SQProtoImage &f, const SQProtoImage *parent, int depth) {
    if (depth > kMaxNesting) return false;
    Validator validator(f);
    if (!validator.run()) return false;
    const SQParentNeeds &needs = validator.needs();
    if (parent ? !needs.metBy(parent->stacksize, parent->outervalues.size()) : needs.any) return false;
    for (const SQProtoImage &child : f.functions)
        if (!validateTree(child, &f, depth + 1)) return false;
    return true;
}

}  // namespace

// The two marker bytes go straight through w, and the rest through Out; on failure, bytes already
// written are not taken back, and error holds the reason.
bool SQClosureStream::write(const SQProtoImage &main, const Writer &w, std::string &error) {
    try {
        Out out(w);
        unsigned char tag[2] = {0xFA, 0xFA};
        if (w(tag, 2) != 2) throw StreamFailure{kIoError};
        out.u32(kHeadTag);
        out.u32(1);
        out.proto(main);
        out.u32(kTailTag);
        return true;
    } catch (const StreamFailure &f) {
        error = f.message;
        return false;
    }
}

// Decoding failures return their own message; a decoded tree is then accepted only if validate
// passes, which runs outside the try because it reports by return value.
bool SQClosureStream::read(const Reader &r, SQProtoImage &main, std::string &error) {
    try {
        In in(r);
        unsigned char tag[2];
        if (r(tag, 2) != 2) throw StreamFailure{kIoError};
        if (tag[0] != 0xFA || tag[1] != 0xFA) throw StreamFailure{kInvalidStream};
        in.tag(kHeadTag);
        if (in.u32() != 1) throw StreamFailure{kCorrupted};
        // main is reset before decoding so nothing from its earlier contents survives; after a
        // failure it may hold a partly decoded tree.
        main = SQProtoImage{};
        in.proto(main, 0);
        in.tag(kTailTag);
    } catch (const StreamFailure &f) {
        error = f.message;
        return false;
    }
    return validate(main, error);
}

// Checks one prototype on its own, without its children, and hands back what it needs from a
// parent for the caller to compare.
bool SQClosureStream::validateAlone(const SQProtoImage &f, SQParentNeeds &needs) {
    Validator validator(f);
    if (!validator.run()) return false;
    needs = validator.needs();
    return true;
}

// Every validation failure, whichever check caused it, reports the same corrupted-stream message.
bool SQClosureStream::validate(const SQProtoImage &main, std::string &error) {
    if (validateTree(main, nullptr, 0)) return true;
    error = kCorrupted;
    return false;
}
