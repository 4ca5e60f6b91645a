#include "render/CTexture.h"

#include "render/CRenderDevice.h"
#include "render/GLErrors.h"

namespace Kavro
{

namespace
{

// Whether every pixel's colour is white (0x..FFFFFF), whatever its alpha; stops at the first run of pixels
// that is not.
bool AllWhite(const uint32_t* pixels, size_t count)
{
    constexpr size_t Run = 64;
    uint32_t all = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + Run <= count; i += Run)
    {
        for (size_t k = 0; k < Run; ++k)
            all &= pixels[i + k];
        if ((all & 0xFFFFFFu) != 0xFFFFFFu)
            return false;
    }
    for (; i < count; ++i)
        all &= pixels[i];
    return (all & 0xFFFFFFu) == 0xFFFFFFu;
}

} // namespace

CTexture::CTexture(CRenderDevice* device, bool holdsDevice, Kind kind, int width, int height, std::string name,
                   const uint32_t* pixels)
    : device_(device), holdsDevice_(holdsDevice), kind_(kind), size_{width, height}, name_(std::move(name)),
      drawable_(kind == RenderTarget)
{
    if (holdsDevice_)
        device_->addRef();
    CheckGLErrors("making a texture");
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // The zero pixels stay as the lock's copy: the first lock neither fills nor reads back.
    const bool startsZeroed = kind == Lockable && !pixels && lockBuffer_.zeroed(size_t(width) * size_t(height));
    if (startsZeroed)
        pixels = lockBuffer_.data();
    if (pixels)
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, storageFormat(), width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    // Out of memory, or a size the driver does not take: the caller gets no texture.
    if (TakeGLError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
    shadowValid_ = startsZeroed && texture_ != 0;
}

CTexture::CTexture(CRenderDevice* device, int width, int height, StorageOnFirstUse)
    : device_(device), holdsDevice_(true), kind_(RenderTarget), size_{width, height}, storageDue_(true),
      keepsStorage_(true), drawable_(true)
{
    device_->addRef();
    glGenTextures(1, &texture_);
}

bool CTexture::adoptKeptStorage()
{
    const GLuint kept = device_->takeStorage(size_[0], size_[1], drawable_);
    if (kept == 0)
        return false;
    glDeleteTextures(1, &texture_);
    texture_ = kept;
    return true;
}

// The storage and the clear that a render target made at once gets; the calling draw's bindings stay.
void CTexture::makeStorageNow()
{
    storageDue_ = false;
    const bool kept = adoptKeptStorage();
    GLint boundTexture = 0, drawFramebuffer = 0, readFramebuffer = 0;
    GLfloat clearColour[4] = {};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (!kept)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, storageFormat(), size_[0], size_[1], 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        CheckGLErrors("making a render texture's storage");
    }
    if (const GLuint target = framebuffer())
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
}

GLuint CTexture::imageToWrite(bool wholeImage)
{
    if (storageDue_)
    {
        storageDue_ = false;
        drawable_ = false;
        // Kept storage holds another texture's pixels: only an operation that replaces them all may take it.
        if (wholeImage && adoptKeptStorage())
        {
            drawnInto();
            return texture_;
        }
        PixelBuffer zero;
        if (!wholeImage)
            zero.zeroed(size_t(size_[0]) * size_t(size_[1]));
        GLint boundTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        if (zero.data())
        {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, storageFormat(), size_[0], size_[1], 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     zero.data());
        glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
        CheckGLErrors("making a texture's storage");
    }
    drawnInto();
    return texture_;
}

CTexture::~CTexture()
{
    device_->forgetTexture(this);
    // Without the context its objects are gone already.
    if (device_->makeCurrent())
    {
        if (framebuffer_)
            glDeleteFramebuffers(1, &framebuffer_);
        const bool kept = keepsStorage_ && !storageDue_ && device_->keepStorage(texture_, size_[0], size_[1], drawable_);
        if (!kept)
            glDeleteTextures(1, &texture_);
    }
    if (holdsDevice_)
        device_->release();
}

IntPair& CTexture::getImageSize(IntPair& out)
{
    out = {size_[0], size_[1]};
    return out;
}

Vector2D CTexture::getTexelScale()
{
    return {1.0f / float(size_[0]), 1.0f / float(size_[1])};
}

int CTexture::lock(int, const Rect2DI*)
{
    if (locked_)
        return -1;
    // A read-back waits for every draw queued before it; a texture only written through locks has its
    // pixels here already (glyph caches lock for every new glyph).
    if (!shadowValid_)
    {
        if (!lockBuffer_.sized(size_t(size_[0]) * size_t(size_[1])) || device_->readPixels(this, lockBuffer_.data()) < 0)
            return -1;
    }
    locked_ = true;
    return 0;
}

int CTexture::unlock()
{
    if (!locked_)
        return -1;
    locked_ = false;
    return upload(lockBuffer_.data()) ? 0 : -1;
}

void CTexture::setFilter(int minFilter, int magFilter)
{
    // A quad's filter switch still turns linear filtering on for its own draws.
    filterBits_ = (minFilter ? 1 : 0) | (magFilter ? 2 : 0);
}

int CTexture::readPixels(void* out)
{
    return device_->readPixels(this, out) == 0 ? 1 : 0;
}

int CTexture::copyFrom(ITexture* source)
{
    return device_->copyTexture(this, source, 0) == 0 ? 1 : 0;
}

int CTexture::saveToFile(const char* path)
{
    return device_->saveTexture(path, this, 0) == 0 ? 1 : 0;
}

bool CTexture::reallocate(int width, int height)
{
    makeDueStorage();
    drawnInto();
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, storageFormat(), width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (TakeGLError() == GL_NO_ERROR)
    {
        size_[0] = width;
        size_[1] = height;
        return true;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, storageFormat(), size_[0], size_[1], 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    return false;
}

bool CTexture::upload(const uint32_t* pixels)
{
    if (!device_->makeCurrent())
        return false;
    // Quads queued before still see the old pixels.
    device_->flush();
    glBindTexture(GL_TEXTURE_2D, glTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size_[0], size_[1], GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    const bool uploaded = !CheckGLErrors("uploading pixels");
    whiteTexels_ = uploaded && AllWhite(pixels, size_t(size_[0]) * size_t(size_[1]));
    shadowValid_ = uploaded && pixels == lockBuffer_.data() && lockBuffer_.size() == size_t(size_[0]) * size_t(size_[1]);
    return uploaded;
}

GLenum CTexture::storageFormat() const
{
    // Unsized, the driver may keep the texels in the order they are sent (0xAARRGGBB words), which makes
    // uploads and read-backs plain copies; llvmpipe converts every texel into sized RGBA8. Drawing into
    // such storage is left to sized RGBA8, where llvmpipe blends correctly (it mixes up channels when it
    // blends colour and alpha apart into BGRA storage).
    return drawable_ ? GL_RGBA8 : GL_RGBA;
}

// The texture's storage becomes sized RGBA8 under the same GL name, its pixels kept.
bool CTexture::makeDrawable()
{
    if (drawable_)
        return true;
    PixelBuffer pixels;
    if (!pixels.sized(size_t(size_[0]) * size_t(size_[1])))
        return false;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size_[0], size_[1], 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    drawable_ = TakeGLError() == GL_NO_ERROR;
    return drawable_;
}

GLuint CTexture::framebuffer()
{
    makeDueStorage();
    drawnInto();
    if (framebuffer_)
        return framebuffer_;
    if (!makeDrawable())
        return 0;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (!complete)
    {
        glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
    return framebuffer_;
}

} // namespace Kavro
