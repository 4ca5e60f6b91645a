#pragma once

#include "render/GL.h"

#include <kavro/ITexture.h>
#include <kavro/RefCounted.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace Kavro
{

class CRenderDevice;
class IMovie;

// Pixels of a lock. Zeroed ones come from calloc, whose fresh pages the system hands out zero without the
// CPU writing them: a new lockable texture costs no fill.
class PixelBuffer
{
public:
    // False when the memory cannot be had (the buffer is then empty).
    bool zeroed(size_t count) { return take(std::calloc(count, sizeof(uint32_t)), count); }
    // Contents unspecified.
    bool sized(size_t count) { return count == size_ || take(std::malloc(count * sizeof(uint32_t)), count); }
    uint32_t* data() const { return pixels_.get(); }
    size_t size() const { return size_; }

private:
    bool take(void* memory, size_t count)
    {
        pixels_.reset(static_cast<uint32_t*>(memory));
        size_ = memory ? count : 0;
        return memory != nullptr;
    }
    struct Free
    {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t, Free> pixels_;
    size_t size_ = 0;
};

// A GL texture of the render device: a loaded image, a CPU-lockable texture or a render target.
// Row 0 of the GL texture is the top row of the image.
class CTexture final : public RefCounted<ITexture>
{
public:
    enum Kind
    {
        Loaded = 0,
        Lockable = 1,
        RenderTarget = 2
    };

    // holdsDevice: whether the texture keeps the device alive (the device's own textures do not). pixels,
    // when given, are its first contents (0xAARRGGBB, rows top down); a lockable texture without them starts
    // with every texel 0.
    CTexture(CRenderDevice* device, bool holdsDevice, Kind kind, int width, int height, std::string name,
             const uint32_t* pixels = nullptr);
    // A render target whose storage, cleared to transparent black, is made when it is first used: a target
    // made ahead of need (the application's back surface) costs no memory until then. Its storage is the
    // device's to keep when it goes, and may be storage such a texture of its size left.
    struct StorageOnFirstUse
    {
    };
    CTexture(CRenderDevice* device, int width, int height, StorageOnFirstUse);
    ~CTexture() override;

    int isContentsLost() override { return lost_; }
    const char* getFileName() override { return name_.empty() ? nullptr : name_.c_str(); }
    IntPair& getImageSize(IntPair& out) override;
    const int32_t* getSize() override { return size_; }
    Vector2D getTexelScale() override;
    int getFormat() override { return 1; }
    int getKind() override { return kind_; }
    int getMipLevels() override { return 1; }
    int lock(int level, const Rect2DI* rect) override;
    int unlock() override;
    int getPitch() override { return size_[0] * 4; }
    void* getData() override { return locked_ ? lockBuffer_.data() : nullptr; }
    void setFilter(int minFilter, int magFilter) override;
    int isRenderTarget(int level) override { return kind_ == RenderTarget && level == 0 ? 1 : 0; }
    int readPixels(void* out) override;
    int copyFrom(ITexture* source) override;
    int getMemorySize() override { return size_[0] * size_[1] * 4; }
    int saveToFile(const char* path) override;
    void setContentsLost(int lost) override { lost_ = lost; }
    void setPremultiplied(int flag) override { premultiplied_ = flag != 0; }
    int isPremultiplied() override { return premultiplied_ ? 1 : 0; }

    // New storage of that size, contents undefined; the GL names (and so a framebuffer made on it) stay.
    // False when the driver refuses it: the texture then keeps its old size, its contents undefined.
    bool reallocate(int width, int height);
    // Replaces every pixel (0xAARRGGBB, rows top down, width x height of them).
    bool upload(const uint32_t* pixels);
    // The GL name, with storage behind it.
    GLuint glTexture()
    {
        makeDueStorage();
        return texture_;
    }
    // The GL name for an operation that writes the texture's image without drawing (a clear or a copy of
    // the image itself). Storage still due is made as lockable textures have it, so that images copy between
    // such textures unconverted (drawing into it later makes it drawable), and cleared to transparent black
    // unless the operation replaces the whole image.
    GLuint imageToWrite(bool wholeImage);
    // Whether the storage is (or, still due, will be) the sized RGBA8 of textures drawn into.
    bool drawable() const { return drawable_; }
    bool storageIsDue() const { return storageDue_; }
    // False when the driver refused the texture's storage.
    bool valid() const { return texture_ != 0; }
    // setFilter's choice for the quad renderer: bit 0 linear minification, bit 1 linear magnification.
    int filterBits() const { return filterBits_; }
    // The framebuffer that draws into this texture, made on first use; 0 when it cannot be made. Asking for
    // it counts as drawing into the texture (see drawnInto).
    GLuint framebuffer();
    bool hasFramebuffer() const { return framebuffer_ != 0; }
    // The GPU writes into the texture: the next lock reads it back instead of taking the pixels the last
    // unlock sent, which otherwise still are what the texture holds.
    void drawnInto()
    {
        shadowValid_ = false;
        whiteTexels_ = false;
    }
    // Every texel is white, only the alpha varying (as the last upload found, or a clear or copy of the
    // device left it; false once drawn into otherwise).
    bool whiteTexels() const { return whiteTexels_; }
    void setWhiteTexels(bool white) { whiteTexels_ = white; }
    CRenderDevice* device() const { return device_; }
    // The movie whose frames this texture shows (IMovie::setTexture), not counted: the movie clears it
    // before it lets the texture go. Scene sprites ask it for the frame due before they are drawn.
    void setFrameSource(IMovie* movie) { frameSource_ = movie; }
    IMovie* frameSource() const { return frameSource_; }

private:
    GLenum storageFormat() const;
    bool makeDrawable();
    void makeDueStorage()
    {
        if (storageDue_)
            makeStorageNow();
    }
    void makeStorageNow();
    // Takes storage of this size and kind that the device kept, in place of the GL texture made at first.
    bool adoptKeptStorage();

    CRenderDevice* device_;
    bool holdsDevice_;
    Kind kind_;
    int32_t size_[2];
    std::string name_;
    GLuint texture_ = 0;
    GLuint framebuffer_ = 0;
    int lost_ = 0;
    int filterBits_ = 0;
    bool locked_ = false;
    // lockBuffer_ holds what the texture holds (the last unlock's pixels, nothing drawn since).
    bool shadowValid_ = false;
    bool premultiplied_ = false;
    bool whiteTexels_ = false;
    // Made with StorageOnFirstUse, and not used since.
    bool storageDue_ = false;
    // Made with StorageOnFirstUse: its storage goes back to the device for reuse.
    bool keepsStorage_ = false;
    // Whether the storage is sized RGBA8, which render targets have from the start and other textures take
    // when first drawn into or read through a framebuffer.
    bool drawable_;
    PixelBuffer lockBuffer_;
    IMovie* frameSource_ = nullptr;
};

} // namespace Kavro
