#include "HeapPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// In a child: whether a block of size bytes is a mapping of its own once the heap is prepared for the
// start, and after the first frame when afterFirstFrame.
bool ownMappingInChild(size_t size, bool afterFirstFrame)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (!Orvane::UseHugeHeapPages(size_t(8) << 20) || (afterFirstFrame && !Orvane::UseOwnMappingsForLargeBlocks()))
            _exit(Unknown);
        const size_t mapped = mallinfo2().hblkhd;
        void* volatile block = std::malloc(size);
        _exit(block && mallinfo2().hblkhd > mapped ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "the heap settings were refused";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// In a child, after the first frame: whether the heap still holds bytes that were taken in 64 KB blocks
// (a software rasterizer's frame) and freed again, rather than handing them back to the system.
bool keptInChild(size_t bytes)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (!Orvane::UseHugeHeapPages(size_t(8) << 20) || !Orvane::UseOwnMappingsForLargeBlocks())
            _exit(Unknown);
        std::vector<void*> blocks(bytes / (size_t(64) << 10));
        for (void*& block : blocks)
            block = std::malloc(size_t(64) << 10);
        const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
        for (void* block : blocks)
            std::free(block);
        _exit(reinterpret_cast<uintptr_t>(sbrk(0)) == top ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "the heap settings were refused";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

} // namespace

TEST(HeapPages, WhatAFrameFreesStaysInTheHeapForTheNextFrame)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator takes no settings";
#endif
    // A 2D frame's few megabytes, and what llvmpipe bins for a frame of 50 models of 5,120 triangles.
    for (const size_t bytes : {size_t(4) << 20, size_t(48) << 20})
        EXPECT_TRUE(keptInChild(bytes)) << bytes << " bytes";
    // Beyond what a frame takes again, the heap gives it back.
    EXPECT_FALSE(keptInChild(Orvane::KeptTopAfterStart + (size_t(16) << 20)));
}

TEST(HeapPages, LargeBlocksComeFromTheHeapAtTheStartAndHaveMappingsOfTheirOwnAfterIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator takes no settings";
#endif
    const size_t picture = 1280 * 720 * 4, large = Orvane::LargeBlockAfterStart;
    const struct
    {
        size_t size;
        bool afterFirstFrame;
        bool ownMapping;
    } cases[] = {{picture, false, false},       {size_t(24) << 20, false, false}, {picture, true, true},
                 {large, true, true},           {large - 4096, true, false},      {size_t(64) << 10, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ownMappingInChild(c.size, c.afterFirstFrame), c.ownMapping)
            << c.size << " bytes, " << (c.afterFirstFrame ? "after the first frame" : "at the start");
}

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
