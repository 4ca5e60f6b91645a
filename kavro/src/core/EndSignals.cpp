#include "kavro/EndSignals.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace Kavro
{

namespace
{

// The signal that asked the program to end; 0 before one came.
volatile std::sig_atomic_t g_endSignal = 0;
// Whether the pump took it.
std::atomic<bool> g_taken{false};
// How long the program has to reach the end of a frame, and then to close down.
constexpr unsigned FrameEndSeconds = 1;
constexpr unsigned CloseDownSeconds = 3;

// Only what may run inside a signal handler: write and _exit.
void say(const char* text)
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(written);
}

[[noreturn]] void endAtOnce()
{
    say(g_endSignal == SIGINT ? "orvane: SIGINT" : "orvane: SIGTERM");
    say(": the game did not close down in time (a script call that does not return, or an open box), so it "
        "ends at once\n");
    ::_exit(128 + int(g_endSignal));
}

void onGraceOver(int)
{
    endAtOnce();
}

void onEndSignal(int signal)
{
    if (g_endSignal != 0)
        endAtOnce();
    g_endSignal = signal;
    ::alarm(FrameEndSeconds);
}

void catchSignal(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

bool startedIgnoring(int signal)
{
    struct sigaction current = {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

void EndOnSignals()
{
    // SDL's own handlers would only queue a quit event, which a busy program never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    catchSignal(SIGALRM, onGraceOver);
    for (const int signal : {SIGTERM, SIGINT})
        if (!startedIgnoring(signal))
            catchSignal(signal, onEndSignal);
}

bool TakeEndSignal()
{
    if (g_endSignal == 0 || g_taken.exchange(true))
        return false;
    // The frame has ended; closing down (freeing the devices, the sanitizer's leak check) gets its own time.
    ::alarm(CloseDownSeconds);
    return true;
}

} // namespace Kavro
