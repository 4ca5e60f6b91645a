#pragma once

#include "core/ITaskCallback.h"
#include "script/SquirrelObject.h"

namespace Orvane
{
class CSquirrel;
}

namespace Orvane::Squirrel
{

// A task's close handler that calls a script function. An error inside the function goes to the
// script error text, which ends the run at the next frame's script step.
class CTaskCallbackFunctionCall : public ITaskCallback
{
public:
    // host: the host whose machine the function belongs to; without one the call does nothing.
    CTaskCallbackFunctionCall(CSquirrel* host, const SquirrelObject& function) : host(host), function(function) {}

    void call() override;

private:
    CSquirrel* host;
    SquirrelObject function;
};

} // namespace Orvane::Squirrel
