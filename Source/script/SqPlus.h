#pragma once

// The glue between engine types and script classes: type records, class registration, argument
// matching, native dispatch of functions and member functions, instance ownership.

#include "script/ClassType.h"
#include "script/SqPlusPush.h"
#include "script/SquirrelError.h"
#include "script/SquirrelObject.h"
#include "script/SquirrelVM.h"

#include <squirrel.h>

#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvane
{
class Services;
}

namespace Orvane::SqPlus
{

// What a parameter takes or a result gives, as scripts see it: for argument errors and the script reference.
struct ScriptType
{
    const char* word = "any"; // "integer", "float", "string", "any", "none"; not read for a bound class
    ClassTypeBase* boundClass = nullptr; // an instance of this bound class
    bool orNull = false;                 // a bound class's instance, or null
};

// The noun with "an" before a vowel and before a class name read letter by letter ("an SQSprite"), else "a".
std::string WithArticle(const std::string& noun);

// "an integer", "an SQSprite instance or null"; "nothing" for "none".
std::string DescribeType(const ScriptType& type);

// Told of every class, function and variable as it is bound, with its script types: the script reference
// is written from what it hears. Set by the reference's tool and tests only.
class IRegistrationListener
{
public:
    virtual ~IRegistrationListener() = default;
    virtual void boundClass(const SquirrelObject& scriptClass, const char* name) = 0;
    // A method or constructor of a class, or a global function (target: the root table).
    virtual void boundFunction(const SquirrelObject& target, const char* name, const ScriptType& result,
                               const std::vector<ScriptType>& arguments) = 0;
    virtual void boundVariable(const SquirrelObject& target, const char* name, const ScriptType& type,
                               bool readOnly) = 0;
};
void SetRegistrationListener(IRegistrationListener* listener);
IRegistrationListener* RegistrationListener();

// ---- Non-template parts (SqPlus.cpp) ----

// Creates the class name (derived from baseName when given) in the root table with tag as its type
// tag; out refers to it. False, stack untouched, when the base is not in the root table.
bool CreateClass(HSQUIRRELVM vm, SquirrelObject& out, SQUserPointer tag, const SQChar* name,
                 const SQChar* baseName);
// The "__ot" object table and the "__ca" hierarchy array shared along a class hierarchy.
void setupClassHierarchy(SquirrelObject& newClass);
// Fills the instance's own "__ot" table: the object under the type's id and under the id of every
// ancestor in "__ca".
void PopulateAncestry(HSQUIRRELVM vm, SquirrelObject& instance, ClassTypeBase& type, void* object);
// Ties object to the instance under construction (stack index 1) with its release hook; the hook gets
// the object at once when it cannot be tied (the object is owned either way).
SQInteger PostConstruct(HSQUIRRELVM vm, void* object, ClassTypeBase& type, SQRELEASEHOOK hook);
// Engine objects made by scripts (every class made with a name: sprites, texts, sounds, files...) that
// are alive at once; one more is refused with a script error naming this limit. Millions of them would
// take gigabytes.
constexpr int64_t MaxLiveTaskObjects = 65536;
// The script error of a constructor asked for one engine object more than MaxLiveTaskObjects.
SQInteger ObjectLimitReached(HSQUIRRELVM vm, ClassTypeBase& type);
// Whether the value under construction (stack index 1) is an instance of type's class or of a class derived
// from it whose nearest bound class is type's: the only instances whose methods take type's object for theirs.
bool ConstructsOwnClass(HSQUIRRELVM vm, ClassTypeBase& type);
// The script error of a constructor run on any other value ("Invalid Instance Type", with both classes).
SQInteger ConstructedOnOtherClass(HSQUIRRELVM vm, ClassTypeBase& type);
// Whether the instance under construction (stack index 1) holds an engine object already.
bool ConstructedAlready(HSQUIRRELVM vm);
// The script error of a constructor run again on such an instance.
SQInteger ConstructedAgain(HSQUIRRELVM vm, ClassTypeBase& type);
// Counts one more engine object in before it is made: false, counting nothing, when the most are alive.
bool AdmitTaskObject();
// Counts one out, when it is freed or was not made after all.
void DismissTaskObject();
// The type's object inside the value at index: an instance of the type's class or of a derived
// class. Null when the value is no such instance or holds no object.
void* FindInstanceObject(HSQUIRRELVM vm, SQInteger index, ClassTypeBase& type);
// A new instance of the class className around object, which it does not own; left on the stack.
bool CreateNativeClassInstance(HSQUIRRELVM vm, const SQChar* className, void* object);
// The payload of the free-variable userdata on top of the stack (type tag 0), or null.
void* FreeVariablePayload(HSQUIRRELVM vm, size_t size);
// Pushes name and a native closure over dispatcher with a copy of payload as its free variable.
void PushBoundClosure(HSQUIRRELVM vm, const SQChar* name, SQFUNCTION dispatcher, const void* payload,
                      size_t size);
// "Incorrect function argument", followed by which argument (from 1) of which function (a method of
// owner's class, or a global when owner is null) was refused, what it takes and what it was given.
// lastArgument: the stack index of the call's last argument.
SQInteger IncorrectArgument(HSQUIRRELVM vm, ClassTypeBase* owner, int position, const ScriptType& expected,
                            SQInteger lastArgument);
SQInteger InvalidInstance(HSQUIRRELVM vm);
// What a report adds to the error at errorIndex when it is a missing key looked up in a bound class or
// its instance (a class derived from one counts as that class): ": SQSprite has no 'craete'; did you mean
// 'create'?", the question only when one of the class's method names is close. Empty for any other error.
std::string MissingMemberNote(HSQUIRRELVM vm, SQInteger errorIndex);
// The services record of the host that made vm; null for a machine without one.
Services* MachineServices(HSQUIRRELVM vm);

// Runs a native body; a SquirrelError, or memory running out, becomes a script error here, so no C++
// exception ever unwinds through the machine's frames.
template <typename Body> SQInteger NativeBoundary(HSQUIRRELVM vm, Body&& body)
{
    try
    {
        return body();
    }
    catch (const SquirrelError& error)
    {
        return sq_throwerror(vm, error.desc.c_str());
    }
    catch (const std::bad_alloc&)
    {
        return sq_throwerror(vm, "not enough memory");
    }
}

// Runs a constructor's body as NativeBoundary runs a native's. A constructor run on an instance of another
// class (Vector2D.constructor.call(sprite)) or again on an instance that holds its engine object already
// (SQSprite.constructor.call(s, "b"), a subclass calling its base twice) is refused before anything is made:
// the instance keeps what it owns, no object is left registered without an owner, and no class's methods
// are handed another class's object.
template <typename Body> SQInteger ConstructionBoundary(HSQUIRRELVM vm, ClassTypeBase& type, Body&& body)
{
    if (!ConstructsOwnClass(vm, type))
        return ConstructedOnOtherClass(vm, type);
    if (ConstructedAlready(vm))
        return ConstructedAgain(vm, type);
    return NativeBoundary(vm, std::forward<Body>(body));
}

// ---- Argument matching and reading, one specialisation per parameter type ----

template <typename T, typename Enable = void> struct Arg;

template <> struct Arg<int>
{
    static ScriptType Type() { return {"integer"}; }
    static bool Match(HSQUIRRELVM vm, SQInteger index) { return sq_gettype(vm, index) == OT_INTEGER; }
    static int Get(HSQUIRRELVM vm, SQInteger index)
    {
        SQInteger value = 0;
        if (SQ_FAILED(sq_getinteger(vm, index, &value)))
            throw SquirrelError("sq_get*() failed (type error)");
        return value;
    }
};

template <> struct Arg<float>
{
    static ScriptType Type() { return {"float"}; }
    static bool Match(HSQUIRRELVM vm, SQInteger index) { return sq_gettype(vm, index) == OT_FLOAT; }
    static float Get(HSQUIRRELVM vm, SQInteger index)
    {
        SQFloat value = 0;
        if (SQ_FAILED(sq_getfloat(vm, index, &value)))
            throw SquirrelError("sq_get*() failed (type error)");
        return value;
    }
};

template <> struct Arg<const char*>
{
    static ScriptType Type() { return {"string"}; }
    static bool Match(HSQUIRRELVM vm, SQInteger index) { return sq_gettype(vm, index) == OT_STRING; }
    // Valid while the script string lives.
    static const char* Get(HSQUIRRELVM vm, SQInteger index)
    {
        const SQChar* value = nullptr;
        if (SQ_FAILED(sq_getstring(vm, index, &value)))
            throw SquirrelError("sq_get*() failed (type error)");
        return value;
    }
};

template <> struct Arg<SquirrelObject>
{
    static ScriptType Type() { return {"any"}; }
    static bool Match(HSQUIRRELVM, SQInteger) { return true; }
    static SquirrelObject Get(HSQUIRRELVM vm, SQInteger index)
    {
        SquirrelObject value;
        value.AttachToStackObject(vm, index);
        return value;
    }
};
template <> struct Arg<const SquirrelObject&> : Arg<SquirrelObject>
{
};

// The machine a bound function is called on (a coroutine's thread when called from one), for a function that
// takes it as its first parameter; scripts never pass it.
template <> struct Arg<HSQUIRRELVM>
{
    static ScriptType Type() { return {"none"}; }
    static bool Match(HSQUIRRELVM, SQInteger) { return true; }
    static HSQUIRRELVM Get(HSQUIRRELVM vm, SQInteger) { return vm; }
};

// 1 when the first parameter is the calling machine, which takes no place among the script's arguments.
template <typename... A> constexpr SQInteger MachineParameters = 0;
template <typename... A> constexpr SQInteger MachineParameters<HSQUIRRELVM, A...> = 1;

template <typename T> T& GetInstance(HSQUIRRELVM vm, SQInteger index)
{
    void* object = FindInstanceObject(vm, index, ClassType<T>::Get());
    if (!object)
        throw SquirrelError("GetInstance: Invalid argument type");
    return *static_cast<T*>(object);
}

// A bound class by reference: an instance of its class (or a derived one) holding an object.
template <typename T> struct Arg<T&, std::enable_if_t<std::is_class_v<std::remove_const_t<T>>>>
{
    using Bare = std::remove_const_t<T>;
    static ScriptType Type() { return {nullptr, &ClassType<Bare>::Get()}; }
    static bool Match(HSQUIRRELVM vm, SQInteger index)
    {
        return FindInstanceObject(vm, index, ClassType<Bare>::Get()) != nullptr;
    }
    static T& Get(HSQUIRRELVM vm, SQInteger index) { return GetInstance<Bare>(vm, index); }
};

// A bound class by pointer: as by reference, or null.
template <typename T> struct Arg<T*, std::enable_if_t<std::is_class_v<std::remove_const_t<T>>>>
{
    using Bare = std::remove_const_t<T>;
    static ScriptType Type() { return {nullptr, &ClassType<Bare>::Get(), true}; }
    static bool Match(HSQUIRRELVM vm, SQInteger index)
    {
        return sq_gettype(vm, index) == OT_NULL || Arg<T&>::Match(vm, index);
    }
    static T* Get(HSQUIRRELVM vm, SQInteger index)
    {
        if (sq_gettype(vm, index) == OT_NULL)
            return nullptr;
        return &GetInstance<Bare>(vm, index);
    }
};

// ---- Calls ----

// The script type of a result.
template <typename R> ScriptType ResultType()
{
    using Bare = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<Bare>)
        return {"none"};
    else if constexpr (std::is_same_v<Bare, float> || std::is_same_v<Bare, double>)
        return {"float"};
    else if constexpr (std::is_integral_v<Bare>)
        return {"integer"};
    else if constexpr (std::is_same_v<Bare, const char*> || std::is_same_v<Bare, std::string>)
        return {"string"};
    else
        return {"any"};
}

// A missing argument reads as null for a parameter that takes anything; a typed parameter refuses it.
template <typename T> bool MatchAt(HSQUIRRELVM vm, SQInteger index, SQInteger lastArgument)
{
    if (index > lastArgument)
        return std::is_same_v<std::remove_cvref_t<T>, SquirrelObject>;
    return Arg<T>::Match(vm, index);
}

template <typename T>
auto GetAt(HSQUIRRELVM vm, SQInteger index, SQInteger lastArgument) -> decltype(Arg<T>::Get(vm, index))
{
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, SquirrelObject>)
    {
        if (index > lastArgument)
            return SquirrelObject();
    }
    return Arg<T>::Get(vm, index);
}

// The stack index of the parameter at position I (from 0): the script's arguments start at 2.
template <typename... A> constexpr SQInteger StackIndex(size_t position)
{
    return SQInteger(position) + 2 - MachineParameters<A...>;
}

// The position (from 1) of the first parameter that refuses its argument; 0 when all are taken.
template <typename... A, size_t... I>
int FirstRefused([[maybe_unused]] HSQUIRRELVM vm, [[maybe_unused]] SQInteger lastArgument, std::index_sequence<I...>)
{
    int refused = 0;
    (void)((MatchAt<A>(vm, StackIndex<A...>(I), lastArgument) || (refused = int(I) + 1, false)) && ...);
    return refused;
}

// The script types of the arguments a script passes: the calling machine is none of them.
template <typename... A> std::vector<ScriptType> ArgumentTypes()
{
    std::vector<ScriptType> types{Arg<A>::Type()...};
    if constexpr (MachineParameters<A...> > 0)
        types.erase(types.begin());
    return types;
}

// Tests every argument (from stack index 2 to lastArgument), reads them, calls invoke with them and
// pushes the result. owner: the class whose method is called (null for a global), for the error.
template <typename R, typename... A, typename Invoke>
SQInteger Call(HSQUIRRELVM vm, ClassTypeBase* owner, SQInteger lastArgument, Invoke&& invoke)
{
    using Indexes = std::index_sequence_for<A...>;
    if constexpr (sizeof...(A) > 0)
    {
        if (const int refused = FirstRefused<A...>(vm, lastArgument, Indexes{}))
        {
            const ScriptType types[] = {Arg<A>::Type()...};
            return IncorrectArgument(vm, owner, refused - int(MachineParameters<A...>), types[refused - 1],
                                     lastArgument);
        }
    }
    return [&]<size_t... I>(std::index_sequence<I...>) -> SQInteger {
        if constexpr (std::is_void_v<R>)
        {
            invoke(GetAt<A>(vm, StackIndex<A...>(I), lastArgument)...);
            return 0;
        }
        else
        {
            Push(vm, invoke(GetAt<A>(vm, StackIndex<A...>(I), lastArgument)...));
            return 1;
        }
    }(Indexes{});
}

template <typename R, typename... A> struct DirectCallFunction
{
    using Function = R (*)(A...);
    static SQInteger Dispatch(HSQUIRRELVM vm)
    {
        return NativeBoundary(vm, [vm]() -> SQInteger {
            auto* payload = static_cast<Function*>(FreeVariablePayload(vm, sizeof(Function)));
            if (!payload)
                return InvalidInstance(vm);
            Function function = *payload;
            // The free variable stands above the arguments.
            return Call<R, A...>(vm, nullptr, sq_gettop(vm) - 1,
                                 [function](auto&&... args) { return function(args...); });
        });
    }
};

template <typename C, typename MemberFunction, typename R, typename... A>
struct DirectCallInstanceMemberFunction
{
    static SQInteger Dispatch(HSQUIRRELVM vm)
    {
        return NativeBoundary(vm, [vm]() -> SQInteger {
            auto* member = static_cast<MemberFunction*>(FreeVariablePayload(vm, sizeof(MemberFunction)));
            C* object = static_cast<C*>(FindInstanceObject(vm, 1, ClassType<C>::Get()));
            if (!object || !member)
                return InvalidInstance(vm);
            MemberFunction function = *member;
            return Call<R, A...>(vm, &ClassType<C>::Get(), sq_gettop(vm) - 1,
                                 [object, function](auto&&... args) { return (object->*function)(args...); });
        });
    }
};

// ---- Registration ----

template <typename T> SQInteger ReleaseHook(SQUserPointer object, SQInteger)
{
    delete static_cast<T*>(object);
    return 0;
}

// The hook of an engine object made by a script: counted out as it goes.
template <typename T> SQInteger ReleaseTaskObjectHook(SQUserPointer object, SQInteger size)
{
    ReleaseHook<T>(object, size);
    DismissTaskObject();
    return 0;
}

// An admission held until the object is made and owned; counted out again otherwise.
class TaskObjectAdmission
{
public:
    TaskObjectAdmission() : held(AdmitTaskObject()) {}
    ~TaskObjectAdmission()
    {
        if (held)
            DismissTaskObject();
    }
    TaskObjectAdmission(const TaskObjectAdmission&) = delete;
    TaskObjectAdmission& operator=(const TaskObjectAdmission&) = delete;
    bool admitted() const { return held; }
    // The made object's release hook counts it out from now on.
    void handOver() { held = false; }

private:
    bool held;
};

template <typename T> SQInteger ConstructDefault(HSQUIRRELVM vm)
{
    return ConstructionBoundary(vm, ClassType<T>::Get(),
                                [vm]() { return PostConstruct(vm, new T(), ClassType<T>::Get(), &ReleaseHook<T>); });
}

// Made with the script's arguments; a task object (Served) first with the services of the machine's host,
// which it joins through.
template <typename T, bool Served, typename... A> SQInteger ConstructWith(HSQUIRRELVM vm)
{
    return ConstructionBoundary(vm, ClassType<T>::Get(), [vm]() -> SQInteger {
        T* created = nullptr;
        if constexpr (Served)
        {
            TaskObjectAdmission admission;
            if (!admission.admitted())
                return ObjectLimitReached(vm, ClassType<T>::Get());
            const SQInteger result =
                Call<void, A...>(vm, &ClassType<T>::Get(), sq_gettop(vm),
                                 [vm, &created](auto&&... args) { created = new T(MachineServices(vm), args...); });
            if (result < 0)
                return result;
            admission.handOver();
            return PostConstruct(vm, created, ClassType<T>::Get(), &ReleaseTaskObjectHook<T>);
        }
        else
        {
            const SQInteger result = Call<void, A...>(vm, &ClassType<T>::Get(), sq_gettop(vm),
                                                      [&created](auto&&... args) { created = new T(args...); });
            if (result < 0)
                return result;
            return PostConstruct(vm, created, ClassType<T>::Get(), &ReleaseHook<T>);
        }
    });
}

// The class T under name in vm's root table with "constructor" (no arguments when T has a default
// constructor), "__ot" and "__ca". A null handle when the base does not exist.
template <typename T>
SquirrelObject RegisterClassType(HSQUIRRELVM vm, const SQChar* name, const SQChar* baseName = nullptr)
{
    const SQInteger top = sq_gettop(vm);
    SquirrelObject newClass;
    if (CreateClass(vm, newClass, ClassType<T>::Get().tag(), name, baseName))
    {
        ClassType<T>::Get().scriptName = name;
        if (IRegistrationListener* listener = RegistrationListener())
            listener->boundClass(newClass, name);
        if constexpr (std::is_default_constructible_v<T>)
        {
            CreateFunction(newClass, &ConstructDefault<T>, "constructor");
            if (IRegistrationListener* listener = RegistrationListener())
                listener->boundFunction(newClass, "constructor", ResultType<void>(), {});
        }
        setupClassHierarchy(newClass);
    }
    sq_settop(vm, top);
    return newClass;
}

template <typename T, bool Served, typename... A> void InstallConstructor(SquirrelObject& targetClass)
{
    HSQUIRRELVM vm = targetClass.GetVM();
    if (!vm)
        return; // the class was not made
    const SQInteger top = sq_gettop(vm);
    targetClass.Push();
    sq_pushstring(vm, "constructor", -1);
    sq_newclosure(vm, &ConstructWith<T, Served, A...>, 0);
    sq_setnativeclosurename(vm, -1, "constructor");
    sq_newslot(vm, -3, SQFalse);
    sq_settop(vm, top);
    if (IRegistrationListener* listener = RegistrationListener())
        listener->boundFunction(targetClass, "constructor", ResultType<void>(), ArgumentTypes<A...>());
}

// Replaces "constructor" by one taking the given argument types (no machine parameter check).
template <typename T, typename... A> void RegisterConstructor(SquirrelObject& targetClass)
{
    InstallConstructor<T, false, A...>(targetClass);
}

// The same for a task object: made with the calling machine's services before the script's arguments.
template <typename T, typename... A> void RegisterTaskObjectConstructor(SquirrelObject& targetClass)
{
    InstallConstructor<T, true, A...>(targetClass);
}

// One method closure of targetClass over a member-function pointer of either constness.
template <typename C, typename Member, typename R, typename... A>
void RegisterMember(SquirrelObject& targetClass, Member method, const SQChar* name)
{
    HSQUIRRELVM vm = targetClass.GetVM();
    if (!vm)
        return; // the class was not made
    const SQInteger top = sq_gettop(vm);
    targetClass.Push();
    PushBoundClosure(vm, name, &DirectCallInstanceMemberFunction<C, Member, R, A...>::Dispatch, &method, sizeof method);
    sq_newslot(vm, -3, SQFalse);
    sq_settop(vm, top);
    if (IRegistrationListener* listener = RegistrationListener())
        listener->boundFunction(targetClass, name, ResultType<R>(), ArgumentTypes<A...>());
}

template <typename C, typename R, typename... A>
void RegisterInstance(SquirrelObject& targetClass, R (C::*method)(A...), const SQChar* name)
{
    RegisterMember<C, decltype(method), R, A...>(targetClass, method, name);
}

template <typename C, typename R, typename... A>
void RegisterInstance(SquirrelObject& targetClass, R (C::*method)(A...) const, const SQChar* name)
{
    RegisterMember<C, decltype(method), R, A...>(targetClass, method, name);
}

template <typename R, typename... A> void RegisterGlobal(HSQUIRRELVM vm, R (*function)(A...), const SQChar* name)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    PushBoundClosure(vm, name, &DirectCallFunction<R, A...>::Dispatch, &function, sizeof function);
    sq_newslot(vm, -3, SQFalse);
    sq_settop(vm, top);
    if (IRegistrationListener* listener = RegistrationListener())
        listener->boundFunction(RootTable(vm), name, ResultType<R>(), ArgumentTypes<A...>());
}

// ---- Member and table variables ----

enum VarType
{
    TypeInteger = 0,
    TypeUnsignedInteger = 1,
    TypeFloat = 2,
    TypeBool = 3,
    TypeConstString = 4,
    TypeStringBuffer = 5,
    TypeUserPointer = 6,
    TypeInstance = 7,
};

enum VarAccess
{
    VarAccessReadWrite = 0,
    VarAccessReadOnly = 1,
    VarAccessConstant = 2,
    VarAccessStatic = 4,
};

// One bound variable, stored in a userdata under "_v" + its name.
struct VarRef
{
    uintptr_t offsetOrAddress; // offset in the object; the address for static and constant ones
    int type;
    ClassTypeBase* instanceType;
    ClassTypeBase* varType;
    short size;
    int access;
};

template <typename T> constexpr int VarTypeOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return TypeBool;
    else if constexpr (std::is_floating_point_v<T>)
        return TypeFloat;
    else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>)
        return TypeUnsignedInteger;
    else if constexpr (std::is_integral_v<T>)
        return TypeInteger;
    else if constexpr (std::is_same_v<T, const char*>)
        return TypeConstString;
    else if constexpr (std::is_pointer_v<T>)
        return TypeUserPointer;
    else
        return TypeInstance;
}

// Stores the VarRef under "_v" + name in target and records the variable type's name in the root
// table's "__SqTypes".
void createVarRef(SquirrelObject& target, const VarRef& ref, const SQChar* name);
// "_set"/"_get" on a class, the first time one of its members is bound.
void createInstanceSetGetHandlers(SquirrelObject& targetClass);
// "_set"/"_get" on the table's delegate.
void createTableSetGetHandlers(SquirrelObject& table);

// A data member of Owner at offset, of type T.
template <typename Owner, typename T>
void RegisterInstanceVariable(SquirrelObject& targetClass, size_t offset, const SQChar* name,
                              int access = VarAccessReadWrite)
{
    const VarRef ref{offset, VarTypeOf<T>(), &ClassType<Owner>::Get(), &ClassType<T>::Get(), short(sizeof(T)), access};
    createVarRef(targetClass, ref, name);
    createInstanceSetGetHandlers(targetClass);
    if (IRegistrationListener* listener = RegistrationListener())
        listener->boundVariable(targetClass, name, ResultType<T>(), access != VarAccessReadWrite);
}

// A variable of the engine at address, seen by scripts as a slot of table.
template <typename T>
void RegisterTableVariable(SquirrelObject& table, T* address, const SQChar* name, int access = VarAccessReadWrite)
{
    const VarRef ref{reinterpret_cast<uintptr_t>(address), VarTypeOf<T>(), nullptr, &ClassType<T>::Get(),
                     short(sizeof(T)), access | VarAccessStatic};
    createVarRef(table, ref, name);
    createTableSetGetHandlers(table);
    if (IRegistrationListener* listener = RegistrationListener())
        listener->boundVariable(table, name, ResultType<T>(), access != VarAccessReadWrite);
}

} // namespace Orvane::SqPlus
