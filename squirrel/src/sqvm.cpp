/*
 * Runs script code for one thread. Execute enters a closure's frame, or resumes a generator or a
 * suspended thread, and then loops: sqRunFast runs the common instructions with ip and the frame
 * in registers and hands back the first instruction that needs more, which the general handlers
 * run. Those handlers call the value operations (ARITH_OP, Get, Set, NewSlot and the rest), which
 * fall back to metamethods and default delegates, and make calls through CallInstruction,
 * StartCall and CallNative; these push SQCallInfo frames and move _stackbase and _top. Any push or
 * call may move the value stack, so operands are copied and stk is found again after it. An error
 * sets _lasterror and jumps to exception_trap, which unwinds frames to the nearest trap or the
 * root frame.
 */
#include "sqvm.h"

#include <cmath>
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "sqfuncproto.h"
#include "sqinternal.h"
#include "sqnativestack.h"

// Spare cells kept above a frame's registers: FrameStackNeed adds it once and CallNative twice;
// the assertion below counts it with the registers of two frames.
static constexpr SQInteger kMinStackOverhead = 16;
// Registers a frame may address whatever its prototype declares (8-bit operands).
static constexpr SQInteger kFrameRegisters = 256;
// Deepest chain of call frames; beyond it a call fails with "stack overflow".
static constexpr SQInteger kMaxCallDepth = 1 << 18;
// Room kept beyond the script's limits for the error handler alone, so that an error met at a limit
// (a "stack overflow") is reported like any other.
static constexpr SQInteger kHandlerFrames = 64;
// Cells above kScriptLimit that CheckFrameRoom lets a frame use only while the error handler runs.
static constexpr SQInteger kHandlerCells = 1 << 15;
// Extra native nesting NativeNestingFull allows only while the error handler runs, so the handler
// can still be called at MAX_NATIVE_CALLS.
static constexpr SQInteger kHandlerNativeCalls = 4;
// The handler's extra cells plus two frames of registers and overhead must fit in the stack's
// capacity, or a frame the handler is allowed could fail in Grow. With the values here: 1048576 +
// 32768 + 2 * (256 + 16) = 1081888, below 1048576 + 65536 = 1114112.
static_assert(SQValueStack::kScriptLimit + kHandlerCells + 2 * (kFrameRegisters + kMinStackOverhead) <=
              SQValueStack::kCapacity);
// Cells a new thread's stack starts with.
static constexpr SQInteger kMinStack = 64;
// Table and array size hints in bytecode are only hints: larger ones are not honoured.
static constexpr SQInteger kMaxSizeHint = 1 << 16;
// Longest string concatenation makes (lengths are 32-bit).
static constexpr SQInteger kMaxStringLength = 1 << 30;

// The thread starts empty; Init gives it a stack, a call stack and a root table.
SQVM::SQVM(SQSharedState *ss) : SQCollectable(ss) {}

// Drops every reference the thread holds before its storage goes.
SQVM::~SQVM() { Finalize(); }

void SQVM::Release() { delete this; }

// Gives true, meaning the budget is spent and the caller raises "execution budget exhausted", when
// no watchdog is installed. With one, the budget is refilled to a full interval before the
// watchdog runs, and false lets execution go on.
bool SQVM::BudgetSpent() {
    SQSharedState *ss = _sharedstate;
    if (!ss->_watchdog) return true;
    _budget = ss->_watchdoginterval;
    ss->_watchdog(this, ss->_watchdogdata);
    return false;
}

// Clamps the requested stack size to [kMinStack, kScriptLimit]: 0 gives 64 cells, 1 << 21 gives 1
// << 20. False only when that first stack block cannot be allocated.
bool SQVM::Init(SQVM *friendvm, SQInteger stacksize) {
    if (_sharedstate->_watchdog) _budget = _sharedstate->_watchdoginterval;
    if (stacksize < kMinStack) stacksize = kMinStack;
    if (stacksize > SQValueStack::kScriptLimit) stacksize = SQValueStack::kScriptLimit;
    if (!_stack.Grow(stacksize)) return false;
    // Four call frames to start with; GrowCallStack doubles them as calls go deeper.
    _callsstack.resize(4);
    _callsstacksize = 0;
    ci = nullptr;
    _top = 0;
    _stackbase = 0;
    // A thread made from another shares its root table, error handler, debug hook and foreign
    // pointer; one made alone gets a new, empty root table.
    if (friendvm) {
        _roottable = friendvm->_roottable;
        _errorhandler = friendvm->_errorhandler;
        _debughook = friendvm->_debughook;
        _foreignptr = friendvm->_foreignptr;
    } else {
        _roottable = SQTable::Create(_sharedstate, 0);
    }
    return true;
}

// Releases every value the thread holds, leaving the stack and call-stack storage in place.
void SQVM::Finalize() {
    _roottable.Null();
    _lasterror.Null();
    _errorhandler.Null();
    _debughook.Null();
    temp_reg.Null();
    // Only the live frames are nulled: StartCall and CallNative count on a free slot's closure
    // being null already.
    for (SQInteger i = 0; i < _callsstacksize; i++) _callsstack[static_cast<size_t>(i)]._closure.Null();
    _callsstacksize = 0;
    ci = nullptr;
    // Every cell of the stack, not only those below _top, is nulled.
    for (SQObjectPtr &o : _stack) o.Null();
    _vargsstack.clear();
    _etraps.clear();
    _top = 0;
    _stackbase = 0;
}

// Reports the thread's roots to the collector. The whole value stack is marked, cells above _top
// included, together with the variable arguments and the closure of each live frame.
void SQVM::Mark(SQGCMarker &marker) {
    marker.MarkObject(_roottable);
    marker.MarkObject(_lasterror);
    marker.MarkObject(_errorhandler);
    marker.MarkObject(_debughook);
    marker.MarkObject(temp_reg);
    for (const SQObjectPtr &o : _stack) marker.MarkObject(o);
    for (const SQObjectPtr &o : _vargsstack) marker.MarkObject(o);
    for (SQInteger i = 0; i < _callsstacksize; i++) marker.MarkObject(_callsstack[static_cast<size_t>(i)]._closure);
}

// True at once when the stack already has size cells; otherwise Grow, which moves the cells to a
// block at least twice as large.
bool SQVM::EnsureStack(SQInteger size) { return size <= static_cast<SQInteger>(_stack.size()) || _stack.Grow(size); }

// Like EnsureStack, but raises the error on failure: a size beyond the stack's capacity is a
// "stack overflow", anything smaller that cannot be had is out of memory.
bool SQVM::GrowStack(SQInteger size) {
    if (EnsureStack(size)) return true;
    if (size > SQValueStack::kCapacity) Raise_Error("stack overflow");
    else Raise_OutOfMemory();
    return false;
}

// A push that may grow the stack. A failed growth below the capacity throws std::bad_alloc, which
// Execute and CallNative turn into the out-of-memory error.
void SQVM::PushGrowing(const SQObject &o) {
    SQObjectPtr value(o);  // o may be a cell of the stack that is about to move
    if (!EnsureStack(_top + 1)) {
        if (_top + 1 <= SQValueStack::kCapacity) throw std::bad_alloc();
        return;
    }
    _stack[static_cast<size_t>(_top++)] = std::move(value);
}

// The limits a new frame must keep: its top within kScriptLimit and fewer than kMaxCallDepth
// frames. While the error handler runs, each limit is raised by the handler's allowance. For
// example, a top of kScriptLimit + 100 fails in script code but passes inside the handler, since
// it is below kScriptLimit + 32768.
bool SQVM::CheckFrameRoom(SQInteger top) {
    if ((top > SQValueStack::kScriptLimit || _callsstacksize >= kMaxCallDepth) &&
        !(_inerrorhandler && top <= SQValueStack::kScriptLimit + kHandlerCells &&
          _callsstacksize < kMaxCallDepth + kHandlerFrames)) {
        Raise_Error("stack overflow");
        return false;
    }
    return true;
}

// False while the nesting count has room and the native stack is not low. Otherwise the nesting is
// full, unless the error handler is running, stays within its four extra levels and passes the
// handler's own native-stack test.
bool SQVM::NativeNestingFull() const {
    if (_nnativecalls + 1 <= MAX_NATIVE_CALLS && !sqNativeStackLow()) return false;
    return !_inerrorhandler || _nnativecalls + 1 > MAX_NATIVE_CALLS + kHandlerNativeCalls ||
           sqNativeStackLowForErrorHandler();
}

// Doubles the call stack, capped at CallFrameCapacity: 4 grows to 8, then 16, and so on up to
// 262144 + 64 frames. A resize may move the frames, so ci must be taken again afterwards.
void SQVM::GrowCallStack() {
    _callsstack.resize(std::min(_callsstack.size() * 2, static_cast<size_t>(CallFrameCapacity())));
}

// Cells a frame needs: at least 256 registers from its base, since an 8-bit operand can name any
// of them whatever the prototype declares, plus the spare cells. For base 100 and a declared size
// of 10: max(110, 356) + 16 = 372.
SQInteger SQVM::FrameStackNeed(SQInteger stackbase, SQInteger stacksize) {
    return std::max(stackbase + stacksize, stackbase + kFrameRegisters) + kMinStackOverhead;
}

SQInteger SQVM::MaxCallDepth() { return kMaxCallDepth; }

// The most frames the call stack may hold: the script depth plus the frames kept for the error
// handler.
SQInteger SQVM::CallFrameCapacity() { return kMaxCallDepth + kHandlerFrames; }

SQInteger SQVM::MinStack() { return kMinStack; }

// Grows before the frame is written, because growth may move the call stack and ci points into it.
void SQVM::PushCallInfo(const SQCallInfo &nci) {
    if (CallStackFull()) GrowCallStack();
    ci = &_callsstack[static_cast<size_t>(_callsstacksize++)];
    *ci = nci;
}

// Pops the running frame. Its variable arguments are taken off the top of _vargsstack, base and
// top are restored from the frame's offsets, and ci moves to the caller (null when none is left).
// The caller must take the result first, since every cell from the frame's base up is nulled here.
inline void SQVM::LeaveFrame() {
    // Every cell of the frame dies with it, including the caller's argument cells it started
    // at, so that what the script dropped is released now rather than when a register is reused.
    SQInteger last_top = _top, first = _stackbase;
    // The frame's slot stays readable through ci until ci is moved, below.
    SQInteger css = --_callsstacksize;
    ci->_closure.Null();
    // Frames push variable arguments in call order, so the running frame's are on top of
    // _vargsstack.
    for (SQInteger n = 0; n < ci->_vargs_size; n++) _vargsstack.pop_back();
    _stackbase -= ci->_prevstkbase;
    _top = _stackbase + ci->_prevtop;
    // With no frames left, ci becomes null; Execute's unwinding loop stops on that.
    ci = css ? &_callsstack[static_cast<size_t>(css - 1)] : nullptr;
    while (last_top > first) _stack[static_cast<size_t>(--last_top)].Null();
}

// n counts from 1 at the frame's base when positive, from _top when negative: with base 10, n = 2
// removes cell 11 and n = -1 removes cell _top - 1. The cells above move down one and the old top
// cell is nulled.
void SQVM::Remove(SQInteger n) {
    n = (n >= 0) ? n + _stackbase - 1 : _top + n;
    for (SQInteger i = n; i < _top - 1; i++) _stack[static_cast<size_t>(i)] = _stack[static_cast<size_t>(i + 1)];
    _stack[static_cast<size_t>(_top - 1)].Null();
    _top--;
}

// ---------------------------------------------------------------------------------------------
// Errors

void SQVM::Raise_Error(const SQChar *s, ...) {
    // The message is formatted twice: once to measure it and once into a buffer of that length
    // plus the terminator.
    va_list vl;
    va_start(vl, s);
    // vsnprintf consumes a va_list, so the measuring pass runs on a copy and leaves vl for the
    // second pass.
    va_list vl2;
    va_copy(vl2, vl);
    int n = std::vsnprintf(nullptr, 0, s, vl2);
    va_end(vl2);
    // A negative length (a formatting failure) gives an empty message.
    std::vector<SQChar> buf(static_cast<size_t>(n > 0 ? n : 0) + 1);
    std::vsnprintf(buf.data(), buf.size(), s, vl);
    va_end(vl);
    _lasterror = SQString::Create(_sharedstate, buf.data(), n > 0 ? n : 0);
}

// Any value can be the error: THROW passes what the script threw.
void SQVM::Raise_Error(const SQObjectPtr &desc) { _lasterror = desc; }

// The error value is made in advance by the shared state, so reporting the failure needs no
// allocation.
void SQVM::Raise_OutOfMemory() { _lasterror = _sharedstate->_notenoughmemory; }

// Text of a value for error messages: strings as they are, numbers formatted (floats with 14
// significant digits), anything else its type name. Callers cut it to 50 characters with "%.50s".
SQString *SQVM::PrintObjVal(const SQObject &o) {
    char buf[64];
    switch (sq_type(o)) {
    case OT_STRING: return _string(o);
    case OT_INTEGER:
        std::snprintf(buf, sizeof(buf), "%d", _integer(o));
        return SQString::Create(_sharedstate, buf, -1);
    case OT_FLOAT:
        std::snprintf(buf, sizeof(buf), "%.14g", static_cast<double>(_float(o)));
        return SQString::Create(_sharedstate, buf, -1);
    default: return SQString::Create(_sharedstate, GetTypeName(o), -1);
    }
}

void SQVM::Raise_IdxError(const SQObject &o) { Raise_IdxError(o, SQObjectPtr()); }

// After the message is made, the error, the key and the indexed object are handed to the shared
// state together.
void SQVM::Raise_IdxError(const SQObject &o, const SQObject &self) {
    SQObjectPtr oval = PrintObjVal(o);
    Raise_Error("the index '%.50s' does not exist", _stringval(oval));
    _sharedstate->RememberIndexError(_lasterror, o, self);
}

void SQVM::Raise_CompareError(const SQObject &o1, const SQObject &o2) {
    SQObjectPtr oval1 = PrintObjVal(o1), oval2 = PrintObjVal(o2);
    Raise_Error("comparsion between '%.50s' and '%.50s'", _stringval(oval1), _stringval(oval2));
}

// Names each type whose bit is set among the low 16 bits of typemask, joined by "|"; each bit is
// passed as a type code. A mask with bits 0 and 2 set names the types with codes 1 and 4.
void SQVM::Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type) {
    std::string exptypes;
    for (SQInteger i = 0; i < 16; i++) {
        SQInteger mask = 1 << i;
        if (typemask & mask) {
            if (!exptypes.empty()) exptypes += "|";
            exptypes += GetTypeName(static_cast<SQObjectType>(mask));
        }
    }
    Raise_Error("parameter %d has an invalid type '%s' ; expected: '%s'", nparam,
                GetTypeName(static_cast<SQObjectType>(type)), exptypes.c_str());
}

// ---------------------------------------------------------------------------------------------
// Value operations

bool SQVM::IsEqual(const SQObject &o1, const SQObject &o2) {
    // Values of the same type are equal when their raw payloads are, so two references are equal
    // only when they are the same object.
    if (sq_type(o1) == sq_type(o2)) return _rawval(o1) == _rawval(o2);
    // An integer and a float are compared as doubles: 1 and 1.0 are equal.
    if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
        double d1 = sq_type(o1) == OT_INTEGER ? static_cast<double>(_integer(o1)) : static_cast<double>(_float(o1));
        double d2 = sq_type(o2) == OT_INTEGER ? static_cast<double>(_integer(o2)) : static_cast<double>(_float(o2));
        return d1 == d2;
    }
    return false;
}

// Tables and userdata find a metamethod in their delegate table under the shared state's name for
// mm; instances find it in their class's metamethod array. Other types have none.
bool SQVM::GetMetaMethod(const SQObject &o, SQMetaMethod mm, SQObjectPtr &closure) {
    switch (sq_type(o)) {
    case OT_TABLE:
    case OT_USERDATA: {
        SQTable *del = _delegable(o)->_delegate;
        return del && del->Get(_sharedstate->_metamethods[mm], closure);
    }
    case OT_INSTANCE: {
        SQClass *c = _instance(o)->_class;
        if (c && sq_type(c->_metamethods[mm]) != OT_NULL) {
            closure = c->_metamethods[mm];
            return true;
        }
        return false;
    }
    default: return false;
    }
}

// The caller has pushed the nparams arguments, self first; they are popped whether or not a
// metamethod is found and whether the call succeeds.
bool SQVM::CallMetaMethod(const SQObject &o, SQMetaMethod mm, SQInteger nparams, SQObjectPtr &outres) {
    SQObjectPtr closure;
    if (GetMetaMethod(o, mm, closure)) {
        if (Call(closure, nparams, _top - nparams, outres, SQFalse)) {
            Pop(nparams);
            return true;
        }
    }
    Pop(nparams);
    return false;
}

// o1 and o2 must not be cells of the stack: the call may move it.
bool SQVM::ArithMetaMethod(SQInteger op, const SQObjectPtr &o1, const SQObjectPtr &o2, SQObjectPtr &dest) {
    // Only the left operand's metamethods are consulted; an operator without a metamethod gives
    // false.
    SQMetaMethod mm;
    switch (op) {
    case '+': mm = MT_ADD; break;
    case '-': mm = MT_SUB; break;
    case '/': mm = MT_DIV; break;
    case '*': mm = MT_MUL; break;
    case '%': mm = MT_MODULO; break;
    default: return false;
    }
    if (is_delegable(o1)) {
        Push(o1);
        Push(o2);
        return CallMetaMethod(o1, mm, 2, dest);
    }
    return false;
}

// The sum is taken in unsigned arithmetic, where overflow wraps instead of being undefined:
// INT_MAX + 1 gives INT_MIN.
static inline SQInteger sqWrapAdd(SQInteger a, SQInteger b) {
    return static_cast<SQInteger>(static_cast<SQUnsignedInteger>(a) + static_cast<SQUnsignedInteger>(b));
}
static inline SQInteger sqWrapSub(SQInteger a, SQInteger b) {
    return static_cast<SQInteger>(static_cast<SQUnsignedInteger>(a) - static_cast<SQUnsignedInteger>(b));
}
static inline SQInteger sqWrapMul(SQInteger a, SQInteger b) {
    return static_cast<SQInteger>(static_cast<SQUnsignedInteger>(a) * static_cast<SQUnsignedInteger>(b));
}
// Integer arithmetic of the common cases; false for division/modulo by 0 or -1 (slow path).
static inline bool sqFastIntArith(SQInteger op, SQInteger a, SQInteger b, SQInteger &r) {
    // Tests in a row rather than a switch: the switch's table jump is one more indirect branch on
    // the interpreter's hottest path.
    if (op == '+') {
        r = sqWrapAdd(a, b);
    } else if (op == '-') {
        r = sqWrapSub(a, b);
    } else if (op == '*') {
        r = sqWrapMul(a, b);
    } else if ((op != '/' && op != '%') || b == 0 || b == -1) {
        return false;
    } else {
        // The quotient is truncated toward zero and the remainder takes the dividend's sign: -7 /
        // 2 is -3 and -7 % 2 is -1.
        r = op == '/' ? a / b : a % b;
    }
    return true;
}
// Integer with integer or float with float, the common cases of ARITH and COMPARITHL: the result
// (what the general path gives) in r; false for every other case.
[[gnu::always_inline]] static inline bool sqFastArith(SQInteger op, const SQObject &o1, const SQObject &o2, SQObject &r) {
    if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_INTEGER) {
        SQInteger i;
        if (!sqFastIntArith(op, _integer(o1), _integer(o2), i)) return false;
        r._type = OT_INTEGER;
        r._unVal.raw = sqRawOfInteger(i);
        return true;
    }
    // Float modulo is left to ARITH_OP, which computes it differently.
    if (sq_type(o1) == OT_FLOAT && sq_type(o2) == OT_FLOAT && op != '%') {
        // Float with float: the result rounded once, as the general path does.
        double f1 = _float(o1), f2 = _float(o2);
        double f = op == '+' ? f1 + f2 : op == '-' ? f1 - f2 : op == '*' ? f1 * f2 : f1 / f2;
        r._type = OT_FLOAT;
        r._unVal.raw = sqRawOfFloat(static_cast<SQFloat>(f));
        return true;
    }
    return false;
}
static inline double sqNumToDouble(const SQObject &o) {
    return sq_type(o) == OT_INTEGER ? static_cast<double>(_integer(o)) : static_cast<double>(_float(o));
}

// Tries, in order, the fast cases, the rest of numeric arithmetic, string concatenation for '+',
// the left operand's metamethod, and then raises an error.
bool SQVM::ARITH_OP(SQUnsignedInteger op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2) {
    SQObject fast;
    if (sqFastArith(static_cast<SQInteger>(op), o1, o2, fast)) {
        trg.SetScalar(fast);
        return true;
    }
    if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
        if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_INTEGER) {
            // What the fast path leaves: division and modulo by 0 or -1 (and unknown kinds).
            if (_integer(o2) == 0 && (op == '/' || op == '%')) {
                Raise_Error(op == '/' ? "division by zero" : "modulo by zero");
                return false;
            }
            trg = SQObjectPtr(op == '/' ? sqWrapSub(0, _integer(o1)) : 0);
            return true;
        }
        // Mixed or float: the integer enters exactly, only the result is rounded to float.
        double f1 = sqNumToDouble(o1), f2 = sqNumToDouble(o2), res;
        switch (op) {
        case '+': res = f1 + f2; break;
        case '-': res = f1 - f2; break;
        case '*': res = f1 * f2; break;
        case '/': res = f1 / f2; break;
        // Modulo narrows both operands to float before taking fmod.
        case '%': res = std::fmod(static_cast<double>(static_cast<float>(f1)), static_cast<double>(static_cast<float>(f2))); break;
        default: res = 0; break;
        }
        trg = SQObjectPtr(static_cast<SQFloat>(res));
        return true;
    }
    // '+' with a string on either side concatenates; the other operand is turned into text.
    if (op == '+' && (sq_type(o1) == OT_STRING || sq_type(o2) == OT_STRING)) return StringCat(o1, o2, trg);
    // Copies of the operands are passed on, since they may be cells of a stack the metamethod call
    // moves.
    SQObjectPtr a = o1, b = o2;  // the metamethod may move the stack the operands live in
    if (ArithMetaMethod(op, a, b, trg)) return true;
    Raise_Error("arith op %c on between '%s' and '%s'", static_cast<int>(op), GetTypeName(a), GetTypeName(b));
    return false;
}

// Bitwise operation of BITW on two integers; false for an unknown kind.
[[gnu::always_inline]] static inline bool sqIntBitwise(SQUnsignedInteger op, SQInteger i1, SQInteger i2, SQInteger &res) {
    SQUnsignedInteger count = static_cast<SQUnsignedInteger>(i2) & 31u;
    switch (op) {
    case BW_AND: res = i1 & i2; return true;
    case BW_OR: res = i1 | i2; return true;
    case BW_XOR: res = i1 ^ i2; return true;
    case BW_SHIFTL: res = static_cast<SQInteger>(static_cast<SQUnsignedInteger>(i1) << count); return true;
    case BW_SHIFTR: res = i1 >> count; return true;
    case BW_USHIFTR: res = static_cast<SQInteger>(static_cast<SQUnsignedInteger>(i1) >> count); return true;
    default: return false;
    }
}

// Bitwise operators take only two integers: there is no metamethod or conversion for any other
// type.
bool SQVM::BW_OP(SQUnsignedInteger op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2) {
    if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_INTEGER) {
        SQInteger res;
        if (!sqIntBitwise(op, _integer(o1), _integer(o2), res)) {
            Raise_Error("internal vm error bitwise op failed");
            return false;
        }
        trg = SQObjectPtr(res);
        return true;
    }
    Raise_Error("bitwise op between '%s' and '%s'", GetTypeName(o1), GetTypeName(o2));
    return false;
}

// Integers negate with wrapping (INT_MIN stays INT_MIN) and floats flip their sign; tables,
// userdata and instances use _unm, anything else is an error.
bool SQVM::NEG_OP(SQObjectPtr &trg, const SQObjectPtr &o0) {
    SQObjectPtr o = o0;  // the metamethod may move the stack o lives in
    switch (sq_type(o)) {
    case OT_INTEGER: trg = SQObjectPtr(sqWrapSub(0, _integer(o))); return true;
    case OT_FLOAT: trg = SQObjectPtr(-_float(o)); return true;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr closure;
        if (GetMetaMethod(o, MT_UNM, closure)) {
            Push(o);
            SQObjectPtr res;
            if (CallMetaMethod(o, MT_UNM, 1, res)) {
                trg = res;
                return true;
            }
        }
        break;
    }
    default: break;
    }
    Raise_Error("attempt to negate a %s", GetTypeName(o));
    return false;
}

// res is -1, 0 or 1, or the integer a _cmp metamethod returns. Same type and same raw payload is 0
// at once; strings are ordered by strcmp, which stops at the first zero byte.
bool SQVM::ObjCmp(const SQObjectPtr &o1, const SQObjectPtr &o2, SQInteger &res) {
    if (sq_type(o1) == sq_type(o2)) {
        if (_rawval(o1) == _rawval(o2)) {
            res = 0;
            return true;
        }
        switch (sq_type(o1)) {
        case OT_STRING: {
            int r = std::strcmp(_stringval(o1), _stringval(o2));
            res = r < 0 ? -1 : (r > 0 ? 1 : 0);
            return true;
        }
        case OT_INTEGER: {
            SQInteger d = sqWrapSub(_integer(o1), _integer(o2));
            res = d < 0 ? -1 : (d > 0 ? 1 : 0);
            return true;
        }
        // Floats whose payloads differ give -1 when the first is smaller and 1 otherwise.
        case OT_FLOAT: res = (_float(o1) < _float(o2)) ? -1 : 1; return true;
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE: {
            SQObjectPtr closure;
            if (GetMetaMethod(o1, MT_CMP, closure)) {
                SQObjectPtr a = o1, b = o2, r;  // the call may move the stack the operands live in
                Push(a);
                Push(b);
                if (CallMetaMethod(a, MT_CMP, 2, r)) {
                    if (sq_type(r) != OT_INTEGER) {
                        Raise_CompareError(a, b);
                        return false;
                    }
                    res = _integer(r);
                    return true;
                }
                // A _cmp that fails leaves the two ordered by their raw payloads.
                res = (_rawval(a) < _rawval(b)) ? -1 : 1;
                return true;
            }
            break;
        }
        default: break;
        }
        // Other values of one type are ordered by raw payload, for references their addresses.
        res = (_rawval(o1) < _rawval(o2)) ? -1 : 1;
        return true;
    }
    // An integer and a float are compared as doubles: 2 against 2.5 gives -1.
    if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
        double d1 = sqNumToDouble(o1), d2 = sqNumToDouble(o2);
        res = (d1 == d2) ? 0 : (d1 < d2 ? -1 : 1);
        return true;
    }
    // Null sorts below any value of another type, and any value above null.
    if (sq_type(o1) == OT_NULL) {
        res = -1;
        return true;
    }
    if (sq_type(o2) == OT_NULL) {
        res = 1;
        return true;
    }
    Raise_CompareError(o1, o2);
    return false;
}

// Turns ObjCmp's sign into the bool of one of the four ordering operators.
bool SQVM::CMP_OP(SQCompareOp op, const SQObjectPtr &o1, const SQObjectPtr &o2, SQObjectPtr &res) {
    SQInteger r;
    if (!ObjCmp(o1, o2, r)) return false;
    switch (op) {
    case CMP_G: res = SQObjectPtr(r > 0); return true;
    case CMP_GE: res = SQObjectPtr(r >= 0); return true;
    case CMP_L: res = SQObjectPtr(r < 0); return true;
    case CMP_LE: res = SQObjectPtr(r <= 0); return true;
    }
    return false;
}

// Decimal text of an integer, written backwards from end; returns its first character.
static char *sqIntegerText(SQInteger n, char *end) {
    std::uint32_t u = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    do {
        *--end = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0) *--end = '-';
    return end;
}

// The text tostring gives a number or a bool, in buf; false for other types.
static bool sqScalarText(const SQObject &o, char (&buf)[SQVM::kScalarTextSize], const SQChar *&text, SQInteger &len) {
    switch (sq_type(o)) {
    case OT_INTEGER: {
        char *end = buf + sizeof buf;
        text = sqIntegerText(_integer(o), end);
        len = end - text;
        return true;
    }
    case OT_FLOAT: len = std::snprintf(buf, sizeof buf, "%g", static_cast<double>(_float(o))); break;
    case OT_BOOL: len = std::snprintf(buf, sizeof buf, "%s", _integer(o) ? "true" : "false"); break;
    default: return false;
    }
    text = buf;
    return true;
}

// What tostring gives a value without a text of its own: its type and address.
static SQString *sqAddressText(SQSharedState *ss, const SQObject &o) {
    char buf[96];
    std::snprintf(buf, sizeof(buf), "(%s : 0x%p)", GetTypeName(o),
                  sq_type(o) == OT_NULL ? nullptr : reinterpret_cast<void *>(static_cast<std::uintptr_t>(_rawval(o))));
    return SQString::Create(ss, buf, -1);
}

// Floats take "%g" here, unlike the "%.14g" of error messages. A _tostring metamethod must give a
// string; when it fails or gives anything else, the address text is used.
void SQVM::ToString(const SQObjectPtr &o, SQObjectPtr &res) {
    switch (sq_type(o)) {
    case OT_STRING: res = o; return;
    case OT_FLOAT:
    case OT_INTEGER:
    case OT_BOOL: {
        char scalar[SQVM::kScalarTextSize];
        const SQChar *text = nullptr;
        SQInteger len = 0;
        sqScalarText(o, scalar, text, len);
        res = SQString::Create(_sharedstate, text, len);
        return;
    }
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr self = o, closure, r;  // the call may move the stack o lives in
        if (GetMetaMethod(self, MT_TOSTRING, closure)) {
            Push(self);
            if (CallMetaMethod(self, MT_TOSTRING, 1, r) && sq_type(r) == OT_STRING) {
                res = r;
                return;
            }
        }
        res = sqAddressText(_sharedstate, self);
        return;
    }
    default: res = sqAddressText(_sharedstate, o); return;
    }
}

// The text of an operand of concatenation: strings as they are, numbers and bools written into
// buf (no string made for them), anything else through ToString into holder.
void SQVM::CatText(const SQObjectPtr &o, SQObjectPtr &holder, char (&buf)[kScalarTextSize], const SQChar *&text,
                   SQInteger &len) {
    // holder keeps a converted string alive while text points into it.
    if (sq_type(o) == OT_STRING) {
        text = _stringval(o);
        len = _string(o)->_len;
    } else if (!sqScalarText(o, buf, text, len)) {
        ToString(o, holder);
        text = _stringval(holder);
        len = _string(holder)->_len;
    }
}

// Only a first operand that needs ToString can call a metamethod, so only then is the second
// copied; a string, number or bool first makes no call, and obj is passed as it is.
bool SQVM::StringCat(const SQObjectPtr &str, const SQObjectPtr &obj, SQObjectPtr &dest) {
    if (sq_type(str) != OT_STRING && sq_type(str) != OT_INTEGER && sq_type(str) != OT_FLOAT && sq_type(str) != OT_BOOL) {
        SQObjectPtr second = obj;  // a _tostring of the first operand may move the stack obj lives in
        return StringCatOf(str, second, dest);
    }
    return StringCatOf(str, obj, dest);
}

// Both operands become text, the length is checked, the combined length is passed to SpendBulk,
// and the string table makes the result.
bool SQVM::StringCatOf(const SQObjectPtr &str, const SQObjectPtr &obj, SQObjectPtr &dest) {
    SQObjectPtr ha, hb;
    char ba[kScalarTextSize], bb[kScalarTextSize];
    const SQChar *a, *b;
    SQInteger l, ol;
    CatText(str, ha, ba, a, l);
    CatText(obj, hb, bb, b, ol);
    // Written as l > max - ol so that the sum cannot overflow: l = 2^30 - 5 with ol = 10 is
    // refused as out of memory.
    if (l > kMaxStringLength - ol) {
        Raise_OutOfMemory();
        return false;
    }
    SpendBulk(static_cast<std::int64_t>(l) + ol);
    dest = _sharedstate->_stringtable->Concat(a, l, b, ol);
    return true;
}

// Always true: a _typeof metamethod gives the name when it succeeds, and the type's own name is
// used otherwise.
bool SQVM::TypeOf(const SQObjectPtr &obj1, SQObjectPtr &dest) {
    SQObjectPtr closure;
    if (is_delegable(obj1) && GetMetaMethod(obj1, MT_TYPEOF, closure)) {
        SQObjectPtr self = obj1;  // the call may move the stack obj1 lives in
        Push(self);
        if (CallMetaMethod(self, MT_TYPEOF, 1, dest)) return true;
        dest = SQString::Create(_sharedstate, GetTypeName(self), -1);
        return true;
    }
    dest = SQString::Create(_sharedstate, GetTypeName(obj1), -1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Slots

bool SQVM::Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw, bool fetchroot) {
    // Own slots are tried first: a table's or an instance's, an array element for a number key, a
    // character of a string. Then FallBackGet, which tries delegates, metamethods and default
    // delegates. Last, the root table, only when fetchroot is set and self is the frame's `this`.
    switch (sq_type(self)) {
    case OT_TABLE:
        if (_table(self)->Get(key, dest)) {
            // A table slot may hold a weak reference; the value it refers to is returned.
            if (sq_type(dest) == OT_WEAKREF) dest = sqDerefWeak(dest);
            return true;
        }
        break;
    case OT_ARRAY:
        // An array indexed by a number gives its element or false, with no fallback.
        if (sq_isnumeric(key)) return _array(self)->Get(sqToInteger(key), dest);
        break;
    case OT_INSTANCE:
        if (_instance(self)->Get(key, dest)) return true;
        break;
    case OT_STRING:
        if (sq_isnumeric(key)) {
            SQInteger n = sqToInteger(key);
            if (n >= 0 && n < _string(self)->_len) {
                // A character is given as its code, read as a signed char: a byte 0xE9 gives -23.
                // An index out of range gives false with no fallback.
                dest = SQObjectPtr(static_cast<SQInteger>(static_cast<signed char>(_stringval(self)[n])));
                return true;
            }
            return false;
        }
        break;
    default: break;
    }
    // Copies: metamethod calls may grow (move) the value stack the arguments live in.
    SQObjectPtr s = self, k = key;
    if (FallBackGet(s, k, dest, raw)) return true;
    // self is compared with cell 0 of the frame, by type and raw payload, to tell whether it is
    // the frame's `this`.
    if (fetchroot && ci && sq_type(_roottable) == OT_TABLE &&
        _rawval(_stack[static_cast<size_t>(_stackbase)]) == _rawval(s) &&
        sq_type(_stack[static_cast<size_t>(_stackbase)]) == sq_type(s)) {
        if (_table(_roottable)->Get(k, dest)) {
            if (sq_type(dest) == OT_WEAKREF) dest = sqDerefWeak(dest);
            return true;
        }
    }
    return false;
}

// The _get and _set metamethods of self, when it has them; false when absent or failed.
bool SQVM::CallGetMetaMethod(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest) {
    // The metamethod lives in self's delegate (or class), so the lookup is skipped when there is
    // none.
    SQObjectPtr closure;
    if (!GetMetaMethod(self, MT_GET, closure)) return false;
    // Pushed as copies, since Push may move the stack self and key live in.
    SQObjectPtr s = self, k = key;
    Push(s);
    Push(k);
    return CallMetaMethod(s, MT_GET, 2, dest);
}

bool SQVM::CallSetMetaMethod(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val) {
    SQObjectPtr closure;
    if (!GetMetaMethod(self, MT_SET, closure)) return false;
    // self, key and value are pushed in that order; the metamethod's result goes into t and is
    // dropped.
    SQObjectPtr s = self, k = key, v = val, t;
    Push(s);
    Push(k);
    Push(v);
    return CallMetaMethod(s, MT_SET, 3, t);
}

// self and key must not live in the value stack (Get passes copies).
bool SQVM::FallBackGet(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw) {
    // Looks key up past self's own slots: for tables and userdata the delegate chain, their
    // metamethods and the default delegate; for every other type only its default delegate, and
    // none when raw. Classes use their own Get only.
    SQSharedState *ss = _sharedstate;
    switch (sq_type(self)) {
    case OT_CLASS: return _class(self)->Get(key, dest);
    case OT_TABLE:
    case OT_USERDATA: {
        // Without a delegate, only a table, and only when raw is not set, falls back to the
        // default table delegate.
        if (!_delegable(self)->_delegate) {
            if (sq_type(self) != OT_TABLE || raw) return false;
            return _table(ss->_table_default_delegate)->Get(key, dest);
        }
        // Walked in a loop (chains can be very long): the own slots of every delegate down the
        // chain first, then, from the deepest level back up, each level's _get metamethod.
        std::vector<SQObjectPtr> chain;
        chain.push_back(self);
        // Every delegate's own slots are searched before any metamethod is called.
        for (SQTable *d = _delegable(self)->_delegate; d; d = d->_delegate) {
            if (d->Get(key, dest)) {
                if (sq_type(dest) == OT_WEAKREF) dest = sqDerefWeak(dest);
                return true;
            }
            chain.push_back(SQObjectPtr(d));
        }
        if (raw) return false;
        // The default table delegate is consulted before any _get, userdata included.
        if (_table(ss->_table_default_delegate)->Get(key, dest)) return true;
        // n runs from the second-deepest entry back to self. CallGetMetaMethod on chain[n] finds
        // _get in chain[n]'s delegate, chain[n + 1], so the deepest delegate's _get is tried
        // first. With self → A → B, n = 1 uses B's _get (through A), then n = 0 uses A's (through
        // self).
        for (size_t n = chain.size() - 1; n-- > 0;) {
            if (CallGetMetaMethod(chain[n], key, dest)) return true;
            if (sq_type(chain[n]) == OT_TABLE && _table(ss->_table_default_delegate)->Get(key, dest)) return true;
        }
        return false;
    }
    case OT_ARRAY:
        if (raw) return false;
        return _table(ss->_array_default_delegate)->Get(key, dest);
    case OT_STRING:
        if (raw) return false;
        return _table(ss->_string_default_delegate)->Get(key, dest);
    case OT_INSTANCE: {
        if (raw) return false;
        // An instance's _get comes before its default delegate.
        if (CallGetMetaMethod(self, key, dest)) return true;
        return _table(ss->_instance_default_delegate)->Get(key, dest);
    }
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL:
        if (raw) return false;
        return _table(ss->_number_default_delegate)->Get(key, dest);
    case OT_GENERATOR:
        if (raw) return false;
        return _table(ss->_generator_default_delegate)->Get(key, dest);
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
        if (raw) return false;
        return _table(ss->_closure_default_delegate)->Get(key, dest);
    case OT_THREAD:
        if (raw) return false;
        return _table(ss->_thread_default_delegate)->Get(key, dest);
    case OT_WEAKREF:
        if (raw) return false;
        return _table(ss->_weakref_default_delegate)->Get(key, dest);
    default: return false;
    }
}

// Existing own slots of tables and instances are written first. Then, for tables, existing slots
// down the delegate chain and the _set metamethods; for userdata and instances, _set; for arrays,
// the element. Last, the root table when self is the frame's `this`. False without a raised error
// means the key was found nowhere; the SET handler then raises the index error.
bool SQVM::Set(const SQObjectPtr &self0, const SQObjectPtr &key0, const SQObjectPtr &val0, bool fetchroot) {
    if (sq_type(self0) == OT_TABLE && _table(self0)->Set(key0, val0)) return true;
    if (sq_type(self0) == OT_INSTANCE && _instance(self0)->Set(key0, val0)) return true;
    SQObjectPtr self = self0, key = key0, val = val0;  // see Get
    switch (sq_type(self)) {
    case OT_TABLE:
        if (_table(self)->_delegate) {
            // Existing slots down the delegate chain first, then the _set metamethods from the
            // deepest level back up (a loop: chains can be very long).
            std::vector<SQObjectPtr> chain;
            chain.push_back(self);
            for (SQTable *d = _table(self)->_delegate; d; d = d->_delegate) {
                if (d->Set(key, val)) return true;
                chain.push_back(SQObjectPtr(d));
            }
            // As in FallBackGet: chain[n]'s _set is the one in chain[n + 1], the deepest
            // delegate's first.
            for (size_t n = chain.size() - 1; n-- > 0;) {
                if (CallSetMetaMethod(chain[n], key, val)) return true;
            }
        }
        break;
    case OT_USERDATA:
        if (_delegable(self)->_delegate) {
            if (CallSetMetaMethod(self, key, val)) return true;
        }
        break;
    case OT_INSTANCE: {
        if (_instance(self)->Set(key, val)) return true;
        if (CallSetMetaMethod(self, key, val)) return true;
        break;
    }
    case OT_ARRAY:
        if (!sq_isnumeric(key)) {
            Raise_Error("indexing %s with %s", GetTypeName(self), GetTypeName(key));
            return false;
        }
        // An array element out of range gives false from the array's Set.
        return _array(self)->Set(sqToInteger(key), val);
    default:
        Raise_Error("trying to set '%s'", GetTypeName(self));
        return false;
    }
    if (fetchroot && ci && sq_type(_roottable) == OT_TABLE &&
        _rawval(_stack[static_cast<size_t>(_stackbase)]) == _rawval(self) &&
        sq_type(_stack[static_cast<size_t>(_stackbase)]) == sq_type(self)) {
        return _table(_roottable)->Set(key, val);
    }
    return false;
}

// Creates a slot. Tables make it directly, unless they have a delegate, the key is not already
// present and a _newslot metamethod succeeds. Instances can get a slot only from _newslot. Classes
// take it unless their NewSlot refuses.
bool SQVM::NewSlot(const SQObjectPtr &self0, const SQObjectPtr &key0, const SQObjectPtr &val0, bool bstatic) {
    SQObjectPtr self = self0, key = key0, val = val0;  // see Get
    if (sq_type(key) == OT_NULL) {
        Raise_Error("null cannot be used as index");
        return false;
    }
    switch (sq_type(self)) {
    case OT_TABLE: {
        bool rawcall = true;
        if (_table(self)->_delegate) {
            SQObjectPtr res;
            if (!_table(self)->Get(key, res)) {
                SQObjectPtr closure;
                if (GetMetaMethod(self, MT_NEWSLOT, closure)) {
                    SQObjectPtr s = self, k = key, v = val;
                    Push(s);
                    Push(k);
                    Push(v);
                    // A _newslot that fails leaves the slot to be made directly.
                    rawcall = !CallMetaMethod(s, MT_NEWSLOT, 3, res);
                }
            }
        }
        // The raw slot is made with no metamethod, whether the table already had the key or not.
        if (rawcall) _table(self)->NewSlot(key, val);
        return true;
    }
    case OT_INSTANCE: {
        SQObjectPtr res, closure;
        if (GetMetaMethod(self, MT_NEWSLOT, closure)) {
            SQObjectPtr s = self, k = key, v = val;
            Push(s);
            Push(k);
            Push(v);
            if (CallMetaMethod(s, MT_NEWSLOT, 3, res)) return true;
        }
        Raise_Error("class instances do not support the new slot operator");
        return false;
    }
    case OT_CLASS:
        // bstatic marks the slot static in the class.
        if (!_class(self)->NewSlot(_sharedstate, key, val, bstatic)) {
            Raise_Error("trying to modify a class that has already been instantiated");
            return false;
        }
        return true;
    default:
        Raise_Error("indexing %s with %s", GetTypeName(self), GetTypeName(key));
        return false;
    }
}

// A _delslot metamethod is tried first and its result becomes res. Without one, or when it fails,
// a table removes the key and res takes the removed value; a missing key, or a slot of any other
// type, is an error.
bool SQVM::DeleteSlot(const SQObjectPtr &self0, const SQObjectPtr &key0, SQObjectPtr &res) {
    SQObjectPtr self = self0, key = key0;  // see Get
    switch (sq_type(self)) {
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
        SQObjectPtr t, closure;
        bool handled = false;
        if (GetMetaMethod(self, MT_DELSLOT, closure)) {
            SQObjectPtr s = self, k = key;
            Push(s);
            Push(k);
            handled = CallMetaMethod(s, MT_DELSLOT, 2, t);
        }
        if (!handled) {
            if (sq_type(self) == OT_TABLE) {
                if (_table(self)->Get(key, t)) {
                    SQObjectPtr s = self;
                    // The removed value was copied into t before the slot goes, so it survives as
                    // the result.
                    _table(s)->Remove(key);
                } else {
                    Raise_IdxError(key);
                    return false;
                }
            } else {
                Raise_Error("cannot delete a slot from %s", GetTypeName(self));
                return false;
            }
        }
        res = t;
        return true;
    }
    default:
        Raise_Error("attempt to delete a slot from a %s", GetTypeName(self));
        return false;
    }
}

// Arrays are copied with no metamethod. Tables and instances are copied, and then the copy's
// _cloned metamethod is called with the copy and the original.
bool SQVM::Clone(const SQObjectPtr &self, SQObjectPtr &target) {
    SQObjectPtr newobj;
    switch (sq_type(self)) {
    case OT_TABLE: newobj = _table(self)->Clone(); break;
    case OT_INSTANCE: newobj = _instance(self)->Clone(_sharedstate); break;
    case OT_ARRAY: target = _array(self)->Clone(); return true;
    default:
        Raise_Error("cloning a %s", GetTypeName(self));
        return false;
    }
    SQObjectPtr closure;
    if (GetMetaMethod(newobj, MT_CLONED, closure)) {
        SQObjectPtr orig = self, tmp;
        Push(newobj);
        Push(orig);
        // The metamethod's result and its failure are both ignored; the copy is returned either
        // way.
        CallMetaMethod(newobj, MT_CLONED, 2, tmp);
    }
    target = newobj;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Calls

bool SQVM::CreateClassInstance(SQClass *theclass, SQObjectPtr &inst, SQObjectPtr &constructor) {
    // constructor comes back null when the class has none; the instance is made either way.
    inst = theclass->CreateInstance();
    if (!theclass->GetConstructor(constructor)) constructor.Null();
    return true;
}

// Enters a script frame at stackbase with nargs arguments, or reuses the running frame for a tail
// call. Limits, stack room, budget and call-stack room are all checked before anything is written,
// so a failure there leaves no frame pushed. Then the arguments are matched to the parameters, the
// frame is filled, the registers above the arguments are nulled, and the debug hook is told of the
// call.
bool SQVM::StartCall(SQClosure *closure, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall) {
    SQFunctionProto *func = closure->Proto();
    SQInteger paramssize = static_cast<SQInteger>(func->_parameters.size());
    SQInteger newtop = stackbase + func->_stacksize;
    if (!CheckFrameRoom(newtop)) return false;
    // Every 8-bit register operand stays inside the stack even for a prototype whose declared
    // stack size is too small (bytecode from a file).
    if (!RoomOnStack(FrameStackNeed(stackbase, func->_stacksize))) return false;
    // Each call spends one unit of budget; a spent budget is refilled by the watchdog when there
    // is one.
    if (--_budget < 0 && BudgetSpent()) {
        Raise_Error("execution budget exhausted");
        return false;
    }
    // Room for the frame comes first: running out of memory then leaves the call unmade.
    if (!tailcall && CallStackFull()) GrowCallStack();
    // A count that differs from the parameters is filled from default values, or has its extras
    // moved to the variable arguments, or else is an error.
    if (paramssize != nargs) {
        SQInteger ndef = static_cast<SQInteger>(func->_defaultparams.size());
        // The last (paramssize - nargs) defaults fill the missing parameters. With 4 parameters, 2
        // arguments and 3 defaults, diff is 2 and defaults 1 and 2 go into argument cells 2 and 3;
        // nargs ends at 4.
        if (!func->_varparams && ndef && nargs < paramssize && (paramssize - nargs) <= ndef) {
            SQInteger diff = paramssize - nargs;
            for (SQInteger n = ndef - diff; n < ndef; n++) {
                _stack[static_cast<size_t>(stackbase + nargs++)] = closure->_defaultparams[static_cast<size_t>(n)];
            }
        } else if (func->_varparams) {
            // With 2 parameters and 5 arguments, the 3 extra arguments move to _vargsstack and
            // their cells are nulled.
            if (nargs < paramssize) {
                Raise_Error("wrong number of parameters");
                return false;
            }
            size_t need = _vargsstack.size() + static_cast<size_t>(nargs - paramssize);
            // Room is reserved at once, doubling, so that the pushes below do not reallocate one
            // by one.
            if (need > _vargsstack.capacity()) _vargsstack.reserve(std::max(need, _vargsstack.capacity() * 2));
            for (SQInteger n = 0; n < nargs - paramssize; n++) {
                _vargsstack.push_back(_stack[static_cast<size_t>(stackbase + paramssize + n)]);
                _stack[static_cast<size_t>(stackbase + paramssize + n)].Null();
            }
        } else {
            Raise_Error("wrong number of parameters");
            return false;
        }
    }
    // A closure bound to a weak environment gets its referent as `this`.
    if (sq_type(closure->_env) == OT_WEAKREF) {
        _stack[static_cast<size_t>(stackbase)] = _weakref(closure->_env)->_obj;
    }
    if (!tailcall) {
        // Filled in place: a free slot's closure is already null.
        SQCallInfo &c = _callsstack[static_cast<size_t>(_callsstacksize++)];
        c._generator = nullptr;
        c._etraps = 0;
        c._prevstkbase = stackbase - _stackbase;
        c._target = target;
        c._prevtop = _top - _stackbase;
        c._ncalls = 1;
        c._root = false;
        ci = &c;
    } else {
        // The tail call adds to the frame's count of calls, so Return sends one 'r' hook event for
        // each; the count is capped at kMaxCallDepth.
        if (ci->_ncalls < kMaxCallDepth) ci->_ncalls++;  // debug hook return events of absorbed calls
        // The reused frame may be larger than the new one: its cells above the new top are
        // released.
        for (SQInteger i = newtop; i < _top; i++) _stack[static_cast<size_t>(i)].Null();
    }
    // nargs already counts any defaults added above, so only real extras count as variable
    // arguments; they are the last ones pushed onto _vargsstack.
    ci->_vargs_size = nargs - paramssize;
    ci->_vargs_base = static_cast<SQInteger>(_vargsstack.size()) - ci->_vargs_size;
    // The new closure's count is raised before the frame's old one is released, so a tail call of
    // the function to itself never frees it midway.
    closure->_uiRef++;
    sqReleaseRaw(ci->_closure._type == OT_NULL ? nullptr : ci->_closure._unVal.pRefCounted);
    ci->_closure._type = OT_CLOSURE;
    ci->_closure._unVal.raw = 0;
    ci->_closure._unVal.pClosure = closure;
    ci->_literals = func->_literals.data();
    ci->_ip = func->_instructions.data();
    // Registers beyond the arguments start out null.
    for (SQInteger i = stackbase + nargs; i < newtop; i++) _stack[static_cast<size_t>(i)].Null();
    _top = newtop;
    _stackbase = stackbase;
    // The hook's 'c' event comes after the frame is in place, so it reports the called function.
    if (sq_type(_debughook) != OT_NULL && !_debughook_running) CallDebugHook('c');
    return true;
}

// Returns from the running frame: one 'r' hook event per call the frame absorbed, the result taken
// out of register _arg1 (null when _arg0 names no operand), the frame left, and the result put
// where the frame's caller wanted it. True when the frame was a root, whose result goes to retval
// and ends Execute.
bool SQVM::Return(SQInteger _arg0, SQInteger _arg1, SQObjectPtr &retval) {
    if (sq_type(_debughook) != OT_NULL && !_debughook_running) {
        for (SQInteger i = 0; i < ci->_ncalls; i++) CallDebugHook('r');
    }
    bool isroot = ci->_root;
    SQInteger callerbase = _stackbase - ci->_prevstkbase;
    SQInteger target = ci->_target;
    SQObjectPtr ret;
    // The result is moved out before LeaveFrame nulls the frame's cells.
    if (_arg0 != SQ_NO_OPERAND) ret = std::move(_stack[static_cast<size_t>(_stackbase + _arg1)]);
    LeaveFrame();
    if (isroot) retval = std::move(ret);
    else if (target != -1) _stack[static_cast<size_t>(callerbase + target)] = std::move(ret);
    return isroot;
}

// Calls a native function on nargs arguments starting at stackbase. It first checks nesting, the
// argument count, the argument types and room, then pushes a frame and pushes the closure's outer
// values above the arguments. It restores the caller's base, top and frame afterwards, whether the
// call succeeded or not.
bool SQVM::CallNative(SQNativeClosure *nclosure, SQInteger nargs, SQInteger stackbase, SQObjectPtr &retval,
                      bool &suspend) {
    suspend = false;
    if (NativeNestingFull()) {
        Raise_Error("Native stack overflow");
        return false;
    }
    SQInteger nparamscheck = nclosure->_nparamscheck;
    // A positive count must match exactly; a negative one is a minimum: -3 accepts 3 or more
    // arguments. Zero accepts any count.
    if (nparamscheck && ((nparamscheck > 0 && nparamscheck != nargs) || (nparamscheck < 0 && nargs < -nparamscheck))) {
        Raise_Error("wrong number of parameters");
        return false;
    }
    SQInteger tcs = static_cast<SQInteger>(nclosure->_typecheck.size());
    for (SQInteger i = 0; i < nargs && i < tcs; i++) {
        SQInteger mask = nclosure->_typecheck[static_cast<size_t>(i)];
        const SQObjectPtr &arg = _stack[static_cast<size_t>(stackbase + i)];
        // Each argument's type bit must be in its mask; a mask of -1 accepts any type. Arguments
        // beyond the checks given are not checked.
        if (mask != -1 && !(mask & raw_type(arg))) {
            Raise_ParamTypeError(i, mask, sq_type(arg));
            return false;
        }
    }
    SQInteger outers = static_cast<SQInteger>(nclosure->_outervalues.size());
    if (!CheckFrameRoom(stackbase + nargs + outers)) return false;
    if (!RoomOnStack(stackbase + nargs + outers + kMinStackOverhead * 2)) return false;
    if (CallStackFull()) GrowCallStack();
    _nnativecalls++;
    SQInteger oldtop = _top, oldstackbase = _stackbase;
    // The native sees only its arguments: its top starts just past them.
    _top = stackbase + nargs;
    // The frame is filled in place; its closure reference keeps the native alive during the call.
    SQCallInfo &c = _callsstack[static_cast<size_t>(_callsstacksize++)];
    c._ip = nullptr;
    c._literals = nullptr;
    c._closure = SQObjectPtr(nclosure);
    c._generator = nullptr;
    c._etraps = 0;
    c._prevstkbase = stackbase - _stackbase;
    c._prevtop = oldtop - oldstackbase;
    c._target = -1;
    c._ncalls = 1;
    c._root = false;
    c._vargs_size = 0;
    c._vargs_base = 0;
    ci = &c;
    _stackbase = stackbase;
    for (SQInteger i = 0; i < outers; i++) Push(nclosure->_outervalues[static_cast<size_t>(i)]);
    if (sq_type(nclosure->_env) == OT_WEAKREF) _stack[static_cast<size_t>(stackbase)] = _weakref(nclosure->_env)->_obj;
    SQInteger ret;
    try {
        // A std::bad_alloc thrown inside the native becomes the out-of-memory error and a failed
        // call.
        ret = (nclosure->_function)(this);
    } catch (const std::bad_alloc &) {
        Raise_OutOfMemory();
        ret = SQ_ERROR;
    }
    _nnativecalls--;
    bool ok = true;
    // The native's return tells what it left: the suspend flag or a positive count means the value
    // on top is its result, a negative count is an error, and zero gives null.
    if (ret == SQ_SUSPEND_FLAG) {
        suspend = true;
        retval = _stack[static_cast<size_t>(_top - 1)];
    } else if (ret < 0) {
        ok = false;
    } else if (ret != 0) {
        retval = _stack[static_cast<size_t>(_top - 1)];
    } else {
        retval.Null();
    }
    SQInteger nativetop = _top;
    _stackbase = oldstackbase;
    _top = oldtop;
    _callsstacksize--;
    _callsstack[static_cast<size_t>(_callsstacksize)]._closure.Null();
    ci = _callsstacksize ? &_callsstack[static_cast<size_t>(_callsstacksize - 1)] : nullptr;
    // The arguments and whatever the native pushed are dead now (deterministic release).
    for (SQInteger i = stackbase; i < nativetop; i++) _stack[static_cast<size_t>(i)].Null();
    if (!ok) {
        SQObjectPtr err = _lasterror;
        Raise_Error(err);
    }
    return ok;
}

// Calls a script function, a native or a class on nparams arguments at stackbase and runs it to
// its end here. A class yields a new instance as outres; its constructor runs with the instance as
// `this` and its result is dropped.
bool SQVM::Call(const SQObjectPtr &closure0, SQInteger nparams, SQInteger stackbase, SQObjectPtr &outres,
                SQBool raiseerror) {
    SQObjectPtr closure = closure0;
    switch (sq_type(closure)) {
    // The script function's result comes back through outres.
    case OT_CLOSURE: return Execute(closure, _top - nparams, nparams, stackbase, outres, raiseerror);
    case OT_NATIVECLOSURE: {
        bool suspend;
        return CallNative(_nativeclosure(closure), nparams, stackbase, outres, suspend);
    }
    case OT_CLASS: {
        SQObjectPtr constr, temp;
        CreateClassInstance(_class(closure), outres, constr);
        if (sq_type(constr) != OT_NULL) {
            _stack[static_cast<size_t>(stackbase)] = outres;
            return Call(constr, nparams, stackbase, temp, raiseerror);
        }
        return true;
    }
    default: return false;
    }
}

// Calls the error handler with the root table and the error, dropping its result.
void SQVM::CallErrorHandler(const SQObjectPtr &error) {
    // An error inside the handler does not call it again. Without room for its call (memory gone) the
    // handler is not called.
    if (sq_type(_errorhandler) == OT_NULL || _inerrorhandler || !EnsureStack(_top + 4)) return;
    struct InHandler {
        bool &flag;
        explicit InHandler(bool &flag) : flag(flag) { flag = true; }
        ~InHandler() { flag = false; }
    } inhandler(_inerrorhandler);
    SQObjectPtr out, e = error;
    Push(_roottable);
    Push(e);
    Call(_errorhandler, 2, _top - 2, out, SQFalse);
    Pop(2);
}

// Calls the debug hook with the root table, the event type, the source name, the line and the
// function name. Only script frames report events.
void SQVM::CallDebugHook(SQInteger type, SQInteger forcedline) {
    SQInteger nparams = 5;
    // Without room for its call (memory gone) the hook misses the event.
    if (!ci || sq_type(ci->_closure) != OT_CLOSURE || !EnsureStack(_top + nparams + 1)) return;
    // Calls the hook makes see this flag and send no events of their own.
    _debughook_running = true;
    SQFunctionProto *func = _closure(ci->_closure)->Proto();
    SQObjectPtr temp;
    // The line comes from the running frame's saved instruction offset, unless the caller gives
    // one.
    SQInteger line = forcedline ? forcedline
                                : func->GetLine(static_cast<SQInteger>(ci->_ip - func->_instructions.data()));
    // A copy is called, since the hook may change _debughook.
    SQObjectPtr hook = _debughook;
    Push(_roottable);
    Push(SQObjectPtr(type));
    Push(func->_sourcename);
    Push(SQObjectPtr(line));
    Push(func->_name);
    Call(hook, nparams, _top - nparams, temp, SQFalse);
    Pop(nparams);
    _debughook_running = false;
}

// Makes a closure of func, capturing each outer value at this moment. A symbol is looked up on the
// frame's `this`, with the root table as a fallback; a local is copied from its register; an outer
// is taken from the running closure. Default parameter values are copied from the registers func
// names.
bool SQVM::CLOSURE_OP(SQObjectPtr &target, SQFunctionProto *func) {
    SQObjectPtr nc(SQClosure::Create(_sharedstate, func));
    SQClosure *closure = _closure(nc);
    size_t nouters = func->_outervalues.size();
    closure->_outervalues.reserve(nouters);
    for (size_t i = 0; i < nouters; i++) {
        SQOuterVar &v = func->_outervalues[i];
        switch (v._type) {
        case otSYMBOL: {
            // this is copied because Get may call a metamethod that moves the stack.
            SQObjectPtr val, self = _stack[static_cast<size_t>(_stackbase)];
            if (!Get(self, v._src, val, false, true)) {
                Raise_IdxError(v._src);
                return false;
            }
            closure->_outervalues.push_back(val);
            break;
        }
        case otLOCAL: closure->_outervalues.push_back(_stack[static_cast<size_t>(_stackbase + _integer(v._src))]); break;
        case otOUTER:
            closure->_outervalues.push_back(_closure(ci->_closure)->_outervalues[static_cast<size_t>(_integer(v._src))]);
            break;
        }
    }
    for (SQInteger reg : func->_defaultparams) closure->_defaultparams.push_back(_stack[static_cast<size_t>(_stackbase + reg)]);
    target = nc;
    return true;
}

// Reads variable argument index from the running frame: a number from 0 to the count minus one;
// any other index, or a frame without variable arguments, is an error.
bool SQVM::GETVARGV_OP(SQObjectPtr &target, const SQObjectPtr &index) {
    if (ci->_vargs_size == 0) {
        Raise_Error("the function doesn't have var args");
        return false;
    }
    if (!sq_isnumeric(index)) {
        Raise_Error("indexing 'vargv' with %s", GetTypeName(index));
        return false;
    }
    SQInteger idx = sqToInteger(index);
    if (idx < 0 || idx >= ci->_vargs_size) {
        Raise_Error("vargv index out of range");
        return false;
    }
    target = _vargsstack[static_cast<size_t>(ci->_vargs_base + idx)];
    return true;
}

// Makes a class, with an optional base class and attributes taken from the registers given; -1
// means no base and SQ_NO_OPERAND no attributes.
bool SQVM::CLASS_OP(SQObjectPtr &target, SQInteger baseclass, SQInteger attributes) {
    SQClass *base = nullptr;
    SQObjectPtr attrs;
    if (baseclass != -1) {
        const SQObjectPtr &b = _stack[static_cast<size_t>(_stackbase + baseclass)];
        if (sq_type(b) != OT_CLASS) {
            Raise_Error("trying to inherit from a %s", GetTypeName(b));
            return false;
        }
        base = _class(b);
    }
    if (attributes != SQ_NO_OPERAND) attrs = _stack[static_cast<size_t>(_stackbase + attributes)];
    SQObjectPtr cls(SQClass::Create(_sharedstate, base));
    // When the new class has an _inherited metamethod it is called with the class and the
    // attributes; its result and any error it raises are dropped, and _lasterror is put back.
    if (sq_type(_class(cls)->_metamethods[MT_INHERITED]) != OT_NULL) {
        SQObjectPtr ret, mm = _class(cls)->_metamethods[MT_INHERITED], err = _lasterror;
        Push(cls);
        Push(attrs);
        Call(mm, 2, _top - 2, ret, SQFalse);
        Pop(2);
        _lasterror = err;
    }
    _class(cls)->_attributes = attrs;
    target = cls;
    return true;
}

// The general CALL: the value in register callee called with nargs arguments from register
// argbase, its result for register target. A script function enters its frame (Ran: the running
// frame changed); anything else runs to its end here.
SQCallOutcome SQVM::CallInstruction(SQInteger target, SQInteger callee, SQInteger argbase, SQInteger nargs,
                                    SQObjectPtr &suspendvalue) {
    // stk is valid only until the first call below: a call may move the stack.
    SQObjectPtr *stk = _stack.data() + _stackbase;
    // A script function below the callee's frame (all compiled code): the frame takes its own
    // reference, so no copy is needed.
    if (sq_type(stk[callee]) == OT_CLOSURE && callee < argbase && !_closure(stk[callee])->Proto()->_bgenerator) {
        return StartCall(_closure(stk[callee]), target, nargs, _stackbase + argbase, false) ? SQCallOutcome::Ran
                                                                                            : SQCallOutcome::Failed;
    }
    // Any other callee is copied: its cell may lie inside the new frame, whose cells StartCall
    // writes, or may be moved by a call.
    SQObjectPtr clo = stk[callee];
    switch (sq_type(clo)) {
    case OT_CLOSURE:
        if (_closure(clo)->Proto()->_bgenerator) {
            // A generator function's call makes a generator. The frame is entered, Yield runs with
            // it in place, the frame is left again, and the caller's target gets the generator.
            SQObjectPtr gen(SQGenerator::Create(_sharedstate, _closure(clo)));
            if (!StartCall(_closure(clo), target, nargs, _stackbase + argbase, false) || !_generator(gen)->Yield(this)) {
                return SQCallOutcome::Failed;
            }
            LeaveFrame();
            _stack[static_cast<size_t>(_stackbase + target)] = gen;
            return SQCallOutcome::Ran;
        }
        return StartCall(_closure(clo), target, nargs, _stackbase + argbase, false) ? SQCallOutcome::Ran
                                                                                    : SQCallOutcome::Failed;
    case OT_NATIVECLOSURE: {
        bool suspend;
        SQObjectPtr ret;
        // A native runs to its end here; suspension hands its value back to Execute, which stops
        // the thread.
        if (!CallNative(_nativeclosure(clo), nargs, _stackbase + argbase, ret, suspend)) return SQCallOutcome::Failed;
        if (suspend) {
            suspendvalue = ret;
            return SQCallOutcome::Suspended;
        }
        _stack[static_cast<size_t>(_stackbase + target)] = std::move(ret);
        return SQCallOutcome::Ran;
    }
    case OT_CLASS: return ConstructInstance(_class(clo), target, argbase, nargs);
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr closure;
        if (GetMetaMethod(clo, MT_CALL, closure)) {
            // Room for the callee, the arguments and one spare cell, checked before the pushes.
            if (!RoomOnStack(_top + nargs + 2)) return SQCallOutcome::Failed;
            Push(clo);
            // The arguments are copied above the top, after the callee, which is the metamethod's
            // `this`; the original cells stay as they are.
            for (SQInteger i = 0; i < nargs; i++) Push(_stack[static_cast<size_t>(_stackbase + argbase + i)]);
            SQObjectPtr ret;
            bool ok = Call(closure, nargs + 1, _top - (nargs + 1), ret, SQFalse);
            Pop(nargs + 1);
            if (ok) {
                _stack[static_cast<size_t>(_stackbase + target)] = std::move(ret);
                return SQCallOutcome::Ran;
            }
            // A failing metamethod counts as absent.
        }
    }
        [[fallthrough]];
    default:
        Raise_Error("attempt to call '%s'", GetTypeName(clo));
        return SQCallOutcome::Failed;
    }
}

// A call of a class from script code: a new instance for register target, then the constructor
// (if any) with the nargs arguments from register argbase, `this` being the instance.
SQCallOutcome SQVM::ConstructInstance(SQClass *cls, SQInteger target, SQInteger argbase, SQInteger nargs) {
    SQObjectPtr inst, ctor;
    CreateClassInstance(cls, inst, ctor);
    // The instance replaces the class in the `this` cell, in front of the arguments.
    _stack[static_cast<size_t>(_stackbase + argbase)] = inst;
    if (sq_type(ctor) == OT_CLOSURE && !_closure(ctor)->Proto()->_bgenerator) {
        // The constructor runs as an ordinary script call whose result is dropped. Its cells die
        // when it returns, so when the result register is among them (a class held in a local)
        // the arguments move up past it first.
        SQInteger base = argbase;
        // When target is argbase or above, the constructor frame would null it on return. The
        // arguments move up past it first: with argbase 3, nargs 2 and target 4, base becomes 5,
        // cells 3 and 4 move to 5 and 6, cell 4 gets the instance, and the frame starts at 5.
        if (target >= argbase) {
            base = target + 1;
            if (!RoomOnStack(_stackbase + base + nargs)) return SQCallOutcome::Failed;
            SQObjectPtr *stk = _stack.data() + _stackbase;
            // Copied from the last down, since the ranges can overlap and the destination is
            // higher.
            for (SQInteger n = nargs; n-- > 0;) stk[base + n] = std::move(stk[argbase + n]);
        }
        _stack[static_cast<size_t>(_stackbase + target)] = inst;
        // The constructor's result is dropped: its target is -1.
        return StartCall(_closure(ctor), -1, nargs, _stackbase + base, false) ? SQCallOutcome::Ran : SQCallOutcome::Failed;
    }
    if (sq_type(ctor) != OT_NULL) {
        SQObjectPtr ret;
        // A native or other constructor runs to its end here through Call.
        if (!Call(ctor, nargs, _stackbase + argbase, ret, SQFalse)) return SQCallOutcome::Failed;
    }
    _stack[static_cast<size_t>(_stackbase + target)] = inst;  // after the call: a native call clears its argument cells
    return SQCallOutcome::Ran;
}

// A member of a table or class body (NEWSLOTA): a class's _newmember metamethod gets it first
// (attributes too); when there is none or it fails, the slot is made and the attributes stored.
bool SQVM::NEWSLOTA_OP(SQInteger flags, const SQObjectPtr &self0, const SQObjectPtr &key0, const SQObjectPtr &val0,
                       const SQObjectPtr &attrs0) {
    // Copies, since the metamethod call may move the stack the arguments live in.
    SQObjectPtr self = self0, key = key0, val = val0, attrs = attrs0;
    if (sq_type(self) == OT_CLASS && sq_type(_class(self)->_metamethods[MT_NEWMEMBER]) != OT_NULL) {
        SQObjectPtr mm = _class(self)->_metamethods[MT_NEWMEMBER], ret;
        // Room for four pushes and one spare cell.
        if (!RoomOnStack(_top + 5)) return false;
        Push(self);
        Push(key);
        Push(val);
        Push(attrs);
        bool ok = Call(mm, 4, _top - 4, ret, SQFalse);
        Pop(4);
        // A _newmember that fails counts as absent: the slot is made directly.
        if (ok) return true;
    }
    if (!NewSlot(self, key, val, (flags & NEW_SLOT_STATIC_FLAG) != 0)) return false;
    // Attributes are stored only when the flag is set and self is a class.
    if ((flags & NEW_SLOT_ATTRIBUTES_FLAG) && sq_type(self) == OT_CLASS) _class(self)->SetAttributes(key, attrs);
    return true;
}

// Reads key from self, applies op with incr, writes the result back, and gives the old value for a
// postfix operator or the new one otherwise: with a slot holding 5 and incr 1, x.a++ gives 5 and
// ++x.a gives 6. A missing key is an index error; the outcome of the write is not checked.
bool SQVM::DerefInc(SQInteger op, SQObjectPtr &target, const SQObjectPtr &self0, const SQObjectPtr &key0,
                    const SQObjectPtr &incr0, bool postfix) {
    SQObjectPtr self = self0, key = key0, incr = incr0, tmp, res;
    if (!Get(self, key, tmp, false, true)) {
        Raise_IdxError(key);
        return false;
    }
    if (!ARITH_OP(static_cast<SQUnsignedInteger>(op), res, tmp, incr)) return false;
    Set(self, key, res, true);
    target = postfix ? tmp : res;
    return true;
}

// One step of foreach. Register keyreg takes the key, keyreg + 1 the value and keyreg + 2 the
// iteration position. jump is exitpos when iteration ends, 1 to skip the instruction after
// FOREACH, and 0 when a generator was resumed and its frame now runs.
bool SQVM::FOREACH_OP(SQInteger container, SQInteger keyreg, SQInteger exitpos, SQInteger &jump, bool &resumed) {
    resumed = false;
    SQObjectPtr o1 = _stack[static_cast<size_t>(_stackbase + container)];
    SQObjectPtr refpos = _stack[static_cast<size_t>(_stackbase + keyreg + 2)];
    SQObjectPtr key, val;
    SQInteger nrefidx = -1;
    switch (sq_type(o1)) {
    // Next gives the position after refpos, or -1 at the end.
    case OT_TABLE: nrefidx = _table(o1)->Next(refpos, key, val); break;
    case OT_ARRAY: nrefidx = _array(o1)->Next(refpos, key, val); break;
    case OT_STRING: nrefidx = _string(o1)->Next(refpos, key, val); break;
    case OT_CLASS: nrefidx = _class(o1)->Next(refpos, key, val); break;
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr closure;
        // Userdata and instances iterate only through _nexti.
        if (!GetMetaMethod(o1, MT_NEXTI, closure)) {
            if (sq_type(o1) == OT_USERDATA && !_userdata(o1)->_delegate) {
                Raise_Error("cannot iterate userdata");
            } else {
                Raise_Error("_nexti failed");
            }
            return false;
        }
        SQObjectPtr itr;
        Push(o1);
        Push(refpos);
        // _nexti gets the object and the previous key and gives the next key, or null at the end;
        // the value is then read with Get.
        if (!CallMetaMethod(o1, MT_NEXTI, 2, itr)) {
            Raise_Error("_nexti failed");
            return false;
        }
        _stack[static_cast<size_t>(_stackbase + keyreg)] = itr;
        _stack[static_cast<size_t>(_stackbase + keyreg + 2)] = itr;
        if (sq_type(itr) == OT_NULL) {
            jump = exitpos;
            return true;
        }
        if (!Get(o1, itr, val, false, false)) {
            Raise_Error("_nexti returned an invalid idx");
            return false;
        }
        _stack[static_cast<size_t>(_stackbase + keyreg + 1)] = val;
        jump = 1;
        return true;
    }
    case OT_GENERATOR: {
        // Generators: a dead one ends the loop, a suspended one is resumed with its result written
        // to keyreg + 1, and a running one is an error.
        SQGenerator *g = _generator(o1);
        if (g->_state == SQGenerator::eDead) {
            jump = exitpos;
            return true;
        }
        if (g->_state == SQGenerator::eSuspended) {
            SQInteger idx = 0;
            // The key counts the values produced: 0 first, then the previous count plus one.
            if (sq_type(refpos) == OT_INTEGER) idx = _integer(refpos) + 1;
            _stack[static_cast<size_t>(_stackbase + keyreg)] = SQObjectPtr(idx);
            _stack[static_cast<size_t>(_stackbase + keyreg + 2)] = SQObjectPtr(idx);
            if (!g->Resume(this, keyreg + 1)) return false;
            resumed = true;
            jump = 0;
            return true;
        }
        Raise_Error("resuming active generator");
        return false;
    }
    default:
        Raise_Error("cannot iterate %s", GetTypeName(o1));
        return false;
    }
    if (nrefidx == -1) {
        jump = exitpos;
        return true;
    }
    _stack[static_cast<size_t>(_stackbase + keyreg)] = key;
    _stack[static_cast<size_t>(_stackbase + keyreg + 1)] = val;
    _stack[static_cast<size_t>(_stackbase + keyreg + 2)] = SQObjectPtr(nrefidx);
    jump = 1;
    return true;
}

// The plain script call, the one compiled code makes nearly always: the exact argument count, no
// weak environment to bind, no debug hook, and room for the frame without growing anything. Enters
// the frame as StartCall would and gives true; otherwise changes nothing and gives false, leaving
// every other case (and every error) to StartCall.
[[gnu::always_inline]] static inline bool sqEnterPlainCall(SQVM *v, SQClosure *closure, SQInteger target, SQInteger nargs,
                                                          SQInteger stackbase) {
    // Any case this function does not handle returns false before anything is written.
    SQFunctionProto *func = closure->Proto();
    SQInteger newtop = stackbase + func->_stacksize;
    if (static_cast<SQInteger>(func->_parameters.size()) != nargs || sq_type(closure->_env) == OT_WEAKREF ||
        sq_type(v->_debughook) != OT_NULL || newtop > SQValueStack::kScriptLimit || v->_budget <= 0 ||
        v->_callsstacksize >= kMaxCallDepth ||
        v->_callsstack.data() + v->_callsstacksize == v->_callsstack.data() + v->_callsstack.size() ||
        SQVM::FrameStackNeed(stackbase, func->_stacksize) > static_cast<SQInteger>(v->_stack.size())) {
        return false;
    }
    // The budget check above requires at least one unit, so this never takes it below zero.
    v->_budget--;
    SQCallInfo &c = v->_callsstack[static_cast<size_t>(v->_callsstacksize++)];
    c._generator = nullptr;
    c._etraps = 0;
    c._prevstkbase = stackbase - v->_stackbase;
    c._target = target;
    c._prevtop = v->_top - v->_stackbase;
    c._ncalls = 1;
    c._root = false;
    c._vargs_size = 0;
    // No variable arguments: the base is simply the current end of _vargsstack.
    c._vargs_base = static_cast<SQInteger>(v->_vargsstack.size());
    // As in StartCall: the count is raised before the slot's old closure is released.
    closure->_uiRef++;
    sqReleaseRaw(c._closure._type == OT_NULL ? nullptr : c._closure._unVal.pRefCounted);
    c._closure._type = OT_CLOSURE;
    c._closure._unVal.raw = 0;
    c._closure._unVal.pClosure = closure;
    c._literals = func->_literals.data();
    c._ip = func->_instructions.data();
    v->ci = &c;
    // Registers beyond the arguments start out null (usually they are already).
    SQObjectPtr *cells = v->_stack.data();
    for (SQInteger i = stackbase + nargs; i < newtop; i++) {
        // Cells that are already null are not written.
        if (sq_type(cells[i]) != OT_NULL) cells[i].Null();
    }
    v->_top = newtop;
    v->_stackbase = stackbase;
    return true;
}

// Return of a plain frame (called from script, no generator, traps, varargs or debug hook): what
// Return and LeaveFrame do for it, in the same order. retreg is the returned register or -1.
[[gnu::always_inline]] static inline bool sqLeavePlainFrame(SQVM *v, SQInteger retreg) {
    // Handles only a frame that needs nothing but moving its result; anything else returns false
    // with nothing changed, leaving the frame to Return.
    SQCallInfo *f = v->ci;
    // A root frame's return ends Execute, so it must go through the general path.
    if (f->_generator || f->_etraps != 0 || f->_root || f->_vargs_size != 0 || sq_type(v->_debughook) != OT_NULL) {
        return false;
    }
    SQObjectPtr *cells = v->_stack.data();
    SQInteger first = v->_stackbase, last_top = v->_top;
    SQInteger callerbase = first - f->_prevstkbase;
    SQInteger target = f->_target;
    // The result's reference moves out of its register with no count change: the register is made
    // null by hand, so the nulling loop below does not release it.
    SQObject ret = sqMakeNull();
    if (retreg >= 0) {
        SQObjectPtr &r = cells[first + retreg];
        ret = r;
        r._type = OT_NULL;
        r._unVal.raw = 0;
    }
    SQInteger css = --v->_callsstacksize;
    f->_closure.Null();
    v->_stackbase = callerbase;
    v->_top = callerbase + f->_prevtop;
    // The frame is not a root, so a caller's frame lies below it.
    v->ci = &v->_callsstack[static_cast<size_t>(css - 1)];
    while (last_top > first) cells[--last_top].Null();
    // The result takes over the target cell, and the cell's old value is released only once the
    // cell holds the new one; with no target, the result is released.
    if (target != -1) {
        SQObjectPtr &t = cells[callerbase + target];
        SQObject old = t;
        t._type = ret._type;
        t._unVal = ret._unVal;
        sqRelease(old);
    } else {
        sqRelease(ret);
    }
    return true;
}

// Integer comparison of CMP (operands in instruction order: a is arg2's register, b is arg1's).
[[gnu::always_inline]] static inline bool sqIntCompare(SQInteger op, SQInteger a, SQInteger b) {
    // Compares by the sign of the difference of the two operands.
    SQInteger d = sqWrapSub(a, b);
    return op == CMP_G ? d > 0 : op == CMP_GE ? d >= 0 : op == CMP_L ? d < 0 : d <= 0;
}

// Dispatch of both loops: a label table (generated from the opcode list) where the compiler has
// computed goto, a switch elsewhere or when SQ_PORTABLE_DISPATCH is defined.
#if defined(__GNUC__) && !defined(SQ_PORTABLE_DISPATCH)
#define SQ_COMPUTED_GOTO 1
#else
// Without computed goto both loops dispatch through a switch.
#define SQ_COMPUTED_GOTO 0
#endif

// Fast-loop handlers are written once, as FAST_OP(name): ..., and end with FAST_NEXT (on to the
// following instruction), FAST_RESUME (ip already placed) or a return. With computed goto each
// handler dispatches the next instruction itself, so every handler's jump is predicted on its own.
#if SQ_COMPUTED_GOTO
#define FAST_LABEL_ADDRESS(name, number) &&F_OP_##name,
#define FAST_OP(name) F_OP_##name
// Reads the instruction at ip and jumps to its handler; an opcode beyond the table goes to the
// unknown-opcode handler, which returns it.
#define FAST_RESUME()                                                              \
    {                                                                              \
        i = *ip;                                                                   \
        goto *(i.op < SQ_OPCODE_COUNT ? kFastLabels[i.op] : &&F_UNKNOWN_OP); \
    }
#define FAST_UNKNOWN_OP F_UNKNOWN_OP
#else
// Under the switch, continue re-enters the loop, which reads the instruction at ip.
#define FAST_OP(name) case _OP_##name
#define FAST_RESUME() continue
#define FAST_UNKNOWN_OP default
#endif
// Steps ip to the next instruction before dispatching it.
#define FAST_NEXT() \
    {               \
        ++ip;       \
        FAST_RESUME(); \
    }

// The common instructions on their fast paths, in a function of its own so that the instruction
// pointer and the frame stay in registers (the full interpreter loop has too many calls for
// that). Runs from ip until an instruction needs anything more (another operand kind, a call out,
// an error, a hook, a spent budget) and returns that instruction, not executed: the full loop
// runs it. Calls and returns of plain script frames are made here too; ci->_ip of the running
// frame is only brought up to date when a call leaves it.
[[gnu::noinline]] static SQInstruction *sqRunFast(SQVM *v, SQInstruction *ip) {
    // stk and lits are the running frame's; they are found again after each call or return. The
    // handlers here neither push nor call out, so the stack cannot move under stk.
    SQObjectPtr *stk = v->_stack.data() + v->_stackbase;
    SQObjectPtr *lits = v->ci->_literals;
    SQInstruction i;
#if SQ_COMPUTED_GOTO
    // One label per opcode, in opcode order, so kFastLabels[op] is op's handler.
    static void *const kFastLabels[SQ_OPCODE_COUNT] = {SQ_OPCODES(FAST_LABEL_ADDRESS)};
    FAST_RESUME();
#else
    for (;;) {
        i = *ip;
        switch (i.op) {
#endif
        // While a debug hook is set, every line goes to the general path, which calls the hook.
        FAST_OP(LINE):
            if (sq_type(v->_debughook) != OT_NULL) return ip;
            FAST_NEXT();
        FAST_OP(LOAD):
            stk[i._arg0] = lits[i._arg1];
            FAST_NEXT();
        // A load followed by an ARITH or a CMP runs that instruction directly.
        FAST_OP(LOADINT):
            stk[i._arg0].SetInteger(i._arg1);
            // An operand for the next instruction: go straight to it (a predictable branch
            // instead of a dispatch).
            if (ip[1].op == _OP_ARITH) {
                i = *++ip;
                goto arith;
            }
            if (ip[1].op == _OP_CMP) {
                i = *++ip;
                goto compare;
            }
            FAST_NEXT();
        FAST_OP(LOADFLOAT): {
            SQFloat f;
            // The float's bits are carried in the operand.
            std::memcpy(&f, &i._arg1, sizeof(f));
            stk[i._arg0].SetFloat(f);
            if (ip[1].op == _OP_ARITH) {
                i = *++ip;
                goto arith;
            }
            if (ip[1].op == _OP_COMPARITHL) {
                i = *++ip;
                goto local_compound;
            }
            FAST_NEXT();
        }
        FAST_OP(DLOAD):
            stk[i._arg0] = lits[i._arg1];
            stk[i._arg2] = lits[i._arg3];
            FAST_NEXT();
        FAST_OP(MOVE):
            stk[i._arg0] = stk[i._arg1];
            FAST_NEXT();
        FAST_OP(DMOVE):
            stk[i._arg0] = stk[i._arg1];
            stk[i._arg2] = stk[i._arg3];
            FAST_NEXT();
        // Nulls arg1 registers, starting at arg0.
        FAST_OP(LOADNULLS):
            for (SQInteger n = 0; n < i._arg1; n++) stk[i._arg0 + n].Null();
            FAST_NEXT();
        FAST_OP(LOADBOOL):
            stk[i._arg0].SetBool(i._arg1 != 0);
            FAST_NEXT();
        FAST_OP(LOADROOTTABLE):
            stk[i._arg0] = v->_roottable;
            FAST_NEXT();
        FAST_OP(LOADFREEVAR):
            stk[i._arg0] = _closure(v->ci->_closure)->_outervalues[static_cast<size_t>(i._arg1)];
            FAST_NEXT();
        FAST_OP(EQ):
        FAST_OP(NE): {
            // arg3 chooses a literal or a register as the second operand; arg2 is the first.
            bool res = SQVM::IsEqual(stk[i._arg2], i._arg3 != 0 ? lits[i._arg1] : stk[i._arg1]);
            stk[i._arg0].SetBool(i.op == _OP_EQ ? res : !res);
            FAST_NEXT();
        }
        FAST_OP(NOT):
            stk[i._arg0].SetBool(SQVM::IsFalse(stk[i._arg1]));
            FAST_NEXT();
        FAST_OP(ARITH):
        arith: {
            SQObject r;
            // Operands in instruction order: arg2 is the left one, arg1 the right. Anything but
            // integer with integer or float with float goes to the general path.
            if (!sqFastArith(i._arg3, stk[i._arg2], stk[i._arg1], r)) return ip;
            stk[i._arg0].SetScalar(r);
            FAST_NEXT();
        }
        FAST_OP(BITW): {
            const SQObjectPtr &a = stk[i._arg2], &b = stk[i._arg1];
            SQInteger r;
            // Any non-integer operand, or an unknown kind, goes to the general path, which raises
            // the error.
            if (sq_type(a) != OT_INTEGER || sq_type(b) != OT_INTEGER || !sqIntBitwise(i._arg3, _integer(a), _integer(b), r)) {
                return ip;
            }
            stk[i._arg0].SetInteger(r);
            FAST_NEXT();
        }
        FAST_OP(POSTFOREACH): {
            const SQObjectPtr &g = stk[i._arg0];
            // A dead generator jumps ahead by arg1; FAST_NEXT adds the last step, so arg1 = 5
            // moves ip by 5 in all.
            if (sq_type(g) == OT_GENERATOR && _generator(g)->_state == SQGenerator::eDead) ip += (i._arg1 - 1);
            FAST_NEXT();
        }
        FAST_OP(COMPARITHL):
        local_compound: {
            SQObject r;
            // The local in arg1 is the left operand, and the result goes to both the target and
            // the local.
            if (!sqFastArith(i._arg3, stk[i._arg1], stk[i._arg2], r)) return ip;
            stk[i._arg0].SetScalar(r);
            stk[i._arg1].SetScalar(r);
            FAST_NEXT();
        }
        FAST_OP(INCL):
        FAST_OP(PINCL): {
            SQObjectPtr &var = stk[i._arg1];
            // Only integers step here; floats and other types go to the general path. The step is
            // a signed byte: 255 means -1.
            if (sq_type(var) != OT_INTEGER) return ip;
            SQInteger old = _integer(var);
            SQInteger res = sqWrapAdd(old, static_cast<signed char>(i._arg3));
            stk[i._arg0].SetInteger(i.op == _OP_INCL ? res : old);
            var.SetInteger(res);
            // The step of a for loop: its jump back follows.
            if (ip[1].op == _OP_JMP) {
                i = *++ip;
                goto jump;
            }
            FAST_NEXT();
        }
        FAST_OP(CMP):
        compare: {
            const SQObjectPtr &a = stk[i._arg2], &b = stk[i._arg1];
            // Only integers compare here; any other pair goes to the general path.
            if (sq_type(a) != OT_INTEGER || sq_type(b) != OT_INTEGER) return ip;
            const SQInstruction &next = ip[1];
            // Fused only when the next instruction is a JZ on this result's register.
            bool fused = next.op == _OP_JZ && next._arg0 == i._arg0;
            // A fused backward jump with the budget spent hands the CMP back, and the general path
            // then runs the CMP and the JZ, spending the budget there.
            if (fused && next._arg1 < 0 && v->_budget <= 0) return ip;
            bool r = sqIntCompare(i._arg3, _integer(a), _integer(b));
            stk[i._arg0].SetBool(r);
            // A loop or if test: the JZ on this result runs here, saving its dispatch.
            if (fused) {
                // ip moves onto the JZ; when the test is false it jumps by the JZ's offset, and
                // FAST_NEXT adds one step past it.
                ip++;
                if (!r) {
                    ip += next._arg1;
                    if (next._arg1 < 0) v->_budget--;
                }
            }
            FAST_NEXT();
        }
        FAST_OP(JMP):
        jump:
            // A backward jump with the budget spent hands the JMP back with the budget put back,
            // so the general path spends the same unit: at 0 the test passes, the budget goes to
            // -1, and it returns to 0.
            if (i._arg1 < 0 && v->_budget-- <= 0) {
                v->_budget++;
                return ip;
            }
            ip += i._arg1;
            FAST_NEXT();
        FAST_OP(JZ):
        FAST_OP(JNZ):
        FAST_OP(AND):
        FAST_OP(OR): {
            // JZ and JNZ test register arg0; AND and OR test arg2, copying it to arg0 when they
            // jump.
            const SQObjectPtr &t = stk[(i.op == _OP_JZ || i.op == _OP_JNZ) ? i._arg0 : i._arg2];
            bool jump = (i.op == _OP_JZ || i.op == _OP_AND) ? SQVM::IsFalse(t) : !SQVM::IsFalse(t);
            if (!jump) FAST_NEXT();
            // As for JMP: a backward jump with the budget spent is left to the general path.
            if (i._arg1 < 0 && v->_budget <= 0) return ip;
            if (i._arg1 < 0) v->_budget--;
            if (i.op == _OP_AND || i.op == _OP_OR) stk[i._arg0] = t;
            ip += i._arg1;
            FAST_NEXT();
        }
        FAST_OP(GET): {
            const SQObjectPtr &o = stk[i._arg1], &k = stk[i._arg2];
            // An unsigned compare also sends negative indexes to the general path: -1 becomes the
            // largest value. Only arrays with integer indexes are handled here.
            if (sq_type(o) != OT_ARRAY || sq_type(k) != OT_INTEGER ||
                static_cast<SQUnsignedInteger>(_integer(k)) >= static_cast<SQUnsignedInteger>(_array(o)->Size())) {
                return ip;
            }
            // A weak reference held in the array gives its referent.
            stk[i._arg0] = sqDerefWeak(_array(o)->_values[static_cast<size_t>(_integer(k))]);
            FAST_NEXT();
        }
        FAST_OP(SET): {
            const SQObjectPtr &o = stk[i._arg1], &k = stk[i._arg2];
            if (sq_type(o) != OT_ARRAY || sq_type(k) != OT_INTEGER ||
                static_cast<SQUnsignedInteger>(_integer(k)) >= static_cast<SQUnsignedInteger>(_array(o)->Size())) {
                return ip;
            }
            // Only in-range array elements are written here; anything else, out-of-range indexes
            // included, takes the general path.
            _array(o)->_values[static_cast<size_t>(_integer(k))] = stk[i._arg3];
            if (i._arg0 != i._arg3) stk[i._arg0] = stk[i._arg3];
            FAST_NEXT();
        }
        FAST_OP(GETK): {
            // A slot of the table or instance itself: what Get finds first, without a call out.
            // val's scope ends before the dispatch: a computed goto may not leave it.
            {
                const SQObjectPtr &o = stk[i._arg2];
                SQObjectPtr val;
                // A table slot holding a weak reference takes the general path, which follows it.
                if (!((sq_type(o) == OT_TABLE && _table(o)->Get(lits[i._arg1], val) && sq_type(val) != OT_WEAKREF) ||
                      (sq_type(o) == OT_INSTANCE && _instance(o)->Get(lits[i._arg1], val)))) {
                    return ip;
                }
                stk[i._arg0] = std::move(val);
            }
            FAST_NEXT();
        }
        FAST_OP(PREPCALL):
        FAST_OP(PREPCALLK): {
            {
                // The same lookup as GETK, with a literal key for PREPCALLK and a register key
                // otherwise. Classes take the general path, which chooses a different `this`.
                const SQObjectPtr &key = i.op == _OP_PREPCALLK ? lits[i._arg1] : stk[i._arg1];
                const SQObjectPtr &o = stk[i._arg2];
                SQObjectPtr fn;
                if (!((sq_type(o) == OT_TABLE && _table(o)->Get(key, fn) && sq_type(fn) != OT_WEAKREF) ||
                      (sq_type(o) == OT_INSTANCE && _instance(o)->Get(key, fn)))) {
                    return ip;
                }
                // arg3 receives the object, which becomes the call's `this`.
                stk[i._arg3] = o;
                stk[i._arg0] = std::move(fn);
            }
            FAST_NEXT();
        }
        FAST_OP(CALL): {
            const SQObjectPtr &fn = stk[i._arg1];
            // The same conditions as the first case of CallInstruction: a non-generator script
            // closure below its arguments.
            if (sq_type(fn) != OT_CLOSURE || i._arg1 >= i._arg2 || _closure(fn)->Proto()->_bgenerator) return ip;
            // The caller resumes just past the CALL: sqLeavePlainFrame, or the general path on
            // return, reads ci->_ip. When the call is not entered here, the general path saves ip
            // again anyway.
            v->ci->_ip = ip + 1;
            if (!sqEnterPlainCall(v, _closure(fn), i._arg0, i._arg3, v->_stackbase + i._arg2)) return ip;
            stk = v->_stack.data() + v->_stackbase;
            lits = v->ci->_literals;
            ip = v->ci->_ip;
            FAST_RESUME();
        }
        FAST_OP(RETURN):
            if (!sqLeavePlainFrame(v, i._arg0 != SQ_NO_OPERAND ? i._arg1 : -1)) return ip;
            stk = v->_stack.data() + v->_stackbase;
            lits = v->ci->_literals;
            ip = v->ci->_ip;
            FAST_RESUME();
        // Everything else runs on the general path.
        FAST_OP(TAILCALL):
        FAST_OP(NEWSLOT):
        FAST_OP(DELETE):
        FAST_OP(VARGC):
        FAST_OP(GETVARGV):
        FAST_OP(NEWTABLE):
        FAST_OP(NEWARRAY):
        FAST_OP(APPENDARRAY):
        FAST_OP(GETPARENT):
        FAST_OP(COMPARITH):
        FAST_OP(INC):
        FAST_OP(PINC):
        FAST_OP(EXISTS):
        FAST_OP(INSTANCEOF):
        FAST_OP(NEG):
        FAST_OP(BWNOT):
        FAST_OP(CLOSURE):
        FAST_OP(YIELD):
        FAST_OP(RESUME):
        FAST_OP(FOREACH):
        FAST_OP(DELEGATE):
        FAST_OP(CLONE):
        FAST_OP(TYPEOF):
        FAST_OP(PUSHTRAP):
        FAST_OP(POPTRAP):
        FAST_OP(THROW):
        FAST_OP(CLASS):
        FAST_OP(NEWSLOTA):
        FAST_UNKNOWN_OP:
            // Handed back unexecuted: the general path runs it.
            return ip;
#if !SQ_COMPUTED_GOTO
        }
    }
#endif
}
#undef FAST_NEXT
#undef FAST_RESUME
#undef FAST_OP
#undef FAST_UNKNOWN_OP
#undef FAST_LABEL_ADDRESS

// ---------------------------------------------------------------------------------------------
// The interpreter loop

// stk is the running frame's first cell. Anything that calls or pushes may move the stack: stk is
// found again after it (RESTK, or _GUARD, which does so), and at the top of the loop.
#define STK(a) stk[(a)]
// Found again after every push or call that may have moved the stack.
#define RESTK() (stk = _stack.data() + _stackbase)
// ip is the running frame's instruction pointer, kept in a local: ci->_ip is brought up to date
// (SAVE_IP) before anything that can look at it or leave the frame (calls, metamethods, errors,
// hooks, allocations), and re-read whenever the frame changes.
#define SAVE_IP() (ci->_ip = ip)
// The frame changed, or its ip was moved through ci: ip is read from ci and the fast loop resumes
// there.
#define FRAME_CHANGED()                       \
    {                                         \
        ip = ci->_ip;                         \
        continue;                             \
    }
// Register arg0, where most instructions put their result.
#define TARGET STK(arg0)
// Spends budget on a backward jump before ip moves: the saved ip is then just past the jump, so the
// watchdog and the error name the jump's own line (the jump's target would name the line before the loop).
#define _SPEND_ON_BACKJUMP(offset)                                                  \
    if ((offset) < 0 && --_budget < 0) {                                           \
        SAVE_IP();                                                                  \
        if (BudgetSpent()) {                                                        \
            Raise_Error("execution budget exhausted");                              \
            goto exception_trap;                                                   \
        }                                                                           \
    }
// A false result has already raised the error; on success stk is found again, since the call may
// have moved the stack.
#define _GUARD(exp)                  \
    {                                \
        if (!(exp)) goto exception_trap; \
        RESTK();                     \
    }

// Dispatch of the general path (chosen above with the fast loop's). Handlers are
// written once, as SQ_OP(name): ..., and end with continue or a jump to exception_trap.
#if SQ_COMPUTED_GOTO
#define SQ_OP_LABEL_ADDRESS(name, number) &&L_OP_##name,
// An opcode beyond the label table goes to the unknown-opcode handler.
#define SQ_DISPATCH(op) goto *((op) < SQ_OPCODE_COUNT ? kLabels[(op)] : &&L_UNKNOWN_OP);
#define SQ_OP(name) L_OP_##name
#define SQ_UNKNOWN_OP L_UNKNOWN_OP
#else
#define SQ_DISPATCH(op) switch (op)
#define SQ_OP(name) case _OP_##name
#define SQ_UNKNOWN_OP default
#endif

// Runs script code for one native level until the root frame returns, a native suspends the
// thread, or an error leaves the root frame. Each Execute is a C++ recursion level, so it counts
// toward the native nesting; SQAutoDec takes the count back on every exit.
bool SQVM::Execute(const SQObjectPtr &closure0, SQInteger target, SQInteger nargs, SQInteger stackbase,
                   SQObjectPtr &outres, SQBool raiseerror, ExecutionType et) {
    if (NativeNestingFull()) {
        Raise_Error("Native stack overflow");
        return false;
    }
    _nnativecalls++;
    SQAutoDec ad(&_nnativecalls);
    // A copy, since closure0 may be a stack cell that a call moves.
    SQObjectPtr closure = closure0;
    // Exception traps pushed by the frames this Execute runs. With none, an error is bound to
    // leave this Execute, so the error handler is called when the error is raised.
    SQInteger traps = 0;
    switch (et) {
    case ET_CALL: {
        SQClosure *c = _closure(closure);
        if (!StartCall(c, target, nargs, stackbase, false)) {
            // A call that fails before its function starts is reported here only when no frame
            // is on the stack; otherwise the error goes on to the enclosing frame.
            if (_callsstacksize == 0 && (raiseerror || _sharedstate->_notifyallexceptions)) {
                CallErrorHandler(_lasterror);
            }
            return false;
        }
        // The root frame's return ends this Execute.
        ci->_root = true;
        // A generator function's call only makes the generator: its frame yields at once and is
        // left, and the generator is the result.
        if (c->Proto()->_bgenerator) {
            SQObjectPtr gen(SQGenerator::Create(_sharedstate, c));
            if (!_generator(gen)->Yield(this)) return false;
            ci->_root = false;
            LeaveFrame();
            outres = gen;
            return true;
        }
        break;
    }
    case ET_RESUME_GENERATOR:
        // The generator's frame comes back on top; the traps it carries count toward this Execute.
        if (!_generator(closure)->Resume(this, target)) return false;
        ci->_root = true;
        traps += ci->_etraps;
        break;
    // Resuming a suspended thread restores the trap count and root flag that the suspending call
    // saved. The throw variant goes straight to unwinding, with _lasterror as the error.
    case ET_RESUME_VM:
    case ET_RESUME_THROW_VM:
        traps = _suspended_traps;
        ci->_root = _suspended_root;
        _suspended = false;
        if (et == ET_RESUME_THROW_VM) goto exception_trap;
        break;
    }

    SQObjectPtr *stk;
    SQInstruction *ip;
#if SQ_COMPUTED_GOTO
    static void *const kLabels[SQ_OPCODE_COUNT] = {SQ_OPCODES(SQ_OP_LABEL_ADDRESS)};
#endif
    // Each pass enters a new try, so that a std::bad_alloc from any handler becomes an ordinary
    // error; after a trap catches an error, execution comes back here.
    for (;;) {
    try {
    // Read from the frame: at the start, after a frame change and after a trap sets the catch
    // point.
    ip = ci->_ip;
    for (;;) {
        // The fast loop runs until an instruction needs more than its fast path; what it hands
        // back runs here, on the general path.
        ip = sqRunFast(this, ip);
        RESTK();
        // Operands are read where used (keeping all four live across the dispatch spills them).
        const SQInstruction _i_ = *ip++;
#define arg0 static_cast<SQInteger>(_i_._arg0)
#define arg1 static_cast<SQInteger>(_i_._arg1)
#define arg2 static_cast<SQInteger>(_i_._arg2)
#define arg3 static_cast<SQInteger>(_i_._arg3)
        SQ_DISPATCH(_i_.op) {
        // The hook gets the line number carried in arg1.
        SQ_OP(LINE):  // handed back only while a debug hook is set
            if (sq_type(_debughook) != OT_NULL && !_debughook_running) {
                SAVE_IP();
                CallDebugHook('l', arg1);
            }
            continue;
        SQ_OP(LOAD):
        SQ_OP(LOADINT):
        SQ_OP(LOADFLOAT):
        SQ_OP(DLOAD):
        SQ_OP(MOVE):
        SQ_OP(DMOVE):
        SQ_OP(LOADNULLS):
        SQ_OP(LOADBOOL):
        SQ_OP(LOADROOTTABLE):
        SQ_OP(LOADFREEVAR):
        SQ_OP(EQ):
        SQ_OP(NE):
        SQ_OP(NOT):
        SQ_OP(POSTFOREACH):
            // Completed by the fast loop every time: never handed back.
            SAVE_IP();
            // Handing one of these back would be an internal error.
            Raise_Error("internal vm error, opcode %d handed back", static_cast<int>(_i_.op));
            goto exception_trap;
        // A tail call reuses the running frame: its variable arguments are dropped, the arguments
        // (`this` included) move down to its base, and StartCall refills it with the caller's
        // target kept.
        SQ_OP(TAILCALL): {
            SAVE_IP();
            SQObjectPtr &t = STK(arg1);
            // A frame with live traps keeps its frame (the traps point into its code).
            if (sq_type(t) == OT_CLOSURE && !_closure(t)->Proto()->_bgenerator && ci->_etraps == 0) {
                SQObjectPtr clo = t;
                for (SQInteger n = 0; n < ci->_vargs_size; n++) _vargsstack.pop_back();
                ci->_vargs_size = 0;
                // arg2 is above the frame's base, so copying upward from 0 reads each source
                // before it is overwritten.
                for (SQInteger i = 0; i < arg3; i++) STK(i) = STK(arg2 + i);
                _GUARD(StartCall(_closure(clo), ci->_target, arg3, _stackbase, true));
                FRAME_CHANGED();
            }
            goto ordinary_call;  // any other callee
        }
        SQ_OP(CALL):
        ordinary_call: {
            SAVE_IP();
            SQObjectPtr ret;
            // On suspension the thread saves its target, root flag and trap count for a later
            // resume, and Execute returns true with the native's value.
            switch (CallInstruction(arg0, arg1, arg2, arg3, ret)) {
            case SQCallOutcome::Failed: goto exception_trap;
            case SQCallOutcome::Suspended:
                _suspended = true;
                _suspended_target = arg0;
                _suspended_root = ci->_root;
                _suspended_traps = traps;
                outres = ret;
                return true;
            case SQCallOutcome::Ran: break;
            }
            // Whether a frame was entered or the call ran to its end, ip is read again from ci,
            // which SAVE_IP set.
            FRAME_CHANGED();
        }
        SQ_OP(PREPCALL):
        SQ_OP(PREPCALLK): {
            // Get may call a metamethod, which may move the stack: key and object are read again
            // after it (a call leaves this frame's registers as they were).
#define PREPCALL_KEY ((_i_.op == _OP_PREPCALLK) ? ci->_literals[arg1] : STK(arg1))
            SAVE_IP();
            SQObjectPtr fn;
            // Found methods are called with the object as `this`, except for a class, whose
            // methods are called with the frame's own `this`. A method missing from a class is
            // looked up in the class default delegate, with the class as `this`.
            const bool found = Get(STK(arg2), PREPCALL_KEY, fn, false, true);
            RESTK();
            const SQObjectPtr &o = STK(arg2);
            if (!found) {
                if (sq_type(o) == OT_CLASS && _table(_sharedstate->_class_default_delegate)->Get(PREPCALL_KEY, fn)) {
                    STK(arg3) = o;
                    TARGET = std::move(fn);
                    continue;
                }
                Raise_IdxError(PREPCALL_KEY, o);
                goto exception_trap;
            }
            STK(arg3) = (sq_type(o) == OT_CLASS) ? STK(0) : o;
            TARGET = std::move(fn);
            continue;
#undef PREPCALL_KEY
        }
        SQ_OP(GETK): {
            SAVE_IP();
            SQObjectPtr v;
            // The key is read from the literals again after Get, and the object from the stack
            // after RESTK.
            if (!Get(STK(arg2), ci->_literals[arg1], v, false, true)) {
                RESTK();
                Raise_IdxError(ci->_literals[arg1], STK(arg2));
                goto exception_trap;
            }
            RESTK();
            TARGET = std::move(v);
            continue;
        }
        SQ_OP(NEWSLOT):
            SAVE_IP();
            // After the slot is made, the value is copied to the target unless it is the same
            // register.
            _GUARD(NewSlot(STK(arg1), STK(arg2), STK(arg3), false));
            if (arg0 != arg3) TARGET = STK(arg3);
            continue;
        SQ_OP(DELETE): {
            SAVE_IP();
            SQObjectPtr res;
            _GUARD(DeleteSlot(STK(arg1), STK(arg2), res));
            TARGET = res;
            continue;
        }
        SQ_OP(SET):
            SAVE_IP();
            // A false Set is reported as an index error on the key and the object.
            if (!Set(STK(arg1), STK(arg2), STK(arg3), true)) {
                RESTK();
                Raise_IdxError(STK(arg2), STK(arg1));
                goto exception_trap;
            }
            RESTK();
            if (arg0 != arg3) TARGET = STK(arg3);
            continue;
        SQ_OP(GET): {
            SAVE_IP();
            SQObjectPtr v;
            if (!Get(STK(arg1), STK(arg2), v, false, true)) {
                RESTK();
                Raise_IdxError(STK(arg2), STK(arg1));
                goto exception_trap;
            }
            RESTK();
            TARGET = std::move(v);
            continue;
        }
        SQ_OP(ARITH): {
            SAVE_IP();
            SQObjectPtr res;
            // As in the fast loop: arg2 is the left operand and arg1 the right.
            _GUARD(ARITH_OP(static_cast<SQUnsignedInteger>(arg3), res, STK(arg2), STK(arg1)));
            TARGET = std::move(res);
            continue;
        }
        SQ_OP(BITW): {
            SAVE_IP();
            SQObjectPtr res;
            _GUARD(BW_OP(static_cast<SQUnsignedInteger>(arg3), res, STK(arg2), STK(arg1)));
            TARGET = std::move(res);
            continue;
        }
        SQ_OP(RETURN): {
            SAVE_IP();
            // A generator's frame returning ends the generator.
            if (ci->_generator) ci->_generator->Kill();
            if (ci->_etraps > 0) {
                // Only bytecode from a file returns with traps left; they die with the frame.
                _etraps.resize(_etraps.size() - static_cast<size_t>(ci->_etraps));
                traps -= ci->_etraps;
                ci->_etraps = 0;
            }
            SQObjectPtr ret;
            // The root frame's result is this Execute's result.
            if (Return(arg0, arg1, ret)) {
                outres = ret;
                return true;
            }
            FRAME_CHANGED();
        }
        // Jumps are handed back when a backward one finds the budget spent.
        SQ_OP(JMP):
            _SPEND_ON_BACKJUMP(arg1);
            ip += arg1;
            continue;
        SQ_OP(JNZ):
            if (!IsFalse(STK(arg0))) {
                _SPEND_ON_BACKJUMP(arg1);
                ip += arg1;
            }
            continue;
        SQ_OP(JZ):
            if (IsFalse(STK(arg0))) {
                _SPEND_ON_BACKJUMP(arg1);
                ip += arg1;
            }
            continue;
        SQ_OP(AND):
            if (IsFalse(STK(arg2))) {
                TARGET = STK(arg2);
                _SPEND_ON_BACKJUMP(arg1);
                ip += arg1;
            }
            continue;
        SQ_OP(OR):
            if (!IsFalse(STK(arg2))) {
                TARGET = STK(arg2);
                _SPEND_ON_BACKJUMP(arg1);
                ip += arg1;
            }
            continue;
        // The number of variable arguments the running frame received.
        SQ_OP(VARGC): TARGET = SQObjectPtr(ci->_vargs_size); continue;
        SQ_OP(GETVARGV): {
            SAVE_IP();
            SQObjectPtr res, idx = STK(arg1);
            _GUARD(GETVARGV_OP(res, idx));
            TARGET = res;
            continue;
        }
        SQ_OP(NEWTABLE):
            SAVE_IP();
            // The size hint is kept within 0 and 65536: a hint of 100000 gives 65536 and a
            // negative one 0.
            TARGET = SQObjectPtr(SQTable::Create(_sharedstate, std::clamp<SQInteger>(arg1, 0, kMaxSizeHint)));
            continue;
        SQ_OP(NEWARRAY): {
            SAVE_IP();
            SQArray *a = SQArray::Create(_sharedstate, 0);
            // The same bounds for an array's reserved room; the array starts empty.
            a->_values.reserve(static_cast<size_t>(std::clamp<SQInteger>(arg1, 0, kMaxSizeHint)));
            TARGET = SQObjectPtr(a);
            continue;
        }
        SQ_OP(APPENDARRAY):
            SAVE_IP();
            if (sq_type(STK(arg0)) != OT_ARRAY) {
                Raise_Error("internal vm error, appending to a %s", GetTypeName(STK(arg0)));
                goto exception_trap;
            }
            // arg3 chooses a literal or a register as the value appended.
            if (!_array(STK(arg0))->Append(arg3 != 0 ? ci->_literals[arg1] : STK(arg1))) {
                Raise_OutOfMemory();
                goto exception_trap;
            }
            continue;
        // A table's delegate or a class's base class, null when there is none; any other type is
        // an error.
        SQ_OP(GETPARENT): {
            SAVE_IP();
            const SQObjectPtr &o = STK(arg1);
            SQObjectPtr res;
            if (sq_type(o) == OT_TABLE) {
                if (_table(o)->_delegate) res = SQObjectPtr(_table(o)->_delegate);
            } else if (sq_type(o) == OT_CLASS) {
                if (_class(o)->_base) res = SQObjectPtr(_class(o)->_base);
            } else {
                Raise_Error("the %s type doesn't have a parent slot", GetTypeName(o));
                goto exception_trap;
            }
            TARGET = res;
            continue;
        }
        SQ_OP(COMPARITH): {
            SAVE_IP();
            // arg1 packs two registers: the object in its high 16 bits, the operand in its low 16.
            // For 0x00030007 the object is in register 3 and the operand in register 7.
            SQInteger selfidx = (arg1 >> 16) & 0xFFFF;
            SQObjectPtr res;
            _GUARD(DerefInc(arg3, res, STK(selfidx), STK(arg2), STK(arg1 & 0xFFFF), false));
            TARGET = res;
            continue;
        }
        SQ_OP(COMPARITHL): {
            SAVE_IP();
            SQObjectPtr res;
            _GUARD(ARITH_OP(static_cast<SQUnsignedInteger>(arg3), res, STK(arg1), STK(arg2)));
            TARGET = res;
            STK(arg1) = res;
            continue;
        }
        SQ_OP(INC):
        SQ_OP(PINC): {
            SAVE_IP();
            // The step is a signed byte in arg3, added to the slot through DerefInc; PINC gives
            // the old value.
            SQObjectPtr incr(static_cast<SQInteger>(static_cast<signed char>(arg3)));
            SQObjectPtr res;
            _GUARD(DerefInc('+', res, STK(arg1), STK(arg2), incr, _i_.op == _OP_PINC));
            TARGET = res;
            continue;
        }
        SQ_OP(INCL):
        SQ_OP(PINCL): {
            SAVE_IP();
            SQObjectPtr incr(static_cast<SQInteger>(static_cast<signed char>(arg3)));
            // What the fast loop hands back (a non-integer local) steps through ARITH_OP, with
            // metamethods and floats.
            SQObjectPtr old = STK(arg1), res;
            _GUARD(ARITH_OP('+', res, old, incr));
            TARGET = _i_.op == _OP_INCL ? res : old;
            STK(arg1) = res;
            continue;
        }
        SQ_OP(CMP): {
            SAVE_IP();
            SQObjectPtr res;
            // Ordering operators take the full comparison, with metamethods and errors.
            _GUARD(CMP_OP(static_cast<SQCompareOp>(arg3), STK(arg2), STK(arg1), res));
            TARGET = res;
            continue;
        }
        SQ_OP(EXISTS): {
            SAVE_IP();
            SQObjectPtr tmp;
            // A raw lookup: no metamethods, no default delegates and no root-table fallback.
            bool res = Get(STK(arg1), STK(arg2), tmp, true, false);
            RESTK();
            TARGET = SQObjectPtr(res);
            continue;
        }
        SQ_OP(INSTANCEOF): {
            SAVE_IP();
            const SQObjectPtr &c = STK(arg1);
            const SQObjectPtr &i = STK(arg2);
            if (sq_type(c) != OT_CLASS || sq_type(i) != OT_INSTANCE) {
                Raise_Error("cannot apply instanceof between a %s and a %s", GetTypeName(c), GetTypeName(i));
                goto exception_trap;
            }
            // instanceof needs a class and an instance; any other pair is an error.
            TARGET = SQObjectPtr(_instance(i)->InstanceOf(_class(c)));
            continue;
        }
        SQ_OP(NEG): {
            SAVE_IP();
            SQObjectPtr res;
            _GUARD(NEG_OP(res, STK(arg1)));
            TARGET = res;
            continue;
        }
        SQ_OP(BWNOT):
            if (sq_type(STK(arg1)) == OT_INTEGER) {
                // Bitwise not works only on integers.
                TARGET = SQObjectPtr(static_cast<SQInteger>(~_integer(STK(arg1))));
                continue;
            }
            SAVE_IP();
            Raise_Error("attempt to perform a bitwise op on a %s", GetTypeName(STK(arg1)));
            goto exception_trap;
        SQ_OP(CLOSURE): {
            SAVE_IP();
            SQClosure *c = _closure(ci->_closure);
            SQFunctionProto *fp = c->Proto();
            SQObjectPtr res;
            // arg1 indexes the prototypes nested in the running function.
            _GUARD(CLOSURE_OP(res, fp->Function(arg1)));
            TARGET = res;
            continue;
        }
        SQ_OP(YIELD): {
            SAVE_IP();
            if (!ci->_generator) {
                Raise_Error("trying to yield a '%s',only genenerator can be yielded", GetTypeName(ci->_closure));
                goto exception_trap;
            }
            // The yielded value is copied before Yield and written back into its register after
            // it.
            SQObjectPtr val;
            if (arg0 != SQ_NO_OPERAND) val = STK(arg1);
            // The frame's traps go with the generator, so this Execute's count drops by them.
            SQInteger frametraps = ci->_etraps;
            _GUARD(ci->_generator->Yield(this));
            traps -= frametraps;
            if (arg0 != SQ_NO_OPERAND) STK(arg1) = val;
            SQObjectPtr ret;
            // The generator's frame returns the value to the code that resumed it.
            if (Return(arg0, arg1, ret)) {
                outres = ret;
                return true;
            }
            FRAME_CHANGED();
        }
        SQ_OP(RESUME): {
            SAVE_IP();
            SQObjectPtr g = STK(arg1);
            if (sq_type(g) != OT_GENERATOR) {
                Raise_Error("trying to resume a '%s',only genenerator can be resumed", GetTypeName(g));
                goto exception_trap;
            }
            _GUARD(_generator(g)->Resume(this, arg0));
            // The resumed frame's traps now count toward this Execute.
            traps += ci->_etraps;
            FRAME_CHANGED();
        }
        SQ_OP(FOREACH): {
            SAVE_IP();
            SQInteger tojump;
            bool resumed;
            // The frame that runs FOREACH, noted before FOREACH_OP may resume a generator on top
            // of it; the jump is applied to that frame, not to ci.
            SQInteger callerci = _callsstacksize - 1;
            _GUARD(FOREACH_OP(arg0, arg2, arg1, tojump, resumed));
            _SPEND_ON_BACKJUMP(tojump);
            _callsstack[static_cast<size_t>(callerci)]._ip += tojump;
            if (resumed) traps += ci->_etraps;
            FRAME_CHANGED();
        }
        SQ_OP(DELEGATE): {
            SAVE_IP();
            // Copies, since the registers may be written before they are read again.
            SQObjectPtr t = STK(arg1), d = STK(arg2);
            if (sq_type(t) != OT_TABLE) {
                Raise_Error("delegating a '%s'", GetTypeName(t));
                goto exception_trap;
            }
            switch (sq_type(d)) {
            case OT_TABLE:
                // A delegate that would close a cycle is refused; a null delegate removes the
                // current one.
                if (!_table(t)->SetDelegate(_table(d))) {
                    Raise_Error("delegate cycle detected");
                    goto exception_trap;
                }
                break;
            case OT_NULL: _table(t)->SetDelegate(nullptr); break;
            default:
                Raise_Error("using '%s' as delegate", GetTypeName(d));
                goto exception_trap;
            }
            TARGET = t;
            continue;
        }
        SQ_OP(CLONE): {
            SAVE_IP();
            SQObjectPtr res;
            _GUARD(Clone(STK(arg1), res));
            TARGET = res;
            continue;
        }
        SQ_OP(TYPEOF): {
            SAVE_IP();
            SQObjectPtr res;
            // TypeOf always succeeds; RESTK follows because a _typeof call may move the stack.
            TypeOf(STK(arg1), res);
            RESTK();
            TARGET = res;
            continue;
        }
        SQ_OP(PUSHTRAP): {
            SAVE_IP();
            SQExceptionTrap t;
            // The trap records the top, the base, where the catch starts (arg1 past the next
            // instruction) and the register that will receive the error.
            t._stacksize = _top;
            t._stackbase = _stackbase;
            t._ip = ip + arg1;
            t._extarget = arg0;
            _etraps.push_back(t);
            traps++;
            ci->_etraps++;
            continue;
        }
        SQ_OP(POPTRAP):
            SAVE_IP();
            // A frame cannot pop more traps than it pushed itself.
            if (arg0 > ci->_etraps) {
                Raise_Error("internal vm error, popping a trap that was not pushed");
                goto exception_trap;
            }
            for (SQInteger i = 0; i < arg0; i++) {
                _etraps.pop_back();
                traps--;
                ci->_etraps--;
            }
            continue;
        SQ_OP(THROW):
            SAVE_IP();
            // Any value can be thrown; it becomes _lasterror as it is.
            Raise_Error(STK(arg0));
            goto exception_trap;
        SQ_OP(CLASS): {
            SAVE_IP();
            SQObjectPtr res;
            _GUARD(CLASS_OP(res, arg1, arg2));
            TARGET = res;
            continue;
        }
        SQ_OP(NEWSLOTA):
            SAVE_IP();
            // When the attributes flag is set, the attributes are in the register just below the
            // key.
            _GUARD(NEWSLOTA_OP(arg0, STK(arg1), STK(arg2), STK(arg3), (arg0 & NEW_SLOT_ATTRIBUTES_FLAG) ? STK(arg2 - 1) : SQObjectPtr()));
            continue;
        SQ_UNKNOWN_OP:
            SAVE_IP();
            Raise_Error("internal vm error, unknown opcode %d", static_cast<int>(_i_.op));
            goto exception_trap;
        }
    }
#undef arg0
#undef arg1
#undef arg2
#undef arg3
    } catch (const std::bad_alloc &) {
        Raise_OutOfMemory();
    }

// Unwinds an error. The error handler is called once at the start. Then each frame, from the
// running one down, either catches the error in its most recent trap or is left; leaving the root
// frame ends this Execute with false and the error in _lasterror.
exception_trap : {
    SQObjectPtr currerror = _lasterror;
    // The top at the error: cells from the catching trap's top up to it are nulled.
    SQInteger last_top = _top;
    // With notifyallexceptions set, every error reaches the handler, caught or not.
    if (_sharedstate->_notifyallexceptions || (!traps && raiseerror)) CallErrorHandler(currerror);
    while (ci) {
        // Catching spends one unit of budget; with the budget spent and the watchdog not refilling
        // it, the trap is skipped.
        if (ci->_etraps > 0 && (_budget-- > 0 || !BudgetSpent())) {
            SQExceptionTrap &et = _etraps.back();
            ci->_ip = et._ip;
            _top = et._stacksize;
            _stackbase = et._stackbase;
            // The error goes to the trap's register, counted from the base saved with the trap.
            _stack[static_cast<size_t>(_stackbase + et._extarget)] = currerror;
            _etraps.pop_back();
            traps--;
            ci->_etraps--;
            while (last_top > _top) _stack[static_cast<size_t>(--last_top)].Null();
            goto next_instruction;
        }
        if (ci->_etraps > 0) {
            // Traps skipped because the budget ran out go with their frame.
            _etraps.resize(_etraps.size() - static_cast<size_t>(ci->_etraps));
            traps -= ci->_etraps;
            ci->_etraps = 0;
        }
        // An error leaving a generator's frame ends the generator.
        if (ci->_generator) ci->_generator->Kill();
        // Read before LeaveFrame, which moves ci to the caller.
        bool mustbreak = ci->_root;
        LeaveFrame();
        if (mustbreak) break;
    }
    // The error as it was at the start, since handler and metamethod calls during unwinding may
    // have changed _lasterror.
    _lasterror = currerror;
    return false;
}
// A caught error continues here: the outer loop reads ip from the frame, now at the catch.
next_instruction:;
    }
}
