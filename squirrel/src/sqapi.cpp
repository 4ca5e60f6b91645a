// The public C API (squirrel.h) over the object model and the virtual machine. The compiler and
// bytecode-stream entry points (sq_compile, sq_compilebuffer, sq_writeclosure, sq_readclosure)
// live with the compiler.
#include <cstdlib>

#include <sqcallstack.h>
#include <sqindexerror.h>
#include <sqrootvm.h>
#include <sqstringtext.h>

#include "sqfuncproto.h"
#include "sqinternal.h"

namespace {

// Renders the offending value with the VM's PrintObjVal and raises a "wrong argument type" error
// naming the expected type. The %.50s format clips the rendered value to at most 50 characters. It
// always returns SQ_ERROR, so callers can return its result directly.
SQRESULT TypeError(HSQUIRRELVM v, const SQObject &o, SQObjectType expected) {
    SQObjectPtr oval = v->PrintObjVal(o);
    v->Raise_Error("wrong argument type, expected '%s' got '%.50s'", GetTypeName(expected), _stringval(oval));
    return SQ_ERROR;
}

// Fetches the value at idx, failing with the wrong-type message when it is not of type t.
bool GetTyped(HSQUIRRELVM v, SQInteger idx, SQObjectType t, SQObjectPtr *&o) {
    // o points at the stack slot itself rather than at a copy, so callers read and write the live
    // value. o is set even when the type check then fails.
    o = &stack_get(v, idx);
    if (sq_type(*o) != t) {
        TypeError(v, *o, t);
        return false;
    }
    return true;
}

// Counts the values above the current frame's stack base and raises an error when there are fewer
// than n. For example, sq_newslot needs self, key and value, so it passes 3.
bool EnoughParams(HSQUIRRELVM v, SQInteger n) {
    if (sq_gettop(v) < n) {
        v->Raise_Error("not enough params in the stack");
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Virtual machine

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
    // The shared state is created and initialised before the root VM, because the VM is
    // constructed over it. The shared state then holds the root VM through _root_vm, which is what
    // sq_getrootvm reads back.
    SQSharedState *ss = new SQSharedState();
    ss->Init();
    SQVM *v = new SQVM(ss);
    ss->_root_vm = SQObjectPtr(v);
    // If VM setup fails, FinalizeAll runs on the shared state, which by now also references the
    // root VM, and the state is deleted. The caller then gets nullptr.
    if (!v->Init(nullptr, initialstacksize)) {
        ss->FinalizeAll();
        delete ss;
        return nullptr;
    }
    // Both library registrations run on the root VM's stack once it is initialised. Delegates are
    // registered first, then the base library.
    sq_registerbaselib_delegates(v);
    sq_registerbaselib(v);
    return v;
}

// The new thread shares friendvm's shared state. keep holds a reference to it until it is pushed
// onto friendvm's stack, and that pushed value is what the caller receives.
HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
    SQSharedState *ss = _ss(friendvm);
    SQVM *v = new SQVM(ss);
    SQObjectPtr keep(v);
    // If setup fails, nothing is pushed onto friendvm. Releasing keep at scope exit then drops the
    // only reference to the new thread.
    if (!v->Init(friendvm, initialstacksize)) return nullptr;
    friendvm->Push(keep);
    sq_registerbaselib(v);
    return v;
}

// Suspension is tested first because a suspended VM can still have frames on its call stack.
// Otherwise a non-empty call stack means running and an empty one means idle.
SQInteger sq_getvmstate(HSQUIRRELVM v) {
    if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
    if (v->_callsstacksize != 0) return SQ_VMSTATE_RUNNING;
    return SQ_VMSTATE_IDLE;
}

// Only a closure, a native closure or null is accepted, and null sets the handler to null. Any
// other value is left on the stack, the handler is unchanged, and no error is reported.
void sq_seterrorhandler(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    if (sq_isclosure(o) || sq_isnativeclosure(o) || sq_isnull(o)) {
        v->_errorhandler = o;
        v->Pop();
    }
}

void sq_geterrorhandler(HSQUIRRELVM v) { v->Push(v->_errorhandler); }

// Follows the same acceptance rule as sq_seterrorhandler: a rejected value stays on the stack
// without an error.
void sq_setdebughook(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    if (sq_isclosure(o) || sq_isnativeclosure(o) || sq_isnull(o)) {
        v->_debughook = o;
        v->Pop();
    }
}

// The hook, interval and data live in the shared state, so every VM using it sees them, but only
// this VM's _budget is reset here. An interval of 0 or below becomes 1. With no hook the budget is
// set to INT64_MAX.
void sq_setwatchdog(HSQUIRRELVM v, SQWATCHDOG hook, SQInteger interval, SQUserPointer data) {
    SQSharedState *ss = _ss(v);
    ss->_watchdog = hook;
    ss->_watchdoginterval = interval > 0 ? interval : 1;
    ss->_watchdogdata = data;
    v->_budget = hook ? ss->_watchdoginterval : INT64_MAX;
}

// Closing any VM finalizes and deletes the whole shared state, so every thread created over it
// goes with it.
void sq_close(HSQUIRRELVM v) {
    SQSharedState *ss = _ss(v);
    ss->FinalizeAll();
    delete ss;
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }
// Returns the VM that sq_open stored in the shared state, whichever thread of that state is passed
// in.
HSQUIRRELVM sq_getrootvm(HSQUIRRELVM v) { return _thread(_ss(v)->_root_vm); }
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc) { _ss(v)->_printfunc = printfunc; }
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return _ss(v)->_printfunc; }

// The function does not suspend anything itself; it only returns SQ_SUSPEND_FLAG. Any native-call
// depth other than exactly 2 is refused, which matches the error text about native calls and
// metamethods.
SQRESULT sq_suspendvm(HSQUIRRELVM v) {
    if (v->_suspended) return sq_throwerror(v, "cannot suspend an already suspended vm");
    if (v->_nnativecalls != 2) return sq_throwerror(v, "cannot suspend through native calls/metamethods");
    return SQ_SUSPEND_FLAG;
}

// Before resuming, the value that the suspended instruction is waiting for is settled.
// _suspended_target is an offset from the stack base, and -1 means there is no target.
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
    SQObjectPtr ret;
    if (!v->_suspended) return sq_throwerror(v, "cannot resume a vm that is not running any code");
    if (wakeupret) {
        // With wakeupret, the caller's value on top is copied into the target slot before it is
        // popped. For this the target must be a real slot.
        v->GetAt(v->_stackbase + v->_suspended_target) = v->GetUp(-1);
        v->Pop();
    } else if (v->_suspended_target != -1) {
        v->GetAt(v->_stackbase + v->_suspended_target).Null();
    }
    SQObjectPtr dummy;
    // Execution resumes from the saved state. throwerror selects the mode that raises an exception
    // at the resume point instead of continuing normally.
    if (!v->Execute(dummy, -1, -1, -1, ret, raiseerror, throwerror ? SQVM::ET_RESUME_THROW_VM : SQVM::ET_RESUME_VM)) {
        return SQ_ERROR;
    }
    // Once the run has finished and the VM is idle, every slot above index 0 is nulled and the top
    // falls back to 1. This drops the references the finished run left behind.
    if (sq_getvmstate(v) == SQ_VMSTATE_IDLE) {
        while (v->_top > 1) v->_stack[static_cast<size_t>(--v->_top)].Null();
    }
    // The result is held in ret and pushed only after that cleanup, so the cleanup does not
    // discard it.
    if (retval) v->Push(ret);
    return SQ_OK;
}

// ---------------------------------------------------------------------------------------------
// Compiler switches (shared)

void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { _ss(v)->_debuginfo = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { _ss(v)->_notifyallexceptions = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { _ss(v)->_compilererrorhandler = f; }

// ---------------------------------------------------------------------------------------------
// Stack operations

void sq_push(HSQUIRRELVM v, SQInteger idx) {
    // The value is copied into a local before Push, so the push never reads from a slot of the
    // stack it is writing to.
    SQObjectPtr o = stack_get(v, idx);
    v->Push(o);
}
void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop) { v->Pop(nelemstopop); }
void sq_poptop(HSQUIRRELVM v) { v->Pop(); }
void sq_remove(HSQUIRRELVM v, SQInteger idx) { v->Remove(idx); }
// Returns the number of values in the current frame, measured as the distance from the frame's
// stack base to the top.
SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }

// Shrinks the frame by popping or grows it by pushing nulls. For example, with top 2 and newtop 5
// three nulls are pushed, and newtop 0 pops the whole frame.
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
    SQInteger top = sq_gettop(v);
    if (top > newtop) sq_pop(v, top - newtop);
    else
        while (top++ < newtop) sq_pushnull(v);
}

// Reserves room for nsize more values above the current top, not nsize values in total.
void sq_reservestack(HSQUIRRELVM v, SQInteger nsize) { v->EnsureStack(v->_top + nsize); }

// a is the top value and b the one below it. res stays 0 unless ObjCmp sets it. Both operands stay
// on the stack.
SQInteger sq_cmp(HSQUIRRELVM v) {
    SQInteger res = 0;
    SQObjectPtr a = stack_get(v, -1), b = stack_get(v, -2);
    v->ObjCmp(a, b, res);
    return res;
}

// Copies a value from src's stack onto dest's. src keeps its own copy and is not popped.
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) {
    SQObjectPtr o = stack_get(src, idx);
    dest->Push(o);
}

// ---------------------------------------------------------------------------------------------
// Object creation

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
    // Pushes the new userdata and returns its data block so the caller can fill it in place. The
    // unsigned size is cast to SQInteger for Create.
    SQUserData *ud = SQUserData::Create(_ss(v), static_cast<SQInteger>(size));
    v->Push(SQObjectPtr(ud));
    return ud->Data();
}

void sq_newtable(HSQUIRRELVM v) { v->Push(SQObjectPtr(SQTable::Create(_ss(v), 0))); }

void sq_newarray(HSQUIRRELVM v, SQInteger size) { v->Push(SQObjectPtr(SQArray::Create(_ss(v), size))); }

// The free variables are taken from the top of the stack downward, so the top value becomes outer
// 0. For example, after pushing a, b, c with nfreevars 3, the outers are [c, b, a]. keep holds the
// closure alive while those values are popped.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
    SQNativeClosure *nc = SQNativeClosure::Create(_ss(v), func);
    SQObjectPtr keep(nc);
    for (SQUnsignedInteger i = 0; i < nfreevars; i++) {
        nc->_outervalues.push_back(v->Top());
        v->Pop();
    }
    v->Push(keep);
}

// Acts on the native closure on top of the stack, which stays there. A non-null typemask is
// compiled into one check entry per parameter, and a null one clears the checks.
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask) {
    SQObject o = stack_get(v, -1);
    if (!sq_isnativeclosure(o)) return sq_throwerror(v, "native closure expected");
    SQNativeClosure *nc = _nativeclosure(o);
    nc->_nparamscheck = nparamscheck;
    if (typemask) {
        std::vector<SQInteger> res;
        if (!sqCompileTypemask(res, typemask)) return sq_throwerror(v, "invalid typemask");
        nc->_typecheck = res;
    } else {
        nc->_typecheck.clear();
    }
    // SQ_MATCHTYPEMASKSTRING replaces the count with the number of compiled entries. For example,
    // a mask that compiles to three entries makes the closure expect exactly 3 parameters.
    if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = static_cast<SQInteger>(nc->_typecheck.size());
    return SQ_OK;
}

// The closure at idx is not changed. A clone receives a weak reference to the environment on top
// of the stack, so the clone does not keep that environment alive. The clone then replaces the
// environment on the stack, while the closure at idx stays where it is.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx);
    if (!sq_isnativeclosure(o) && !sq_isclosure(o)) return sq_throwerror(v, "the target is not a closure");
    SQObjectPtr env = stack_get(v, -1);
    if (!sq_istable(env) && !sq_isclass(env) && !sq_isinstance(env)) return sq_throwerror(v, "invalid environment");
    SQObjectPtr w(_refcounted(env)->GetWeakRef(sq_type(env)));
    SQObjectPtr ret;
    if (sq_isclosure(o)) {
        SQClosure *c = _closure(o)->Clone();
        // ret takes ownership of the clone before _env is written, so the clone is always
        // referenced while it is being set up.
        ret = SQObjectPtr(c);
        c->_env = w;
    } else {
        SQNativeClosure *c = _nativeclosure(o)->Clone();
        ret = SQObjectPtr(c);
        c->_env = w;
    }
    v->Pop();
    v->Push(ret);
    return SQ_OK;
}

void sq_pushstring(HSQUIRRELVM v, const SQChar *s, SQInteger len) {
    // A null s pushes null instead of a string. len is passed to SQString::Create unchanged.
    if (s) v->Push(SQObjectPtr(SQString::Create(_ss(v), s, len)));
    else v->Push(SQObjectPtr());
}
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(SQObjectPtr(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(SQObjectPtr(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(SQObjectPtr(p)); }
void sq_pushfloat(HSQUIRRELVM v, SQFloat n) { v->Push(SQObjectPtr(n)); }
void sq_pushnull(HSQUIRRELVM v) { v->Push(SQObjectPtr()); }

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return sq_type(stack_get(v, idx)); }

// Tables report their count of used slots, strings their _len, arrays their element count and
// userdata their byte size. Any other type raises an error and returns -1.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr &o = stack_get(v, idx);
    switch (sq_type(o)) {
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return _array(o)->Size();
    case OT_USERDATA: return _userdata(o)->_size;
    default:
        v->Raise_Error("unexpected type %s", GetTypeName(o));
        return -1;
    }
}

// Pushes the class's base class, or null for a class that has none. The class itself stays on the
// stack.
SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_CLASS, o)) return SQ_ERROR;
    SQClass *base = _class(*o)->_base;
    if (base) v->Push(SQObjectPtr(base));
    else v->Push(SQObjectPtr());
    return SQ_OK;
}

// Expects the instance on top and the class just below it, and pops neither. On wrong types it
// sets the last error and returns -1 converted to SQBool instead of a truth value.
SQBool sq_instanceof(HSQUIRRELVM v) {
    SQObjectPtr &inst = stack_get(v, -1);
    SQObjectPtr &cl = stack_get(v, -2);
    if (sq_type(inst) != OT_INSTANCE || sq_type(cl) != OT_CLASS) {
        sq_throwerror(v, "invalid param type");
        return static_cast<SQBool>(-1);
    }
    return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

// The string form is pushed, and the original value stays in its slot.
void sq_tostring(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx), res;
    v->ToString(o, res);
    v->Push(res);
}

// Uses the VM's own falsiness test, so every type gets an answer and this call never fails.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool *b) { *b = SQVM::IsFalse(stack_get(v, idx)) ? SQFalse : SQTrue; }

// The returned pointer points into the string object on the stack, so it depends on that object
// staying referenced.
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar **c) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_STRING, o)) return SQ_ERROR;
    *c = _stringval(*o);
    return SQ_OK;
}

SQRESULT sq_getstringtext(HSQUIRRELVM v, SQInteger idx, SQInteger from, const SQChar **text,
                          SQInteger *textlen) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_STRING, o)) return SQ_ERROR;
    SQString *s = _string(*o);
    // from may equal _len, which marks the end of the text. The returned length runs from from to
    // the end that TextEnd reports for that offset.
    if (from < 0 || from > s->_len) return sq_throwerror(v, "the offset is outside the string");
    *text = s->_val + from;
    *textlen = s->TextEnd(from) - from;
    return SQ_OK;
}

// Accepts both integers and floats and converts them with sqToInteger. Unlike the GetTyped-based
// getters, a failure here sets no error message.
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger *i) {
    SQObjectPtr &o = stack_get(v, idx);
    if (sq_isnumeric(o)) {
        *i = sqToInteger(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

// Same rule as sq_getinteger, converting with sqToFloat: any numeric value is accepted, and
// failure leaves the last error untouched.
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f) {
    SQObjectPtr &o = stack_get(v, idx);
    if (sq_isnumeric(o)) {
        *f = sqToFloat(o);
        return SQ_OK;
    }
    return SQ_ERROR;
}

// Accepts only real bools, not truthy values. A mismatch returns SQ_ERROR without a message.
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool *b) {
    SQObjectPtr &o = stack_get(v, idx);
    if (sq_isbool(o)) {
        *b = _integer(o) ? SQTrue : SQFalse;
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_THREAD, o)) return SQ_ERROR;
    *thread = _thread(*o);
    return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_USERPOINTER, o)) return SQ_ERROR;
    *p = _userpointer(*o);
    return SQ_OK;
}

// typetag is optional. A null pointer skips reporting the tag, while *p is always written on
// success.
SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_USERDATA, o)) return SQ_ERROR;
    *p = _userdata(*o)->Data();
    if (typetag) *typetag = _userdata(*o)->_typetag;
    return SQ_OK;
}

// Only userdata and classes store their own tag. As sq_getobjtypetag shows, an instance reports
// the tag of its class.
SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
    SQObjectPtr &o = stack_get(v, idx);
    switch (sq_type(o)) {
    case OT_USERDATA: _userdata(o)->_typetag = typetag; return SQ_OK;
    case OT_CLASS: _class(o)->_typetag = typetag; return SQ_OK;
    default: return sq_throwerror(v, "invalid object type");
    }
}

// For an instance, the tag is read from its class, so every instance of a class reports the same
// tag.
SQRESULT sq_getobjtypetag(HSQOBJECT *o, SQUserPointer *typetag) {
    switch (sq_type(*o)) {
    case OT_INSTANCE: *typetag = _instance(*o)->_class->_typetag; return SQ_OK;
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; return SQ_OK;
    case OT_CLASS: *typetag = _class(*o)->_typetag; return SQ_OK;
    default: return SQ_ERROR;
    }
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag) {
    SQObjectPtr &o = stack_get(v, idx);
    if (SQ_FAILED(sq_getobjtypetag(&o, typetag))) return sq_throwerror(v, "invalid object type");
    return SQ_OK;
}

// Only userdata, instances and classes take a release hook. Any other type is ignored without an
// error.
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
    SQObjectPtr &o = stack_get(v, idx);
    switch (sq_type(o)) {
    case OT_USERDATA: _userdata(o)->_hook = hook; break;
    case OT_INSTANCE: _instance(o)->_hook = hook; break;
    case OT_CLASS: _class(o)->_hook = hook; break;
    default: break;
    }
}

SQChar *sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) { return _ss(v)->GetScratchPad(minsize); }

// Level 0 is the innermost call and maps to index cssize - level - 1. For example, with 3 frames
// level 0 reads index 2 and level 2 reads index 0. Native frames fail with the same message as an
// out-of-range level.
SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi) {
    SQInteger cssize = v->_callsstacksize;
    if (level >= 0 && cssize > level) {
        SQCallInfo &ci = v->_callsstack[static_cast<size_t>(cssize - level - 1)];
        if (sq_isclosure(ci._closure)) {
            SQFunctionProto *func = _closure(ci._closure)->Proto();
            fi->funcid = func;
            // When the function has no string name, the source is reported as "unknown" as well,
            // even if a source name exists.
            if (sq_type(func->_name) == OT_STRING) {
                fi->name = _stringval(func->_name);
                fi->source = sq_type(func->_sourcename) == OT_STRING ? _stringval(func->_sourcename) : "unknown";
            } else {
                fi->name = "unknown";
                fi->source = "unknown";
            }
            return SQ_OK;
        }
    }
    return sq_throwerror(v, "the object is not a closure");
}

// nparams counts the prototype's declared parameters, while nfreevars counts the outer values held
// by this particular closure.
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars) {
    SQObjectPtr &o = stack_get(v, idx);
    if (sq_isclosure(o)) {
        SQClosure *c = _closure(o);
        *nparams = static_cast<SQUnsignedInteger>(c->Proto()->_parameters.size());
        *nfreevars = static_cast<SQUnsignedInteger>(c->_outervalues.size());
        return SQ_OK;
    }
    return sq_throwerror(v, "the object is not a closure");
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar *name) {
    SQObjectPtr &o = stack_get(v, idx);
    if (sq_isnativeclosure(o)) {
        // The name is copied into a new script string, so the caller's buffer need not outlive the
        // call.
        _nativeclosure(o)->_name = SQObjectPtr(SQString::Create(_ss(v), name, -1));
        return SQ_OK;
    }
    return sq_throwerror(v, "the object is not a nativeclosure");
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
    SQObjectPtr &o = stack_get(v, idx);
    if (!sq_isinstance(o)) return sq_throwerror(v, "the object is not a class instance");
    _instance(o)->_userpointer = p;
    return SQ_OK;
}

// *p is written before the tag is checked, so it is filled even when the call then fails with
// "invalid type tag". The check walks from the instance's class through each base. For example,
// with C derived from B and B tagged T, an instance of C passes for T.
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag) {
    SQObjectPtr &o = stack_get(v, idx);
    if (!sq_isinstance(o)) return sq_throwerror(v, "the object is not a class instance");
    *p = _instance(o)->_userpointer;
    if (typetag != nullptr) {
        for (SQClass *cl = _instance(o)->_class; cl; cl = cl->_base) {
            if (cl->_typetag == typetag) return SQ_OK;
        }
        return sq_throwerror(v, "invalid type tag");
    }
    return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
    SQObjectPtr &o = stack_get(v, idx);
    if (!sq_isclass(o)) return sq_throwerror(v, "the object is not a class");
    // The user-data size can be set only while the class is not locked.
    if (_class(o)->_locked) return sq_throwerror(v, "the class is locked");
    _class(o)->_udsize = udsize;
    return SQ_OK;
}

// With hasbase, the base class must be on top; it is popped and the new class takes its place.
// Without hasbase, the new class is simply pushed. If the base is invalid, the stack is left
// untouched.
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
    SQClass *baseclass = nullptr;
    SQObjectPtr base;
    if (hasbase) {
        base = stack_get(v, -1);
        if (!sq_isclass(base)) return sq_throwerror(v, "invalid base type");
        baseclass = _class(base);
    }
    SQObjectPtr newclass(SQClass::Create(_ss(v), baseclass));
    if (hasbase) v->Pop();
    v->Push(newclass);
    return SQ_OK;
}

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_CLASS, o)) return SQ_ERROR;
    // The new instance is pushed, and the class stays at idx.
    v->Push(SQObjectPtr(_class(*o)->CreateInstance()));
    return SQ_OK;
}

// Expects the class at idx, a key at -2 and a value at -1. In both success paths the key and value
// are replaced by the attributes that were there before. On an unknown key the stack is left as it
// was.
SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_CLASS, o)) return SQ_ERROR;
    // cls holds its own reference, so the later pops and pushes do not depend on the slot that o
    // points into.
    SQObjectPtr cls = *o;
    SQObjectPtr key = stack_get(v, -2), val = stack_get(v, -1), attrs;
    // A null key addresses the class-wide attributes rather than those of a member.
    if (sq_type(key) == OT_NULL) {
        attrs = _class(cls)->_attributes;
        _class(cls)->_attributes = val;
        v->Pop(2);
        v->Push(attrs);
        return SQ_OK;
    }
    // A member's attributes can be replaced only when GetAttributes finds that member, so an
    // unknown key returns "wrong index".
    if (_class(cls)->GetAttributes(key, attrs)) {
        _class(cls)->SetAttributes(key, val);
        v->Pop(2);
        v->Push(attrs);
        return SQ_OK;
    }
    return sq_throwerror(v, "wrong index");
}

// Mirrors sq_setattributes with only the key on top: the key is replaced by the attributes it
// names, and a null key names the class-wide attributes.
SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_CLASS, o)) return SQ_ERROR;
    SQObjectPtr cls = *o;
    SQObjectPtr key = stack_get(v, -1), attrs;
    if (sq_type(key) == OT_NULL) {
        attrs = _class(cls)->_attributes;
        v->Pop();
        v->Push(attrs);
        return SQ_OK;
    }
    if (_class(cls)->GetAttributes(key, attrs)) {
        v->Pop();
        v->Push(attrs);
        return SQ_OK;
    }
    return sq_throwerror(v, "wrong index");
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_INSTANCE, o)) return SQ_ERROR;
    v->Push(SQObjectPtr(_instance(*o)->_class));
    return SQ_OK;
}

// A refcounted value is pushed as a weak reference to it. A value with no reference count, such as
// a number, is pushed as itself.
void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx);
    if (ISREFCOUNTED(sq_type(o))) {
        v->Push(SQObjectPtr(_refcounted(o)->GetWeakRef(sq_type(o))));
        return;
    }
    v->Push(o);
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx);
    // The referenced object is pushed and the weak reference stays on the stack.
    if (sq_type(o) != OT_WEAKREF) return sq_throwerror(v, "the object must be a weakref");
    v->Push(SQObjectPtr(_weakref(o)->_obj));
    return SQ_OK;
}

// Integers and floats share one delegate, and so do closures and native closures. A type with no
// delegate fails without pushing anything.
SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
    SQSharedState *ss = _ss(v);
    switch (t) {
    case OT_TABLE: v->Push(ss->_table_default_delegate); break;
    case OT_ARRAY: v->Push(ss->_array_default_delegate); break;
    case OT_STRING: v->Push(ss->_string_default_delegate); break;
    case OT_INTEGER:
    case OT_FLOAT: v->Push(ss->_number_default_delegate); break;
    case OT_GENERATOR: v->Push(ss->_generator_default_delegate); break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: v->Push(ss->_closure_default_delegate); break;
    case OT_THREAD: v->Push(ss->_thread_default_delegate); break;
    case OT_CLASS: v->Push(ss->_class_default_delegate); break;
    case OT_INSTANCE: v->Push(ss->_instance_default_delegate); break;
    case OT_WEAKREF: v->Push(ss->_weakref_default_delegate); break;
    default: return sq_throwerror(v, "the type doesn't have a default delegate");
    }
    return SQ_OK;
}

// ---------------------------------------------------------------------------------------------
// Object manipulation

void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(_ss(v)->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->Push(_ss(v)->_consts); }

SQRESULT sq_setroottable(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    // A table or null is accepted as the root table. Anything else stays on the stack with an
    // error.
    if (sq_istable(o) || sq_isnull(o)) {
        v->_roottable = o;
        v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, "ivalid type");
}

SQRESULT sq_setconsttable(HSQUIRRELVM v) {
    SQObject o = stack_get(v, -1);
    // Unlike the root table, the constant table accepts only a table, never null.
    if (sq_istable(o)) {
        _ss(v)->_consts = o;
        v->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, "ivalid type, expected table");
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
    // Needs at least three values: self at idx, the key at -2 and the value at -1. For a table or
    // class, the key and value are popped after the slot is created.
    if (!EnoughParams(v, 3)) return SQ_ERROR;
    SQObjectPtr self = stack_get(v, idx);
    if (sq_type(self) == OT_TABLE || sq_type(self) == OT_CLASS) {
        SQObjectPtr key = v->GetUp(-2), val = v->GetUp(-1);
        // A null key is rejected before NewSlot, and the key and value stay on the stack.
        if (sq_type(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
        v->NewSlot(self, key, val, bstatic != 0);
        v->Pop(2);
    }
    return SQ_OK;
}

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    // Expects the table at idx and the key on top. The key is checked against null before the VM
    // deletes the slot.
    if (!EnoughParams(v, 2)) return SQ_ERROR;
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_TABLE, o)) return SQ_ERROR;
    SQObjectPtr self = *o, key = v->GetUp(-1), res;
    if (sq_type(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
    if (!v->DeleteSlot(self, key, res)) return SQ_ERROR;
    // With pushval, the deleted value overwrites the key in place, so the stack keeps the same
    // height.
    if (pushval) v->GetUp(-1) = res;
    else v->Pop();
    return SQ_OK;
}

// Goes through the VM's Set with self at idx, the key at -2 and the value at -1. Only a success
// pops the key and value.
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx), key = v->GetUp(-2), val = v->GetUp(-1);
    if (v->Set(self, key, val, false)) {
        v->Pop(2);
        return SQ_OK;
    }
    // On failure, an index error is raised for tables, instances and userdata, and for arrays only
    // when the key is numeric. Other cases keep whatever error Set left.
    switch (sq_type(self)) {
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: v->Raise_IdxError(key); break;
    case OT_ARRAY:
        if (sq_isnumeric(key)) v->Raise_IdxError(key);
        break;
    default: break;
    }
    return SQ_ERROR;
}

// On success, the key on top is overwritten by the result. On failure, the key is popped and a
// generic message is set.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx), key = v->GetUp(-1), res;
    if (v->Get(self, key, res, false, false)) {
        v->GetUp(-1) = res;
        return SQ_OK;
    }
    v->Pop();
    return sq_throwerror(v, "the index doesn't exist");
}

// Bypasses the VM's Get and reads each container directly. As with sq_get, the key on top becomes
// the result on success and is popped on failure.
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx), key = v->GetUp(-1), res;
    bool found = false;
    switch (sq_type(self)) {
    case OT_TABLE:
        found = _table(self)->Get(key, res);
        // A table read passes through sqDerefWeak, so a stored weak reference yields its target.
        if (found) res = sqDerefWeak(res);
        break;
    case OT_CLASS: found = _class(self)->Get(key, res); break;
    case OT_INSTANCE: found = _instance(self)->Get(key, res); break;
    case OT_ARRAY:
        if (sq_isnumeric(key)) found = _array(self)->Get(sqToInteger(key), res);
        else found = _table(_ss(v)->_array_default_delegate)->Get(key, res);
        break;
    default:
        v->Pop();
        return sq_throwerror(v, "rawget works only on array/table/instance and class");
    }
    if (found) {
        v->GetUp(-1) = res;
        return SQ_OK;
    }
    v->Pop();
    return sq_throwerror(v, "the index doesn't exist");
}

// Writes directly, without going through the VM's Set. Each success pops the key and value.
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx), key = v->GetUp(-2), val = v->GetUp(-1);
    if (sq_type(key) == OT_NULL) return sq_throwerror(v, "null key");
    switch (sq_type(self)) {
    case OT_TABLE:
        // For a table, NewSlot adds the key when it is missing, so a raw set on a table does not
        // fail for a new key.
        _table(self)->NewSlot(key, val);
        v->Pop(2);
        return SQ_OK;
    case OT_CLASS:
        // For a class, the write goes through the VM's NewSlot as a non-static member.
        if (!v->NewSlot(self, key, val, false)) return SQ_ERROR;
        v->Pop(2);
        return SQ_OK;
    case OT_INSTANCE:
        if (_instance(self)->Set(key, val)) {
            v->Pop(2);
            return SQ_OK;
        }
        break;
    case OT_ARRAY:
        if (sq_isnumeric(key) && _array(self)->Set(sqToInteger(key), val)) {
            v->Pop(2);
            return SQ_OK;
        }
        break;
    default:
        v->Pop(2);
        return sq_throwerror(v, "rawset works only on array/table/class and instance");
    }
    // A failed instance or array write raises an index error and leaves the key and value on the
    // stack.
    v->Raise_IdxError(key);
    return SQ_ERROR;
}

// Needs the table at idx and the key on top. A key that is missing leaves t null, so with pushval
// null replaces the key.
SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    if (!EnoughParams(v, 2)) return SQ_ERROR;
    SQObjectPtr *o;
    if (!GetTyped(v, idx, OT_TABLE, o)) return SQ_ERROR;
    SQObjectPtr self = *o, key = v->GetUp(-1), t;
    if (_table(self)->Get(key, t)) _table(self)->Remove(key);
    // With pushval false the key stays on the stack, as in 2.2.4.
    if (pushval) v->GetUp(-1) = t;
    return SQ_OK;
}

// The value on top is popped whether or not the append succeeds.
SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
    if (!EnoughParams(v, 2)) return SQ_ERROR;
    SQObjectPtr *arr;
    if (!GetTyped(v, idx, OT_ARRAY, arr)) return SQ_ERROR;
    bool appended = _array(*arr)->Append(v->GetUp(-1));
    v->Pop();
    return appended ? SQ_OK : sq_throwerror(v, "not enough memory");
}

// With pushval, the last element is pushed before it is removed. An empty array fails without
// changing the stack.
SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    if (!EnoughParams(v, 1)) return SQ_ERROR;
    SQObjectPtr *arr;
    if (!GetTyped(v, idx, OT_ARRAY, arr)) return SQ_ERROR;
    SQObjectPtr a = *arr;
    if (_array(a)->Size() > 0) {
        if (pushval) v->Push(_array(a)->Top());
        _array(a)->Pop();
        return SQ_OK;
    }
    return sq_throwerror(v, "empty array");
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
    if (!EnoughParams(v, 1)) return SQ_ERROR;
    SQObjectPtr *arr;
    if (!GetTyped(v, idx, OT_ARRAY, arr)) return SQ_ERROR;
    // A negative size is rejected before Resize is called.
    if (newsize < 0) return sq_throwerror(v, "negative size");
    if (!_array(*arr)->Resize(newsize)) return sq_throwerror(v, "not enough memory");
    return SQ_OK;
}

// Reverses the array in place by swapping i with n-1-i for the first n/2 positions. For example,
// with n = 5 it swaps 0↔4 and 1↔3, and element 2 stays put.
SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
    if (!EnoughParams(v, 1)) return SQ_ERROR;
    SQObjectPtr *arr;
    if (!GetTyped(v, idx, OT_ARRAY, arr)) return SQ_ERROR;
    SQValueVector &vals = _array(*arr)->_values;
    for (size_t i = 0, n = vals.size(); i < n / 2; i++) std::swap(vals[i], vals[n - 1 - i]);
    return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
    if (!EnoughParams(v, 1)) return SQ_ERROR;
    SQObjectPtr *arr;
    if (!GetTyped(v, idx, OT_ARRAY, arr)) return SQ_ERROR;
    // The range check on itemidx is left to the array's Remove, and this call reports its failure.
    return _array(*arr)->Remove(itemidx) ? SQ_OK : sq_throwerror(v, "index out of range");
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
    if (!EnoughParams(v, 2)) return SQ_ERROR;
    SQObjectPtr *arr;
    if (!GetTyped(v, idx, OT_ARRAY, arr)) return SQ_ERROR;
    SQObjectPtr a = *arr, val = v->GetUp(-1);
    // Room for one more element is checked first, so running out of memory is reported separately
    // from a bad position. Once the array checks pass, the value on top is popped in every
    // outcome.
    SQRESULT ret = !_array(a)->HasRoomFor(1)          ? sq_throwerror(v, "not enough memory")
                   : _array(a)->Insert(destpos, val) ? SQ_OK
                                                     : sq_throwerror(v, "index out of range");
    v->Pop();
    return ret;
}

// Only tables and userdata take a delegate. A table on top becomes the delegate, and null removes
// it.
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx), mt = v->GetUp(-1);
    SQObjectType type = sq_type(self);
    switch (type) {
    case OT_TABLE:
    case OT_USERDATA:
        if (sq_type(mt) == OT_TABLE) {
            // A false result from SetDelegate is reported as a delegate cycle, and the candidate
            // delegate stays on the stack.
            if (!_delegable(self)->SetDelegate(_table(mt))) return sq_throwerror(v, "delagate cycle");
        } else if (sq_type(mt) == OT_NULL) {
            _delegable(self)->SetDelegate(nullptr);
        } else {
            v->Raise_Error("unexpected type %s", GetTypeName(mt));
            return SQ_ERROR;
        }
        v->Pop();
        return SQ_OK;
    default:
        v->Raise_Error("unexpected type %s", GetTypeName(type));
        return SQ_ERROR;
    }
}

// Pushes null when the table or userdata has no delegate.
SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr self = stack_get(v, idx);
    switch (sq_type(self)) {
    case OT_TABLE:
    case OT_USERDATA:
        if (_delegable(self)->_delegate) v->Push(SQObjectPtr(_delegable(self)->_delegate));
        else v->Push(SQObjectPtr());
        return SQ_OK;
    default: return sq_throwerror(v, "wrong type");
    }
}

// Only tables, instances and arrays can be cloned. The copy is pushed and the original stays on
// the stack.
SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx), res;
    switch (sq_type(o)) {
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_ARRAY:
        if (!v->Clone(o, res)) return SQ_ERROR;
        v->Push(res);
        return SQ_OK;
    default:
        v->Raise_Error("unexpected type %s", GetTypeName(o));
        return SQ_ERROR;
    }
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
    SQObjectPtr self = stack_get(v, idx);
    std::vector<SQObjectPtr> *outers;
    switch (sq_type(self)) {
    case OT_CLOSURE: outers = &_closure(self)->_outervalues; break;
    case OT_NATIVECLOSURE: outers = &_nativeclosure(self)->_outervalues; break;
    default:
        v->Raise_Error("unexpected type %s", GetTypeName(self));
        return SQ_ERROR;
    }
    // nval is checked against this closure's outer values. The value on top is popped only on
    // success.
    if (nval >= outers->size()) return sq_throwerror(v, "invalid free var index");
    (*outers)[nval] = v->GetUp(-1);
    v->Pop();
    return SQ_OK;
}

// The caller keeps a position on top of the stack. Each successful call overwrites it with the
// next position and pushes the key and then the value. The end of iteration returns SQ_ERROR with
// no message and the position unchanged.
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx), refpos = v->GetUp(-1), key, val;
    SQInteger nrefidx = -1;
    switch (sq_type(o)) {
    case OT_TABLE: nrefidx = _table(o)->Next(refpos, key, val); break;
    case OT_ARRAY: nrefidx = _array(o)->Next(refpos, key, val); break;
    case OT_STRING: nrefidx = _string(o)->Next(refpos, key, val); break;
    case OT_CLASS: nrefidx = _class(o)->Next(refpos, key, val); break;
    case OT_USERDATA:
    case OT_INSTANCE: {
        SQObjectPtr closure, itr;
        // This first lookup only confirms that _nexti exists, so a missing metamethod ends the
        // call early. The metamethod is then called with the object and the current position
        // pushed.
        if (!v->GetMetaMethod(o, MT_NEXTI, closure)) return SQ_ERROR;
        v->Push(o);
        v->Push(refpos);
        if (!v->CallMetaMethod(o, MT_NEXTI, 2, itr)) return SQ_ERROR;
        // A null result from _nexti ends iteration. Any other result is both the new position and
        // the key, and its value is read through the VM's Get.
        if (sq_type(itr) == OT_NULL) return SQ_ERROR;
        if (!v->Get(o, itr, val, false, false)) return sq_throwerror(v, "_nexti returned an invalid idx");
        v->GetUp(-1) = itr;
        v->Push(itr);
        v->Push(val);
        return SQ_OK;
    }
    case OT_GENERATOR: return sq_throwerror(v, "cannot iterate a generator");
    default:
        v->Raise_Error("cannot iterate %s", GetTypeName(o));
        return SQ_ERROR;
    }
    // -1 from a container's Next means no entries remain. Otherwise the returned integer becomes
    // the position for the following call.
    if (nrefidx == -1) return SQ_ERROR;
    v->GetUp(-1) = SQObjectPtr(nrefidx);
    v->Push(key);
    v->Push(val);
    return SQ_OK;
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
    SQObjectPtr o = stack_get(v, idx);
    switch (sq_type(o)) {
    case OT_TABLE: _table(o)->Clear(); return SQ_OK;
    // Clearing an array resizes it to 0.
    case OT_ARRAY: _array(o)->Resize(0); return SQ_OK;
    default: return sq_throwerror(v, "clear only works on table and array");
    }
}

// ---------------------------------------------------------------------------------------------
// Calls

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
    // The callee sits just below its params values. For example, with params 3 and the stack
    // ending in f, a, b, c, the callee is at -4 and the arguments start at _top - 3. The callee
    // stays on the stack in every case.
    SQObjectPtr res;
    SQObjectPtr callee = v->GetUp(-(params + 1));
    if (v->Call(callee, params, v->_top - params, res, raiseerror)) {
        // After a call that suspended the VM, the arguments are left in place. In every other case
        // they are popped, whether the call succeeded or failed.
        if (!v->_suspended) v->Pop(params);
        if (retval) v->Push(res);
        return SQ_OK;
    }
    v->Pop(params);
    return SQ_ERROR;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
    // Expects the generator on top and leaves it there. Any other value fails with a message.
    SQObjectPtr gen = v->GetUp(-1), res;
    if (sq_type(gen) == OT_GENERATOR) {
        if (!v->Execute(gen, v->_top - v->_stackbase, 0, v->_top, res, raiseerror, SQVM::ET_RESUME_GENERATOR)) {
            return SQ_ERROR;
        }
        if (retval) v->Push(res);
        return SQ_OK;
    }
    return sq_throwerror(v, "only generators can be resumed");
}

namespace {

// The script frame at level (0 the innermost) and where its values start on the stack; nullptr for a native
// frame or none.
SQCallInfo *ScriptFrame(HSQUIRRELVM v, SQUnsignedInteger level, SQInteger &stackbase) {
    // Finds the frame's stack base by subtracting each inner frame's _prevstkbase from the current
    // base. For example, level 2 subtracts the offsets saved by the two innermost frames. A level
    // past the call depth returns nullptr.
    SQUnsignedInteger cstksize = static_cast<SQUnsignedInteger>(v->_callsstacksize);
    if (level >= cstksize) return nullptr;
    stackbase = v->_stackbase;
    for (SQUnsignedInteger i = 0; i < level; i++) stackbase -= v->_callsstack[(cstksize - i) - 1]._prevstkbase;
    SQCallInfo &ci = v->_callsstack[(cstksize - level) - 1];
    return sq_type(ci._closure) == OT_CLOSURE ? &ci : nullptr;
}

// The index of the instruction the frame is at.
SQUnsignedInteger CurrentOp(const SQCallInfo &ci) {
    // Takes _ip's offset from the first instruction and subtracts 1. For example, an _ip at offset
    // 3 gives op 2.
    return static_cast<SQUnsignedInteger>(ci._ip - _closure(ci._closure)->Proto()->_instructions.data()) - 1;
}

const SQChar *PushRecord(HSQUIRRELVM v, SQInteger stackbase, const SQLocalVarInfo &lvi) {
    // A local's slot is the frame's stack base plus the variable's _pos.
    v->Push(v->_stack[static_cast<size_t>(stackbase + static_cast<SQInteger>(lvi._pos))]);
    return _stringval(lvi._name);
}

}  // namespace

// idx counts the closure's outer values first, then the locals live at the current op. For
// example, with 2 outers, idx 2 asks GetLocal for local 0. The value is pushed and its name
// returned; otherwise nullptr is returned and nothing is pushed.
const SQChar *sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
    SQInteger stackbase = 0;
    SQCallInfo *ci = ScriptFrame(v, level, stackbase);
    if (!ci) return nullptr;
    SQClosure *c = _closure(ci->_closure);
    SQFunctionProto *func = c->Proto();
    if (func->_outervalues.size() > idx) {
        v->Push(c->_outervalues[idx]);
        return _stringval(func->_outervalues[idx]._name);
    }
    idx -= static_cast<SQUnsignedInteger>(func->_outervalues.size());
    const SQLocalVarInfo *lvi = func->GetLocal(idx, CurrentOp(*ci));
    return lvi ? PushRecord(v, stackbase, *lvi) : nullptr;
}

SQInteger sq_getcallstacksize(HSQUIRRELVM v) { return v->_callsstacksize; }

// The cursor first walks through the outer values one by one, then through local records. After a
// local, it becomes outers + record + 1, so the next call resumes past that record. For example,
// with 2 outers and record 4, the cursor becomes 7.
const SQChar *sq_nextlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger *cursor) {
    SQInteger stackbase = 0;
    SQCallInfo *ci = ScriptFrame(v, level, stackbase);
    if (!ci) return nullptr;
    SQClosure *c = _closure(ci->_closure);
    SQFunctionProto *func = c->Proto();
    const size_t outers = func->_outervalues.size();
    if (*cursor < outers) {
        v->Push(c->_outervalues[*cursor]);
        return _stringval(func->_outervalues[(*cursor)++]._name);
    }
    const size_t record = func->NextLocal(*cursor - outers, CurrentOp(*ci));
    // Iteration ends when NextLocal yields no record in range. The cursor is not changed then, and
    // nothing is pushed.
    if (record >= func->_localvarinfos.size()) return nullptr;
    *cursor = static_cast<SQUnsignedInteger>(outers + record + 1);
    return PushRecord(v, stackbase, func->_localvarinfos[record]);
}

const SQChar *sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
    SQObjectPtr self = stack_get(v, idx);
    if (sq_type(self) != OT_CLOSURE) return nullptr;
    SQClosure *c = _closure(self);
    SQFunctionProto *fp = c->Proto();
    // nval must be in range for both the closure's outer values and its prototype's. Only script
    // closures qualify.
    if (nval >= c->_outervalues.size() || nval >= fp->_outervalues.size()) return nullptr;
    v->Push(c->_outervalues[nval]);
    // The value has already been pushed when the name turns out not to be a string, so nullptr can
    // still come with one value pushed.
    return sq_type(fp->_outervalues[nval]._name) == OT_STRING ? _stringval(fp->_outervalues[nval]._name) : nullptr;
}

// Copies the message into a new string that becomes the last error. Nothing is raised; the
// function only returns SQ_ERROR so callers can return it directly.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar *err) {
    v->_lasterror = SQObjectPtr(SQString::Create(_ss(v), err, -1));
    return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }

// Succeeds only when the value at idx is the very string object recorded as the last index-error
// message. It then pushes the key, followed by the indexed object, with a weak reference resolved
// to its target. Otherwise nothing is pushed and no message is set.
SQRESULT sq_getindexerror(HSQUIRRELVM v, SQInteger idx) {
    SQSharedState *ss = _ss(v);
    const SQObjectPtr &error = stack_get(v, idx);
    // Strings are interned: the same message is the same object.
    if (sq_type(ss->_idxerror_message) != OT_STRING || sq_type(error) != OT_STRING ||
        _string(error) != _string(ss->_idxerror_message))
        return SQ_ERROR;
    const SQObjectPtr &self = ss->_idxerror_self;
    v->Push(ss->_idxerror_key);
    v->Push(sq_type(self) == OT_WEAKREF ? SQObjectPtr(_weakref(self)->_obj) : self);
    return SQ_OK;
}
void sq_getlasterror(HSQUIRRELVM v) { v->Push(v->_lasterror); }

// ---------------------------------------------------------------------------------------------
// Raw object handles

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po) {
    *po = stack_get(v, idx);
    return SQ_OK;
}
void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->Push(SQObjectPtr(obj)); }
void sq_addref(HSQUIRRELVM v, HSQOBJECT *po) { _ss(v)->AddRef(*po); }
SQBool sq_release(HSQUIRRELVM v, HSQOBJECT *po) { return _ss(v)->ReleaseRef(*po) ? SQTrue : SQFalse; }
// Resets the handle to null by overwriting its fields. Whatever it referenced is not released
// here.
void sq_resetobject(HSQOBJECT *po) {
    po->_type = OT_NULL;
    po->_unVal.raw = 0;
}
const SQChar *sq_objtostring(HSQOBJECT *o) { return sq_type(*o) == OT_STRING ? _stringval(*o) : nullptr; }
// Only a bool can give SQTrue; every other type reads as SQFalse.
SQBool sq_objtobool(HSQOBJECT *o) { return sq_isbool(*o) ? (_integer(*o) ? SQTrue : SQFalse) : SQFalse; }
// Non-numeric values read as 0 here, and as 0.0 in sq_objtofloat.
SQInteger sq_objtointeger(HSQOBJECT *o) { return sq_isnumeric(*o) ? sqToInteger(*o) : 0; }
SQFloat sq_objtofloat(HSQOBJECT *o) { return sq_isnumeric(*o) ? sqToFloat(*o) : 0.0f; }

// ---------------------------------------------------------------------------------------------
// Garbage collection, memory, debug

SQInteger sq_collectgarbage(HSQUIRRELVM v) { return _ss(v)->CollectGarbage(v); }

// These are thin wrappers over the C allocator. The old-size arguments of realloc and free are
// ignored.
void *sq_malloc(SQUnsignedInteger size) { return std::malloc(size); }
void *sq_realloc(void *p, SQUnsignedInteger, SQUnsignedInteger newsize) { return std::realloc(p, newsize); }
void sq_free(void *p, SQUnsignedInteger) { std::free(p); }

// Level 0 is the innermost frame. An out-of-range level or any other frame type returns SQ_ERROR
// without a message.
SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos *si) {
    SQInteger cssize = v->_callsstacksize;
    if (level < 0 || cssize <= level) return SQ_ERROR;
    SQCallInfo &ci = v->_callsstack[static_cast<size_t>(cssize - level - 1)];
    switch (sq_type(ci._closure)) {
    case OT_CLOSURE: {
        SQFunctionProto *func = _closure(ci._closure)->Proto();
        si->funcname = sq_type(func->_name) == OT_STRING ? _stringval(func->_name) : nullptr;
        si->source = sq_type(func->_sourcename) == OT_STRING ? _stringval(func->_sourcename) : nullptr;
        // The line is looked up from _ip's own offset into the instructions, without CurrentOp's
        // step back.
        si->line = func->GetLine(static_cast<SQInteger>(ci._ip - func->_instructions.data()));
        break;
    }
    case OT_NATIVECLOSURE: {
        SQNativeClosure *nc = _nativeclosure(ci._closure);
        // Native frames report the source "NATIVE", the closure's name or "unknown", and line -1.
        si->source = "NATIVE";
        si->funcname = sq_type(nc->_name) == OT_STRING ? _stringval(nc->_name) : "unknown";
        si->line = -1;
        break;
    }
    default: return SQ_ERROR;
    }
    return SQ_OK;
}
