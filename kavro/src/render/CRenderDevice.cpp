/*
 * Draws a game's 2D sprites and 3D scenes with OpenGL, into a screen-sized render target or
 * straight into the window, and presents the result letterboxed in the window. CreateRenderDevice
 * picks an SDL window context or a headless one, and create() builds the screen texture, a 1×1
 * white default texture, the quad renderer and the scene manager. While a frame records, each draw
 * to the screen is stored in record_ and held back while it matches the draw at the same place in
 * the last shown frame (shown_); a frame found equal is not presented at all. Each frame the
 * screen starts on the Open route, and its first clear, or the first draw that needs it, decides
 * between the Window and Texture routes. Pictures and glTF models come through the IFileSystem
 * under size limits, and every texture passed in must belong to this device (own()).
 */
#include "render/CRenderDevice.h"

#include "render/CDisplacementMap.h"
#include "render/CEglContext.h"
#include "render/CSdlGLContext.h"
#include "render/CShadeMap.h"
#include "render/CSceneRenderer.h"
#include "render/BlendMode.h"
#include "render/CTexture.h"
#include "render/CYuvConverter.h"
#include "render/DebugText.h"
#include "render/GLErrors.h"
#include "render/RenderFailure.h"
#include "render/StartedContext.h"

#include <kavro/Limits.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>
#include "render/ImageCodec.h"
#include "render/RenderDeviceFactory.h"
#include "scene/CLineList.h"
#include "scene/CSceneParticle.h"
#include "scene/CMaskQuad.h"
#include "scene/CModelAuxiliary.h"
#include "scene/CCamera.h"
#include "scene/CModelResource.h"
#include "scene/CSceneObjects.h"
#include "scene/CSceneManager.h"
#include "scene/CShadowSprite.h"
#include "scene/CSpriteQuad.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace Kavro
{

namespace
{

// Names beginning with this prefix are looked up among the render targets registered in named_,
// never opened as files.
const char surfacePrefix[] = "suf://";

bool isSurfaceName(const char* name)
{
    // sizeof counts the terminating zero, so the minus one compares only the prefix's own
    // characters; the bare prefix with nothing after it also matches.
    return std::strncmp(name, surfacePrefix, sizeof surfacePrefix - 1) == 0;
}

// Why a file opened with size bytes is not read as a what of at most limit bytes; empty when it may be. A
// folder opens as a file, of no size or of one its file system makes up, and a plain file too large for the
// stream's count shows as empty.
std::string refusedFile(const char* name, uint64_t size, int64_t limit, const std::string& what)
{
    // The error_code overloads are used so that no file system query throws; a failed query counts
    // as not a folder, or as an empty file below.
    std::error_code error;
    // Only a size of zero or one over the limit leads to the folder check, so a file of ordinary
    // size costs no extra file system query.
    if ((size == 0 || size > uint64_t(limit)) && std::filesystem::is_directory(name, error))
        return "it is a folder, not a " + what + " file";
    // The file system's own size replaces the stream's zero, so a file too large for the stream's
    // count is still judged below by its real size; a file whose size cannot be asked counts as
    // empty.
    if (size == 0)
    {
        size = std::filesystem::file_size(name, error);
        if (error || size == 0)
            return "the file is empty";
    }
    // An empty string means the file may be read; otherwise ExplainFileSize words the refusal.
    return size > uint64_t(limit) ? ExplainFileSize(size, limit, what) : std::string();
}

// The whole file through the file system, or empty; one larger than limit is not read, and said so. A file that
// another file names is read only from the archives and the game's folders.
std::vector<uint8_t> readWholeFile(IFileSystem* fileSystem, const char* name, int64_t limit, bool named)
{
    std::vector<uint8_t> bytes;
    // named picks openNamedFile for files that another file names; the model loader's two readers
    // differ only in this flag.
    IFileStream* stream = named ? fileSystem->openNamedFile(name) : fileSystem->open(name, 0, 0, 0);
    if (!stream)
        return bytes;
    // The declared size is checked before load(), so an oversized entry is reported and never
    // inflated; the caller gets an empty vector, as it does for a missing or unreadable file.
    if (const uint32_t size = stream->getFileSize(); size > limit)
        ReportLoadFailure(name, ExplainFileSize(size, limit, "file a model names"));
    else if (stream->load() >= 0 && stream->getLoadData())
    {
        const uint8_t* data = stream->getLoadData();
        // Exactly the declared size is copied out of the stream's load buffer, because that buffer
        // goes away when the stream is released below.
        bytes.assign(data, data + stream->getFileSize());
    }
    // Close comes before release on every path that opened the stream, including the refused one.
    stream->close();
    stream->release();
    return bytes;
}

// A model file read whole into bytes its meshes keep (the read fills them, nothing zeroes them first); empty
// when it cannot be read (*opened tells a missing file from an empty or unreadable one, *refused why a file
// was not read).
ModelBytes readModelFile(IFileSystem* fileSystem, const char* name, bool* opened, std::string* refused)
{
    IFileStream* stream = fileSystem->open(name, 0, 0, 0);
    *opened = stream != nullptr;
    if (!stream)
        return {};
    const uint32_t size = stream->getFileSize();
    *refused = refusedFile(name, size, MaxModelFileBytes, "model");
    // A refused file gets a zero-length buffer, so nothing is allocated for a file that is too
    // large.
    ModelBytes bytes(refused->empty() ? size : 0);
    // A short read counts as a failure just as a refusal does; when the file is refused the read
    // is never attempted.
    const bool whole = refused->empty() && stream->read(bytes.writable(), size) == size;
    stream->close();
    stream->release();
    // Only a complete read is returned; otherwise an empty ModelBytes, which loadModel recognises
    // by its size of zero.
    return whole ? bytes : ModelBytes();
}

// Unpacks alpha, red, green and blue bytes into GL's float clear colour; for example 0xFF000000
// becomes (0, 0, 0, 1), opaque black.
void setClearColour(uint32_t argb)
{
    glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
                 float(argb >> 24) / 255.0f);
}

// Divides each colour channel by alpha with rounding, undoing premultiplication; alpha 0 gives 0
// because no colour can be recovered, and alpha 255 returns the pixel unchanged. Example:
// 0x80402000 has alpha 128, so 0x40 becomes (64·255+64)/128 = 128 = 0x80 and 0x20 becomes 64 =
// 0x40, giving 0x80804000.
uint32_t Unpremultiplied(uint32_t argb)
{
    const uint32_t alpha = argb >> 24;
    if (alpha == 0 || alpha == 255)
        return alpha == 0 ? 0 : argb;
    uint32_t out = argb & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t channel = (argb >> shift) & 0xFF;
        // std::min caps a channel that was larger than its alpha, which premultiplied colour never
        // holds, at 255.
        out |= std::min(255u, (channel * 255 + alpha / 2) / alpha) << shift;
    }
    return out;
}

// Packed red, green, blue, alpha bytes with the colour scaled by the alpha.
uint32_t PremultipliedColour(uint32_t rgba)
{
    const uint32_t alpha = rgba >> 24;
    uint32_t out = rgba & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((rgba >> shift) & 0xFF) * alpha + 127) / 255) << shift;
    return out;
}

Rect2DI wholeOf(CTexture* texture)
{
    // The full texture as a rectangle with exclusive right and bottom edges, as blit and
    // rectInside expect.
    return {0, 0, texture->getSize()[0], texture->getSize()[1]};
}

// Pixels of a target of that size to clip units (y is up in clip space and down in pixels).
Vector2D clipOffset(const Vector2D& pixels, int targetWidth, int targetHeight)
{
    // Example: half a pixel on an 800×600 target is (0.5·2/800, −0.5·2/600) = (0.00125, −0.00167)
    // in clip units.
    return {pixels.x * 2.0f / float(targetWidth), -pixels.y * 2.0f / float(targetHeight)};
}

// Walks every name in the context's indexed extension list and wants an exact match, so a name
// that is only a prefix of another never counts.
bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* extension = glGetStringi(GL_EXTENSIONS, GLuint(i));
            extension && std::strcmp(reinterpret_cast<const char*>(extension), name) == 0)
            return true;
    return false;
}

// Whether the context is at least OpenGL 4.minor or has the extension.
bool HasGL4Feature(int minor, const char* extension)
{
    GLint major = 0, version = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &version);
    // Example: a 4.3 context asked for minor 5 passes only if it lists the extension; a 4.6 or a
    // 5.x context passes without looking.
    return major > 4 || (major == 4 && version >= minor) || HasExtension(extension);
}

bool HasClipControl()
{
    // Clip control, needed before a frame may be drawn straight into the window, arrives with
    // OpenGL 4.5 or the extension.
    return HasGL4Feature(5, "GL_ARB_clip_control");
}

// A draw whose fragments read their place in the target (masks and maps laid over it, the dither pattern,
// the scene's depth), or one that writes its own alpha into a window that keeps none.
bool NeedsTargetTexture(const QuadDrawState& state, bool windowHasAlpha)
{
    // The stages that sample a map or pattern at the target pixel's position, so the target's
    // pixels must be readable as a texture.
    constexpr int placedStages = SpriteEffects::Displacement | SpriteEffects::Shade | SpriteEffects::Dither;
    return state.mask || (state.stages & placedStages) || state.softLength > 0.0f ||
           (state.blendMode == 0 && !windowHasAlpha);
}

bool rectInside(const Rect2DI& r, CTexture* texture)
{
    // The rectangle must be non-empty and lie wholly inside the texture, with right and bottom
    // exclusive: on a 256-wide texture right may be 256 but left must be below right.
    return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && r.right <= texture->getSize()[0] &&
           r.bottom <= texture->getSize()[1];
}

bool sameSize(const Rect2DI& a, const Rect2DI& b)
{
    // Only the extents are compared, not the positions, so the copy can be made without scaling.
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// The quad that lays the source rectangle (of a texture of sourceSize) onto the target rectangle (of a
// target of targetSize), in clip space: opaque white corners, texture coordinates on texel edges.
std::array<QuadVertex, 4> CopyQuad(const Rect2DI& target, const int32_t* targetSize, const Rect2DI& source,
                                   const int32_t* sourceSize)
{
    const float w = float(targetSize[0]), h = float(targetSize[1]);
    // Pixel edges to clip space: on an 800-wide target a rectangle from 0 to 400 spans x from −1
    // to 0; y is flipped, so pixel row 0 is clip +1.
    const float x0 = float(target.left) * 2.0f / w - 1.0f, x1 = float(target.right) * 2.0f / w - 1.0f;
    const float y0 = 1.0f - float(target.top) * 2.0f / h, y1 = 1.0f - float(target.bottom) * 2.0f / h;
    const float sw = float(sourceSize[0]), sh = float(sourceSize[1]);
    // Texture coordinates sit on texel edges: a source from 0 to 64 in a 128-wide texture gives u
    // from 0 to 0.5, so each texel maps whole onto the target.
    const float u0 = float(source.left) / sw, u1 = float(source.right) / sw;
    const float v0 = float(source.top) / sh, v1 = float(source.bottom) / sh;
    constexpr uint32_t White = 0xFFFFFFFFu;
    // The corners run top-left, top-right, bottom-left, bottom-right, the order the renderer's
    // quad corners keep everywhere in this file.
    return {{{{x0, y0, 0.0f, 1.0f}, White, {u0, v0}},
             {{x1, y0, 0.0f, 1.0f}, White, {u1, v0}},
             {{x0, y1, 0.0f, 1.0f}, White, {u0, v1}},
             {{x1, y1, 0.0f, 1.0f}, White, {u1, v1}}}};
}

// The context a head start made (or its failure), else a new one.
std::unique_ptr<CEglContext> headlessContext()
{
    bool startedAny = false;
    // startedAny says whether a head start ran at all; if it did, its result is taken even when
    // null, so a failed head start is not followed by a second attempt here.
    std::unique_ptr<CEglContext> started = TakeStartedContext(startedAny);
    return startedAny ? std::move(started) : CEglContext::create();
}

} // namespace

// A window gets an SDL GL context, no window a headless one; without a context no device is built,
// and otherwise the device takes ownership of the context.
IRenderDevice* CreateRenderDevice(SDL_Window* window, int screenWidth, int screenHeight, IFileSystem* fileSystem)
{
    std::unique_ptr<CGLContext> context;
    if (window)
        context = CSdlGLContext::create(window);
    else
        context = headlessContext();
    if (!context)
        return nullptr;
    return CRenderDevice::create(std::move(context), screenWidth, screenHeight, fileSystem);
}

void SetPresentRectProvider(IRenderDevice* device, std::function<Rect2D<int>()> provider)
{
    // Each of these free helpers works only on a device made by this code: any other
    // IRenderDevice, or null, is left alone or reads as 0.
    if (auto* ours = dynamic_cast<CRenderDevice*>(device))
        ours->setPresentRectProvider(std::move(provider));
}

void SetWindowSizeProvider(IRenderDevice* device, std::function<void(int& width, int& height)> provider)
{
    if (auto* ours = dynamic_cast<CRenderDevice*>(device))
        ours->setWindowSizeProvider(std::move(provider));
}

void SetMultisampling(IRenderDevice* device, int samples)
{
    if (auto* ours = dynamic_cast<CRenderDevice*>(device))
        ours->setSceneSamples(samples);
}

void ReleaseRenderContext(IRenderDevice* device)
{
    if (auto* ours = dynamic_cast<CRenderDevice*>(device))
        ours->releaseContext();
}

long GetRenderDrawCalls(IRenderDevice* device)
{
    auto* ours = dynamic_cast<CRenderDevice*>(device);
    // Draw calls counted by the device; 0 for a device of another kind.
    return ours ? ours->drawCalls() : 0;
}

void SetRenderImageOperations(IRenderDevice* device, bool use)
{
    if (auto* ours = dynamic_cast<CRenderDevice*>(device))
        ours->useImageOperations(use);
}

void RepaintWindow(IRenderDevice* device)
{
    if (auto* ours = dynamic_cast<CRenderDevice*>(device))
        ours->repaintWindow();
}

long GetUnchangedFrames(IRenderDevice* device)
{
    auto* ours = dynamic_cast<CRenderDevice*>(device);
    return ours ? ours->unchangedFrames() : 0;
}

long GetWindowFrames(IRenderDevice* device)
{
    auto* ours = dynamic_cast<CRenderDevice*>(device);
    return ours ? ours->windowFrames() : 0;
}

// Only stores its arguments and takes a reference on the file system, released in the destructor;
// no GL work happens until build().
CRenderDevice::CRenderDevice(std::unique_ptr<CGLContext> context, int screenWidth, int screenHeight,
                             IFileSystem* fileSystem)
    : context_(std::move(context)), screenSize_{screenWidth, screenHeight}, fileSystem_(fileSystem)
{
    if (fileSystem_)
        fileSystem_->addRef();
}

CRenderDevice* CRenderDevice::create(std::unique_ptr<CGLContext> context, int screenWidth, int screenHeight,
                                     IFileSystem* fileSystem)
{
    auto* device = new CRenderDevice(std::move(context), screenWidth, screenHeight, fileSystem);
    // On failure release() destroys the half-built device, so the caller gets null and never a
    // device that is not fully built.
    if (!device->build())
    {
        device->release();
        return nullptr;
    }
    return device;
}

bool CRenderDevice::build()
{
    // Asked first, because sizeAllowed() below compares against it.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    // Turns on texture clears and image copies only where the context supports them.
    useImageOperations(true);
    // The engine's own picture limits are checked before the driver's largest texture size, so
    // each failure names the limit that refused the screen.
    if (!ImageSizeAllowed(screenSize_[0], screenSize_[1]))
    {
        SetRenderFailure("the screen of " + ExplainPictureSize(screenSize_[0], screenSize_[1]));
        return false;
    }
    if (!sizeAllowed(screenSize_[0], screenSize_[1]))
    {
        SetRenderFailure("the screen of " + std::to_string(screenSize_[0]) + " x " + std::to_string(screenSize_[1]) +
                         " is larger than OpenGL's largest texture (" + std::to_string(maxTextureSize_) + ")");
        return false;
    }
    // Quads are drawn flat in call order, so neither the depth test nor culling is wanted for
    // them.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // Every frame draws into this screen-sized render target unless a frame is routed straight
    // into the window.
    screen_ = new CTexture(this, false, CTexture::RenderTarget, screenSize_[0], screenSize_[1], "");
    if (!screen_->valid() || !screen_->framebuffer())
    {
        SetRenderFailure("the OpenGL driver refused the screen's framebuffer");
        return false;
    }
    defaultTexture_ = new CTexture(this, false, CTexture::Lockable, 1, 1, "");
    if (!defaultTexture_->valid())
        return false;
    const uint32_t white = 0xFFFFFFFFu;
    // The one white texel makes sampling the default texture yield the vertex colour unchanged.
    defaultTexture_->upload(&white);
    // The sprite shaders come after the screen: a compiler that is still starting elsewhere (see
    // RenderContextHeadStart) has had that long.
    renderer_ = CQuadRenderer::create();
    if (!renderer_)
    {
        SetRenderFailure("the OpenGL driver refused the sprite shaders");
        return false;
    }
    // The scene manager is given the device once the default texture and renderer exist.
    scene_ = new CSceneManager(this);
    // The screen is the current target from the start, and it begins as opaque black.
    current_ = screen_;
    clearTexture(nullptr, 0xFF000000u);
    return true;
}

CRenderDevice::~CRenderDevice()
{
    // Quads still queued may refer to the textures released below, so they are drawn first.
    flush();
    // Kept storage is deleted while the context may still be made current.
    dropKeptStorage();
    sceneRenderer_.reset();
    if (scene_)
        scene_->release();
    if (defaultTexture_)
        defaultTexture_->release();
    if (ditherTexture_)
        ditherTexture_->release();
    if (screen_)
        screen_->release();
    // When the context cannot be made current the renderer is told to abandon before it is
    // destroyed, as releaseContext and dropYuvConverter do for theirs.
    if (renderer_ && !makeCurrent())
        renderer_->abandon();
    renderer_.reset();
    dropYuvConverter();
    if (fileSystem_)
        fileSystem_->release();
}

bool CRenderDevice::makeCurrent()
{
    // Any use of the context outside frame work ends a frame's recording, because the pixels may
    // change behind the record.
    if (!inFrameWork_)
        contextUsedOtherwise();
    return context_ && context_->makeCurrent();
}

void CRenderDevice::contextUsedOtherwise()
{
    // The picture the window shows can no longer be trusted to match shown_. A frame still waiting
    // sends every draw it has recorded so none is lost, and the record is emptied.
    pictureKept_ = false;
    if (recording_ == FrameRecording::Waiting)
        sendRecorded(record_.size());
    recording_ = FrameRecording::Off;
    record_.reset();
}

// Called after a draw has been added to the record. While every draw so far matches the shown
// frame's draw at the same index, the newest is held; at the first one that differs, recording
// moves to Drawing and all earlier held draws are sent, leaving the caller to send the newest.
// Example: the shown frame was a clear and three quads; this frame's clear matches and is held,
// its first quad differs, so the clear is sent here and the quad by the caller.
bool CRenderDevice::holdRecordedDraw()
{
    if (recording_ != FrameRecording::Waiting)
        return false;
    const size_t last = record_.size() - 1;
    if (pictureKept_ && record_.sameDrawAs(shown_, last))
        return true;
    recording_ = FrameRecording::Drawing;
    sendRecorded(last);
    return false;
}

void CRenderDevice::sendRecorded(size_t count)
{
    // Sent in the order they were recorded, since later draws blend over earlier ones.
    for (size_t i = 0; i < count; ++i)
        sendRecordedDraw(i);
}

// Replays one recorded draw: a clear goes to the screen, plain quads through drawPlainNow, and
// other quads onto the screen with their recorded state.
int CRenderDevice::sendRecordedDraw(size_t index)
{
    FrameWork work(*this);
    const CFrameRecord::Draw& draw = record_.draw(index);
    switch (draw.kind)
    {
    case CFrameRecord::Kind::Clear:
        return clearNow(screen_, draw.argb);
    case CFrameRecord::Kind::PlainQuads:
        return drawPlainNow(record_.corners(index), draw.texture.texture, draw.filter, draw.blendMode);
    case CFrameRecord::Kind::Quads:
        break;
    }
    // A copy, because queueQuads rewrites the state it is given.
    QuadDrawState state = record_.state(index);
    return queueQuads(screen_, record_.corners(index), draw.texture.texture, state);
}

int CRenderDevice::recordDraw()
{
    // Either the newest draw is held as matching the shown frame, or it goes to the GL at once.
    if (holdRecordedDraw())
        return 0;
    return sendRecordedDraw(record_.size() - 1);
}

bool CRenderDevice::recordable(std::span<const QuadVertex> corners, CTexture* texture, GLuint mask) const
{
    // A draw is recorded only if the device can draw at all and neither its texture nor its mask
    // is the screen itself; empty draws are never recorded.
    return context_ && renderer_ && texture && texture != screen_ && !corners.empty() &&
           (mask == 0 || mask != screen_->glTexture());
}

bool CRenderDevice::recordsDrawOf(std::span<const QuadVertex> corners, CTexture* texture, GLuint mask)
{
    if (!recordsDraw() || !recordable(corners, texture, mask))
        return false;
    // Once the recorded corners would pass MostRecordedCorners, recording stops: everything held
    // is sent and this draw takes the direct path.
    if (record_.cornerCount() + corners.size() <= MostRecordedCorners)
        return true;
    contextUsedOtherwise();
    return false;
}

bool CRenderDevice::frameUnchanged()
{
    // Each draw was found equal to the shown frame's as it came.
    if (!pictureKept_ || !context_ || record_.size() != shown_.size() || !record_.startsWithClear())
        return false;
    int width = 0, height = 0;
    drawableSize(width, height);
    // The window must also have the drawable size and present rectangle it had when the shown
    // frame was presented; a resized or moved picture must be drawn again.
    return width == presentedSize_[0] && height == presentedSize_[1] && presentRect(width, height) == presentedAt_;
}

// Frees every GL object the device owns and then the context; a second call returns at once.
// Textures that outlive this call find no context.
void CRenderDevice::releaseContext()
{
    if (!context_)
        return;
    if (makeCurrent())
        flush();
    else if (renderer_)
        renderer_->abandon();
    dropKeptStorage();
    // Its objects die with it; the textures still alive find no context and leave theirs alone.
    sceneRenderer_.reset();
    renderer_.reset();
    dropYuvConverter();
    context_.reset();
}

CSceneRenderer* CRenderDevice::sceneRenderer()
{
    // Built on first use only; a failed build is remembered, so later calls return null without
    // trying again.
    if (!sceneRenderer_ && !sceneRendererFailed_ && makeCurrent())
    {
        sceneRenderer_ = CSceneRenderer::create(this);
        sceneRendererFailed_ = !sceneRenderer_;
        // Afterwards the current target's framebuffer and viewport are bound again.
        bindCurrentTarget();
    }
    return sceneRenderer_.get();
}

ISprite3D* CRenderDevice::createSprite3D(int count, ITexture* texture)
{
    CTexture* ours = own(texture);
    // A texture of another device, or a count of zero or less, gives null.
    return ours && count > 0 ? new CSprite3D(ours, count) : nullptr;
}

ICamera* CRenderDevice::createCamera()
{
    // The camera's aspect is the screen's: 1280×720 gives 1.78.
    return new CCamera(float(screenSize_[0]) / float(screenSize_[1]));
}

ITexture* CRenderDevice::createMovieTexture(int width, int height)
{
    // A render target, so that drawYuvFrame can draw decoded frames into it through its
    // framebuffer.
    return makeTexture(CTexture::RenderTarget, width, height, "");
}

IPointLight* CRenderDevice::createPointLight()
{
    return new CPointLightResource;
}

void CRenderDevice::dropYuvConverter()
{
    // The same rule as for the renderer: abandon when the context cannot be made current.
    if (yuv_ && !makeCurrent())
        yuv_->abandon();
    yuv_.reset();
}

// Converts a YUV frame into a texture of this device that can be a render target; returns 0 or −1.
int CRenderDevice::drawYuvFrame(ITexture* into, const YuvFrame& frame)
{
    CTexture* target = own(into);
    if (!target || !makeCurrent() || !target->framebuffer())
        return -1;
    // Queued quads may sample the texture's old frame.
    flush();
    // The converter is made on the first frame, once; a failure is remembered so each later frame
    // fails at once.
    if (!yuv_ && !yuvFailed_)
    {
        yuv_ = CYuvConverter::create();
        yuvFailed_ = !yuv_;
    }
    const bool drawn = yuv_ && yuv_->draw(target->framebuffer(), target->getSize()[0], target->getSize()[1], frame);
    // The converter draws into the texture's framebuffer, so the current target is bound again
    // afterwards.
    bindCurrentTarget();
    return drawn ? 0 : -1;
}

void CRenderDevice::flush()
{
    // Whoever flushes is about to read, copy or change pixels.
    if (!inFrameWork_)
        contextUsedOtherwise();
    // Makes the context current only when there is something to draw.
    if (renderer_ && renderer_->hasPending() && makeCurrent())
        renderer_->flush();
}

// Called as a texture goes away. If it was the current target, the screen becomes current, or
// nothing when the screen itself goes.
void CRenderDevice::forgetTexture(CTexture* texture)
{
    // Queued quads may sample it.
    flush();
    if (current_ == texture)
        current_ = texture == screen_ ? nullptr : screen_;
    dropTextureName(texture);
    // The shared and named maps lose their entry only when it points at this texture, so a newer
    // texture of the same size or name keeps its place.
    auto shared = shared_.find({texture->getSize()[0], texture->getSize()[1]});
    if (shared != shared_.end() && shared->second == texture)
        shared_.erase(shared);
}

// Keeps at most two released GL textures, each of at most 1024×1024 texels, to be reused by
// takeStorage; a third evicts the oldest. Example: 2048×512 is exactly 1,048,576 texels and is
// kept; 2048×1024 is refused. Returns false when the storage is not kept.
bool CRenderDevice::keepStorage(GLuint texture, int width, int height, bool drawable)
{
    constexpr size_t MostKept = 2;
    constexpr int64_t MostKeptTexels = 1024 * 1024;
    if (texture == 0 || int64_t(width) * height > MostKeptTexels || !makeCurrent())
        return false;
    if (keptStorage_.size() == MostKept)
    {
        glDeleteTextures(1, &keptStorage_.front().texture);
        keptStorage_.erase(keptStorage_.begin());
    }
    keptStorage_.push_back({texture, width, height, drawable});
    return true;
}

GLuint CRenderDevice::takeStorage(int width, int height, bool drawable)
{
    // Newest first, and only an exact match of width, height and drawability; the GL name passes
    // to the caller, and 0 means nothing fits.
    for (auto kept = keptStorage_.rbegin(); kept != keptStorage_.rend(); ++kept)
        if (kept->width == width && kept->height == height && kept->drawable == drawable)
        {
            const GLuint texture = kept->texture;
            // std::next(kept).base() turns the reverse iterator into a forward one at the same
            // element, so the right entry is erased.
            keptStorage_.erase(std::next(kept).base());
            return texture;
        }
    return 0;
}

void CRenderDevice::dropKeptStorage()
{
    // Without the context its objects are gone already.
    if (makeCurrent())
        for (const KeptStorage& kept : keptStorage_)
            glDeleteTextures(1, &kept.texture);
    keptStorage_.clear();
}

CTexture* CRenderDevice::own(ITexture* texture)
{
    // dynamic_cast of null gives null, so a null texture and one made by another device both come
    // back as null.
    auto* ours = dynamic_cast<CTexture*>(texture);
    return ours && ours->device() == this ? ours : nullptr;
}

bool CRenderDevice::sizeAllowed(int width, int height) const
{
    // Both the engine's picture limits and the driver's largest texture side apply.
    return ImageSizeAllowed(width, height) && width <= maxTextureSize_ && height <= maxTextureSize_;
}

// A render target must get a framebuffer, and is cleared to 0, fully transparent, before it is
// returned; any texture the driver refuses is released and null returned.
CTexture* CRenderDevice::makeTexture(int kind, int width, int height, std::string name, const uint32_t* pixels)
{
    if (!sizeAllowed(width, height) || !makeCurrent())
        return nullptr;
    auto* texture = new CTexture(this, true, CTexture::Kind(kind), width, height, std::move(name), pixels);
    if (!texture->valid())
    {
        std::fprintf(stderr, "kavro: the driver refused a %d x %d texture\n", width, height);
        texture->release();
        return nullptr;
    }
    if (kind == CTexture::RenderTarget)
    {
        if (!texture->framebuffer())
        {
            texture->release();
            return nullptr;
        }
        clearTexture(texture, 0);
    }
    return texture;
}

int CRenderDevice::beginFrame()
{
    // A record left over from a frame that never ended is sent before the new frame starts.
    if (recording_ != FrameRecording::Off)
        contextUsedOtherwise();
    FrameWork work(*this);
    if (!makeCurrent())
        return -1;
    flush();
    // The last frame was drawn straight into the window, so its picture exists only there.
    if (route_ == ScreenRoute::Window)
        screenOnlyInWindow_ = true;
    // Open: nothing this frame has decided yet where the screen lives.
    route_ = ScreenRoute::Open;
    current_ = screen_;
    bindCurrentTarget();
    record_.reset();
    // Only frames recordsFrame() chooses are recorded. Otherwise, on frames where drawnFrames_
    // modulo RecordPeriod is 2, both records give up their storage.
    if (recordsFrame())
        recording_ = FrameRecording::Waiting;
    else if (drawnFrames_ % RecordPeriod == 2)
    {
        record_.release();
        shown_.release();
    }
    return 0;
}

int CRenderDevice::endFrame()
{
    // An unchanged frame is neither drawn nor presented: the window still shows it. drawnFrames_
    // starts counting again from 0.
    if (recording_ == FrameRecording::Waiting && frameUnchanged())
    {
        recording_ = FrameRecording::Off;
        record_.reset();
        ++unchangedFrames_;
        drawnFrames_ = 0;
        return 0;
    }
    // Draws still held because they all matched are sent now, before presenting.
    if (recording_ == FrameRecording::Waiting)
    {
        recording_ = FrameRecording::Drawing;
        sendRecorded(record_.size());
    }
    // The picture can be kept only if every draw was sent from the record and the record began
    // with a clear.
    const bool recorded = recording_ == FrameRecording::Drawing && record_.startsWithClear();
    recording_ = FrameRecording::Off;
    FrameWork work(*this);
    const int presented = presentFrame();
    // The window's buffers take its size when first used after a swap: a frame presented at a size the swap
    // before did not see may have gone into buffers of the old size (a window a window manager grew before the
    // first frame), so the next frame draws and presents it again rather than keeping it.
    pictureKept_ = recorded && presented == 0 && !swappedAtNewSize_;
    if (pictureKept_)
    {
        // shown_ now holds this frame; the old shown record is emptied below and reused for the
        // next frame.
        std::swap(shown_, record_);
        drawableSize(presentedSize_[0], presentedSize_[1]);
        presentedAt_ = presentRect(presentedSize_[0], presentedSize_[1]);
    }
    record_.reset();
    ++drawnFrames_;
    return presented;
}

// Shows the frame in the window and swaps buffers; returns 0, or −1 when the context cannot be
// made current.
int CRenderDevice::presentFrame()
{
    if (!makeCurrent())
        return -1;
    flush();
    // A frame that left the screen alone shows the last frame again: the window shows it already.
    if (route_ == ScreenRoute::Open && screenOnlyInWindow_)
        return 0;
    // A frame drawn straight into the window needs no copy, and its picture is now only in the
    // window. Otherwise the screen texture is blitted in.
    if (route_ == ScreenRoute::Window)
    {
        ++windowFrames_;
        screenOnlyInWindow_ = true;
    }
    else
    {
        presentToWindow();
        screenOnlyInWindow_ = false;
    }
    route_ = ScreenRoute::Open;
    bindCurrentTarget();
    context_->present();
    CheckGLErrors("presenting a frame");
    int width = 0, height = 0;
    drawableSize(width, height);
    // Compared with the size at the previous swap, so endFrame can refuse to keep a frame
    // presented into buffers of an older size.
    swappedAtNewSize_ = width != swappedSize_[0] || height != swappedSize_[1];
    swappedSize_[0] = width;
    swappedSize_[1] = height;
    return 0;
}

// Asks once, when the window first has a positive drawable size, whether it is double buffered,
// keeps alpha and allows clip control.
void CRenderDevice::inspectWindow()
{
    int width = 0, height = 0;
    drawableSize(width, height);
    if (windowInspected_ || width <= 0 || height <= 0)
        return;
    windowInspected_ = true;
    windowClipControl_ = HasClipControl();
    // Asked of the bound framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLboolean doubleBuffered = GL_TRUE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    windowDoubleBuffered_ = doubleBuffered == GL_TRUE;
    GLint alphaBits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, windowDoubleBuffered_ ? GL_BACK_LEFT : GL_FRONT_LEFT,
                                          GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alphaBits);
    // Eight or more alpha bits count as a window that keeps alpha.
    windowHasAlpha_ = alphaBits >= 8;
    // A window whose buffers cannot be asked about is only presented into.
    if (TakeGLError() != GL_NO_ERROR)
        windowClipControl_ = false;
    bindCurrentTarget();
}

// Whether a frame beginning with this clear colour can be drawn straight into the window: clip
// control, no earlier need for the last presented frame, an opaque colour unless the window keeps
// alpha, and a window of exactly the screen's size that the present rectangle covers from its
// origin.
bool CRenderDevice::windowTakesScreen(uint32_t argb)
{
    inspectWindow();
    if (!windowClipControl_ || lastFrameWanted_ || ((argb >> 24) != 0xFF && !windowHasAlpha_))
        return false;
    int width = 0, height = 0;
    drawableSize(width, height);
    if (width != screenSize_[0] || height != screenSize_[1])
        return false;
    const Rect2D<int> r = presentRect(width, height);
    return r.x == 0 && r.y == 0 && r.w == width && r.h == height;
}

GLuint CRenderDevice::drawFramebuffer(CTexture* texture)
{
    // 0 is the window's own framebuffer, used for the screen while it is routed into the window.
    return texture == screen_ && route_ == ScreenRoute::Window ? 0 : texture->framebuffer();
}

void CRenderDevice::prepareScreenDraw(const QuadDrawState& state)
{
    // A draw before any clear (Open) needs the screen's earlier picture, so the screen moves to
    // its texture; a window-routed draw moves it only when its fragments read the target.
    if (route_ == ScreenRoute::Open || (route_ == ScreenRoute::Window && NeedsTargetTexture(state, windowHasAlpha_)))
        needScreenTexture();
}

// Moves the screen onto its texture for the rest of the frame and fetches the picture it must
// start from: this frame's draws from the window's back buffer, or the last presented frame when
// the screen's picture exists only in the window.
void CRenderDevice::needScreenTexture()
{
    if (route_ == ScreenRoute::Texture || !makeCurrent())
        return;
    flush();
    if (route_ == ScreenRoute::Window)
        copyWindowIntoScreen(false);
    else if (screenOnlyInWindow_)
    {
        copyWindowIntoScreen(true);
        // Remembered so that windowTakesScreen no longer routes frames into the window while it is
        // set.
        lastFrameWanted_ = true;
    }
    route_ = ScreenRoute::Texture;
    screenOnlyInWindow_ = false;
    bindCurrentTarget();
}

void CRenderDevice::copyWindowIntoScreen(bool lastPresented)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The last presented frame is in the front buffer once the buffers have been swapped; where the window
    // is covered on a desktop without compositing, the front buffer holds only what can be seen. Only a
    // frame that uses the screen before clearing it asks for this, and from then on the device keeps
    // drawing into the texture.
    const bool front = lastPresented && windowDoubleBuffered_;
    if (front)
        glReadBuffer(GL_FRONT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, screen_->framebuffer());
    // The window's row 0 is its bottom row; the screen texture's row 0 is the top.
    glBlitFramebuffer(0, 0, screenSize_[0], screenSize_[1], 0, screenSize_[1], screenSize_[0], 0,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (front)
        glReadBuffer(GL_BACK);
    CheckGLErrors("copying the window into the screen");
}

CTexture* CRenderDevice::currentTargetAsTexture()
{
    // Anyone who will sample the screen needs its pixels in the texture first.
    if (target() == screen_ && makeCurrent())
        needScreenTexture();
    return target();
}

void CRenderDevice::drawableSize(int& width, int& height) const
{
    // A window size provider, when set, overrides the context's drawable size.
    if (windowSize_)
        windowSize_(width, height);
    else
        context_->getDrawableSize(width, height);
}

Rect2D<int> CRenderDevice::presentRect(int windowWidth, int windowHeight) const
{
    if (presentRect_)
    {
        // A provider's rectangle is used only when it has positive width and height; otherwise the
        // centred fit below applies.
        const Rect2D<int> wanted = presentRect_();
        if (wanted.w > 0 && wanted.h > 0)
            return wanted;
    }
    // Largest rectangle of the screen's aspect that fits, centred.
    int width = windowWidth;
    // 64-bit products keep large sizes from overflowing. Example: screen 640×480 in a 1920×1080
    // window gives height 1440, too tall, so height 1080 and width 1080·640/480 = 1440, placed at
    // (240, 0).
    int height = int(int64_t(windowWidth) * screenSize_[1] / screenSize_[0]);
    if (height > windowHeight)
    {
        height = windowHeight;
        width = int(int64_t(windowHeight) * screenSize_[0] / screenSize_[1]);
    }
    return {(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
}

void CRenderDevice::presentToWindow()
{
    int windowWidth = 0, windowHeight = 0;
    drawableSize(windowWidth, windowHeight);
    // A minimised or zero-sized window gets nothing.
    if (windowWidth <= 0 || windowHeight <= 0)
        return;
    const Rect2D<int> r = presentRect(windowWidth, windowHeight);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    // Bars only where the screen leaves part of the window uncovered.
    if (r.x > 0 || r.y > 0 || r.x + r.w < windowWidth || r.y + r.h < windowHeight)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_->framebuffer());
    // The window's row 0 is its bottom row; the screen texture's row 0 is the top.
    const int top = windowHeight - r.y;
    // Unscaled, linear filtering samples texel centres only: nearest gives the same pixels, cheaper.
    const bool unscaled = r.w == screenSize_[0] && r.h == screenSize_[1];
    glBlitFramebuffer(0, 0, screenSize_[0], screenSize_[1], r.x, top, r.x + r.w, top - r.h, GL_COLOR_BUFFER_BIT,
                      unscaled ? GL_NEAREST : GL_LINEAR);
    // The window's framebuffer and viewport were bound for the blit; the current target is
    // restored.
    bindCurrentTarget();
}

void CRenderDevice::bindCurrentTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer(target()));
    glViewport(0, 0, target()->getSize()[0], target()->getSize()[1]);
}

int CRenderDevice::clear(int, const uint32_t* argb)
{
    // The first argument is ignored; no colour means opaque black, and the screen is passed as
    // null so clearTexture records it during a frame.
    return clearTexture(current_ == screen_ ? nullptr : current_, argb ? *argb : 0xFF000000u);
}

void CRenderDevice::useImageOperations(bool use)
{
    // Each operation needs its OpenGL version or extension: texture clears 4.4, image copies 4.3.
    // Passing false turns both off.
    clearImages_ = use && makeCurrent() && HasGL4Feature(4, "GL_ARB_clear_texture");
    copyImages_ = use && makeCurrent() && HasGL4Feature(3, "GL_ARB_copy_image");
}

int CRenderDevice::clearTexture(ITexture* texture, uint32_t argb)
{
    CTexture* target = texture ? own(texture) : screen_;
    // A clear of the screen during a recorded frame is recorded like any draw.
    if (target && target == screen_ && context_ && recording_ != FrameRecording::Off)
    {
        record_.addClear(argb);
        return recordDraw();
    }
    return clearNow(target, argb);
}

int CRenderDevice::clearNow(CTexture* target, uint32_t argb)
{
    if (!target || !makeCurrent())
        return -1;
    // A texture nothing drew into (an atlas that copies will fill) is cleared without a framebuffer.
    if (clearImages_ && target != screen_ && !target->hasFramebuffer())
    {
        // Draws queued before still see the old pixels.
        flush();
        glClearTexImage(target->imageToWrite(true), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &argb);
        // Tracks whether every texel's colour is white, ignoring alpha: 0x80FFFFFF counts as
        // white, 0xFFFFFFFE does not.
        target->setWhiteTexels((argb & 0xFFFFFFu) == 0xFFFFFFu);
        return CheckGLErrors("clearing a texture") ? -1 : 0;
    }
    if (!target->framebuffer())
        return -1;
    flush();
    // Clearing the whole screen first thing in a frame: nothing from before is needed.
    if (target == screen_ && route_ == ScreenRoute::Open)
    {
        route_ = windowTakesScreen(argb) ? ScreenRoute::Window : ScreenRoute::Texture;
        screenOnlyInWindow_ = false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer(target));
    setClearColour(argb);
    glClear(GL_COLOR_BUFFER_BIT);
    if (target != screen_)
        target->setWhiteTexels((argb & 0xFFFFFFu) == 0xFFFFFFu);
    bindCurrentTarget();
    CheckGLErrors("clearing a texture");
    return 0;
}

int CRenderDevice::fillTexture(ITexture* texture, const uint32_t* rgba)
{
    if (!rgba)
        return -1;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rgba);
    // Bytes in memory order red, green, blue, alpha become one packed ARGB value: {0x10, 0x20,
    // 0x30, 0x40} gives 0x40102030.
    const uint32_t argb = uint32_t(bytes[3]) << 24 | uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
    return clearTexture(texture, argb);
}

void CRenderDevice::setSceneSamples(int samples)
{
    GLint most = 1;
    if (samples > 1 && makeCurrent())
        glGetIntegerv(GL_MAX_SAMPLES, &most);
    // Clamped to 1 through the driver's largest sample count; 1 or less gives 1 without asking,
    // and a context that cannot be made current also leaves the cap at 1.
    sceneSamples_ = std::clamp(samples, 1, std::max(int(most), 1));
}

ISceneManager* CRenderDevice::getSceneManager()
{
    return scene_;
}

ISceneManager* CRenderDevice::createSceneManager(int width, int height)
{
    // The size is only checked against the limits; the new manager is not given it.
    if (!sizeAllowed(width, height))
        return nullptr;
    return new CSceneManager(this);
}

ITexture* CRenderDevice::loadTexture(const char* name, int, int)
{
    if (!name || !*name)
        return nullptr;
    // A surface name finds the render target registered under it, with a reference added for the
    // caller.
    if (isSurfaceName(name))
    {
        auto found = named_.find(name);
        if (found == named_.end())
        {
            ReportLoadFailure(name, "no render target or capture holds a picture under that name now");
            return nullptr;
        }
        found->second->addRef();
        return found->second;
    }
    if (!fileSystem_)
        return nullptr;
    IFileStream* stream = fileSystem_->open(name, 0, 0, 0);
    if (!stream)
    {
        // The file system reports the missing file, saying where it was looked for.
        fileSystem_->reportMissing(name);
        return nullptr;
    }
    DecodedImage image;
    bool decoded = false;
    // An archive entry declares its size before anything is read: one larger than any picture is not
    // inflated only for the decoder to refuse it.
    const uint32_t size = stream->getFileSize();
    if (const std::string refused = refusedFile(name, size, MaxPictureFileBytes, "picture"); !refused.empty())
        ReportLoadFailure(name, refused);
    else if (stream->load() < 0 || !stream->getLoadData())
        ReportLoadFailure(name, "the file could not be read whole");
    else
        decoded = decodePicture({stream->getLoadData(), size}, name, image);
    // The file's bytes go before the driver takes its copy of the pixels: a large picture is held twice, not
    // three times.
    stream->close();
    stream->release();
    // The texture carries the file's name.
    return decoded ? makeTexture(CTexture::Loaded, image.width, image.height, name, image.pixels.data()) : nullptr;
}

bool CRenderDevice::decodePicture(std::span<const uint8_t> bytes, const std::string& name, DecodedImage& image)
{
    // Empty bytes fail quietly; callers that know why report it themselves.
    if (bytes.empty())
        return false;
    std::string error;
    try
    {
        // The decoder is given the driver's largest texture side as its limit.
        if (DecodeImage(bytes.data(), bytes.size(), image, error, maxTextureSize_))
            return true;
        ReportLoadFailure(name, "not a picture that can be decoded (" + error + ")");
    }
    catch (const std::bad_alloc&)
    {
        ReportLoadFailure(name, "not enough memory to decode it");
    }
    return false;
}

ITexture* CRenderDevice::decodeTexture(std::span<const uint8_t> bytes, const std::string& name)
{
    DecodedImage image;
    if (!decodePicture(bytes, name, image))
        return nullptr;
    return makeTexture(CTexture::Loaded, image.width, image.height, name, image.pixels.data());
}

IModelResource* CRenderDevice::loadModel(const char* path)
{
    if (!path || !fileSystem_)
        return nullptr;
    // Held by reference in each closure, so the readers the model keeps can still use the file
    // system after this call returns.
    Ref<IFileSystem> files(fileSystem_);
    // Files of the model (and its motions and morphs later) come through the file system, so archives work.
    const auto reader = [files](bool named) {
        return [files, named](const std::string& name, std::vector<uint8_t>& out) {
            out = readWholeFile(files.get(), name.c_str(), MaxModelFileBytes, named);
            return !out.empty();
        };
    };
    // Kept by the model, which makes its textures when they are first asked for.
    auto texture = [device = Ref<CRenderDevice>(this)](std::span<const uint8_t> bytes, const std::string& name) {
        if (bytes.empty() && !name.empty())
            ReportLoadFailure(name, "the model's picture could not be read");
        // adopt hands the Ref the reference decodeTexture returned; null stays null.
        return Ref<ITexture>::adopt(device->decodeTexture(bytes, name));
    };
    // A file that cannot be read at all is explained by where it was looked for.
    auto report = [files](const std::string& file, const std::string& reason) {
        if (reason.empty())
            files->reportMissing(file);
        else
            ReportLoadFailure(file, reason);
    };
    bool opened = false;
    std::string refused;
    const ModelBytes file = readModelFile(fileSystem_, path, &opened, &refused);
    if (!file.size())
    {
        // The reason chosen: the refusal if the file was refused, a short read if it opened, else
        // an empty reason, so report asks the file system to say where the missing file was looked
        // for.
        report(path, !refused.empty() ? refused : opened ? "the model file could not be read whole" : "");
        return nullptr;
    }
    std::string error;
    CModelResource* model = CModelResource::load(path, file, {reader(false), reader(true)}, texture, &error);
    if (!model)
        report(path, "not a glTF 2.0 model that can be read: " + error);
    else
        model->setFailureReport(report);
    return model;
}

IModelAuxiliary* CRenderDevice::createModelAuxiliary(int)
{
    return new CModelAuxiliary();
}

ITexture* CRenderDevice::createTexture(int width, int height, int, int)
{
    // The format arguments are ignored; every such texture is a lockable one.
    return makeTexture(CTexture::Lockable, width, height, "");
}

ITexture* CRenderDevice::createRenderTexture(int width, int height, int, int, int, int)
{
    if (!sizeAllowed(width, height) || !makeCurrent())
        return nullptr;
    // Made without makeTexture, so the texture gets its storage only when first used and is not
    // cleared here.
    return new CTexture(this, width, height, CTexture::StorageOnFirstUse{});
}

ITexture* CRenderDevice::createNamedRenderTexture(const char* name, int width, int height, int, int)
{
    // Only names with the surface prefix may be registered, since loadTexture looks up only those.
    if (!name || !isSurfaceName(name))
        return nullptr;
    CTexture* texture = makeTexture(CTexture::RenderTarget, width, height, name);
    // The newest surface of a name is the one loadTexture finds.
    if (texture)
        named_[name] = texture;
    return texture;
}

void CRenderDevice::dropTextureName(ITexture* texture)
{
    const char* name = texture ? texture->getFileName() : nullptr;
    if (!name)
        return;
    auto found = named_.find(name);
    // Only when the entry points at this texture, so a newer surface of the same name stays
    // findable.
    if (found != named_.end() && found->second == texture)
        named_.erase(found);
}

ITexture* CRenderDevice::getSharedRenderTexture(int width, int height, int)
{
    // One shared target per size: a second caller gets the same texture with an added reference.
    auto found = shared_.find({width, height});
    if (found != shared_.end())
    {
        found->second->addRef();
        return found->second;
    }
    CTexture* texture = makeTexture(CTexture::RenderTarget, width, height, "");
    if (texture)
        shared_[{width, height}] = texture;
    return texture;
}

int CRenderDevice::setRenderTarget(int index, ITexture* target, int)
{
    // Only target index 0 exists.
    if (index != 0 || !makeCurrent())
        return -1;
    // Null means the screen; a texture of another device, or one without a framebuffer, is
    // refused.
    CTexture* texture = target ? own(target) : screen_;
    if (!texture || !texture->framebuffer())
        return -1;
    // Queued quads are flushed before the current target changes.
    if (texture != current_)
        flush();
    current_ = texture;
    bindCurrentTarget();
    return 0;
}

ITexture* CRenderDevice::getRenderTarget(int index)
{
    // The screen as target reads as null, matching setRenderTarget(0, null).
    if (index != 0 || current_ == screen_)
        return nullptr;
    return current_;
}

int CRenderDevice::drawDebugText(const Vector2D& position, uint32_t colour, const char*, const char* text)
{
    if (!text)
        return -1;
    // Corners sized for the current target; the white default texture leaves the colour to the
    // vertices.
    const std::vector<QuadVertex> corners =
        BuildDebugText(position, colour, text, target()->getSize()[0], target()->getSize()[1]);
    return drawQuads(corners, defaultTexture_, QuadDrawState());
}

ISpriteQuad* CRenderDevice::createSprite(ITexture* texture, int quadCount, int, int)
{
    // No texture means the white default; a texture of another device gives null.
    CTexture* ours = texture ? own(texture) : defaultTexture_;
    if (!ours)
        return nullptr;
    return new CSpriteQuad(this, ours, quadCount);
}

IQuad* CRenderDevice::createColorQuad(int quadCount)
{
    return new CSpriteQuad(this, defaultTexture_, quadCount);
}

ISpriteQuad* CRenderDevice::createSpriteMask(ITexture* texture, int mode)
{
    CTexture* ours = texture ? own(texture) : defaultTexture_;
    // Only mode 6 is accepted; a mask that could not get its own texture is released and null
    // returned.
    if (!ours || mode != 6)
        return nullptr;
    auto* mask = new CMaskQuad(this, ours);
    if (!mask->maskTexture())
    {
        mask->release();
        return nullptr;
    }
    return mask;
}

ITexture* CRenderDevice::getDefaultTexture()
{
    return defaultTexture_;
}

IShadowSprite* CRenderDevice::createShadowSprite(ITexture* texture)
{
    CTexture* ours = own(texture);
    if (!ours)
        return nullptr;
    return new CShadowSprite(this, ours);
}

ITexture* CRenderDevice::getDitherTexture()
{
    if (ditherTexture_ || !makeCurrent())
        return ditherTexture_;
    // Ordered (Bayer) thresholds: neighbouring cells differ as much as possible.
    static const int order[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    uint32_t pixels[16];
    for (int i = 0; i < 16; ++i)
    {
        // Thresholds sit in the middle of 16 equal bands: order 0 gives 8, order 15 gives 248.
        const uint32_t grey = uint32_t(order[i] * 16 + 8);
        pixels[i] = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
    }
    // A 4×4 tile, made once and kept until the device is destroyed.
    ditherTexture_ = new CTexture(this, false, CTexture::Lockable, 4, 4, "");
    if (!ditherTexture_->valid())
    {
        ditherTexture_->release();
        ditherTexture_ = nullptr;
        return nullptr;
    }
    ditherTexture_->upload(pixels);
    return ditherTexture_;
}

ILineList* CRenderDevice::createLineList(int count)
{
    if (count <= 0)
        return nullptr;
    return new CLineList(this, count);
}

ISceneParticle* CRenderDevice::createSceneParticle(ITexture* texture, int count)
{
    CTexture* ours = texture ? own(texture) : defaultTexture_;
    // A negative count is refused; zero is allowed.
    if (!ours || count < 0)
        return nullptr;
    return new CSceneParticle(this, ours, count);
}

int CRenderDevice::drawLines(const std::vector<QuadVertex>& ends, int blendMode)
{
    CTexture* into = target();
    if (!makeCurrent() || !renderer_ || !into->framebuffer())
        return -1;
    if (ends.size() < 2)
        return 0;
    QuadDrawState state;
    // Blend modes outside 0 to 5 fall back to 1, as queueQuads does for quads.
    state.blendMode = blendMode >= 0 && blendMode <= 5 ? blendMode : 1;
    if (into == screen_)
        prepareScreenDraw(state);
    state.framebuffer = drawFramebuffer(into);
    state.targetWidth = into->getSize()[0];
    state.targetHeight = into->getSize()[1];
    state.texture = defaultTexture_->glTexture();
    // Whole-pixel positions lie on pixel centres, so a line between them lights one row or column of pixels
    // instead of running along the edge between two.
    state.offset = clipOffset({0.5f, 0.5f}, state.targetWidth, state.targetHeight);
    // Ends are taken in pairs, one line each; an odd last end is ignored.
    renderer_->drawLines(ends.data(), ends.size() / 2, state);
    return 0;
}

int CRenderDevice::blit(CTexture* destination, const Rect2DI& destinationRect, CTexture* source,
                        const Rect2DI& sourceRect)
{
    // Source and destination must differ, both rectangles must lie inside their textures, and both
    // textures must have framebuffers.
    if (!destination || !source || destination == source || !rectInside(destinationRect, destination) ||
        !rectInside(sourceRect, source) || !makeCurrent() || !destination->framebuffer() || !source->framebuffer())
        return -1;
    // The screen's pixels must be in its texture to be read or written by a framebuffer copy.
    if (destination == screen_ || source == screen_)
        needScreenTexture();
    flush();
    const bool sameSize = destinationRect.right - destinationRect.left == sourceRect.right - sourceRect.left &&
                          destinationRect.bottom - destinationRect.top == sourceRect.bottom - sourceRect.top;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source->framebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination->framebuffer());
    // Rectangles are in texture rows with no flip; linear filtering only when the copy scales.
    glBlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, destinationRect.left,
                      destinationRect.top, destinationRect.right, destinationRect.bottom, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    bindCurrentTarget();
    CheckGLErrors("copying between textures");
    return 0;
}

IDisplacementMap* CRenderDevice::createDisplacementMap(const Vector2D& scale)
{
    CTexture* texture = makeTexture(CTexture::RenderTarget, screenSize_[0], screenSize_[1], "");
    if (!texture)
        return nullptr;
    // Screen-sized and cleared to the map's neutral value; the reference from makeTexture is
    // dropped after the map is made with it.
    clearTexture(texture, CDisplacementMap::Neutral);
    auto* map = new CDisplacementMap(texture, scale);
    texture->release();
    return map;
}

IShadeMap* CRenderDevice::createShadeMap()
{
    CTexture* texture = makeTexture(CTexture::RenderTarget, screenSize_[0], screenSize_[1], "");
    if (!texture)
        return nullptr;
    // The same pattern as the displacement map, with the shade map's neutral value.
    clearTexture(texture, CShadeMap::Neutral);
    auto* map = new CShadeMap(texture);
    texture->release();
    return map;
}

bool CRenderDevice::resizeRenderTexture(CTexture* texture, int width, int height)
{
    // Only this device's render targets can be resized, and only to sizes both limits allow.
    if (!texture || texture->device() != this || texture->getKind() != CTexture::RenderTarget ||
        !sizeAllowed(width, height) || !makeCurrent())
        return false;
    // The same size succeeds without touching the storage.
    if (texture->getSize()[0] == width && texture->getSize()[1] == height)
        return true;
    // Queued quads may read or draw into the old storage.
    flush();
    const bool resized = texture->reallocate(width, height);
    // Reallocation may bind the texture's objects, so the current target is bound again.
    bindCurrentTarget();
    return resized;
}

int CRenderDevice::copyTexture(ITexture* destination, ITexture* source, int mode)
{
    // Null on either side means the screen.
    CTexture* to = destination ? own(destination) : screen_;
    CTexture* from = source ? own(source) : screen_;
    if (!to || !from)
        return -1;
    // Mode 0 demands equal sizes; any other mode lets blit scale.
    if (mode == 0 && (to->getSize()[0] != from->getSize()[0] || to->getSize()[1] != from->getSize()[1]))
        return -1;
    const int result = blit(to, wholeOf(to), from, wholeOf(from));
    // The whole picture is the source's now, and so is the way its colour is stored.
    if (result == 0 && to != screen_)
        to->setPremultiplied(from->isPremultiplied());
    return result;
}

int CRenderDevice::copyRenderTarget(ITexture* destination)
{
    CTexture* from = target();
    CTexture* to = own(destination);
    if (!to)
        return -1;
    const bool sameSize = to->getSize()[0] == from->getSize()[0] && to->getSize()[1] == from->getSize()[1];
    // The current target goes through the screen's null so copyTexture treats it as the screen; a
    // size difference chooses the scaling mode 2.
    return copyTexture(to, from == screen_ ? nullptr : from, sameSize ? 0 : 2);
}

int CRenderDevice::copyRect(ITexture* destination, const Rect2DI& destinationRect, ITexture* source,
                            const Rect2DI& sourceRect)
{
    CTexture* to = destination ? own(destination) : screen_;
    CTexture* from = source ? own(source) : screen_;
    // Unscaled copies between two distinct textures, neither of them the screen, take the
    // image-copy or quad path; everything else blits.
    if (to && from && to != screen_ && from != screen_ && to != from && sameSize(destinationRect, sourceRect))
        return copyUnscaled(to, destinationRect, from, sourceRect);
    return blit(to, destinationRect, from, sourceRect);
}

int CRenderDevice::copyUnscaled(CTexture* to, const Rect2DI& toRect, CTexture* from, const Rect2DI& fromRect)
{
    if (!rectInside(toRect, to) || !rectInside(fromRect, from))
        return -1;
    // The image copy needs one format on both sides: the storage of textures nothing drew into.
    if (!copyImages_ || from->drawable() || to->hasFramebuffer() || (to->drawable() && !to->storageIsDue()))
        return copyByQuad(to, toRect, from, fromRect);
    if (!makeCurrent())
        return -1;
    // White texels copied among white texels leave every texel white: quads drawn from the destination keep
    // their faster blend.
    const bool white = to->whiteTexels() && from->whiteTexels();
    // Draws queued before still see the old pixels.
    flush();
    // The width and height come from the source rectangle; the caller has already checked that the
    // destination rectangle is the same size.
    glCopyImageSubData(from->glTexture(), GL_TEXTURE_2D, 0, fromRect.left, fromRect.top, 0,
                       to->imageToWrite(false), GL_TEXTURE_2D, 0, toRect.left, toRect.top, 0,
                       fromRect.right - fromRect.left, fromRect.bottom - fromRect.top, 1);
    to->setWhiteTexels(white);
    return CheckGLErrors("copying between textures") ? -1 : 0;
}

int CRenderDevice::copyByQuad(CTexture* to, const Rect2DI& toRect, CTexture* from, const Rect2DI& fromRect)
{
    if (!context_ || !renderer_ || (!to->hasFramebuffer() && !makeCurrent()))
        return -1;
    // Taken before framebuffer() is asked for; the destination is left white only if it and the
    // source both were.
    const bool white = to->whiteTexels() && from->whiteTexels();
    if (!to->framebuffer())
        return -1;
    QuadDrawState state;
    state.framebuffer = drawFramebuffer(to);
    state.targetWidth = to->getSize()[0];
    state.targetHeight = to->getSize()[1];
    state.texture = from->glTexture();
    state.whiteTexels = from->whiteTexels();
    // Blend mode 0 with opaque white corners, so the quad copies the source texels into the
    // target.
    state.blendMode = 0;
    const std::array<QuadVertex, 4> quad = CopyQuad(toRect, to->getSize(), fromRect, from->getSize());
    // Appended straight to the renderer, bypassing the frame record and the screen routing.
    const int result = appendQuads(quad, state);
    to->setWhiteTexels(white);
    return result;
}

int CRenderDevice::readPixels(ITexture* target, void* out)
{
    CTexture* texture = target ? own(target) : screen_;
    if (!texture || !out || !makeCurrent())
        return -1;
    if (texture == screen_)
        needScreenTexture();
    flush();
    // Four-byte pixels with alignment 4 and no row length give tightly packed rows: width·4 bytes
    // each.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (texture->framebuffer())
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, texture->framebuffer());
        // Read from the framebuffer when the texture has one; otherwise straight from the
        // texture's image below.
        glReadPixels(0, 0, texture->getSize()[0], texture->getSize()[1], GL_BGRA, GL_UNSIGNED_BYTE, out);
        bindCurrentTarget();
    }
    else
    {
        glBindTexture(GL_TEXTURE_2D, texture->glTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, out);
    }
    if (CheckGLErrors("reading pixels back"))
        return -1;
    // The window shows the screen opaque, whatever alpha the blend modes left in it; so do screenshots.
    if (texture == screen_)
    {
        auto* pixels = static_cast<uint32_t*>(out);
        // Every pixel of the screen gets alpha 0xFF, so a pixel read as 0x00102030 comes back as
        // 0xFF102030.
        for (size_t i = 0, n = size_t(screenSize_[0]) * size_t(screenSize_[1]); i < n; ++i)
            pixels[i] |= 0xFF000000u;
    }
    return 0;
}

int CRenderDevice::saveTexture(const char* path, ITexture* target, int)
{
    CTexture* texture = target ? own(target) : screen_;
    if (!path || !*path || !texture)
        return -1;
    // One packed 32-bit pixel per texel.
    std::vector<uint32_t> pixels(size_t(texture->getSize()[0]) * size_t(texture->getSize()[1]));
    if (readPixels(texture, pixels.data()) < 0)
        return -1;
    // Image files hold straight colour.
    if (texture->isPremultiplied())
        for (uint32_t& pixel : pixels)
            pixel = Unpremultiplied(pixel);
    std::string error;
    if (WritePng(path, texture->getSize()[0], texture->getSize()[1], pixels.data(), &error))
        return 0;
    // The error from WritePng is passed on with the quoted path.
    ReportFailure("cannot save the image " + QuotedName(path), error);
    return -1;
}

// During a recorded frame a draw to the screen goes into the record; otherwise it is queued at
// once into the current target.
int CRenderDevice::drawQuads(std::span<const QuadVertex> corners, CTexture* texture, QuadDrawState&& state)
{
    if (recordsDrawOf(corners, texture, state.mask))
    {
        record_.addQuads(corners, texture, state);
        return recordDraw();
    }
    return queueQuads(target(), corners, texture, state);
}

int CRenderDevice::drawPlainQuads(std::span<const QuadVertex> corners, CTexture* texture, int filter, int blendMode)
{
    // Plain quads carry no mask, so only their texture decides whether they are recorded.
    if (recordsDrawOf(corners, texture, 0))
    {
        record_.addPlainQuads(corners, texture, filter, blendMode);
        return recordDraw();
    }
    return drawPlainNow(corners, texture, filter, blendMode);
}

int CRenderDevice::drawPlainNow(std::span<const QuadVertex> corners, CTexture* texture, int filter, int blendMode)
{
    CTexture* into = target();
    // lastPlain_ describes the last plain batch; matching it lets these quads join the pending
    // batch with no state set up.
    const PlainDraw& last = lastPlain_;
    // The texture's own filter and premultiplication may change between draws without drawing anything.
    // A premultiplied texture's quads change on the way (their colours); those are worked out every time.
    const bool cacheable = texture && !texture->isPremultiplied();
    // The texture's filter bits are part of the key, so a filter change on the texture breaks the
    // match.
    const int filterBits = cacheable ? filter | texture->filterBits() : filter;
    // The match needs the same renderer batch, target, texture, filter bits and blend mode;
    // appendToPending may still refuse, and then the full path runs.
    if (cacheable && renderer_ && last.batch != 0 && last.batch == renderer_->batch() && last.into == into &&
        last.texture == texture && last.filter == filterBits && last.blendMode == blendMode &&
        renderer_->appendToPending(corners.data(), corners.size() / 4))
        return 0;
    return queuePlain(into, corners, texture, filter, blendMode, cacheable, filterBits);
}

// Apart from drawPlainNow, so that joining the pending batch does not set up room for a whole draw state.
int CRenderDevice::queuePlain(CTexture* into, std::span<const QuadVertex> corners, CTexture* texture, int filter,
                              int blendMode, bool cacheable, int filterBits)
{
    QuadDrawState state;
    state.filter = filter;
    state.blendMode = blendMode;
    const int result = queueQuads(into, corners, texture, state);
    // Remembered only after a successful, non-empty draw, together with the batch it joined.
    if (result == 0 && cacheable && !corners.empty())
        lastPlain_ = {into, texture, filterBits, blendMode, renderer_->batch()};
    return result;
}

int CRenderDevice::drawQuadsInto(CTexture* into, std::span<const QuadVertex> corners, CTexture* texture,
                                 QuadDrawState&& state)
{
    // Draws into the given texture directly, never through the frame record.
    return queueQuads(into, corners, texture, state);
}

int CRenderDevice::queueQuads(CTexture* into, std::span<const QuadVertex> corners, CTexture* texture,
                              QuadDrawState& state)
{
    // A texture cannot be drawn into itself, nor masked by the target it draws into.
    if (!into || !texture || texture == into || (state.mask && state.mask == into->glTexture()))
        return -1;
    // Quads joining the batch need no GL call, so the context is made current (a driver call each time)
    // only when something is drawn or made.
    if (!context_ || !renderer_ || (!into->hasFramebuffer() && !makeCurrent()) || !into->framebuffer())
        return -1;
    // Empty draws succeed only after the checks, so they still fail when nothing could be drawn.
    if (corners.empty())
        return 0;
    if (into == screen_)
        prepareScreenDraw(state);
    state.framebuffer = drawFramebuffer(into);
    state.targetWidth = into->getSize()[0];
    state.targetHeight = into->getSize()[1];
    state.texture = texture->glTexture();
    // The texture's premultiplication, white texels and filter bits are read at each draw, since
    // they can change between draws.
    state.premultiplied = texture->isPremultiplied() != 0;
    state.whiteTexels = texture->whiteTexels();
    state.filter |= texture->filterBits();
    // A stage's input cannot be read while it is drawn into: that stage is left out.
    if (state.transitionMask == into->glTexture())
        state.stages &= ~SpriteEffects::Transition;
    if (state.ditherPattern == into->glTexture())
        state.stages &= ~SpriteEffects::Dither;
    if (state.displacementMap == into->glTexture())
        state.stages &= ~SpriteEffects::Displacement;
    if (state.shadeMap == into->glTexture())
        state.stages &= ~SpriteEffects::Shade;
    // Blend modes outside 0 to 5 fall back to 1.
    if (state.blendMode < 0 || state.blendMode > 5)
        state.blendMode = 1;
    // The offset arrives in target pixels and is handed on in clip units.
    state.offset = clipOffset(state.offset, state.targetWidth, state.targetHeight);
    // A premultiplied texture drawn plainly and normally keeps the plain program: its colours are
    // premultiplied instead, and the blend takes the source as it comes.
    if (state.premultiplied && state.blendMode == 1 && state.stages == 0 && state.mask == 0)
    {
        // A member buffer, so the premultiplied copy reuses its storage instead of allocating on
        // every draw.
        premultipliedCorners_.assign(corners.begin(), corners.end());
        for (QuadVertex& corner : premultipliedCorners_)
            corner.colour = PremultipliedColour(corner.colour);
        // The uniform colour is premultiplied too: (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
        state.colour = {state.colour.x * state.colour.w, state.colour.y * state.colour.w,
                        state.colour.z * state.colour.w, state.colour.w};
        state.premultiplied = false;
        state.blendMode = PremultipliedNormal;
        return appendQuads(premultipliedCorners_, state);
    }
    return appendQuads(corners, state);
}

// Adds quads to the renderer's batch; only when they cannot join it without drawing is the context
// made current and the full append made.
int CRenderDevice::appendQuads(std::span<const QuadVertex> corners, const QuadDrawState& state)
{
    if (!inFrameWork_)
        contextUsedOtherwise();
    // Four corners make a quad; leftover corners are ignored.
    const size_t quads = corners.size() / 4;
    if (renderer_->appendWithoutDrawing(corners.data(), quads, state))
        return 0;
    if (!makeCurrent())
        return -1;
    renderer_->append(corners.data(), quads, state);
    return 0;
}

} // namespace Kavro
