#include "script/SqPlus.h"

#include "script/CSquirrel.h"
#include "script/NearestName.h"
#include "script/StackGuard.h"

#include <sqindexerror.h>

#include <atomic>
#include <string_view>

namespace Orvane::SqPlus
{

namespace
{

SQInteger absoluteIndex(HSQUIRRELVM vm, SQInteger index)
{
    return index < 0 ? sq_gettop(vm) + index + 1 : index;
}

// Pushes the raw member key of the object at index; false (nothing pushed) when absent.
bool pushRawMember(HSQUIRRELVM vm, SQInteger index, const SQChar* key)
{
    index = absoluteIndex(vm, index);
    sq_pushstring(vm, key, -1);
    if (SQ_SUCCEEDED(sq_rawget(vm, index)))
        return true;
    return false;
}

SQInteger idOfTag(SQUserPointer tag)
{
    return tag ? static_cast<ClassTypeBase*>(tag)->id() : 0;
}

IRegistrationListener* registrationListener = nullptr;

// The script class bound to the tag of the value at index; null for an unbound or untagged value.
ClassTypeBase* boundClassOf(HSQUIRRELVM vm, SQInteger index)
{
    SQUserPointer tag = nullptr;
    if (SQ_FAILED(sq_gettypetag(vm, index, &tag)))
        return nullptr;
    return ClassTypeBase::fromTag(tag);
}

std::string instanceName(ClassTypeBase* type)
{
    return type && !type->scriptName.empty() ? type->scriptName + " instance" : "instance";
}

// Replaces the class on top of the stack by the nearest bound class up its bases; that class's record, or
// null (the top then null) when none is bound.
ClassTypeBase* climbToBoundClass(HSQUIRRELVM vm)
{
    while (sq_gettype(vm, -1) == OT_CLASS)
    {
        ClassTypeBase* type = boundClassOf(vm, -1);
        if (type && !type->scriptName.empty())
            return type;
        sq_getbase(vm, -1);
        sq_remove(vm, -2);
    }
    return nullptr;
}

// The key of the root table's slot that holds the class at index; empty when none does (a class kept in a
// table of the game's own).
std::string rootNameOfClass(HSQUIRRELVM vm, SQInteger index)
{
    HSQOBJECT wanted{};
    sq_getstackobj(vm, index, &wanted);
    const StackGuard guard(vm);
    sq_pushroottable(vm);
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, -2)))
    {
        HSQOBJECT value{};
        sq_getstackobj(vm, -1, &value);
        const SQChar* key = nullptr;
        if (value._type == OT_CLASS && value._unVal.pClass == wanted._unVal.pClass &&
            SQ_SUCCEEDED(sq_getstring(vm, -2, &key)))
            return key;
        sq_pop(vm, 2);
    }
    return {};
}

// The instance at index in words: "an SQSprite instance", "a blob instance" (a class of the standard
// library); of a script class, "a Button instance (a script class derived from SQSprite)" or "an instance of
// a script class" when no slot of the root table holds its class. With sayEmpty, an instance of a bound class
// that holds no object of it (made by instance(), its constructor never run) is said to be empty.
std::string describeInstance(HSQUIRRELVM vm, SQInteger index, bool sayEmpty)
{
    index = absoluteIndex(vm, index);
    const StackGuard guard(vm);
    sq_getclass(vm, index);
    ClassTypeBase* bound = boundClassOf(vm, -1);
    SQUserPointer tag = nullptr;
    sq_gettypetag(vm, -1, &tag);
    std::string words;
    if (bound && !bound->scriptName.empty())
        words = WithArticle(instanceName(bound));
    else if (tag)
    {
        const std::string name = rootNameOfClass(vm, -1);
        return name.empty() ? "an instance" : WithArticle(name + " instance");
    }
    else
    {
        const std::string name = rootNameOfClass(vm, -1);
        bound = climbToBoundClass(vm);
        const std::string kind =
            bound ? "a script class derived from " + bound->scriptName : "a script class";
        words = name.empty() ? "an instance of " + kind : WithArticle(name + " instance") + " (" + kind + ")";
    }
    SQUserPointer object = nullptr;
    if (sayEmpty && bound && SQ_SUCCEEDED(sq_getinstanceup(vm, index, &object, nullptr)) && !object)
        words += " that holds no " + bound->scriptName + " (the " + bound->scriptName +
                 " constructor never ran on it, as on one made by instance())";
    return words;
}

// What a script handed over at index, in words: "an integer", "an SQText instance", "nothing"; sayEmpty as
// describeInstance takes it.
std::string describeGiven(HSQUIRRELVM vm, SQInteger index, SQInteger lastArgument, bool sayEmpty)
{
    if (index > lastArgument)
        return "nothing";
    switch (sq_gettype(vm, index))
    {
    case OT_NULL: return "null";
    case OT_INTEGER: return "an integer";
    case OT_FLOAT: return "a float";
    case OT_BOOL: return "a bool";
    case OT_STRING: return "a string";
    case OT_TABLE: return "a table";
    case OT_ARRAY: return "an array";
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: return "a function";
    case OT_CLASS: return "a class";
    case OT_INSTANCE: return describeInstance(vm, index, sayEmpty);
    case OT_GENERATOR: return "a generator";
    case OT_THREAD: return "a thread";
    default: return "a value of another kind";
    }
}

// An integer written where a float is taken is the usual slip: the message shows the fix.
std::string hint(HSQUIRRELVM vm, SQInteger index, SQInteger lastArgument, const ScriptType& expected)
{
    if (index > lastArgument || expected.boundClass || std::string_view(expected.word) != "float" ||
        sq_gettype(vm, index) != OT_INTEGER)
        return {};
    SQInteger value = 0;
    sq_getinteger(vm, index, &value);
    const std::string digits = std::to_string(value);
    return " (write " + digits + ".0, not " + digits + ")";
}

// "SQSprite.move", "RandomI", "SQFile constructor".
std::string functionName(HSQUIRRELVM vm, ClassTypeBase* owner)
{
    SQStackInfos info{};
    const std::string name = SQ_SUCCEEDED(sq_stackinfos(vm, 0, &info)) && info.funcname ? info.funcname : "?";
    if (!owner || owner->scriptName.empty())
        return name;
    return owner->scriptName + (name == "constructor" ? " constructor" : "." + name);
}

// The names of the methods scripts call on the class at index (the engine's own slots left out).
std::vector<std::string> methodNames(HSQUIRRELVM vm, SQInteger index)
{
    index = absoluteIndex(vm, index);
    std::vector<std::string> names;
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, index)))
    {
        const SQChar* name = nullptr;
        const SQObjectType kind = sq_gettype(vm, -1);
        if ((kind == OT_NATIVECLOSURE || kind == OT_CLOSURE) && SQ_SUCCEEDED(sq_getstring(vm, -2, &name)) &&
            name[0] != '_' && std::string_view(name) != "constructor")
            names.emplace_back(name);
        sq_pop(vm, 2);
    }
    sq_pop(vm, 1);
    return names;
}

} // namespace

std::string MissingMemberNote(HSQUIRRELVM vm, SQInteger errorIndex)
{
    errorIndex = absoluteIndex(vm, errorIndex);
    const StackGuard guard(vm);
    if (SQ_FAILED(sq_getindexerror(vm, errorIndex)))
        return {};
    const SQChar* key = nullptr;
    if (SQ_FAILED(sq_getstring(vm, -2, &key)))
        return {};
    if (sq_gettype(vm, -1) == OT_INSTANCE)
        sq_getclass(vm, -1);
    ClassTypeBase* type = climbToBoundClass(vm);
    if (!type)
        return {};
    const std::string nearest = NearestName(key, methodNames(vm, -1));
    std::string note = ": " + type->scriptName + " has no '" + key + "'";
    if (!nearest.empty())
        note += "; did you mean '" + nearest + "'?";
    return note;
}

std::string WithArticle(const std::string& noun)
{
    const bool spelt = noun.size() > 1 && noun[0] == 'S' && noun[1] == 'Q';
    const bool vowel = !noun.empty() && std::string_view("aeiouAEIOU").find(noun[0]) != std::string_view::npos;
    return (spelt || vowel ? "an " : "a ") + noun;
}

std::string DescribeType(const ScriptType& type)
{
    if (type.boundClass)
        return WithArticle(instanceName(type.boundClass)) + (type.orNull ? " or null" : "");
    const std::string_view word = type.word;
    if (word == "none")
        return "nothing";
    if (word == "any")
        return "any value";
    return WithArticle(type.word);
}

void SetRegistrationListener(IRegistrationListener* listener)
{
    registrationListener = listener;
}

IRegistrationListener* RegistrationListener()
{
    return registrationListener;
}

SQInteger IncorrectArgument(HSQUIRRELVM vm, ClassTypeBase* owner, int position, const ScriptType& expected,
                            SQInteger lastArgument)
{
    const SQInteger index = SQInteger(position) + 1;
    const std::string given = describeGiven(vm, index, lastArgument, expected.boundClass != nullptr);
    const std::string message = "Incorrect function argument: " + functionName(vm, owner) + ": argument " +
                                std::to_string(position) + " must be " + DescribeType(expected) + ", got " +
                                given + hint(vm, index, lastArgument, expected);
    return sq_throwerror(vm, message.c_str());
}

SQInteger InvalidInstance(HSQUIRRELVM vm)
{
    return sq_throwerror(vm, "Invalid Instance Type");
}

bool CreateClass(HSQUIRRELVM vm, SquirrelObject& out, SQUserPointer tag, const SQChar* name, const SQChar* baseName)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    if (baseName)
    {
        sq_pushstring(vm, baseName, -1);
        if (SQ_FAILED(sq_rawget(vm, -3)))
        {
            sq_settop(vm, top);
            sq_throwerror(vm, "the index doesn't exist");
            return false;
        }
    }
    if (SQ_FAILED(sq_newclass(vm, baseName ? SQTrue : SQFalse)))
    {
        sq_settop(vm, top);
        return false;
    }
    out.AttachToStackObject(vm, -1);
    sq_settypetag(vm, -1, tag);
    sq_newslot(vm, -3, SQFalse);
    sq_settop(vm, top);
    return true;
}

void setupClassHierarchy(SquirrelObject& newClass)
{
    if (!newClass.Exists("__ot"))
        newClass.SetValue("__ot", NewTable(newClass.GetVM()));
    SquirrelObject hierarchy;
    if (newClass.Exists("__ca"))
        hierarchy = newClass.GetValue("__ca");
    else
    {
        hierarchy = NewArray(newClass.GetVM(), 0);
        newClass.SetValue("__ca", hierarchy);
    }
    hierarchy.ArrayAppend(newClass);
}

void PopulateAncestry(HSQUIRRELVM vm, SQInteger instanceIndex, ClassTypeBase& type, void* object)
{
    StackGuard guard(vm);
    const SQInteger instance = absoluteIndex(vm, instanceIndex);
    sq_newtable(vm);
    const SQInteger objectTable = sq_gettop(vm);
    sq_pushinteger(vm, type.id());
    sq_pushuserpointer(vm, object);
    sq_rawset(vm, objectTable);
    sq_pushstring(vm, "__ot", -1);
    sq_push(vm, objectTable);
    if (SQ_FAILED(sq_rawset(vm, instance)))
        sq_pop(vm, 2);
    if (!pushRawMember(vm, instance, "__ca") || sq_gettype(vm, -1) != OT_ARRAY)
        return;
    const SQInteger hierarchy = sq_gettop(vm);
    const SQInteger count = sq_getsize(vm, hierarchy);
    for (SQInteger i = 0; count > 1 && i < count - 1; ++i)
    {
        sq_pushinteger(vm, i);
        if (SQ_FAILED(sq_rawget(vm, hierarchy)))
            continue;
        SQUserPointer tag = nullptr;
        if (SQ_SUCCEEDED(sq_gettypetag(vm, -1, &tag)) && tag)
        {
            sq_pushinteger(vm, idOfTag(tag));
            sq_pushuserpointer(vm, object);
            sq_rawset(vm, objectTable);
        }
        sq_poptop(vm);
    }
}

Services* MachineServices(HSQUIRRELVM vm)
{
    return CSquirrel::servicesOf(vm);
}

SQInteger PostConstruct(HSQUIRRELVM vm, void* object, ClassTypeBase& type, SQRELEASEHOOK hook)
{
    if (sq_gettype(vm, 1) != OT_INSTANCE)
    {
        // Nothing would own the object, and a hook on a class or userdata would later be handed
        // something else entirely.
        if (hook)
            hook(object, 0);
        sq_throwerror(vm, "the object is not a class instance");
        return 1;
    }
    try
    {
        PopulateAncestry(vm, 1, type, object);
    }
    catch (...)
    {
        // Nothing owns the object yet.
        if (hook)
            hook(object, 0);
        throw;
    }
    sq_setinstanceup(vm, 1, object);
    sq_setreleasehook(vm, 1, hook);
    return 1;
}

namespace
{
std::atomic<int64_t> liveTaskObjects{0};
} // namespace

bool AdmitTaskObject()
{
    int64_t live = liveTaskObjects.load();
    do
    {
        if (live >= MaxLiveTaskObjects)
            return false;
    } while (!liveTaskObjects.compare_exchange_weak(live, live + 1));
    return true;
}

void DismissTaskObject()
{
    liveTaskObjects.fetch_sub(1);
}

SQInteger ObjectLimitReached(HSQUIRRELVM vm, ClassTypeBase& type)
{
    const std::string message = functionName(vm, &type) + ": the object limit is reached: " +
                                std::to_string(MaxLiveTaskObjects) +
                                " engine objects made by scripts are alive at once; let some go first";
    return sq_throwerror(vm, message.c_str());
}

bool ConstructsOwnClass(HSQUIRRELVM vm, ClassTypeBase& type)
{
    if (sq_gettype(vm, 1) != OT_INSTANCE)
        return false;
    const StackGuard guard(vm);
    sq_getclass(vm, 1);
    return climbToBoundClass(vm) == &type;
}

SQInteger ConstructedOnOtherClass(HSQUIRRELVM vm, ClassTypeBase& type)
{
    const std::string message = "Invalid Instance Type: " + functionName(vm, &type) + " run on " +
                                describeGiven(vm, 1, sq_gettop(vm), false) + ", not on " +
                                WithArticle(instanceName(&type));
    return sq_throwerror(vm, message.c_str());
}

bool ConstructedAlready(HSQUIRRELVM vm)
{
    SQUserPointer object = nullptr;
    return sq_gettype(vm, 1) == OT_INSTANCE && SQ_SUCCEEDED(sq_getinstanceup(vm, 1, &object, nullptr)) && object;
}

SQInteger ConstructedAgain(HSQUIRRELVM vm, ClassTypeBase& type)
{
    const std::string object = type.scriptName.empty() ? "engine object" : type.scriptName;
    const std::string message = functionName(vm, &type) + ": this instance holds its " + object +
                                " already; make a new instance instead of constructing this one again";
    return sq_throwerror(vm, message.c_str());
}

void* FindInstanceObject(HSQUIRRELVM vm, SQInteger index, ClassTypeBase& type)
{
    index = absoluteIndex(vm, index);
    if (index < 1 || index > sq_gettop(vm) || sq_gettype(vm, index) != OT_INSTANCE)
        return nullptr;
    SQUserPointer tag = nullptr;
    sq_gettypetag(vm, index, &tag);
    SQUserPointer object = nullptr;
    sq_getinstanceup(vm, index, &object, nullptr);
    // A clone copies the "__ot" slot but not the instance's object or its release hook: it owns nothing
    // and must not reach its source's object, which may be gone before it.
    if (!object || tag == type.tag())
        return object;
    StackGuard guard(vm);
    if (!pushRawMember(vm, index, "__ot") || sq_gettype(vm, -1) != OT_TABLE)
        return nullptr;
    sq_pushinteger(vm, type.id());
    if (SQ_FAILED(sq_rawget(vm, -2)) || sq_gettype(vm, -1) != OT_USERPOINTER)
        return nullptr;
    sq_getuserpointer(vm, -1, &object);
    return object;
}

bool CreateNativeClassInstance(HSQUIRRELVM vm, const SQChar* className, void* object)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    if (!className || !pushRawMember(vm, -1, className) || SQ_FAILED(sq_createinstance(vm, -1)))
    {
        sq_settop(vm, top);
        return false;
    }
    PopulateAncestry(vm, -1, ClassType<void>::Get(), object);
    sq_remove(vm, -2); // the class
    sq_remove(vm, -2); // the root table
    sq_setinstanceup(vm, -1, object);
    sq_setreleasehook(vm, -1, nullptr);
    return true;
}

void* FreeVariablePayload(HSQUIRRELVM vm, size_t size)
{
    if (sq_gettype(vm, -1) != OT_USERDATA || sq_getsize(vm, -1) < SQInteger(size))
        return nullptr;
    SQUserPointer data = nullptr;
    SQUserPointer tag = nullptr;
    if (SQ_FAILED(sq_getuserdata(vm, -1, &data, &tag)) || tag)
        return nullptr;
    return data;
}

void PushBoundClosure(HSQUIRRELVM vm, const SQChar* name, SQFUNCTION dispatcher, const void* payload, size_t size)
{
    sq_pushstring(vm, name, -1);
    void* data = sq_newuserdata(vm, SQUnsignedInteger(size));
    std::memcpy(data, payload, size);
    sq_newclosure(vm, dispatcher, 1);
    sq_setnativeclosurename(vm, -1, name);
}

} // namespace Orvane::SqPlus
