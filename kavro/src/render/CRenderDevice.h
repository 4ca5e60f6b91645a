#pragma once

#include "render/CFrameRecord.h"
#include "render/CGLContext.h"
#include "render/CQuadRenderer.h"

#include <kavro/IFileSystem.h>
#include <kavro/IRenderDevice.h>
#include <kavro/Rect2D.h>
#include <kavro/RefCounted.h>

#include <functional>

#include <map>
#include <memory>
#include <span>
#include <string>

namespace Kavro
{

class CTexture;
class CSceneManager;
class CSceneRenderer;
class CYuvConverter;
struct YuvFrame;
struct DecodedImage;

// The OpenGL 3.3 render device. The logical screen is a render texture of the game's size; endFrame
// scales it into the window. A frame that begins by clearing the whole screen of a window of the screen's
// size is drawn straight into the window instead (no texture, no copy at the end), until something needs
// the screen as a texture: then the window's pixels move into the texture and the frame goes on there.
// A frame's draws into the screen wait, recorded, while they equal the last drawn frame's; a frame that asks
// for the same draws again, with nothing else done through the context since, is neither drawn nor presented.
class CRenderDevice : public RefCounted<IRenderDevice>
{
public:
    // Null when the context cannot draw (shaders, framebuffers).
    static CRenderDevice* create(std::unique_ptr<CGLContext> context, int screenWidth, int screenHeight,
                                 IFileSystem* fileSystem);
    ~CRenderDevice() override;

    int beginFrame() override;
    int endFrame() override;
    int clear(int count, const uint32_t* argb) override;
    ISceneManager* getSceneManager() override;
    ISceneManager* createSceneManager(int width, int height) override;
    ITexture* loadTexture(const char* name, int mipLevels, int flags) override;
    ITexture* createTexture(int width, int height, int format, int flags) override;
    ITexture* createRenderTexture(int width, int height, int format, int reserved, int flag, int reserved2) override;
    ITexture* createNamedRenderTexture(const char* name, int width, int height, int format, int flag) override;
    void dropTextureName(ITexture* texture) override;
    ITexture* getSharedRenderTexture(int width, int height, int format) override;
    int setRenderTarget(int index, ITexture* target, int flags) override;
    ITexture* getRenderTarget(int index) override;
    int fillTexture(ITexture* texture, const uint32_t* rgba) override;
    int clearTexture(ITexture* texture, uint32_t argb) override;
    int drawDebugText(const Vector2D& position, uint32_t colour, const char* font, const char* text) override;
    ISpriteQuad* createSprite(ITexture* texture, int quadCount, int reserved, int reserved2) override;
    IQuad* createColorQuad(int quadCount) override;
    ISpriteQuad* createSpriteMask(ITexture* texture, int mode) override;
    ITexture* getDefaultTexture() override;
    IShadowSprite* createShadowSprite(ITexture* texture) override;
    ITexture* getDitherTexture() override;
    ILineList* createLineList(int count) override;
    ISceneParticle* createSceneParticle(ITexture* texture, int count) override;
    IDisplacementMap* createDisplacementMap(const Vector2D& scale) override;
    IShadeMap* createShadeMap() override;
    int copyTexture(ITexture* destination, ITexture* source, int mode) override;
    int copyRenderTarget(ITexture* destination) override;
    int copyRect(ITexture* destination, const Rect2DI& destinationRect, ITexture* source,
                 const Rect2DI& sourceRect) override;
    int readPixels(ITexture* target, void* out) override;
    int saveTexture(const char* path, ITexture* target, int format) override;
    const int32_t* getScreenSize() override { return screenSize_; }
    // A glTF binary model through the file system (kavro/README.md).
    IModelResource* loadModel(const char* path) override;
    ISprite3D* createSprite3D(int count, ITexture* texture) override;
    ICamera* createCamera() override;
    IPointLight* createPointLight() override;
    IModelAuxiliary* createModelAuxiliary(int size) override;
    // A render texture (cleared to transparent black) that a movie's frames are drawn into.
    ITexture* createMovieTexture(int width, int height) override;

    void setPresentRectProvider(std::function<Rect2D<int>()> provider) { presentRect_ = std::move(provider); }
    void setWindowSizeProvider(std::function<void(int&, int&)> provider)
    {
        windowSize_ = std::move(provider);
    }
    // Frees the GL context and everything in it; from then on every drawing operation fails.
    void releaseContext();
    // Draw calls sent to OpenGL so far (quads wait in a batch until something flushes them).
    long drawCalls() const { return renderer_ ? renderer_->drawCalls() : 0; }
    // Whether clears and copies of textures that nothing drew into go to the driver's image operations (when
    // it has them; so at first) rather than through a framebuffer and drawn quads.
    void useImageOperations(bool use);

    // For the device's textures and quads. False once the context is gone.
    bool makeCurrent();
    void forgetTexture(CTexture* texture);
    // The storage of render textures let go lately, kept for the next render texture of the same size and
    // kind: a driver that keeps texture storage in host memory (llvmpipe) makes fresh storage page by page,
    // which costs a text's new glyph atlas more than everything else it does. keepStorage takes the GL
    // texture (false: not kept, the caller deletes it); takeStorage hands one over (0: none).
    bool keepStorage(GLuint texture, int width, int height, bool drawable);
    GLuint takeStorage(int width, int height, bool drawable);
    // Our texture behind an interface pointer; null for null and for textures of other devices.
    CTexture* own(ITexture* texture);
    // Gives a render texture of this device new storage of that size (contents undefined). False for a size
    // the device does not take or the driver refuses.
    bool resizeRenderTexture(CTexture* texture, int width, int height);
    // Queues quads (four corners each) for the current render target, sampling texture. state carries the
    // draw's filter switch, blend mode, offset in pixels, colour and uv offset; the rest is filled in here.
    // -1 when texture is the current target itself (it cannot be read while it is drawn into).
    // The state is taken by reference, completed in place: a copy of it for every sprite drawn costs more
    // than the rest of the call.
    int drawQuads(std::span<const QuadVertex> corners, CTexture* texture, QuadDrawState&& state);
    // The same for a plain draw: no offset, white draw colour, no uv offset, mask or effect stage; filter
    // holds the draw's filter switch (QuadDrawState::filter). A draw like the last plain one joins the batch
    // that one joined, while it is pending, without its state being worked out again.
    int drawPlainQuads(std::span<const QuadVertex> corners, CTexture* texture, int filter, int blendMode);
    // The same into a render texture other than the current target (a mask); -1 when texture or the
    // state's mask is that render texture.
    int drawQuadsInto(CTexture* into, std::span<const QuadVertex> corners, CTexture* texture,
                      QuadDrawState&& state);
    // Draws the lines (two ends each) into the current render target at once, after the queued quads.
    int drawLines(const std::vector<QuadVertex>& ends, int blendMode);
    // Draws every queued quad: before anything reads, copies, clears or changes pixels or textures.
    void flush();
    // The texture drawn into now (the logical screen when no other is set); for its size and identity.
    CTexture* currentTarget() const { return target(); }
    // The same, for whatever samples or attaches the target itself: a screen drawn in the window this
    // frame is brought into its texture first.
    CTexture* currentTargetAsTexture();
    // Frames drawn straight into the window so far (a debugging counter).
    long windowFrames() const { return windowFrames_; }
    // Frames left undrawn since they equalled the picture shown (a debugging counter).
    long unchangedFrames() const { return unchangedFrames_; }
    // The window lost its picture (uncovered): the next frame is drawn and presented even if unchanged.
    void repaintWindow() { pictureKept_ = false; }
    // Binds the current target again after something drew elsewhere.
    void restoreTarget() { bindCurrentTarget(); }
    // The 3D scene's renderer, made on first use; null when its shaders cannot be built or the context is gone.
    CSceneRenderer* sceneRenderer();
    // Samples per pixel of the 3D scene (1: not multisampled), clamped to the driver's most.
    void setSceneSamples(int samples);
    int sceneSamples() const { return sceneSamples_; }
    // Replaces the pixels of into (a texture of this device) with the frame's picture, scaled to fit,
    // converted to RGB on the GPU. 0, or -1 when the texture or the frame cannot be drawn.
    int drawYuvFrame(ITexture* into, const YuvFrame& frame);

private:
    CRenderDevice(std::unique_ptr<CGLContext> context, int screenWidth, int screenHeight, IFileSystem* fileSystem);
    bool build();
    // The pixels of a PNG or JPEG file's bytes; false, with the terminal told why, when they do not decode.
    bool decodePicture(std::span<const uint8_t> bytes, const std::string& name, DecodedImage& image);
    // A loaded texture from a PNG or JPEG file's bytes; null when they do not decode.
    ITexture* decodeTexture(std::span<const uint8_t> bytes, const std::string& name);
    CTexture* makeTexture(int kind, int width, int height, std::string name, const uint32_t* pixels = nullptr);
    bool sizeAllowed(int width, int height) const;
    // source and destination may be null (the screen); rectangles are checked against the sizes.
    int blit(CTexture* destination, const Rect2DI& destinationRect, CTexture* source, const Rect2DI& sourceRect);
    // Unscaled copies between two textures never bind the source to a framebuffer, so a texture written
    // through locks (a glyph cache) keeps the pixels its last unlock sent and its storage. Between images of
    // one format that nothing drew into, the driver copies the image itself (no draw, nothing for the
    // rasteriser to wait on); otherwise a quad is drawn without blending, texel for texel, and copies into
    // one texture from one source join one draw.
    int copyUnscaled(CTexture* to, const Rect2DI& toRect, CTexture* from, const Rect2DI& fromRect);
    int copyByQuad(CTexture* to, const Rect2DI& toRect, CTexture* from, const Rect2DI& fromRect);
    void bindCurrentTarget();
    // What drawQuads and drawQuadsInto share; completes the caller's state in place (one sprite draw
    // copies the state no further).
    int queueQuads(CTexture* into, std::span<const QuadVertex> corners, CTexture* texture,
                   QuadDrawState& state);
    // Adds the quads to the batch, making the context current only when the batch must be drawn first.
    int appendQuads(std::span<const QuadVertex> corners, const QuadDrawState& state);
    void dropYuvConverter();
    CTexture* target() const { return current_ ? current_ : screen_; }
    void presentToWindow();
    // The window's drawable in pixels (0 x 0 headless).
    void drawableSize(int& width, int& height) const;
    Rect2D<int> presentRect(int windowWidth, int windowHeight) const;

    // Where the screen's pixels go in this frame. Open: not touched yet in this frame.
    enum class ScreenRoute
    {
        Open,
        Texture,
        Window
    };
    // What the window offers for drawing the screen into it, looked up once.
    void inspectWindow();
    // Whether a frame cleared to argb may be drawn straight into the window.
    bool windowTakesScreen(uint32_t argb);
    // The framebuffer that drawing into texture goes to (the window for a screen drawn there).
    GLuint drawFramebuffer(CTexture* texture);
    // Before a draw into the screen: a draw the window cannot take as the texture would moves the screen.
    void prepareScreenDraw(const QuadDrawState& state);
    // Before the screen is read, copied or attached as a texture: its pixels are brought there.
    void needScreenTexture();
    // Copies the window's buffer (rows bottom up) into the screen texture (rows top down).
    // lastPresented: the frame shown before this one, rather than this frame so far.
    void copyWindowIntoScreen(bool lastPresented);

    ScreenRoute route_ = ScreenRoute::Texture;
    // The last frame went to the window only: the texture does not hold it.
    bool screenOnlyInWindow_ = false;
    // A frame used the screen before clearing it: frames go to the texture, which keeps the last one.
    bool lastFrameWanted_ = false;
    bool windowInspected_ = false;
    bool windowClipControl_ = false;
    bool windowHasAlpha_ = false;
    bool windowDoubleBuffered_ = true;
    long windowFrames_ = 0;

    std::unique_ptr<CGLContext> context_;
    int32_t screenSize_[2];
    IFileSystem* fileSystem_;
    std::unique_ptr<CQuadRenderer> renderer_;
    std::unique_ptr<CYuvConverter> yuv_; // made with the first movie frame
    std::unique_ptr<CSceneRenderer> sceneRenderer_;
    int sceneSamples_ = 1;
    bool sceneRendererFailed_ = false;
    bool yuvFailed_ = false;
    CTexture* screen_ = nullptr;
    CTexture* defaultTexture_ = nullptr;
    CTexture* ditherTexture_ = nullptr;
    CTexture* current_ = nullptr;
    CSceneManager* scene_ = nullptr;
    std::map<std::string, CTexture*> named_;
    std::map<std::pair<int, int>, CTexture*> shared_;
    std::function<Rect2D<int>()> presentRect_;
    std::function<void(int&, int&)> windowSize_;
    int maxTextureSize_ = 0;
    // The corners of a premultiplied draw, colours scaled by their alpha.
    std::vector<QuadVertex> premultipliedCorners_;
    // The last plain draw that joined a batch as it came, and that batch (CQuadRenderer::batch()). Every
    // change that alters a draw's state (target, route, sizes) draws the pending batch first, so a draw of
    // the same arguments while that batch is pending has the same state.
    struct PlainDraw
    {
        CTexture* into = nullptr;
        CTexture* texture = nullptr;
        int filter = 0;
        int blendMode = 0;
        unsigned long batch = 0;
    };
    PlainDraw lastPlain_;
    // The driver clears and copies texture images without drawing (OpenGL 4.4 and 4.3, or their extensions).
    bool clearImages_ = false;
    bool copyImages_ = false;
    struct KeptStorage
    {
        GLuint texture;
        int width, height;
        bool drawable;
    };
    // Newest last; a few, of bounded size: what a page's text lets go while its next page is laid out.
    std::vector<KeptStorage> keptStorage_;
    void dropKeptStorage();

    // Where the frame's draws into the screen go. Off: straight to the driver, unrecorded (outside a frame,
    // or the frame used the context otherwise). Waiting: recorded and held back, each equal to the same draw
    // of the shown frame so far. Drawing: the frame differs; draws go out as they come, recorded for the
    // next frame to compare with.
    enum class FrameRecording
    {
        Off,
        Waiting,
        Drawing
    };
    // Whether a draw into the current target is recorded, the target being the screen in a recorded frame.
    bool recordsDraw() const { return recording_ != FrameRecording::Off && target() == screen_; }
    // After a draw was recorded: true when it waits; false when the caller draws it now (what waited has
    // gone out before it).
    bool holdRecordedDraw();
    // Sends the first count recorded draws to the driver, in order.
    void sendRecorded(size_t count);
    int sendRecordedDraw(size_t index);
    // After a draw was recorded: holds it back, or sends it (and what waited before it).
    int recordDraw();
    // Whether a draw into the screen would be taken: what the device refuses is refused as it comes.
    bool recordable(std::span<const QuadVertex> corners, CTexture* texture, GLuint mask) const;
    // Whether the draw is recorded. A frame whose record would pass MostRecordedCorners is drawn as it comes
    // from that draw on, unrecorded (what waited goes out first): comparing it would hold a copy of every
    // corner, as much again as the quads themselves.
    bool recordsDrawOf(std::span<const QuadVertex> corners, CTexture* texture, GLuint mask);
    // A screen full of sprites, texts and particles draws far fewer (100,000 quads are 400,000 corners).
    static constexpr size_t MostRecordedCorners = size_t(1) << 21;
    int clearNow(CTexture* target, uint32_t argb);
    int drawPlainNow(std::span<const QuadVertex> corners, CTexture* texture, int filter, int blendMode);
    [[gnu::noinline]] int queuePlain(CTexture* into, std::span<const QuadVertex> corners, CTexture* texture,
                                     int filter, int blendMode, bool cacheable, int filterBits);
    // Anything done through the context other than drawing the recorded frame: what waited goes out first,
    // and the picture shown is no longer known to be the recorded one.
    void contextUsedOtherwise();
    // Whether the recorded frame, ended, is the picture the window shows already.
    bool frameUnchanged();
    // Presents the drawn frame.
    int presentFrame();
    // Marks the device's own frame work, whose use of the context is the frame's.
    class FrameWork
    {
    public:
        explicit FrameWork(CRenderDevice& device) : device_(device), was_(device.inFrameWork_)
        {
            device.inFrameWork_ = true;
        }
        ~FrameWork() { device_.inFrameWork_ = was_; }
        FrameWork(const FrameWork&) = delete;
        FrameWork& operator=(const FrameWork&) = delete;

    private:
        CRenderDevice& device_;
        bool was_;
    };
    // A game that changes every frame pays for recording in two frames of every RecordPeriod only (one to
    // compare with, one compared), and holds no record in between; it is found unchanged within a period
    // of coming to rest.
    static constexpr long RecordPeriod = 16;
    // Whether the frame beginning now is recorded.
    bool recordsFrame() const { return drawnFrames_ % RecordPeriod < 2; }
    // Frames drawn since the last one left undrawn.
    long drawnFrames_ = 0;
    FrameRecording recording_ = FrameRecording::Off;
    bool inFrameWork_ = false;
    // The window shows what replaying shown_ draws, and nothing has used the context since.
    bool pictureKept_ = false;
    CFrameRecord record_;
    CFrameRecord shown_;
    // The drawable's size and the screen's place in it when the kept picture was presented.
    Rect2D<int> presentedAt_;
    int presentedSize_[2] = {0, 0};
    // The window's size at the last swap (none before the first), and whether that swap came at a new size.
    int swappedSize_[2] = {-1, -1};
    bool swappedAtNewSize_ = false;
    long unchangedFrames_ = 0;
};

} // namespace Kavro
