/*
 * Tests the headless render device beyond sprites and lines: loading textures through the test's
 * own directory, locking textures for CPU pixels, named and shared render textures, fills and
 * copies between textures, refused sizes, saving the screen as PNG, and the frame cycle. Each test
 * gets RenderFixture's new device inside a begun frame, draws with drawQuad, clear or copies, then
 * checks results through readBack followed by pixel, so a read-back must come after the draws it
 * checks. The fixture class adds writers for input files: writeJpeg builds a flat-colour JPEG with
 * libjpeg, and writeBytes stores raw or broken data as given.
 */
#include "RenderFixture.h"

#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <jpeglib.h>

namespace OrvaneTest
{
namespace
{

class RenderDeviceTest : public RenderFixture
{
protected:
    // A JPEG of one colour, written with libjpeg.
    void writeJpeg(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b)
    {
        jpeg_compress_struct info;
        jpeg_error_mgr err;
        // libjpeg's standard error manager ends the process on a libjpeg error rather than
        // returning to the caller.
        info.err = jpeg_std_error(&err);
        jpeg_create_compress(&info);
        // Written under directory_, which is the root of the device's file system, so loadTexture
        // finds the file by its bare name.
        FILE* file = std::fopen((directory_ / name).string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        jpeg_stdio_dest(&info, file);
        info.image_width = JDIMENSION(w);
        info.image_height = JDIMENSION(h);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // jpeg_set_defaults uses in_color_space, so the size and colour fields must be set before
        // it.
        jpeg_set_defaults(&info);
        // A high quality keeps a flat colour close to its input; the load test allows a difference
        // of 3 per channel.
        jpeg_set_quality(&info, 95, TRUE);
        jpeg_start_compress(&info, TRUE);
        std::vector<uint8_t> row(size_t(w) * 3);
        for (int x = 0; x < w; ++x)
        {
            row[size_t(x) * 3] = r;
            row[size_t(x) * 3 + 1] = g;
            row[size_t(x) * 3 + 2] = b;
        }
        // Every row holds the same colour, so one row buffer is written once per scanline until
        // next_scanline reaches the height.
        while (info.next_scanline < info.image_height)
        {
            JSAMPROW p = row.data();
            jpeg_write_scanlines(&info, &p, 1);
        }
        // Finishing flushes the compressed data before the file is closed.
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(file);
    }

    void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Exactly the given bytes are written, none at all for empty.png; the temporary stream
        // closes at the end of the statement.
        std::ofstream(directory_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

TEST_F(RenderDeviceTest, JpegLoadsThroughTheFileSystem)
{
    writeJpeg("photo.jpg", 24, 16, 40, 180, 90);
    Kavro::ITexture* texture = device_->loadTexture("photo.jpg", 0, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getSize()[0], 24);
    EXPECT_EQ(texture->getSize()[1], 16);
    std::vector<uint32_t> pixels(24 * 16);
    // The texture's own readPixels reports success with 1, unlike the device calls, which return
    // 0.
    ASSERT_EQ(texture->readPixels(pixels.data()), 1);
    // Index 5 * 24 + 7 is row 5, column 7 of the 24-wide image; the tolerance of 3 covers JPEG's
    // loss.
    EXPECT_LE(ChannelDistance(pixels[5 * 24 + 7], Argb(255, 40, 180, 90)), 3) << Hex(pixels[5 * 24 + 7]);
    texture->release();
}

TEST_F(RenderDeviceTest, FilesThatAreNotImagesDoNotLoad)
{
    // A valid 8 x 8 PNG is written and read back as bytes, so the broken files start from real PNG
    // data.
    const auto goodPng = [&] {
        writePng("good.png", 8, 8, std::vector<uint32_t>(64, 0xFF00FF00u));
        std::ifstream in(directory_ / "good.png", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    // Half of a valid file: the signature and header are intact, but the data is cut.
    std::vector<uint8_t> truncated(goodPng.begin(), goodPng.begin() + long(goodPng.size() / 2));
    std::vector<uint8_t> hugePng = goodPng;
    // IHDR width field (bytes 16..19) claims 2^30 pixels.
    hugePng[16] = 0x40;
    const std::vector<uint8_t> jpegHeaderOnly = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    writeBytes("truncated.png", truncated);
    writeBytes("huge.png", hugePng);
    writeBytes("header.jpg", jpegHeaderOnly);
    writeBytes("text.png", {'h', 'e', 'l', 'l', 'o'});
    writeBytes("empty.png", {});
    for (const char* name : {"truncated.png", "huge.png", "header.jpg", "text.png", "empty.png", "missing.png", "",
                             "suf://never-made"})
    {
        SCOPED_TRACE(name);
        Kavro::ITexture* texture = device_->loadTexture(name, 0, 0);
        EXPECT_EQ(texture, nullptr);
        // Any texture returned by mistake is released, so a failing case does not leave it alive
        // into teardown.
        if (texture)
            texture->release();
    }
    EXPECT_EQ(device_->loadTexture(nullptr, 0, 0), nullptr);
}

TEST_F(RenderDeviceTest, LockedTextureTakesCpuPixels)
{
    Kavro::ITexture* texture = device_->createTexture(4, 3, 0, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getFormat(), 1);
    EXPECT_EQ(texture->getData(), nullptr);
    // A second lock while the texture is still locked fails with -1.
    ASSERT_EQ(texture->lock(6, nullptr), 0);
    EXPECT_EQ(texture->lock(6, nullptr), -1);
    const int pitch = texture->getPitch();
    // Four texels of 4 bytes need at least 16 bytes per row, and a row may be padded, so rows are
    // addressed by pitch, not by width.
    ASSERT_GE(pitch, 16);
    auto* bytes = static_cast<uint8_t*>(texture->getData());
    ASSERT_NE(bytes, nullptr);
    // A new texture is transparent black.
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(bytes), 0u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(bytes + y * pitch)[x] = Argb(255, uint8_t(x * 60), uint8_t(y * 100), 7);
    ASSERT_EQ(texture->unlock(), 0);
    // A second unlock, with nothing locked, fails with -1.
    EXPECT_EQ(texture->unlock(), -1);

    // The quad is drawn at the texture's own 4 x 3 size, so each texel covers exactly one screen
    // pixel and the check can be exact.
    drawQuad(texture, 30.0f, 40.0f, 4.0f, 3.0f);
    readBack();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Hex(pixel(30 + x, 40 + y)), Hex(Argb(255, uint8_t(x * 60), uint8_t(y * 100), 7)));
    texture->release();
}

// A lock hands out what the texture holds: the last unlock's pixels while nothing drew into it since, what
// was drawn (a copy or a clear on the GPU) once something did.
TEST_F(RenderDeviceTest, LockAfterAnUnlockOrAGpuWriteSeesWhatTheTextureHolds)
{
    Kavro::ITexture* texture = device_->createTexture(4, 3, 0, 0);
    Kavro::ITexture* source = device_->createTexture(4, 3, 0, 0);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(source, nullptr);
    const auto fill = [](Kavro::ITexture* t, uint32_t argb) {
        ASSERT_EQ(t->lock(0, nullptr), 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(t->getData()) + y * t->getPitch())[x] = argb;
        ASSERT_EQ(t->unlock(), 0);
    };
    // Texel (0, 0) is read under a lock; if the lock fails, 0 is returned.
    const auto firstPixel = [](Kavro::ITexture* t) {
        uint32_t value = 0;
        if (t->lock(0, nullptr) == 0)
        {
            value = *static_cast<uint32_t*>(t->getData());
            t->unlock();
        }
        return value;
    };
    const uint32_t red = Argb(255, 255, 0, 0), green = Argb(255, 0, 255, 0), blue = Argb(255, 0, 0, 255);
    fill(source, green);
    // A new texture, transparent black until something draws into it.
    Kavro::ITexture* fresh = device_->createTexture(4, 3, 0, 0);
    ASSERT_NE(fresh, nullptr);
    // The copy is the first write into fresh, and the lock must then show the copied green, not
    // the transparent black of a new texture.
    ASSERT_EQ(device_->copyRect(fresh, {0, 0, 4, 3}, source, {0, 0, 4, 3}), 0);
    EXPECT_EQ(Hex(firstPixel(fresh)), Hex(green));
    fresh->release();
    fill(texture, red);
    EXPECT_EQ(Hex(firstPixel(texture)), Hex(red));
    // Red from an unlock, then green from a copy, then blue from a clear: each lock shows the
    // latest write, whether it came from the CPU or the GPU.
    ASSERT_EQ(device_->copyRect(texture, {0, 0, 4, 3}, source, {0, 0, 4, 3}), 0);
    EXPECT_EQ(Hex(firstPixel(texture)), Hex(green));
    ASSERT_EQ(device_->clearTexture(texture, blue), 0);
    EXPECT_EQ(Hex(firstPixel(texture)), Hex(blue));
    // After GPU writes, a new CPU fill must reach the draw: screen pixel (11, 11) is texel (1, 1).
    fill(texture, red);
    drawQuad(texture, 10.0f, 10.0f, 4.0f, 3.0f);
    readBack();
    EXPECT_EQ(Hex(pixel(11, 11)), Hex(red));
    source->release();
    texture->release();
}

TEST_F(RenderDeviceTest, NamedSurfaceIsATextureByItsName)
{
    Kavro::ITexture* surface = device_->createNamedRenderTexture("suf://layer", 40, 30, 4, 0);
    ASSERT_NE(surface, nullptr);
    EXPECT_STREQ(surface->getFileName(), "suf://layer");
    EXPECT_EQ(surface->isRenderTarget(0), 1);
    // A new surface is transparent black.
    readBack(surface);
    EXPECT_EQ(pixel(0, 0), 0u);

    ASSERT_EQ(device_->setRenderTarget(0, surface, 0), 0);
    EXPECT_EQ(device_->getRenderTarget(0), surface);
    const uint32_t grey = Argb(255, 50, 50, 50);
    device_->clear(1, &grey);
    // Red square in the target's top-left corner, in the target's own pixels.
    drawQuad(nullptr, 0.0f, 0.0f, 10.0f, 10.0f, Rgba(255, 0, 0), 0, 1, 40, 30);
    ASSERT_EQ(device_->setRenderTarget(0, nullptr, 0), 0);
    EXPECT_EQ(device_->getRenderTarget(0), nullptr);

    // Loading by the name returns the surface itself, as one more reference, so the creating
    // reference can be released and byName still holds it.
    Kavro::ITexture* byName = device_->loadTexture("suf://layer", 0, 0);
    ASSERT_EQ(byName, surface);
    surface->release();
    // Drawn at its own size, so surface pixel (x, y) lands on screen pixel (200 + x, 100 + y).
    drawQuad(byName, 200.0f, 100.0f, 40.0f, 30.0f);
    readBack();
    EXPECT_EQ(Hex(pixel(200, 100)), Hex(Argb(255, 255, 0, 0)));
    EXPECT_EQ(Hex(pixel(209, 109)), Hex(Argb(255, 255, 0, 0)));
    EXPECT_EQ(Hex(pixel(210, 100)), Hex(grey));
    EXPECT_EQ(Hex(pixel(239, 129)), Hex(grey));
    // Pixel (239, 129) is the surface's last pixel; one column to the right, the screen's opaque
    // black shows.
    EXPECT_EQ(Hex(pixel(240, 129)), Hex(Argb(255, 0, 0, 0)));

    // Once the last reference goes, the name finds nothing.
    byName->release();
    EXPECT_EQ(device_->loadTexture("suf://layer", 0, 0), nullptr);
}

TEST_F(RenderDeviceTest, ReleasingTheCurrentTargetFallsBackToTheScreen)
{
    Kavro::ITexture* target = device_->createRenderTexture(16, 16, 4, 0, 0, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(device_->setRenderTarget(0, target, 0), 0);
    // The texture is released while it is still the current target; the device drops it and goes
    // back to the screen, which the clear at (300, 200) shows.
    target->release();
    EXPECT_EQ(device_->getRenderTarget(0), nullptr);
    const uint32_t blue = Argb(255, 0, 0, 255);
    EXPECT_EQ(device_->clear(1, &blue), 0);
    readBack();
    EXPECT_EQ(Hex(pixel(300, 200)), Hex(blue));
}

// A render texture is first used as the source of a draw while another target is being drawn: it gives
// transparent black, and the draws around it land where they were aimed.
TEST_F(RenderDeviceTest, ARenderTextureFirstUsedAsASourceMidDrawIsClearAndLeavesTheTargetsAlone)
{
    Kavro::ITexture* target = device_->createRenderTexture(16, 16, 4, 0, 0, 0);
    Kavro::ITexture* unused = device_->createRenderTexture(16, 16, 4, 0, 0, 0);
    ASSERT_TRUE(target && unused);
    const uint32_t grey = Argb(255, 90, 90, 90);
    ASSERT_EQ(device_->clear(1, &grey), 0);
    // The target is grey everywhere, so the quarter that no quad covers stays grey.
    ASSERT_EQ(device_->fillTexture(target, &grey), 0);
    ASSERT_EQ(device_->setRenderTarget(0, target, 0), 0);
    drawQuad(nullptr, 0.0f, 0.0f, 8.0f, 8.0f, Rgba(255, 0, 0), 0, 1, 16, 16);
    // Blend mode 0 writes the source as it is, so the transparent black of the never-drawn texture
    // replaces the grey in the bottom-right quarter; the draw goes to target and leaves unused
    // itself unchanged.
    drawQuad(unused, 8.0f, 8.0f, 8.0f, 8.0f, 0xFFFFFFFFu, 0, 0, 16, 16);
    drawQuad(nullptr, 0.0f, 8.0f, 8.0f, 8.0f, Rgba(0, 0, 255), 0, 1, 16, 16);
    ASSERT_EQ(device_->setRenderTarget(0, nullptr, 0), 0);
    // With the screen as target again, the green quad reaches the screen and not the texture.
    drawQuad(nullptr, 100.0f, 100.0f, 10.0f, 10.0f, Rgba(0, 255, 0));
    readBack(target);
    EXPECT_EQ(Hex(pixel(2, 2)), Hex(Argb(255, 255, 0, 0)));
    EXPECT_EQ(Hex(pixel(12, 12)), Hex(0u));
    EXPECT_EQ(Hex(pixel(2, 12)), Hex(Argb(255, 0, 0, 255)));
    EXPECT_EQ(Hex(pixel(12, 2)), Hex(grey));
    readBack();
    EXPECT_EQ(Hex(pixel(105, 105)), Hex(Argb(255, 0, 255, 0)));
    EXPECT_EQ(Hex(pixel(50, 50)), Hex(grey));
    readBack(unused);
    EXPECT_EQ(Hex(pixel(3, 3)), Hex(0u));
    target->release();
    unused->release();
}

TEST_F(RenderDeviceTest, FillClearAndCopyBetweenTextures)
{
    Kavro::ITexture* a = device_->createRenderTexture(20, 10, 4, 0, 0, 0);
    Kavro::ITexture* b = device_->createRenderTexture(20, 10, 4, 0, 0, 0);
    Kavro::ITexture* small = device_->createRenderTexture(10, 5, 4, 0, 0, 0);
    ASSERT_TRUE(a && b && small);
    // The bytes R 10, G 20, B 30, A 40 read back as the ARGB word Argb(40, 10, 20, 30).
    const uint32_t rgba = Rgba(10, 20, 30, 40);
    ASSERT_EQ(device_->fillTexture(a, &rgba), 0);
    readBack(a);
    EXPECT_EQ(Hex(pixel(19, 9)), Hex(Argb(40, 10, 20, 30)));

    EXPECT_EQ(device_->copyTexture(b, a, 0), 0);
    readBack(b);
    EXPECT_EQ(Hex(pixel(3, 4)), Hex(Argb(40, 10, 20, 30)));
    // Mode 0 wants equal sizes; another mode scales.
    EXPECT_EQ(device_->copyTexture(small, a, 0), -1);
    EXPECT_EQ(device_->copyTexture(small, a, 2), 0);
    readBack(small);
    EXPECT_EQ(Hex(pixel(9, 4)), Hex(Argb(40, 10, 20, 30)));

    // A rectangle of b gets one of the screen.
    device_->clearTexture(nullptr, Argb(255, 0, 255, 0));
    // Rectangles read as left, top, right, bottom with the right and bottom edges excluded: the 4
    // x 2 source fills columns 2..5 and rows 3..4 of b, which the checks at (5, 4), (6, 4) and (2,
    // 2) bound.
    EXPECT_EQ(device_->copyRect(b, {2, 3, 6, 5}, nullptr, {0, 0, 4, 2}), 0);
    readBack(b);
    EXPECT_EQ(Hex(pixel(2, 3)), Hex(Argb(255, 0, 255, 0)));
    EXPECT_EQ(Hex(pixel(5, 4)), Hex(Argb(255, 0, 255, 0)));
    EXPECT_EQ(Hex(pixel(6, 4)), Hex(Argb(40, 10, 20, 30)));
    EXPECT_EQ(Hex(pixel(2, 2)), Hex(Argb(40, 10, 20, 30)));
    // Rectangles outside either texture are refused.
    EXPECT_EQ(device_->copyRect(b, {15, 0, 25, 5}, a, {0, 0, 10, 5}), -1);
    EXPECT_EQ(device_->copyRect(b, {0, 0, 10, 5}, a, {-1, 0, 9, 5}), -1);
    EXPECT_EQ(device_->copyRect(b, {0, 0, 0, 5}, a, {0, 0, 0, 5}), -1);

    // copyFrom reports 1 for a texture of the same size and 0 for the smaller one.
    EXPECT_EQ(b->copyFrom(a), 1);
    EXPECT_EQ(small->copyFrom(a), 0);
    a->release();
    b->release();
    small->release();
}

TEST_F(RenderDeviceTest, SharedRenderTextureIsOnePerSize)
{
    Kavro::ITexture* a = device_->getSharedRenderTexture(32, 16, 4);
    Kavro::ITexture* b = device_->getSharedRenderTexture(32, 16, 4);
    Kavro::ITexture* other = device_->getSharedRenderTexture(16, 32, 4);
    ASSERT_NE(a, nullptr);
    // The same size gives the same object, yet each call counts as a reference, so all three are
    // released.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a->isRenderTarget(0), 1);
    EXPECT_EQ(device_->getSharedRenderTexture(0, 16, 4), nullptr);
    a->release();
    b->release();
    other->release();
    // Once every holder let go, the next caller gets a new, cleared one.
    Kavro::ITexture* again = device_->getSharedRenderTexture(32, 16, 4);
    ASSERT_NE(again, nullptr);
    readBack(again);
    EXPECT_EQ(pixel(0, 0), 0u);
    again->release();
}

TEST_F(RenderDeviceTest, SizesOutsideTheDevicesRangeAreRefused)
{
    // 1 << 20 is used as a width far past any size the device accepts; zero and negative sizes are
    // refused too.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 5}, {1 << 20, 4}})
    {
        EXPECT_EQ(device_->createTexture(w, h, 0, 0), nullptr);
        EXPECT_EQ(device_->createRenderTexture(w, h, 4, 0, 0, 0), nullptr);
    }
    EXPECT_EQ(device_->createNamedRenderTexture("no-prefix", 8, 8, 4, 0), nullptr);
}

TEST_F(RenderDeviceTest, ScreenSavesAsPngThatMatchesTheReadBack)
{
    const uint32_t background = Argb(255, 30, 60, 90);
    device_->clear(1, &background);
    drawQuad(nullptr, 10.0f, 10.0f, 50.0f, 20.0f, Rgba(250, 200, 0));
    ASSERT_EQ(device_->drawDebugText({12.0f, 40.0f}, Argb(255, 255, 255, 255), "appFont", "Kavro 123"), 0);
    readBack();
    // The text left white pixels in its line.
    int white = 0;
    for (int y = 40; y < 50; ++y)
        for (int x = 12; x < 80; ++x)
            white += pixel(x, y) == Argb(255, 255, 255, 255);
    // The debug text must leave more than 20 pure white pixels in the box at columns 12..79, rows
    // 40..49.
    EXPECT_GT(white, 20);

    const std::string path = (directory_ / "shot.png").string();
    // A null texture saves the screen.
    ASSERT_EQ(device_->saveTexture(path.c_str(), nullptr, 0), 0);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    Kavro::DecodedImage image;
    std::string error;
    ASSERT_TRUE(Kavro::DecodeImage(bytes.data(), bytes.size(), image, error)) << error;
    ASSERT_EQ(image.width, ScreenWidth);
    ASSERT_EQ(image.height, ScreenHeight);
    // The saved file decodes to exactly the read-back pixels, so the PNG round trip loses nothing
    // and keeps their layout.
    EXPECT_EQ(image.pixels, pixels_);
    // No .tmp file is left beside the saved PNG.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // A path that cannot be written fails.
    EXPECT_EQ(device_->saveTexture((directory_ / "no/such/dir/x.png").string().c_str(), nullptr, 0), -1);
}

TEST_F(RenderDeviceTest, FrameCycleAndSceneManager)
{
    // This ends the frame that SetUp began, before a new one starts.
    ASSERT_EQ(device_->endFrame(), 0);
    ASSERT_EQ(device_->beginFrame(), 0);
    Kavro::ISceneManager* scene = device_->getSceneManager();
    ASSERT_NE(scene, nullptr);
    uint32_t word = 5;
    const uint32_t start = 1;
    EXPECT_EQ(scene->setup(&word, &start), 0);
    EXPECT_EQ(scene->setRenderTarget(nullptr), 0);
    EXPECT_EQ(scene->renderScene(), 0);
    EXPECT_EQ(scene->finishRender(), 0);
    ASSERT_EQ(device_->endFrame(), 0);
    EXPECT_NE(device_->getDefaultTexture(), nullptr);
    // The default texture is one pixel wide.
    EXPECT_EQ(device_->getDefaultTexture()->getSize()[0], 1);
}

} // namespace
} // namespace OrvaneTest
