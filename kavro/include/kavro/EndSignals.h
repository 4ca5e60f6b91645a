#pragma once

namespace Kavro
{

// SIGTERM and SIGINT end the program within about a second, whatever it is doing. The core's pump quits at
// the end of the frame when one comes (the program ends as when its window is closed); when the program is
// still running a second after the signal (a script call that does not return, an open message box), or at
// a second signal, it ends at once with status 128 + the signal's number, running no destructor: a file
// being replaced then stays whole or untouched (SafeFileWriter). A signal the program was started with
// ignored (a background job's SIGINT) stays ignored. Called once, early in main().
void EndOnSignals();
// Whether a signal asked the program to end.
bool EndSignalled();

} // namespace Kavro
