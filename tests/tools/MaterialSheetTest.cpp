// orvane-material-sheet run as a user runs it: every cell of the sheet and the character frame get drawn.
#include "support/TempDirectory.h"

#include <kavro/ImageCodec.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace OrvaneTest
{
namespace
{

constexpr uint32_t Backdrop = 0xFF28303Cu;

Kavro::DecodedImage decode(const TempDirectory& folder, const std::string& name)
{
    const std::vector<uint8_t> bytes = folder.read(name);
    Kavro::DecodedImage image;
    std::string error;
    EXPECT_TRUE(Kavro::DecodeImage(bytes.data(), bytes.size(), image, error)) << name << ": " << error;
    return image;
}

// Pixels of the rectangle that are not the backdrop.
int drawn(const Kavro::DecodedImage& image, int left, int top, int width, int height)
{
    int count = 0;
    for (int y = top; y < top + height && y < image.height; ++y)
        for (int x = left; x < left + width && x < image.width; ++x)
            count += image.pixels[size_t(y) * size_t(image.width) + size_t(x)] != Backdrop ? 1 : 0;
    return count;
}

TEST(MaterialSheetTest, EveryCellAndTheCharacterFrameAreDrawn)
{
    TempDirectory folder;
    const std::string tool = ORVANE_MATERIAL_SHEET_PATH;
    ASSERT_EQ(std::system((tool + " " + folder.file("sheet.png")).c_str()), 0);
    const Kavro::DecodedImage sheet = decode(folder, "sheet.png");
    ASSERT_EQ(sheet.width, 900);
    ASSERT_EQ(sheet.height, 600);
    // Six cells of 150 x 150 across, four down: a sphere of some 100 pixels across in each.
    for (int cell = 0; cell < 24; ++cell)
        EXPECT_GT(drawn(sheet, cell % 6 * 150, cell / 6 * 150, 150, 132), 4000) << "cell " << cell;

    ASSERT_EQ(std::system((std::string(ORVANE_DEMO_MODEL_PATH) + " " + folder.file("demo")).c_str()), 0);
    ASSERT_EQ(
        std::system((tool + " --character " + folder.file("demo") + " " + folder.file("chara.png")).c_str()),
        0);
    const Kavro::DecodedImage chara = decode(folder, "chara.png");
    EXPECT_GT(drawn(chara, 0, 0, chara.width, chara.height), chara.width * chara.height / 10);
    // A model that is not there fails the run.
    EXPECT_NE(std::system((tool + " --character " + folder.file("nowhere") + " " + folder.file("none.png") +
                           " 2>/dev/null")
                              .c_str()),
              0);
}

} // namespace
} // namespace OrvaneTest
