// Writes the program's own pictures: orvane-launcher-art <folder> makes the launcher's picture
// (launcher.png, 456 x 254: the picture frame of the dialog at two pixels per dialog unit) and the window
// icons (icon-large.png, 32 x 32; icon-small.png, 16 x 16). The build compiles them into the program.
#include "Painter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace
{

using namespace OrvaneTools;

const Colour Night{0.10f, 0.09f, 0.26f, 1.0f};
const Colour Dusk{0.55f, 0.27f, 0.45f, 1.0f};
const Colour Glow{1.0f, 0.66f, 0.38f, 1.0f};
const Colour Sun{1.0f, 0.86f, 0.55f, 1.0f};

// Evening over hills and a lake: the sky darkens upwards, the sun sets between the far hills, and the lake
// below the near shore mirrors the glow.
Image launcherPicture()
{
    const int w = 456, h = 254;
    const float horizon = 170.0f;
    Image image(w, h);
    image.fill(
        [&](float, float y)
        {
            const float t = y / horizon;
            return t < 0.6f ? mix(Night, Dusk, t / 0.6f) : mix(Dusk, Glow, (t - 0.6f) / 0.4f);
        });
    for (int i = 0; i < 40; ++i)
    {
        const float x = float((i * 7919) % w), y = float((i * 104729) % 90);
        image.paint({1.0f, 0.95f, 0.85f, 0.45f + 0.25f * float(i % 3)}, circle(x, y, 0.6f + 0.4f * float(i % 2)));
    }
    image.paint({Sun.r, Sun.g, Sun.b, 0.25f}, circle(300.0f, 160.0f, 46.0f));
    image.paint(Sun, circle(300.0f, 160.0f, 26.0f));
    image.paint({0.30f, 0.20f, 0.36f, 1.0f},
                below([](float x) { return 150.0f + 14.0f * std::sin(x * 0.021f) + 8.0f * std::sin(x * 0.05f + 1.0f); }));
    // The lake: the sky's glow, darker, with a streak of the sun on it.
    image.paint({0.42f, 0.26f, 0.38f, 1.0f}, [&](float, float y) { return cover(horizon - y); });
    image.paint({Glow.r, Glow.g, Glow.b, 0.55f}, ellipse(300.0f, 186.0f, 38.0f, 4.0f));
    image.paint({Glow.r, Glow.g, Glow.b, 0.35f}, ellipse(300.0f, 200.0f, 24.0f, 3.0f));
    image.paint({0.16f, 0.11f, 0.20f, 1.0f},
                below([](float x) { return 215.0f + 20.0f * std::sin(x * 0.012f + 2.0f) - 0.08f * x; }));
    // A lone tree on the near shore.
    image.paint({0.10f, 0.07f, 0.13f, 1.0f}, trapezoid(150.0f, 205.0f, 2.0f, 4.0f, 90.0f));
    image.paint({0.10f, 0.07f, 0.13f, 1.0f}, ellipse(90.0f, 142.0f, 26.0f, 20.0f));
    image.paint({0.10f, 0.07f, 0.13f, 1.0f}, ellipse(74.0f, 154.0f, 18.0f, 13.0f));
    image.paint({0.10f, 0.07f, 0.13f, 1.0f}, ellipse(108.0f, 156.0f, 18.0f, 12.0f));
    return image;
}

// The program's emblem at size x size: a setting sun over a hill on an evening square.
Image icon(int size)
{
    const float s = float(size);
    Image image(size, size);
    const auto tile = roundedRect(0.5f, 0.5f, s - 0.5f, s - 0.5f, s * 0.18f);
    image.paint(Night, tile);
    image.paint({Dusk.r, Dusk.g, Dusk.b, 0.8f},
                [&](float x, float y) { return tile(x, y) * std::clamp(y / s * 1.4f - 0.2f, 0.0f, 1.0f); });
    image.paint(Sun, circle(s * 0.5f, s * 0.56f, s * 0.24f));
    image.paint(Glow, [&](float x, float y)
                { return tile(x, y) * cover(s * (0.70f + 0.10f * std::cos((x / s - 0.5f) * 3.0f)) - y); });
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: orvane-launcher-art <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const bool written = launcherPicture().save(folder / "launcher.png") &&
                         icon(32).save(folder / "icon-large.png") && icon(16).save(folder / "icon-small.png");
    if (!written)
    {
        std::fprintf(stderr, "orvane-launcher-art: cannot write the pictures into %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
