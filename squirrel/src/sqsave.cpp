/*
 * Gives the saving and loading code a narrow view of the VM's internals. It covers graph walks,
 * member and slot listing, closure and prototype contents, table delegates, thread creation,
 * collector roots and the text helpers used in failure messages. forEachChild is the one place
 * that decides which edges a walk follows under an SQWalkRule; Walk runs it without recursion from
 * a start value, asking the visitor before expanding each value. The parts functions copy a
 * closure's or prototype's contents out and back, so a reader can create empty objects first and
 * fill them later. checkedImage turns prototype parts into the form the stream validator checks.
 */
#include "sqsave.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "sqclosurestream.h"
#include "sqinternal.h"

namespace {

// The value a member slot (its tagged index in the class's member table) stands for.
SQObject memberValue(const SQClass *cls, const SQInstance *instance, const SQObject &slot) {
    // The slot tags whether it is a field or a method and carries the index. An index past the
    // vector gives null, so the vector is never read outside its range.
    size_t index = static_cast<size_t>(_member_idx(slot));
    if (_isfield(slot)) {
        // With an instance this is the instance's own value; with only a class, it is the default
        // an instance starts from.
        if (instance) return index < instance->_values.size() ? sqReadThrough(instance->_values[index]) : sqMakeNull();
        return index < cls->_defaultvalues.size() ? sqReadThrough(cls->_defaultvalues[index].val) : sqMakeNull();
    }
    return index < cls->_methods.size() ? sqReadThrough(cls->_methods[index].val) : sqMakeNull();
}

template <typename Visit> void forEachNode(const SQTable *t, Visit visit) {
    // Walks the raw node array, free nodes included, and recognizes free nodes by their null key.
    for (SQInteger i = 0; i < t->_numofnodes; i++) {
        if (sq_type(t->_nodes[i].key) != OT_NULL) visit(t->_nodes[i].key, t->_nodes[i].val);
    }
}

template <typename Visit> void forEachMemberOf(const SQClass *cls, const SQInstance *instance, Visit visit) {
    forEachNode(cls->_members, [&](const SQObject &name, const SQObject &slot) {
        // The bool passed on tells fields from methods.
        visit(name, memberValue(cls, instance, slot), _isfield(slot));
    });
}

// The one definition of what a walk follows (see SQWalkRule), for the walks and for naming where an
// object was met.
template <typename Visit> void forEachChild(const SQObject &value, const SQWalkRule &rule, Visit visit) {
    // The delegate edge comes first, and only when the rule asks for it and a delegate is set.
    if (rule.delegates && is_delegable(value) && value._unVal.pDelegable->_delegate) {
        visit(SQObjectPtr(value._unVal.pDelegable->_delegate), SQEdge{SQEdge::Delegate});
    }
    const auto members = [&](const SQClass *cls, const SQInstance *instance) {
        forEachMemberOf(cls, instance, [&](const SQObject &name, const SQObject &member, bool) {
            // Without everyReference, class-valued members are never followed, and an instance's
            // closures are dropped when instanceMethods is false. The name is visited as a key
            // edge before the member, so string keys are entered too.
            if (!rule.everyReference &&
                (sq_type(member) == OT_CLASS || (instance && !rule.instanceMethods && sq_type(member) == OT_CLOSURE)))
                return;
            visit(name, SQEdge{SQEdge::Key, 0, name});
            visit(member, SQEdge{SQEdge::Member, 0, name});
        });
    };
    switch (sq_type(value)) {
    case OT_ARRAY: {
        SQInteger index = 0;
        for (const SQObjectPtr &element : value._unVal.pArray->_values) visit(element, SQEdge{SQEdge::Element, index++});
        break;
    }
    case OT_TABLE:
        forEachNode(value._unVal.pTable, [&](const SQObject &key, const SQObject &val) {
            visit(key, SQEdge{SQEdge::Key, 0, key});
            visit(val, SQEdge{SQEdge::Slot, 0, key});
        });
        break;
    case OT_INSTANCE: members(value._unVal.pInstance->_class, value._unVal.pInstance); break;
    case OT_CLASS: members(value._unVal.pClass, nullptr); break;
    case OT_CLOSURE: {
        const SQClosure *closure = value._unVal.pClosure;
        // The environment is held as a weak reference. Only everyReference follows it, and it goes
        // through to the target.
        if (rule.everyReference && sq_type(closure->_env) == OT_WEAKREF)
            visit(sqReadThrough(closure->_env), SQEdge{SQEdge::Environment});
        const SQFunctionProto *proto = closure->_function._unVal.pFunctionProto;
        // The defaults belong to the last parameters.
        const size_t firstDefault = proto->_parameters.size() - std::min(proto->_parameters.size(), closure->_defaultparams.size());
        for (size_t i = 0; i < closure->_defaultparams.size(); i++) {
            const size_t parameter = firstDefault + i;
            visit(closure->_defaultparams[i],
                  SQEdge{SQEdge::Default, static_cast<SQInteger>(i),
                         parameter < proto->_parameters.size() ? SQObject(proto->_parameters[parameter]) : sqMakeNull()});
        }
        for (size_t i = 0; i < closure->_outervalues.size(); i++)
            visit(closure->_outervalues[i],
                  SQEdge{SQEdge::Outer, static_cast<SQInteger>(i),
                         i < proto->_outervalues.size() ? SQObject(proto->_outervalues[i]._name) : sqMakeNull()});
        // The prototype edge follows the closure's values.
        visit(closure->_function, SQEdge{SQEdge::Function});
        break;
    }
    case OT_FUNCPROTO: {
        const SQFunctionProto *proto = value._unVal.pFunctionProto;
        // Every part of a prototype is reported with the same Code edge, without an index.
        const SQEdge code{SQEdge::Code};
        visit(proto->_sourcename, code);
        visit(proto->_name, code);
        for (const SQLocalVarInfo &local : proto->_localvarinfos) visit(local._name, code);
        for (const SQObjectPtr &literal : proto->_literals) visit(literal, code);
        for (const SQObjectPtr &parameter : proto->_parameters) visit(parameter, code);
        for (const SQObjectPtr &nested : proto->_functions) visit(nested, code);
        for (const SQOuterVar &outer : proto->_outervalues) {
            visit(outer._name, code);
            visit(outer._src, code);
        }
        break;
    }
    case OT_WEAKREF:
        // Without everyReference a weak reference is a leaf, and its target is not reached through
        // it.
        if (rule.everyReference) visit(sqReadThrough(value), SQEdge{SQEdge::Target});
        break;
    default: break;
    }
}

class Walk {
public:
    Walk(const SQWalkRule &rule, SQGraphVisitor &visitor) : _rule(rule), _visitor(visitor) {}

    // The visitor decides whether start is new. A rejected start ends the walk with nothing
    // expanded.
    void Run(const SQObject &start) {
        Visit(start);
        while (!_pending.empty()) {
            // Last in, first out, so the walk goes depth-first without native recursion. The value
            // is moved out before pop_back because visiting its children pushes onto _pending and
            // may reallocate it.
            SQObjectPtr value = std::move(_pending.back());
            _pending.pop_back();
            forEachChild(value, _rule, [&](const SQObject &child, const SQEdge &) { Visit(child); });
        }
    }

private:
    void Visit(const SQObject &value) {
        // Only values the visitor accepts are expanded, so the visitor alone stops revisits and
        // cycles.
        if (_visitor.enter(value)) _pending.emplace_back(value);
    }

    const SQWalkRule &_rule;
    SQGraphVisitor &_visitor;
    std::vector<SQObjectPtr> _pending;
};

const SQClass *classOf(const SQObject &classOrInstance) {
    // Any value that is neither an instance nor a class gives null, which the callers treat as
    // having no members.
    if (sq_type(classOrInstance) == OT_INSTANCE) return classOrInstance._unVal.pInstance->_class;
    return sq_type(classOrInstance) == OT_CLASS ? classOrInstance._unVal.pClass : nullptr;
}

}  // namespace

void sqWalkGraph(const SQObject &start, const SQWalkRule &rule, SQGraphVisitor &visitor) { Walk(rule, visitor).Run(start); }

void sqForEachChild(const SQObject &value, const SQWalkRule &rule, const SQChildVisit &visit) {
    forEachChild(value, rule, visit);
}

void sqForEachMember(const SQObject &classOrInstance, const SQFieldVisit &visit) {
    const SQClass *cls = classOf(classOrInstance);
    if (!cls) return;
    const SQInstance *instance = sq_type(classOrInstance) == OT_INSTANCE ? classOrInstance._unVal.pInstance : nullptr;
    forEachMemberOf(cls, instance, visit);
}

SQInteger sqMemberCount(const SQObject &classOrInstance) {
    const SQClass *cls = classOf(classOrInstance);
    // _usednodes counts occupied member nodes, fields and methods alike.
    return cls ? cls->_members->_usednodes : 0;
}

void sqForEachSlot(const SQObject &table, const SQMemberVisit &visit) {
    if (sq_type(table) == OT_TABLE) forEachNode(table._unVal.pTable, visit);
}

SQInteger sqSlotCount(const SQObject &table) { return sq_type(table) == OT_TABLE ? table._unVal.pTable->_usednodes : 0; }

SQObject sqReadThrough(const SQObject &value) {
    // Any value other than a weak reference is returned as it is.
    return sq_type(value) == OT_WEAKREF ? value._unVal.pWeakRef->_obj : static_cast<SQObject>(value);
}

std::string_view sqStringView(const SQObject &string) {
    if (sq_type(string) != OT_STRING) return {};
    // The view points into the string object, so it is valid only while the string lives.
    // Non-strings give an empty view.
    return {string._unVal.pString->_val, static_cast<size_t>(string._unVal.pString->_len)};
}

SQObjectPtr sqMakeString(HSQUIRRELVM vm, std::string_view text) {
    return SQObjectPtr(SQString::Create(_ss(vm), text.data(), static_cast<SQInteger>(text.size())));
}

SQObject sqRootTable(HSQUIRRELVM vm) { return vm->_roottable; }

SQObject sqDelegateOf(const SQObject &table) {
    // A table without a delegate, or a value that is not a table, gives null.
    if (sq_type(table) != OT_TABLE || !table._unVal.pTable->_delegate) return sqMakeNull();
    return SQObjectPtr(table._unVal.pTable->_delegate);
}

SQObjectPtr sqMakeWeakRef(const SQObject &target) {
    if (!ISREFCOUNTED(sq_type(target))) return {};
    // Values that are not reference-counted have no weak reference and give null.
    return SQObjectPtr(target._unVal.pRefCounted->GetWeakRef(sq_type(target)));
}

SQObjectPtr sqNewTable(HSQUIRRELVM vm) { return SQObjectPtr(SQTable::Create(_ss(vm), 0)); }

bool sqTableGet(const SQObject &table, const SQObject &key, SQObjectPtr &value) {
    return sq_type(table) == OT_TABLE && table._unVal.pTable->Get(key, value);
}

SQTableFill::SQTableFill(const SQObject &table) {
    // A value that is not a table leaves _filler null, which makes newSlot do nothing.
    if (sq_type(table) == OT_TABLE) _filler = std::make_unique<SQTableFiller>(*table._unVal.pTable);
}

SQTableFill::~SQTableFill() = default;

void SQTableFill::newSlot(const SQObject &key, const SQObject &value) {
    if (_filler) _filler->NewSlot(key, value);
}

bool sqTableSetDelegates(const std::vector<std::pair<SQObjectPtr, SQObjectPtr>> &pairs) {
    std::unordered_map<SQTable *, SQTable *> delegateOf;
    // Only table-to-table pairs count. A later pair for the same table replaces an earlier one.
    for (const auto &[table, delegate] : pairs)
        if (sq_type(table) == OT_TABLE && sq_type(delegate) == OT_TABLE)
            delegateOf[table._unVal.pTable] = delegate._unVal.pTable;
    // A walk stops at a table an earlier walk passed, so each table is passed once, and it meets one of its
    // own tables only round a cycle.
    std::unordered_map<SQTable *, size_t> walkOf;
    size_t walk = 0;
    // Each start follows its chain, taking the given delegate where there is one and the table's
    // current delegate otherwise. Example: with pairs A to B and B to A, the walk from A stamps A
    // and B, then meets A again with its own stamp and fails.
    for (const auto &[start, unused] : delegateOf) {
        ++walk;
        for (SQTable *table = start; table;) {
            auto [seen, fresh] = walkOf.emplace(table, walk);
            if (!fresh) {
                // Failing here returns before any delegate is set.
                if (seen->second == walk) return false;
                break;
            }
            auto given = delegateOf.find(table);
            table = given == delegateOf.end() ? table->_delegate : given->second;
        }
    }
    // Delegates are set only after every chain has been checked, so a refused call leaves every
    // table as it was.
    for (const auto &[table, delegate] : delegateOf) table->PutDelegate(delegate);
    return true;
}

SQObject sqClassOf(const SQObject &instance) {
    if (sq_type(instance) != OT_INSTANCE) return sqMakeNull();
    SQObject cls;
    // The class is returned as a plain SQObject that adds no reference, so it stays usable only
    // while the instance keeps its class.
    cls._type = OT_CLASS;
    cls._unVal.pClass = instance._unVal.pInstance->_class;
    return cls;
}

bool sqInstanceSet(const SQObject &instance, const SQObject &name, const SQObject &value) {
    return sq_type(instance) == OT_INSTANCE && instance._unVal.pInstance->Set(name, value);
}

SQInteger sqArraySize(const SQObject &array) {
    return sq_type(array) == OT_ARRAY ? static_cast<SQInteger>(array._unVal.pArray->_values.size()) : 0;
}

void sqForEachElement(const SQObject &array, const std::function<void(const SQObject &element)> &visit) {
    if (sq_type(array) != OT_ARRAY) return;
    for (const SQObjectPtr &element : array._unVal.pArray->_values) visit(element);
}

SQObjectPtr sqNewArray(HSQUIRRELVM vm) { return SQObjectPtr(SQArray::Create(_ss(vm), 0)); }

bool sqArrayAssign(const SQObject &array, std::vector<SQObjectPtr> elements) {
    // An array with more elements than kMaxSize is refused before it is touched.
    if (sq_type(array) != OT_ARRAY || static_cast<SQInteger>(elements.size()) > SQArray::kMaxSize) return false;
    SQValueVector values;
    values.reserve(elements.size());
    for (SQObjectPtr &element : elements) values.push_back(std::move(element));
    // The whole contents are replaced at once.
    array._unVal.pArray->_values = std::move(values);
    return true;
}

std::uintptr_t sqPlainNativeFunction(const SQObject &native) {
    if (sq_type(native) != OT_NATIVECLOSURE) return 0;
    const SQNativeClosure *c = native._unVal.pNativeClosure;
    // A native with an environment or free variables is not plain and yields 0, so it never
    // matches another by function.
    if (sq_type(c->_env) != OT_NULL || !c->_outervalues.empty()) return 0;
    return reinterpret_cast<std::uintptr_t>(c->_function);
}

bool sqSameNative(const SQObject &a, const SQObject &b) {
    const std::uintptr_t function = sqPlainNativeFunction(a);
    if (function == 0 || function != sqPlainNativeFunction(b)) return false;
    const SQNativeClosure *x = a._unVal.pNativeClosure;
    const SQNativeClosure *y = b._unVal.pNativeClosure;
    // The same C function is not enough: the name, the type checks and the parameter count check
    // must agree too.
    return sqRawEqual(x->_name, y->_name) && x->_typecheck == y->_typecheck && x->_nparamscheck == y->_nparamscheck;
}

SQClosureParts sqClosureParts(const SQObject &closure) {
    SQClosureParts parts;
    if (sq_type(closure) != OT_CLOSURE) return parts;
    const SQClosure *c = closure._unVal.pClosure;
    parts.prototype = c->_function;
    // The environment is reported only when it is a weak reference, and then as its target.
    if (sq_type(c->_env) == OT_WEAKREF) parts.environment = sqReadThrough(c->_env);
    parts.outers = c->_outervalues;
    parts.defaults = c->_defaultparams;
    return parts;
}

SQClosureSizes sqClosureSizes(const SQObject &prototype) {
    if (sq_type(prototype) != OT_FUNCPROTO) return {};
    const SQFunctionProto *proto = prototype._unVal.pFunctionProto;
    return {static_cast<std::uint32_t>(proto->_outervalues.size()), static_cast<std::uint32_t>(proto->_defaultparams.size())};
}

SQObjectPtr sqNewClosure(HSQUIRRELVM vm, const SQObject &prototype) {
    if (sq_type(prototype) != OT_FUNCPROTO) return {};
    SQFunctionProto *proto = prototype._unVal.pFunctionProto;
    SQClosure *closure = SQClosure::Create(_ss(vm), proto);
    SQObjectPtr result(closure);
    // Outers and defaults are sized to the prototype but left null. sqSetClosureParts later checks
    // its parts against these sizes.
    closure->_outervalues.resize(proto->_outervalues.size());
    closure->_defaultparams.resize(proto->_defaultparams.size());
    return result;
}

bool sqSetClosureParts(const SQObject &closure, const SQClosureParts &parts) {
    if (sq_type(closure) != OT_CLOSURE) return false;
    SQClosure *c = closure._unVal.pClosure;
    // The sizes must match what the closure already has; on a mismatch nothing changes.
    if (parts.outers.size() != c->_outervalues.size() || parts.defaults.size() != c->_defaultparams.size())
        return false;
    SQObjectType kind = sq_type(parts.environment);
    // Only a table, class or instance becomes the environment. Any other kind leaves the current
    // environment in place.
    if (kind == OT_TABLE || kind == OT_CLASS || kind == OT_INSTANCE) c->_env = sqMakeWeakRef(parts.environment);
    c->_outervalues = parts.outers;
    c->_defaultparams = parts.defaults;
    return true;
}

SQProtoParts sqProtoParts(const SQObject &prototype) {
    SQProtoParts parts;
    if (sq_type(prototype) != OT_FUNCPROTO) return parts;
    const SQFunctionProto *f = prototype._unVal.pFunctionProto;
    parts.sourceName = f->_sourcename;
    parts.name = f->_name;
    parts.code = f->_instructions;
    parts.stackSize = static_cast<std::int32_t>(f->_stacksize);
    parts.generator = f->_bgenerator;
    parts.varparams = f->_varparams;
    for (const SQLocalVarInfo &local : f->_localvarinfos)
        parts.locals.push_back({local._name, static_cast<std::uint32_t>(local._start_op),
                                static_cast<std::uint32_t>(local._end_op), static_cast<std::uint32_t>(local._pos)});
    for (const SQLineInfo &line : f->_lineinfos)
        parts.lines.push_back({static_cast<std::int32_t>(line._line), static_cast<std::int32_t>(line._op)});
    parts.literals = f->_literals;
    parts.parameters = f->_parameters;
    parts.functions = f->_functions;
    for (const SQOuterVar &outer : f->_outervalues)
        parts.outers.push_back({static_cast<std::uint32_t>(outer._type), outer._name, outer._src});
    for (SQInteger position : f->_defaultparams) parts.defaults.push_back(static_cast<std::int32_t>(position));
    return parts;
}

std::vector<SQObjectPtr> sqProtoFunctions(const SQObject &prototype) {
    if (sq_type(prototype) != OT_FUNCPROTO) return {};
    return prototype._unVal.pFunctionProto->_functions;
}

SQObjectPtr sqNewProto(HSQUIRRELVM vm, std::uint32_t outers, std::uint32_t defaults) {
    SQObjectPtr proto(SQFunctionProto::Create());
    // A fresh prototype is made callable but empty first, so if it runs before its parts are set,
    // it just returns.
    sqDisableProto(vm, proto);
    proto._unVal.pFunctionProto->_outervalues.resize(outers);
    proto._unVal.pFunctionProto->_defaultparams.resize(defaults);
    return proto;
}

void sqDisableProto(HSQUIRRELVM vm, const SQObject &prototype) {
    if (sq_type(prototype) != OT_FUNCPROTO) return;
    SQFunctionProto *proto = prototype._unVal.pFunctionProto;
    // A single return, the one parameter this and a stack of 2 make a function that does nothing.
    // Outer values and default positions are left alone, so the prototype keeps the sizes its
    // closures were made with.
    proto->_instructions.assign(1, SQInstruction(_OP_RETURN, SQ_NO_OPERAND));
    proto->_parameters.assign(1, sqMakeString(vm, "this"));
    proto->_literals.clear();
    proto->_functions.clear();
    proto->_localvarinfos.clear();
    proto->_lineinfos.clear();
    proto->_stacksize = 2;
    proto->_bgenerator = false;
    proto->_varparams = false;
}

bool sqSetProtoParts(const SQObject &prototype, SQProtoParts parts) {
    if (sq_type(prototype) != OT_FUNCPROTO) return false;
    SQFunctionProto *proto = prototype._unVal.pFunctionProto;
    proto->_sourcename = parts.sourceName;
    proto->_name = parts.name;
    // Every field is replaced. parts is taken by value so that its vectors can be moved in.
    proto->_stacksize = parts.stackSize;
    proto->_bgenerator = parts.generator;
    proto->_varparams = parts.varparams;
    proto->_localvarinfos.clear();
    for (SQProtoParts::Local &local : parts.locals) {
        SQLocalVarInfo info;
        info._name = std::move(local.name);
        info._pos = local.position;
        info._start_op = local.start;
        info._end_op = local.end;
        proto->_localvarinfos.push_back(std::move(info));
    }
    proto->_lineinfos.clear();
    for (const SQProtoParts::Line &line : parts.lines) proto->_lineinfos.push_back({line.line, line.op});
    proto->_literals = std::move(parts.literals);
    proto->_parameters = std::move(parts.parameters);
    proto->_functions = std::move(parts.functions);
    proto->_outervalues.clear();
    for (SQProtoParts::Outer &outer : parts.outers) {
        SQOuterVar var;
        var._type = static_cast<SQOuterType>(outer.type);
        var._src = std::move(outer.source);
        var._name = std::move(outer.name);
        proto->_outervalues.push_back(std::move(var));
    }
    proto->_defaultparams.assign(parts.defaults.begin(), parts.defaults.end());
    proto->_instructions = std::move(parts.code);
    return true;
}

namespace {

// What the checker looks at of a literal or name: its type and number. A string's bytes are left behind:
// the checks never read them, and one string may stand for thousands of literals.
SQStreamObject checkedKind(const SQObject &o) {
    if (sq_type(o) == OT_STRING) {
        SQStreamObject kind;
        kind.type = OT_STRING;
        return kind;
    }
    // Every other kind goes through the prototype's own stream conversion.
    return SQFunctionProto::ObjectToStream(o);
}

// The checker's view of one prototype; nested prototypes are stand-ins.
SQProtoImage checkedImage(const SQProtoParts &parts) {
    SQProtoImage out;
    out.literals.reserve(parts.literals.size());
    for (const SQObjectPtr &literal : parts.literals) out.literals.push_back(checkedKind(literal));
    for (const SQObjectPtr &parameter : parts.parameters) out.parameters.push_back(checkedKind(parameter));
    for (const SQProtoParts::Outer &outer : parts.outers)
        out.outervalues.push_back({outer.type, checkedKind(outer.source), checkedKind(outer.name)});
    for (const SQProtoParts::Local &local : parts.locals)
        out.localvarinfos.push_back({checkedKind(local.name), local.position, local.start, local.end});
    out.defaultparams = parts.defaults;
    out.instructions = parts.code;
    // Only the number of nested prototypes is carried, as empty images.
    out.functions.resize(parts.functions.size());
    out.stacksize = parts.stackSize;
    out.generator = parts.generator;
    out.varparams = parts.varparams;
    return out;
}

}  // namespace

bool sqProtoPartsValid(const SQProtoParts &parts, SQParentNeeds &needs) {
    // Checks one prototype without its nested ones and reports through needs what it requires of
    // its parent. sqProtoMeets later tests those needs against the parent prototype.
    return SQClosureStream::validateAlone(checkedImage(parts), needs);
}

bool sqProtoMeets(const SQObject &parent, const SQParentNeeds &needs) {
    if (sq_type(parent) != OT_FUNCPROTO) return false;
    const SQFunctionProto *proto = parent._unVal.pFunctionProto;
    // Example: needs of 5 registers and 2 free variables are met by a parent with stacksize 8 and
    // 3 free variables, but not by one with stacksize 4.
    return needs.metBy(static_cast<std::int32_t>(proto->_stacksize), proto->_outervalues.size());
}

SQInteger sqThreadStackSize(const SQObject &thread) {
    return sq_type(thread) == OT_THREAD ? static_cast<SQInteger>(thread._unVal.pThread->_stack.size()) : 0;
}

SQInteger sqMinThreadStack() { return SQVM::MinStack(); }

SQInteger sqMaxThreadStack() { return SQValueStack::kCapacity; }

SQObjectPtr sqNewIdleThread(HSQUIRRELVM vm, SQInteger stackSize) {
    SQVM *thread = new SQVM(_ss(vm));
    // keep holds a reference from the start, so when Init fails the thread is released on return.
    SQObjectPtr keep(thread);
    if (!thread->Init(vm, stackSize)) return {};
    thread->_top = 1;
    return keep;
}

void sqAddGCRoots(HSQUIRRELVM v, SQGCRoots *roots) {
    // Null arguments are ignored. The roots join the shared state's host roots, which that state's
    // collector marks.
    if (v && roots) _ss(v)->_hostroots.push_back(roots);
}

void sqRemoveGCRoots(HSQUIRRELVM v, SQGCRoots *roots) {
    if (!v) return;
    auto &all = _ss(v)->_hostroots;
    // Every copy of the pointer is removed.
    all.erase(std::remove(all.begin(), all.end(), roots), all.end());
}

bool sqCallClosure(HSQUIRRELVM vm, const SQObject &closure, const SQObject *argument, SQObjectPtr *result) {
    // The stack top is saved and restored, so the stack ends as it was whether or not the call
    // succeeded.
    SQInteger top = sq_gettop(vm);
    sq_pushobject(vm, closure);
    // The root table is pushed as this, and the argument, when given, follows it, so the call
    // takes 2 parameters or 1.
    sq_pushroottable(vm);
    if (argument) sq_pushobject(vm, *argument);
    // With raiseerror false, the VM's error handler is not invoked; a caller reads the error
    // through sqLastError.
    bool ok = SQ_SUCCEEDED(sq_call(vm, argument ? 2 : 1, SQTrue, SQFalse));
    if (ok && result) {
        HSQOBJECT value;
        sq_getstackobj(vm, -1, &value);
        *result = value;
    }
    sq_settop(vm, top);
    return ok;
}

std::string_view sqCutText(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = limit;
    // Never in the middle of a character (at most three bytes follow its first).
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; back++) cut--;
    return text.substr(0, cut);
}

namespace {

// The length of the character of two to four bytes that opens text, when it is valid UTF-8 and not a C1
// control; else 0.
size_t printableSequence(std::string_view text) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    // The lead byte gives the length: 0xC0 to 0xDF two, 0xE0 to 0xEF three, 0xF0 to 0xF7 four. A
    // continuation byte, or 0xF8 and up, gives 0.
    const size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() < length) return 0;
    // 0x7F >> length keeps the lead byte's payload bits: for length 2 the mask is 0x1F, so lead C2
    // contributes 2.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        const unsigned char next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    // The least code each length may carry: below it an overlong form, or for two bytes a C1 control.
    constexpr uint32_t kLeast[] = {0, 0, 0xA0, 0x800, 0x10000};
    // Example: C2 80 decodes to 0x80, below 0xA0, so this C1 control is refused, while C2 A0
    // decodes to 0xA0 and is kept. Surrogates and codes above 0x10FFFF are refused too.
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

std::string sqPrintable(std::string_view text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const unsigned char byte = static_cast<unsigned char>(text[0]);
        // Printable ASCII other than backslash is kept as one byte, and other bytes below 0x80 are
        // escaped. A byte from 0x80 up keeps its whole sequence when that sequence is valid.
        const size_t kept = byte < 0x80 ? size_t(byte >= 0x20 && byte < 0x7F && byte != '\\') : printableSequence(text);
        if (kept > 0) out.append(text.substr(0, kept));
        else if (byte == '\n') out += "\\n";
        else if (byte == '\r') out += "\\r";
        else if (byte == '\t') out += "\\t";
        else if (byte == '\\') out += "\\\\";
        else out += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
        // After an escape only one byte is dropped, so an invalid multibyte sequence is escaped
        // byte by byte.
        text.remove_prefix(kept > 0 ? kept : 1);
    }
    return out;
}

std::string sqShownName(std::string_view name) {
    constexpr size_t kShown = 128;
    const std::string_view shown = sqCutText(name, kShown);
    // A name of at most 128 bytes is shown whole. A longer one is cut on a character boundary and
    // marked as longer.
    if (shown.size() == name.size()) return sqPrintable(name);
    return sqPrintable(shown) + "… (longer than " + std::to_string(kShown) + " bytes)";
}

std::string sqLastError(HSQUIRRELVM vm) {
    // A script may throw a string of any length: the words of a failure keep its start.
    constexpr size_t kShown = 1024;
    SQInteger top = sq_gettop(vm);
    // sq_getlasterror pushes the error, and restoring the saved top at the end pops it.
    sq_getlasterror(vm);
    const SQChar *text = nullptr;
    std::string error = "an error that is not a string";
    if (SQ_SUCCEEDED(sq_getstring(vm, -1, &text)) && text) {
        // strnlen bounds the length by the string's stored size and stops early at an embedded
        // NUL.
        const std::string_view whole(text, strnlen(text, static_cast<size_t>(sq_getsize(vm, -1))));
        const std::string_view shown = sqCutText(whole, kShown);
        error = sqPrintable(shown);
        // The note counts the bytes dropped: a 1500-byte ASCII message keeps its first 1024 bytes
        // and adds "... (476 more bytes)".
        if (shown.size() < whole.size()) error += "... (" + std::to_string(whole.size() - shown.size()) + " more bytes)";
    }
    sq_settop(vm, top);
    return error;
}
