// Writes the demo game's pictures: orvane-demo-image <folder> makes, under <folder>/image/, two
// 1280x720 backgrounds (a day and an evening landscape), a character standing in a transparent frame
// and a radial rule image for the transition between the backgrounds.
#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using namespace OrvaneTools;

// Both backgrounds and the rule image use the screen size.
constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 720;

// Paints back to front: sky, stars, sun glow and disc, far hills, near hills, then the house with
// its roof and window.
Image landscape(const Colour& skyTop, const Colour& skyBottom, const Colour& sun, float sunX, float sunY,
                const Colour& farHills, const Colour& nearHills, bool stars)
{
    Image image(ScreenWidth, ScreenHeight);
    // The blend runs from skyTop at y 0 to skyBottom at y 540, three quarters of the way down.
    image.fill([&](float, float y) { return mix(skyTop, skyBottom, y / (ScreenHeight * 0.75f)); });
    if (stars)
        for (int i = 0; i < 90; ++i)
        {
            // Multiplying the index by large primes and taking remainders scatters the stars. For
            // i = 1, x = 7919 % 1280 = 239 and y = 104729 % 360 = 329. y stays in the top 360
            // rows.
            const float x = float((i * 7919) % ScreenWidth), y = float((i * 104729) % 360);
            // Alpha cycles 0.5, 0.75, 1.0 as i % 3 goes 0, 1, 2, and the radius alternates between
            // 1.2 and 2.2.
            image.paint({1.0f, 0.95f, 0.85f, 0.5f + 0.5f * float(i % 3) / 2.0f},
                        circle(x, y, 1.2f + float(i % 2)));
        }
    // A wide glow at quarter alpha, then the solid disc over it.
    image.paint({sun.r, sun.g, sun.b, 0.25f}, circle(sunX, sunY, 110.0f));
    image.paint(sun, circle(sunX, sunY, 70.0f));
    // The far ridge height is 470 plus sines of amplitude 40 and 25, so it stays between 405 and
    // 535.
    image.paint(
        farHills,
        below([](float x)
              { return 470.0f + 40.0f * std::sin(x * 0.006f) + 25.0f * std::sin(x * 0.017f + 1.0f); }));
    // The near ridge is 560 plus amplitudes 35 and 12, between 513 and 607, so it lies below the
    // far one.
    image.paint(
        nearHills,
        below([](float x)
              { return 560.0f + 35.0f * std::sin(x * 0.004f + 2.0f) + 12.0f * std::sin(x * 0.021f); }));
    // A small house on the near hill.
    const Colour wall = mix(nearHills, {0.95f, 0.9f, 0.8f, 1.0f}, 0.7f);
    // The wall is the product of four cover terms, one for each edge at x 300 and 390 and at y 505
    // and 565.
    image.paint(wall, [](float x, float y)
                { return cover(300.0f - x) * cover(x - 390.0f) * cover(505.0f - y) * cover(y - 565.0f); });
    image.paint({0.6f, 0.2f, 0.2f, 1.0f}, trapezoid(460.0f, 505.0f, 2.0f, 58.0f, 345.0f));
    // stars marks the evening, so the window shows lit yellow then and sky blue by day. Its
    // rectangle, x 330–355 and y 520–542, lies inside the wall.
    image.paint(stars ? Colour{1.0f, 0.85f, 0.4f, 1.0f} : Colour{0.35f, 0.5f, 0.7f, 1.0f},
                [](float x, float y)
                { return cover(330.0f - x) * cover(x - 355.0f) * cover(520.0f - y) * cover(y - 542.0f); });
    return image;
}

Image character()
{
    // Unlike the backgrounds there is no fill, so pixels that no shape covers keep the image's
    // initial contents.
    Image image(400, 640);
    const Colour hair{0.28f, 0.16f, 0.12f, 1.0f}, skin{1.0f, 0.86f, 0.76f, 1.0f};
    const Colour dress{0.25f, 0.45f, 0.8f, 1.0f}, ribbon{0.95f, 0.35f, 0.45f, 1.0f};
    // Order decides overlap: the back hair goes first, the face over it, and the fringe over the
    // face.
    image.paint(hair, ellipse(200.0f, 175.0f, 118.0f, 150.0f));                             // hair behind
    image.paint(dress, trapezoid(290.0f, 640.0f, 60.0f, 170.0f, 200.0f));                   // dress
    image.paint(skin, trapezoid(255.0f, 300.0f, 22.0f, 26.0f, 200.0f));                     // neck
    image.paint({1.0f, 1.0f, 1.0f, 1.0f}, trapezoid(290.0f, 330.0f, 40.0f, 70.0f, 200.0f)); // collar
    image.paint(ribbon, circle(200.0f, 322.0f, 16.0f));
    image.paint(skin, ellipse(200.0f, 170.0f, 88.0f, 100.0f));                      // face
    image.paint(hair, ellipse(200.0f, 105.0f, 100.0f, 55.0f));                      // fringe
    image.paint({0.2f, 0.25f, 0.45f, 1.0f}, ellipse(168.0f, 182.0f, 11.0f, 16.0f)); // eyes
    image.paint({0.2f, 0.25f, 0.45f, 1.0f}, ellipse(232.0f, 182.0f, 11.0f, 16.0f));
    // The highlights sit 4 px right of and 6 px above each eye's centre.
    image.paint({1.0f, 1.0f, 1.0f, 1.0f}, circle(172.0f, 176.0f, 4.0f));
    image.paint({1.0f, 1.0f, 1.0f, 1.0f}, circle(236.0f, 176.0f, 4.0f));
    image.paint({0.95f, 0.6f, 0.6f, 0.6f}, ellipse(150.0f, 215.0f, 16.0f, 8.0f)); // cheeks
    image.paint({0.95f, 0.6f, 0.6f, 0.6f}, ellipse(250.0f, 215.0f, 16.0f, 8.0f));
    image.paint({0.7f, 0.3f, 0.3f, 1.0f}, ellipse(200.0f, 232.0f, 12.0f, 5.0f)); // mouth
    image.paint(ribbon, ellipse(275.0f, 85.0f, 30.0f, 18.0f));                   // hair ribbon
    return image;
}

// A cherry-blossom petal, 32 x 32: two overlapping ellipses, pale pink, deeper pink where they meet at the top.
Image petal()
{
    Image image(32, 32);
    const Colour pale{1.0f, 0.86f, 0.9f, 1.0f}, deep{0.97f, 0.62f, 0.74f, 1.0f};
    image.paint(pale, ellipse(13.0f, 17.0f, 8.0f, 12.0f));
    image.paint(pale, ellipse(19.0f, 17.0f, 8.0f, 12.0f));
    image.paint({deep.r, deep.g, deep.b, 0.7f}, ellipse(16.0f, 9.0f, 5.0f, 5.0f));
    return image;
}

// Grey from black in the middle to white in the corners: the transition opens from the centre out.
Image radialRule()
{
    Image image(ScreenWidth, ScreenHeight);
    // farthest is the centre-to-corner distance, hypot(640, 360) ≈ 734.3, so g reaches 1 only at
    // the corners.
    const float farthest = std::hypot(ScreenWidth * 0.5f, ScreenHeight * 0.5f);
    image.fill(
        [&](float x, float y)
        {
            // g is 0 at the centre. At the middle of the right edge, (1280, 360), it is 640 /
            // 734.3 ≈ 0.87.
            const float g = std::hypot(x - ScreenWidth * 0.5f, y - ScreenHeight * 0.5f) / farthest;
            return Colour{g, g, g, 1.0f};
        });
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 for wrong usage, 1 when writing fails.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: orvane-demo-image <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "image";
    std::error_code error;
    // The error_code overload does not throw. A folder that cannot be made shows up when the saves
    // below fail.
    std::filesystem::create_directories(folder, error);
    const Image day =
        landscape({0.35f, 0.6f, 0.95f, 1.0f}, {0.8f, 0.9f, 1.0f, 1.0f}, {1.0f, 0.95f, 0.7f, 1.0f}, 1000.0f,
                  150.0f, {0.45f, 0.7f, 0.5f, 1.0f}, {0.3f, 0.62f, 0.3f, 1.0f}, false);
    const Image evening =
        landscape({0.18f, 0.12f, 0.35f, 1.0f}, {0.98f, 0.55f, 0.35f, 1.0f}, {1.0f, 0.75f, 0.45f, 1.0f},
                  260.0f, 430.0f, {0.35f, 0.25f, 0.4f, 1.0f}, {0.2f, 0.15f, 0.25f, 1.0f}, true);
    // && stops at the first save that fails, so the files after it are not written and the message
    // names only the folder.
    const bool written = day.save(folder / "bg_day.png") && evening.save(folder / "bg_evening.png") &&
                         character().save(folder / "chara.png") &&
                         radialRule().save(folder / "rule_radial.png") && petal().save(folder / "petal.png");
    if (!written)
    {
        std::fprintf(stderr, "orvane-demo-image: cannot write the pictures into %s\n",
                     folder.string().c_str());
        return 1;
    }
    return 0;
}
