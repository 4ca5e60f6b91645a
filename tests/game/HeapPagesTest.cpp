#include "HeapPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

enum ChildResult
{
    Advised = 0,
    Refused = 1,
    NotGrown = 2,
    NotAdvised = 3,
    RefusedAfterChanging = 4,
    Unknown = 5
};

struct Mapping
{
    uintptr_t begin = 0, end = 0;
    std::string flags;
};

// The mapping of /proc/self/smaps that holds address, with its VmFlags line.
Mapping mappingHolding(uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    Mapping found, current;
    std::string line;
    while (std::getline(smaps, line))
    {
        unsigned long long begin = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (line.rfind("VmFlags:", 0) == 0)
            current.flags = line;
        else if (fields >> std::hex >> begin >> dash >> end && dash == '-')
            current = Mapping{uintptr_t(begin), uintptr_t(end), {}};
        if (current.begin <= address && address < current.end && !current.flags.empty())
            found = current;
    }
    return found;
}

// In a child process, since the allocator's settings are the process's.
ChildResult prepareInChild(size_t reserve)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
        if (!Orvane::UseHugeHeapPages(reserve))
            _exit(reinterpret_cast<uintptr_t>(sbrk(0)) == before ? Refused : RefusedAfterChanging);
        const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
        if (after < before + reserve)
            _exit(NotGrown);
        const Mapping heap = mappingHolding(after - 1);
        _exit(heap.flags.find(" hg") == std::string::npos ? NotAdvised : Advised);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? ChildResult(WEXITSTATUS(status)) : Unknown;
}

} // namespace

TEST(HeapPages, TheHeapGrowsByTheReserveAndIsAdvisedToUseHugePages)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator takes no settings";
#endif
    for (const size_t reserve : {size_t(8) << 20, size_t(128) << 20})
        EXPECT_EQ(prepareInChild(reserve), Advised) << "reserve " << reserve;
    // Sizes the allocator cannot take leave its settings as they are.
    for (const size_t reserve : {size_t(0), size_t(4) << 30})
        EXPECT_EQ(prepareInChild(reserve), Refused) << "reserve " << reserve;
}
