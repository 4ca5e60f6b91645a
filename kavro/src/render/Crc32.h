#pragma once

#include <cstddef>
#include <cstdint>

namespace Kavro
{

// CRC-32 (the one of PNG chunks and zlib's crc32): crc is the value of the bytes before, 0 to start. Uses
// carry-less multiplication where the processor has it.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

} // namespace Kavro
