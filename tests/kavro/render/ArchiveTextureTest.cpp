#include "RenderFixture.h"

#include "fs/ArchiveFileSystem.h"

#include "../fs/Wpk2TestArchives.h"

#include <kavro/ArchiveKey.h>
#include <kavro/IRenderDevice.h>
#include <kavro/Limits.h>
#include <kavro/Wpk2Writer.h>

#include <filesystem>
#include <fstream>

namespace OrvaneTest
{
namespace
{

class ArchiveTextureTest : public RenderFixture
{
protected:
    // The device is replaced by one of its own over an archive file system with the archive mounted (none
    // when it is empty).
    void useArchive(const std::string& archive, const Kavro::Wpk2Key& key = Kavro::BuildArchiveKey())
    {
        Kavro::IFileSystem* archives = Kavro::CreateArchiveFileSystem();
        const uint32_t keyLength = 32;
        if (!archive.empty())
        {
            ASSERT_EQ(archives->mount(archive.c_str(), key.data(), &keyLength), 0);
        }
        device_->release();
        device_ = Kavro::CreateRenderDevice(nullptr, ScreenWidth, ScreenHeight, archives);
        archives->release();
        ASSERT_NE(device_, nullptr);
    }
    // The path of an archive written under name whose one entry declares claimed bytes over a megabyte of data:
    // what a file of that size would declare, without its bytes.
    std::string claimingArchive(const std::string& name, const std::string& entry, uint32_t claimed) const
    {
        RawArchive claim;
        claim.tail = 1 << 20;
        Kavro::Wpk2BlockRecord record;
        record.offset = 32 + 80;
        record.storedLength = 1 << 20;
        record.packedLength = (1 << 20) - 16;
        record.decodedLength = claimed;
        claim.entries.push_back({1, entry, claimed, {record}});
        const std::string archive = (directory_ / name).string();
        const std::vector<uint8_t> bytes = claim.build();
        std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return archive;
    }
};

TEST_F(ArchiveTextureTest, TextureLoadsFromAWpk2Archive)
{
    std::vector<uint32_t> image(size_t(16) * 8);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = Argb(255, uint8_t(i * 2), uint8_t(255 - i), 77);
    writePng("source.png", 16, 8, image);
    std::ifstream in(directory_ / "source.png", std::ios::binary);
    std::vector<uint8_t> png(std::istreambuf_iterator<char>(in), {});
    in.close();
    std::filesystem::remove(directory_ / "source.png");

    const auto key = Kavro::BuildArchiveKey();
    Kavro::Wpk2Writer writer(key);
    writer.add("media/cg/bg01.png", png);
    const std::string archive = (directory_ / "cg.wpk").string();
    ASSERT_TRUE(writer.writeFile(archive, nullptr));

    useArchive(archive, key);
    device_->beginFrame();

    Kavro::ITexture* texture = device_->loadTexture("media/cg/bg01.png", 0, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->getFileName(), "media/cg/bg01.png");
    drawQuad(texture, 7.0f, 9.0f, 16.0f, 8.0f);
    texture->release();
    readBack();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Hex(pixel(7 + x, 9 + y)), Hex(image[size_t(y) * 16 + x])) << x << ", " << y;
    EXPECT_EQ(device_->loadTexture("media/cg/missing.png", 0, 0), nullptr);
}

// An entry declares its size before anything is read: one larger than any picture is refused from that
// alone, not inflated whole for the decoder to refuse it.
TEST_F(ArchiveTextureTest, AnEntryLargerThanAnyPictureIsRefusedByItsSize)
{
    useArchive(claimingArchive("cg.wpk", "image/claim.png", uint32_t(Kavro::MaxPictureFileBytes) + 1));
    testing::internal::CaptureStderr();
    EXPECT_EQ(device_->loadTexture("image/claim.png", 0, 0), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot load \"image/claim.png\": the file of 285212673 bytes is larger than any picture"),
              std::string::npos)
        << said;
}

// A picture file that cannot hold a picture is refused before it is read, the terminal naming it and saying
// why.
TEST_F(ArchiveTextureTest, PictureFilesThatCannotBePicturesSayWhy)
{
    // Plain files through the archives' file system, named by their whole path.
    const auto path = [&](const char* name) { return (directory_ / name).string(); };
    std::ofstream(path("empty.png")).close();
    std::filesystem::create_directory(path("folder.png"));
    std::ofstream(path("large.png")).close();
    std::filesystem::resize_file(path("large.png"), 290000000);
    useArchive("");
    const struct
    {
        const char* file;
        const char* reason;
    } cases[] = {
        {"empty.png", "the file is empty"},
        {"folder.png", "it is a folder, not a picture file"},
        {"large.png", "the file of 290000000 bytes is larger than any picture (285212672 bytes, 272 MiB, at most)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        testing::internal::CaptureStderr();
        EXPECT_EQ(device_->loadTexture(path(c.file).c_str(), 0, 0), nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("cannot load \"" + path(c.file) + "\": " + c.reason), std::string::npos) << said;
    }
}

// A model entry declares its size as a picture's does: one claiming more than any model is refused from that
// alone, before anything is inflated.
TEST_F(ArchiveTextureTest, AModelEntryLargerThanAnyModelIsRefusedByItsSize)
{
    useArchive(claimingArchive("model.wpk", "model/claim.glb", uint32_t(Kavro::MaxModelFileBytes) + 1));
    testing::internal::CaptureStderr();
    EXPECT_EQ(device_->loadModel("model/claim.glb"), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot load \"model/claim.glb\": the file of 268435457 bytes is larger than any model"),
              std::string::npos)
        << said;
}

} // namespace
} // namespace OrvaneTest
