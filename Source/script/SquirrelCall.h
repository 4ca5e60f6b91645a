#pragma once

#include "script/SquirrelObject.h"

#include <squirrel.h>

namespace Orvane
{

// Engine-to-script calls on one machine, one at a time: the function and its this are pushed, then the
// values, then the call is made.
class SquirrelCall
{
public:
    explicit SquirrelCall(HSQUIRRELVM vm) : machine(vm) {}

    // Opens a call of function with the root table as this; false, with nothing pushed, while another call is
    // being prepared.
    bool Begin(const SquirrelObject& function);
    // As above with an explicit this; raises SquirrelError while another call is being prepared.
    bool Begin(const SquirrelObject& function, const SquirrelObject& self);
    void PushParam(const SquirrelObject& value);
    void PushParam(SQInteger value);
    void PushParam(SQFloat value);
    void PushParam(const SQChar* value);
    // Calls with the counted values and closes the call; the result, or SquirrelError on failure.
    SquirrelObject End();
    // -1 when no call is being prepared, else the number of values pushed for it.
    SQInteger GetState() const { return state; }

private:
    void countParam();

    HSQUIRRELVM machine;
    SQInteger state = -1;
};

} // namespace Orvane
