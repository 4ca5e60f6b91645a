#pragma once

#include <functional>
#include <string>

namespace OrvaneTest
{

// What run gives in a child process (a fork of this one), after what the child wrote on stderr when
// withStderr; "signal N" when the child dies of one. run uses no other thread's work (a GL context, a module not
// yet loaded), and may change the child's limits freely: the test runner's own stay as they are.
std::string InChildProcess(const std::function<std::string()>& run, bool withStderr = false);

} // namespace OrvaneTest
