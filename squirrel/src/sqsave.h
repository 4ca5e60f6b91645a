// What saving and restoring a script state needs from the runtime, and all of it: a walk of
// the object graph under one explicit rule, the parts of objects in a fixed order, and a
// thread's machine state as a checked image (sqthreadimage.h). A state file is built on these
// alone; nothing here writes bytes.
#pragma once

#include <squirrel.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sqobject.h"
#include "sqopcodes.h"
#include "sqprotoimage.h"

#include <memory>
#include <utility>

class SQTableFiller;

// Which edges a walk follows. Everything else is the same for every walk: array elements in
// index order; table slots in the table's layout order, key then value (a weak reference is
// itself a value, its target is not followed); class members in member order, name then value
// (weak references in fields read through), a member whose value is a class skipped; an
// instance shows its class's members with its own field values; a script closure's default
// parameter values, outer values, then its prototype; a prototype's source name, name, local
// names, literals, parameter names, nested prototypes, then each outer value's name and source.
// Strings, native closures, generators, threads, weak references and userdata end the walk.
struct SQWalkRule {
    // The delegate of tables and userdata, and an instance's (its class's member table), walked
    // before the object's own children.
    bool delegates = false;
    // An instance's methods (the script closures it shows from its class).
    bool instanceMethods = false;
    // Also what a state file's records name besides: members whose value is a class, a closure's bound
    // environment and a weak reference's target.
    bool everyReference = false;
};

// How a value holds one of its children, for telling where an object was met.
struct SQEdge {
    enum Kind : std::uint8_t { Delegate, Element, Key, Slot, Member, Environment, Outer, Default, Function, Code, Target };
    Kind kind = Element;
    // An element's, free variable's or default value's position.
    SQInteger index = 0;
    // A slot's key, a member's or a free variable's name; not held, so valid while the container is unchanged.
    SQObject name = sqMakeNull();
};

class SQGraphVisitor {
public:
    // Called for every value reached, the start first, values that are not reference counted
    // too; true when the value is new and its children are to be walked.
    virtual bool enter(const SQObject &value) = 0;

protected:
    ~SQGraphVisitor() = default;
};

// Walks depth first with an explicit work list (deep structures stay off the native stack):
// the children of a value are entered in the order above and walked last entered first.
void sqWalkGraph(const SQObject &start, const SQWalkRule &rule, SQGraphVisitor &visitor);
// The children of one value under the rule, in the walk's order, each with how the value holds it.
using SQChildVisit = std::function<void(const SQObject &child, const SQEdge &edge)>;
void sqForEachChild(const SQObject &value, const SQWalkRule &rule, const SQChildVisit &visit);

// Each member of a class, or of an instance's class with the instance's own field values, in
// member order: its name and value, weak references read through, and whether it is a field (not a method).
using SQFieldVisit = std::function<void(const SQObject &name, const SQObject &value, bool field)>;
void sqForEachMember(const SQObject &classOrInstance, const SQFieldVisit &visit);
SQInteger sqMemberCount(const SQObject &classOrInstance);

// Each slot of a table in layout order (values as stored: weak references not read through).
using SQMemberVisit = std::function<void(const SQObject &name, const SQObject &value)>;
void sqForEachSlot(const SQObject &table, const SQMemberVisit &visit);
SQInteger sqSlotCount(const SQObject &table);

// A weak reference read through to its target; any other value as it is.
SQObject sqReadThrough(const SQObject &value);

// ---------------------------------------------------------------------------------------------
// Reading objects' parts and building objects from parts. Each reader returns an empty or null
// result for a value of another type; each writer returns false (and changes nothing) for one.

// The characters of a string (empty for any other value).
std::string_view sqStringView(const SQObject &string);
SQObjectPtr sqMakeString(HSQUIRRELVM vm, std::string_view text);
// The root table of a thread.
SQObject sqRootTable(HSQUIRRELVM vm);
// The delegate of a table (null when it has none).
SQObject sqDelegateOf(const SQObject &table);

// A weak reference to a reference-counted value (its one weak reference); null for any other.
SQObjectPtr sqMakeWeakRef(const SQObject &target);

SQObjectPtr sqNewTable(HSQUIRRELVM vm);
bool sqTableGet(const SQObject &table, const SQObject &key, SQObjectPtr &value);
// Adds slots to one table as a script's new slots would go in, one after another, with the same layout
// and so the same order of iteration, in time that grows with their number alone however their keys'
// hashes collide (keys that a stranger's file picks). A key the table holds takes the new value.
class SQTableFill {
public:
    // Nothing is added to a value that is not a table.
    explicit SQTableFill(const SQObject &table);
    ~SQTableFill();
    SQTableFill(const SQTableFill &) = delete;
    SQTableFill &operator=(const SQTableFill &) = delete;
    void newSlot(const SQObject &key, const SQObject &value);

private:
    std::unique_ptr<SQTableFiller> _filler;
};
// Gives tables their delegates, all at once, each pair a table and the table that becomes its delegate (a
// later pair for the same table wins). False, giving none, when they would close a chain of delegates
// on itself. Checked in one step per table, however long the chains.
bool sqTableSetDelegates(const std::vector<std::pair<SQObjectPtr, SQObjectPtr>> &pairs);

// The class of an instance (null for another value).
SQObject sqClassOf(const SQObject &instance);
// Sets a member of an instance (false when its class has no such member).
bool sqInstanceSet(const SQObject &instance, const SQObject &name, const SQObject &value);

SQInteger sqArraySize(const SQObject &array);
void sqForEachElement(const SQObject &array, const std::function<void(const SQObject &element)> &visit);
SQObjectPtr sqNewArray(HSQUIRRELVM vm);
// Replaces an array's elements.
bool sqArrayAssign(const SQObject &array, std::vector<SQObjectPtr> elements);

// A script closure's parts: its prototype, its bound environment (read through; null when
// unbound), its outer values and its default parameter values.
struct SQClosureParts {
    SQObjectPtr prototype;
    SQObjectPtr environment;
    std::vector<SQObjectPtr> outers;
    std::vector<SQObjectPtr> defaults;
};
SQClosureParts sqClosureParts(const SQObject &closure);
// Whether two native closures do the same: one C function under one name with the same checks, neither bound to
// an environment nor holding free variables. newthread registers the base library anew, so an older thread may hold
// a print or suspend that no root slot holds any more, yet does what the root's does.
bool sqSameNative(const SQObject &a, const SQObject &b);
// The C function of a native closure that sqSameNative may match (unbound, without free variables); 0 otherwise.
std::uintptr_t sqPlainNativeFunction(const SQObject &native);
// How many outer and default values the closures of a prototype hold (none for another value).
struct SQClosureSizes {
    std::uint32_t outers = 0;
    std::uint32_t defaults = 0;
};
SQClosureSizes sqClosureSizes(const SQObject &prototype);
// A closure of a prototype, its outer and default values null, as many as the prototype has.
SQObjectPtr sqNewClosure(HSQUIRRELVM vm, const SQObject &prototype);
// Binds the environment (a table, class or instance; anything else leaves it unbound) and sets
// the outer and default values, which must be as many as the closure has.
bool sqSetClosureParts(const SQObject &closure, const SQClosureParts &parts);

// A function prototype's parts.
struct SQProtoParts {
    struct Outer {
        std::uint32_t type = 0;  // SQOuterType
        SQObjectPtr name;
        SQObjectPtr source;
    };
    struct Local {
        SQObjectPtr name;
        std::uint32_t start = 0;  // first and last instruction where it is live
        std::uint32_t end = 0;
        std::uint32_t position = 0;  // register
    };
    struct Line {
        std::int32_t line = 0;
        std::int32_t op = 0;
    };
    SQObjectPtr sourceName;
    SQObjectPtr name;
    std::vector<SQInstruction> code;
    std::int32_t stackSize = 0;
    bool generator = false;
    bool varparams = false;
    std::vector<Local> locals;
    std::vector<Line> lines;
    std::vector<SQObjectPtr> literals;
    std::vector<SQObjectPtr> parameters;  // the first is "this"
    std::vector<SQObjectPtr> functions;   // nested prototypes
    std::vector<Outer> outers;
    std::vector<std::int32_t> defaults;  // registers of the enclosing frame holding the defaults
};
SQProtoParts sqProtoParts(const SQObject &prototype);
// The nested prototypes alone.
std::vector<SQObjectPtr> sqProtoFunctions(const SQObject &prototype);
// A prototype whose body only returns, with room for the given outer and default values (the
// counts its closures take), until its real parts are put in.
SQObjectPtr sqNewProto(HSQUIRRELVM vm, std::uint32_t outers, std::uint32_t defaults);
// Back to a body that only returns (keeping the outer and default counts), so that code found
// wrong can never run.
void sqDisableProto(HSQUIRRELVM vm, const SQObject &prototype);
// Puts parts into a prototype.
bool sqSetProtoParts(const SQObject &prototype, SQProtoParts parts);
// The bytecode checks for one prototype's parts alone (nested prototypes not visited): every operand
// stays inside the prototype. needs gets what the function whose code creates its closures must hold.
bool sqProtoPartsValid(const SQProtoParts &parts, SQParentNeeds &needs);
// Whether a prototype holds what a nested one needs of it (false for another value).
bool sqProtoMeets(const SQObject &parent, const SQParentNeeds &needs);

// The size of a thread's value stack, the least a new thread gets and the most a thread can have.
SQInteger sqThreadStackSize(const SQObject &thread);
SQInteger sqMinThreadStack();
SQInteger sqMaxThreadStack();
// A thread that has never run, sharing vm's state and root table, with a stack of the given
// size and nothing callable in it yet (null when it cannot be made).
SQObjectPtr sqNewIdleThread(HSQUIRRELVM vm, SQInteger stackSize);

// Calls a script closure with the root table as this and at most one argument, the error handler not
// called (the caller tells of a failure); false when the call raised an error. The machine's stack is left
// as it was.
bool sqCallClosure(HSQUIRRELVM vm, const SQObject &closure, const SQObject *argument, SQObjectPtr *result);
// The error the last failed call left, in words for a game's author: a string's first 1,024 bytes, escaped as
// sqPrintable escapes a text.
std::string sqLastError(HSQUIRRELVM vm);

// What the words of a failure or a save's lines keep of a text a script made (a thrown string, a key, an engine
// object's name): its first limit bytes at most, cut where a character starts.
std::string_view sqCutText(std::string_view text, size_t limit);
// A text a script made as those words show it, so that it cannot end their line, move the cursor or change
// colours: control bytes, the backslash and bytes that are not valid UTF-8 (C1 controls among them) become
// escapes ("\n", "\\", "\x1b"), as the engine's lines show a name.
std::string sqPrintable(std::string_view text);
// A name in those words (a class's root key, an engine object's name): whole up to 128 bytes, else its first 128
// and "… (longer than 128 bytes)", as the error report cuts names; escaped as sqPrintable escapes it.
std::string sqShownName(std::string_view name);

// Host structures that hold script objects outside the machine while a state is saved or restored
// (the object index, the objects a reader has created so far). The collector marks what they report
// as reachable, so a collection run by a script in the middle neither finalizes nor empties them.
class SQGCRoots {
public:
    virtual void MarkRoots(SQGCMarker &marker) = 0;

protected:
    ~SQGCRoots() = default;
};

// Adds or removes roots of the VM family of v. A root set must be removed before it dies and before
// the VM is closed.
void sqAddGCRoots(HSQUIRRELVM v, SQGCRoots *roots);
void sqRemoveGCRoots(HSQUIRRELVM v, SQGCRoots *roots);
