// Loaded into a soaked program (LD_PRELOAD) by bench_heap_soak: once a second, a thread of its own writes
// what the program's heap holds into the file named by ORVANE_HEAP_REPORT, so that the bench can tell
// memory in use that grows (a leak) from resident memory that grows around a level use (fragmentation).
// The thread never allocates: it takes no arena of its own and leaves the heap as the program made it.
//
// The file's one line: bytes in use in the arenas, bytes in blocks of their own mappings, the number of
// those blocks, and the bytes the arenas hold from the system.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

namespace
{

int reportFile = -1;

void writeReport()
{
    const struct mallinfo2 info = mallinfo2();
    char line[128];
    // Fields of a fixed width: every report overwrites the one before whole.
    const int length = std::snprintf(line, sizeof line, "%20zu %20zu %20zu %20zu\n", info.uordblks, info.hblkhd,
                                     info.hblks, info.arena);
    if (length > 0)
        (void)pwrite(reportFile, line, size_t(length), 0);
}

void* reportEverySecond(void*)
{
    for (;;)
    {
        sleep(1);
        writeReport();
    }
    return nullptr;
}

__attribute__((constructor)) void startReporting()
{
    const char* path = std::getenv("ORVANE_HEAP_REPORT");
    if (!path || (reportFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0)
        return;
    pthread_attr_t attributes;
    pthread_t thread;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_create(&thread, &attributes, reportEverySecond, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace
