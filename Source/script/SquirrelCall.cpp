/*
 * Builds a call on the machine's stack in a fixed order: Begin, any number of PushParam, then End.
 * state counts the values pushed for the call, including the this value, and -1 means no call is
 * open.
 */
#include "script/SquirrelCall.h"

#include "script/SquirrelError.h"

namespace Orvane
{

bool SquirrelCall::Begin(const SquirrelObject& function)
{
    // On a repeated Begin this overload returns false, while the one taking self throws.
    if (state != -1)
        return false;
    sq_pushobject(machine, function.GetObjectHandle());
    sq_pushroottable(machine);
    // The this value counts as the first argument. A call with two parameters therefore reaches
    // End with state 3.
    state = 1;
    return true;
}

bool SquirrelCall::Begin(const SquirrelObject& function, const SquirrelObject& self)
{
    if (state != -1)
        throw SquirrelError("call already initialized");
    sq_pushobject(machine, function.GetObjectHandle());
    sq_pushobject(machine, self.GetObjectHandle());
    state = 1;
    return true;
}

void SquirrelCall::countParam()
{
    if (state == -1)
        throw SquirrelError("call not initialized");
    // Each pushed value adds one argument to the count passed to sq_call.
    ++state;
}

void SquirrelCall::PushParam(const SquirrelObject& value)
{
    countParam();
    sq_pushobject(machine, value.GetObjectHandle());
}

void SquirrelCall::PushParam(SQInteger value)
{
    countParam();
    sq_pushinteger(machine, value);
}

void SquirrelCall::PushParam(SQFloat value)
{
    countParam();
    sq_pushfloat(machine, value);
}

void SquirrelCall::PushParam(const SQChar* value)
{
    countParam();
    sq_pushstring(machine, value, -1);
}

SquirrelObject SquirrelCall::End()
{
    SquirrelObject result;
    if (state == -1)
        throw SquirrelError("call not initialized");
    const SQInteger count = state;
    // The call is closed before it runs, so a failure still leaves the object ready for a new
    // Begin.
    state = -1;
    // The count includes the this value. The result is pushed, and errors are raised inside the
    // machine as well.
    if (SQ_FAILED(sq_call(machine, count, SQTrue, SQTrue)))
    {
        // sq_call has already popped the arguments, so only the function is left on the stack.
        sq_poptop(machine); // the function
        throw SquirrelError::LastErrorOf(machine);
    }
    // The result takes its own reference before its stack slot is popped.
    result.AttachToStackObject(machine, -1);
    sq_pop(machine, 2); // the result and the function
    return result;
}

} // namespace Orvane
