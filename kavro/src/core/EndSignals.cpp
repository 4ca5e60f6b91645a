#include "kavro/EndSignals.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <unistd.h>

namespace Kavro
{

namespace
{

// The signal that asked the program to end, 0 before one came, and when it came (monotonic milliseconds).
// Atomics, not plain variables: a signal sent to the process may be taken by any of its threads, two at once.
std::atomic<int> g_endSignal{0};
std::atomic<int64_t> g_endSignalAt{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "used inside a signal handler");
// Whether the pump took it.
std::atomic<bool> g_taken{false};
// How long the program has to reach the end of a frame, and then to close down.
constexpr unsigned FrameEndSeconds = 1;
constexpr unsigned CloseDownSeconds = 3;
// The same signal again within this time is the same request: `timeout` and a desktop's session signal the
// program and then its process group. A person's second Ctrl-C comes far later.
constexpr int64_t SameSignalMilliseconds = 100;

// Only what may run inside a signal handler: write and _exit.
void say(const char* text)
{
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    static_cast<void>(written);
}

// clock_gettime may be called inside a signal handler.
int64_t nowMilliseconds()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

[[noreturn]] void endAtOnce(const char* why)
{
    say(g_endSignal == SIGINT ? "orvane: SIGINT: " : "orvane: SIGTERM: ");
    say(why);
    say("\n");
    ::_exit(128 + g_endSignal);
}

void onGraceOver(int)
{
    endAtOnce("the game did not close down in time (a script call that does not return, or an open box), so it "
              "ends at once");
}

void onEndSignal(int signal)
{
    const int64_t now = nowMilliseconds();
    int first = 0;
    if (g_endSignal == 0)
    {
        // The time is stored first: a second thread that sees the signal also sees when it came.
        g_endSignalAt = now;
        if (g_endSignal.compare_exchange_strong(first, signal))
        {
            ::alarm(FrameEndSeconds);
            return;
        }
    }
    if (g_endSignal == signal && now - g_endSignalAt < SameSignalMilliseconds)
        return;
    endAtOnce("asked a second time, so the game ends at once");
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
