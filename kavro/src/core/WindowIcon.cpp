#include "core/WindowIcon.h"

#include <SDL2/SDL.h>

#include <string>

namespace Kavro
{

namespace
{

// An icon is a small picture: anything larger is refused before it is decoded.
constexpr int LargestIconSide = 1024;

bool decodeIcon(std::span<const uint8_t> png, DecodedImage& out)
{
    std::string error;
    return !png.empty() && DecodeImage(png.data(), png.size(), out, error, LargestIconSide);
}

} // namespace

bool CWindowIcon::take(std::span<const uint8_t> large, std::span<const uint8_t> small)
{
    DecodedImage decoded;
    if (!decodeIcon(large, decoded) && !decodeIcon(small, decoded)) return false;
    image_ = std::move(decoded);
    return true;
}

void CWindowIcon::applyTo(SDL_Window* window) const
{
    if (!window || empty()) return;
    // 0xAARRGGBB words: SDL's ARGB8888.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(image_.pixels.data()), image_.width, image_.height, 32, image_.width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

} // namespace Kavro
