#pragma once

#include <kavro/ImageCodec.h>

#include <cstdint>
#include <span>

struct SDL_Window;

namespace Kavro
{

// A window's icon as the window system takes it: one picture per window (the window manager scales it
// where it shows a small one). Decoded from the large icon's PNG, or the small one's when the large one
// does not decode.
class CWindowIcon
{
public:
    // False (the icon kept as it was) when neither picture decodes.
    bool take(std::span<const uint8_t> large, std::span<const uint8_t> small);
    bool empty() const { return image_.pixels.empty(); }
    // Gives the window the icon; nothing while it is empty or without a window.
    void applyTo(SDL_Window* window) const;

private:
    DecodedImage image_;
};

} // namespace Kavro
