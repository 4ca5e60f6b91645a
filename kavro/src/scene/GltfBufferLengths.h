#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Kavro
{

// A buffer of a glTF binary file without a URI, which the binary chunk holds: its number among the buffers,
// its byteLength, and where the digits of that length lie in the JSON text.
struct ChunkBufferLength
{
    size_t buffer = 0;
    uint64_t length = 0;
    size_t at = 0;
    size_t digits = 0;
};

struct GltfBufferLengths
{
    // Entries of the top-level "buffers".
    size_t count = 0;
    std::vector<ChunkBufferLength> inChunk;
};

// The top-level "buffers" of a glTF JSON text as a plain scan reads them: how many there are, and the
// lengths of those without a URI. Nothing when the text is not of the plain shape the scan knows (an
// escaped or repeated key where it looks, a length that is not plain digits, a buffer that is not an
// object, a broken frame): such a text is left to the JSON parser alone. Only frames are followed, not
// checked; the parser checks the text.
std::optional<GltfBufferLengths> ScanGltfBufferLengths(std::string_view json);

} // namespace Kavro
