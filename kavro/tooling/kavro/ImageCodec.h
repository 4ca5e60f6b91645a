#pragma once

#include <kavro/Limits.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kavro
{

// Pixels of a decoded image: 32-bit 0xAARRGGBB, rows top down.
struct DecodedImage
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Decodes a PNG or JPEG file held in memory (recognised by its signature). Sizes over maxSide or
// MaxImagePixels are refused from the header, before anything is decoded. On failure returns false and
// puts the reason into error.
bool DecodeImage(const uint8_t* data, size_t size, DecodedImage& out, std::string& error,
                 int maxSide = MaxImageSide);

// The size a PNG or JPEG file's header declares, read without decoding anything; false when the bytes
// are neither or their header cannot be read.
bool DeclaredImageSize(const uint8_t* data, size_t size, int& width, int& height);

// The PNG file of 0xAARRGGBB pixels (rows top down); empty when it cannot be encoded.
std::vector<uint8_t> EncodePng(int width, int height, const uint32_t* pixels);

// Writes 0xAARRGGBB pixels (rows top down) as a PNG file; the file is written under a temporary name and
// renamed over path on success. On failure *error, when given, says why in words for a game's author.
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels, std::string* error = nullptr);

} // namespace Kavro
