#pragma once

namespace Kavro
{

// Parts of the library that only some games use (physics, the movie decoder) are modules of their own
// (kavro-<name>.so), so that their third-party libraries are not loaded, mapped and relocated before a
// game's first frame. A module is opened the first time one of its functions is asked for, looked for
// beside the running program and then in the build's program folder, and stays open until the process ends.
// Returns null when the module or the function cannot be found (said once on stderr).
void* FindModuleFunction(const char* module, const char* function);

} // namespace Kavro
