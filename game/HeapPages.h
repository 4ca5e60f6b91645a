#pragma once

#include <cstddef>

namespace Orvane
{

// Start-up touches tens of megabytes of fresh memory (decoded pictures, the driver's textures and code,
// the mixer), and where a first touch of a page is dear, a fault per 4 KB page is most of what start-up
// costs. Called before any other thread starts: every thread then allocates from the one main heap, large
// blocks come from that heap rather than from mappings of their own, and the heap is grown once by
// reserveBytes and advised to use transparent huge pages, so that a fault brings in 2 MB. Memory that is
// freed stays in the heap for the next block. (Large blocks until UseOwnMappingsForLargeBlocks.) Returns false when the heap could not be prepared (the
// process then runs with the allocator's defaults).
bool UseHugeHeapPages(size_t reserveBytes = size_t(128) << 20);

// Once the first frame is up: blocks of LargeBlockAfterStart bytes and more (decoded pictures, vertex
// buffers) are mappings of their own again, returned to the system when freed, and the start's reserve and
// the heap's free pages go back. A game that makes and drops such blocks every frame would otherwise cut
// the heap into free pieces no later block fits, and grow. From then on the heap keeps a free top of up to
// KeptTopAfterStart bytes: what a frame frees and the next takes again. False when the allocator takes no
// settings.
inline constexpr size_t LargeBlockAfterStart = size_t(1) << 20;
inline constexpr size_t KeptTopAfterStart = size_t(64) << 20;
bool UseOwnMappingsForLargeBlocks();

} // namespace Orvane
