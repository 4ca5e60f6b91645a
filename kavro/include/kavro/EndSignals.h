#pragma once

namespace Kavro
{

// SIGTERM and SIGINT end the program within about a second, whatever it is doing. The core's pump takes the
// signal at the end of the frame that is running (the program then closes down as when its window is
// closed, with a few seconds for that); when no frame ends within a second of the signal (a script call that
// does not return, an open message box), or at a second signal, the program ends at once with status 128 +
// the signal's number, running no destructor: a file being replaced then stays whole or untouched
// (SafeFileWriter). The same signal twice within a tenth of a second is one request (`timeout` signals the
// program and then its process group). A signal the program was started with ignored (a background job's
// SIGINT) stays ignored. Called once, early in main().
void EndOnSignals();
// True once, when a signal has asked the program to end: the caller closes the program down.
bool TakeEndSignal();

} // namespace Kavro
