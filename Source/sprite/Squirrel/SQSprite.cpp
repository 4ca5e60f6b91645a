#include "sprite/Squirrel/SQSprite.h"

#include "core/Services.h"
#include "core/CChunkReader.h"
#include "core/CChunkWriter.h"
#include "core/CFile.h"
#include "core/CTask.h"
#include "core/ColourBytes.h"
#include "core/TaskObjectLinks.h"
#include "core/CTextureWacher.h"
#include "core/IRenderTarget.h"
#include "script/Squirrel/SQFile.h"
#include "sprite/CEffectBlur.h"
#include "sprite/CEffectShake.h"
#include "sprite/CNullSprite.h"
#include "sprite/CNullSpriteMask.h"
#include "sprite/ReleaseHeld.h"
#include "sprite/SurfaceNames.h"
#include "sprite/Squirrel/SQDisplacementMap.h"

#include <kavro/IMovie.h>

#include <kavro/IRenderDevice.h>
#include <kavro/ISceneManager.h>
#include <kavro/ITexture.h>
#include <kavro/Ref.h>

#include <algorithm>
#include <cmath>

namespace Orvane::Squirrel
{

SQSprite::SQSprite(Services* services, const char* name) : SQRenderer<CSprite>(services, name ? name : "")
{
    engine = new CNullSprite(getServices());
    engine->leaveTaskLists();
}

SQSprite::~SQSprite()
{
    dropSprite();
}

void SQSprite::dropSprite()
{
    // A stand-in (a null sprite, a render target's borrowed back surface) is no picture of this object's own.
    if (engineObject)
    {
        // Only a made sprite can hold a surface name; in this file only createCapture sets
        // namedSurface.
        LetSurfaceNameGo(getServices(), namedSurface);
        releaseEngineFrame(engine);
    }
    else
        releaseHeld(engine);
    // Both pointers are cleared on either branch, so the object counts as not made until the next
    // successful adopt.
    engineObject = nullptr;
    namedSurface = nullptr;
}

CTask* SQSprite::factoryTask() const
{
    // An object without a task of its own borrows its services' top task; with neither, every
    // factory-based creation fails and leaves a null mask in place.
    if (CTask* own = getTask()) return own;
    Services* services = getServices();
    return services ? services->getTopTask() : nullptr;
}

int SQSprite::adopt(CSprite* made)
{
    dropSprite();
    const bool failed = made == nullptr;
    engine = failed ? new CNullSpriteMask(getServices()) : made;
    engine->leaveTaskLists();
    if (failed) return -1;
    engineObject = engine;
    // A time scale set earlier through setTimeScale carries over to each newly made sprite. The
    // object also clears any parent of its own once it owns a real sprite.
    engine->setTimeScale(timeScale);
    engine->setParent(getTask());
    if (getParent()) setParent(nullptr);
    return 0;
}

CFrame* SQSprite::getLinkFrame()
{
    return engineObject ? engine : nullptr;
}

// ---- Creation

int SQSprite::create(const char* imageName, int x, int y, int w, int h)
{
    dropSprite();
    CTask* task = factoryTask();
    return adopt(task ? task->createSprite(imageName ? imageName : "", Kavro::Vector2D(), x, y, w, h)
                      : nullptr);
}

int SQSprite::createSubresource(const char* imageName, int x, int y, int w, int h)
{
    dropSprite();
    CTask* task = factoryTask();
    CSprite* made =
        task ? task->createSpriteSubresource(imageName ? imageName : "", Kavro::Vector2D(), 0) : nullptr;
    // A negative x keeps the subresource's own rectangle. Any x from 0 up applies all four values;
    // for example, (0, 0, 64, 32) gives a 64 by 32 rectangle at the origin.
    if (made && x >= 0)
    {
        const int32_t rect[4] = {x, y, w, h};
        made->setRect(rect);
    }
    return adopt(made);
}

int SQSprite::createColor(int width, int height, float r, float g, float b)
{
    dropSprite();
    const int32_t rect[4] = {0, 0, width, height};
    // Built directly rather than through a task, so a colour sprite needs no task. Channels go
    // through UnitColourByte and alpha is always 255.
    auto* made = new CSprite(getServices(), Kavro::Vector2D(0.0f, 0.0f), rect);
    const uint8_t colour[4] = {UnitColourByte(r), UnitColourByte(g), UnitColourByte(b), 255};
    made->createColorTexture(colour);
    return adopt(made);
}

int SQSprite::createScreen(int x, int y, int w, int h)
{
    return createCapture(x, y, w, h, screenCapture);
}

int SQSprite::createScene(int x, int y, int w, int h)
{
    return createCapture(x, y, w, h, sceneCapture);
}

int SQSprite::createCapture(int x, int y, int w, int h, uint32_t& kindFlag)
{
    dropSprite();
    Services* services = getServices();
    const std::string textureName = "suf://" + getName();
    Kavro::Ref<Kavro::ITexture> texture;
    if (services && services->renderDevice)
        texture = Kavro::Ref<Kavro::ITexture>::adopt(services->renderDevice->createNamedRenderTexture(
            textureName.c_str(), services->screenWidth, services->screenHeight, 4, 1));
    if (services && services->textureWatcher && texture)
        services->textureWatcher->watchSurface(textureName, texture.get());
    CTask* task = factoryTask();
    CSprite* made =
        task && texture ? task->createSpriteFromTexture(texture.get(), Kavro::Vector2D(), x, y, w, h) : nullptr;
    // The raw pointer is kept past the local reference so that namedSurface can record it after
    // adopt succeeds; dropSprite later gives the name up through it.
    Kavro::ITexture* const surface = texture.get();
    texture.reset();
    if (made)
    {
        // kindFlag is either screenCapture or sceneCapture, as chosen by the caller, and a new
        // capture starts enabled.
        kindFlag = 1;
        captureEnabled = 1;
    }
    const int result = adopt(made);
    // adopt returns 0 exactly when made is non-null, so a name is recorded only for a capture that
    // exists.
    if (result == 0)
        namedSurface = surface;
    return result;
}

int SQSprite::createMovie(const char* movieName, int mode)
{
    dropSprite();
    CTask* task = factoryTask();
    return adopt(task ? task->createMovieSprite(movieName ? movieName : "", mode, Kavro::Vector2D(0.0f, 0.0f))
                      : nullptr);
}

// ---- Frame steps

int SQSprite::update()
{
    if (isCapture() && clearPending)
    {
        clearPending = 0;
        // The library's render textures keep their last contents when capture stops: nothing to reset.
    }
    return engine->update();
}

int SQSprite::draw()
{
    // A scene capture renders the scene into its own texture and then refreshes the sprite from
    // it. This happens before the erase check, so a hidden scene capture keeps filling.
    if (sceneCapture && captureEnabled && engine->getTexture())
    {
        Kavro::ISceneManager* scene = sceneManagerOf(getServices());
        // A failed setRenderTarget skips the scene render, but the sprite is still refreshed. The
        // target is reset to null afterwards so that later drawing does not land in the texture.
        if (scene && scene->setRenderTarget(engine->getTexture()) >= 0)
        {
            scene->renderScene();
            scene->finishRender();
            scene->setRenderTarget(nullptr);
        }
        engine->refreshSceneSprite();
    }
    // markFlag runs for hidden sprites too; only the draw itself is skipped.
    markFlag();
    if (erase) return 0;
    return drawSprite();
}

int SQSprite::drawSprite()
{
    if (!blur->isActive()) return engine->draw();
    // The blur draws the sprite itself, at its newest transform, among its ghosts.
    const Kavro::Vector3D moved = engine->getMove();
    Kavro::Vector3D at(moved.x, moved.y, 0.0f);
    // The trail position is the sprite's move plus any current shake offset, flattened to z = 0.
    // For example, move (100, 50) with shake (3, -2) gives (103, 48, 0).
    if (CEffectShake* shake = engine->getShakeEffect(); shake && shake->isShaking())
    {
        at.x += shake->getOffset().x;
        at.y += shake->getOffset().y;
    }
    const Kavro::Vector2D scaled = engine->getScale();
    blur->update(at, Kavro::Vector3D(scaled.x, scaled.y, 0.0f), engine->getRotate());
    // On this path the engine's own draw is never called, because the blur draws the sprite at its
    // current fade.
    blur->draw(engine, engine->getFade());
    return 0;
}

int SQSprite::render()
{
    // A hidden sprite is still laid out, so its transform stays current.
    if (!erase) return engine->render();
    engine->layOutUndrawn();
    // A hidden movie keeps time all the same.
    if (Kavro::IMovie* movie = engine->getMovie()) movie->updateFrame(nullptr);
    return 0;
}

Kavro::ICamera* SQSprite::getDrawingCamera()
{
    // A hidden sprite offers no camera, so it takes part in no camera pass.
    return erase ? nullptr : engine->getDrawingCamera();
}

float SQSprite::getCameraDepth(Kavro::ICamera* camera)
{
    return engine->getCameraDepth(camera);
}

int SQSprite::drawsOnBackSurface()
{
    return screenCapture && captureEnabled ? 1 : 0;
}

int SQSprite::drawOnBackSurface()
{
    // Hidden, switched-off or textureless screen captures do nothing. A running one passes its
    // texture to the device's copyTexture and then refreshes the sprite from it.
    if (erase || !screenCapture || !captureEnabled || !engine->getTexture()) return 0;
    if (Kavro::IRenderDevice* device = renderDeviceOf(getServices()))
        device->copyTexture(engine->getTexture(), nullptr, 0);
    engine->refreshSceneSprite();
    return 0;
}

void SQSprite::setTimeScale(float scale)
{
    engine->setTimeScale(scale);
    timeScale = scale;
}

// ---- Capture switch and movie verbs

bool SQSprite::isMovie()
{
    return engine->isMovie() != 0;
}

void SQSprite::captureOn(int32_t value)
{
    // Render textures need no start step: the next back-surface pass fills them.
    captureEnabled = uint32_t(value);
}

void SQSprite::captureOff()
{
    // A clear is requested only when capture goes from running to stopped; stopping an already
    // stopped capture leaves clearPending alone.
    if (captureEnabled) clearPending = 1;
    captureEnabled = 0;
}

void SQSprite::setCapture(int on)
{
    // Non-capture sprites ignore the switch. Any non-zero value is stored unchanged as
    // captureEnabled.
    if (!isCapture()) return;
    if (on)
        captureOn(on);
    else
        captureOff();
}

void SQSprite::play(int loop)
{
    // Movies take the verb, captures map it onto the switch, and other sprites ignore it. Pause
    // only stops a running capture, and onResume only restarts a stopped one.
    if (isMovie())
        engine->play(loop);
    else if (isCapture())
        captureOn(1);
}

void SQSprite::stop()
{
    if (isMovie())
        engine->stop();
    else if (isCapture())
        captureOff();
}

void SQSprite::pause()
{
    if (isMovie())
        engine->pause();
    else if (isCapture() && captureEnabled)
        captureOff();
}

void SQSprite::onResume()
{
    if (isMovie())
        engine->onResume();
    else if (isCapture() && !captureEnabled)
        captureOn(1);
}

void SQSprite::setLoop(int loop)
{
    if (isMovie()) engine->setLoop(loop);
}

void SQSprite::seek(int position)
{
    if (isMovie()) engine->seek(position);
}

int SQSprite::getDurationTime()
{
    return isMovie() ? engine->getDurationTime() : 0;
}

int SQSprite::getRemainTime()
{
    if (!isMovie()) return 0;
    return engine->getDurationTime() - engine->getRemainTime();
}

int SQSprite::isPaused()
{
    if (isMovie()) return engine->isPaused();
    // A switched-off capture reports paused; any other non-movie sprite reports 0.
    return isCapture() && !captureEnabled ? 1 : 0;
}

// ---- References by name

CTaskObject* SQSprite::findObject(const char* name) const
{
    return FindTaskObject(getTask(), name);
}

void SQSprite::link(const char* name)
{
    // Not made, the object has nothing to link: its create places it on the screen in any case, and what stands
    // for it meanwhile (its own null sprite, a render target's borrowed back surface) is no one's child.
    if (engineObject)
        LinkToNamedObject(getTask(), *engine, name);
}

void SQSprite::setMask(const char* name)
{
    // Clearing first means a name that finds nothing, or finds something other than a mask, leaves
    // the sprite unmasked.
    engine->setMask(nullptr);
    // Only a mask masks: a name that designates anything else counts as not found.
    CTaskObject* found = findObject(name);
    if (auto* mask = found ? dynamic_cast<CSpriteMask*>(found->getFrame()) : nullptr) engine->setMask(mask);
}

void SQSprite::setSurface(const char* name)
{
    engine->setSurface(nullptr);
    engine->invalidate();
    CTaskObject* found = findObject(name);
    if (auto* target = found ? dynamic_cast<IRenderTarget*>(found->getFrame()) : nullptr)
        engine->setSurface(target);
}

void SQSprite::setDisplacementMap(const char* name)
{
    // Unlike setMask, this casts the found object itself, not its frame; a binding without a map
    // also leaves the setting cleared.
    engine->setDisplacementMap(nullptr);
    // Only a displacement map displaces: a name that designates anything else counts as not found.
    if (auto* binding = dynamic_cast<SQDisplacementMap*>(findObject(name)))
        if (CSpriteDisplacementMap* map = binding->getMap()) engine->setDisplacementMap(map);
}

void SQSprite::setCamera(const char* name, float distance, float fieldOfView)
{
    // The reset passes no camera, distance -1 and field of view 0. A name counts only if it finds
    // a camera object that has a camera.
    engine->setCamera(nullptr, -1.0f, 0.0f);
    CTaskObject* found = findObject(name);
    if (found && found->isCamera() && found->getCamera())
        engine->setCamera(found->getCamera(), distance, fieldOfView);
}

// ---- Save record

int32_t SQSprite::serialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName ? fileObjectName : "");
    // The base rendering-object record comes first, then this object's chunk. The result is 0 when
    // no open file has that name or when the base step fails.
    if (!file || !SQRenderingObject::serialize(fileObjectName)) return 0;
    return writeRecord(*file);
}

int32_t SQSprite::deserialize(const char* fileObjectName)
{
    CFile* file = SQFile::findOpenFile(getTask(), fileObjectName ? fileObjectName : "");
    if (!file || !SQRenderingObject::deserialize(fileObjectName)) return 0;
    return readRecord(*file);
}

namespace
{

// The locked pixels of a capture texture: height rows of pitch bytes.
class LockedPixels
{
public:
    // Locks on construction; size is rows times pitch, for example 720 × 5120 = 3686400. It stays
    // 0, making the pixels unusable, without data, when not positive or above 32 bits.
    explicit LockedPixels(Kavro::ITexture* texture) : texture(texture)
    {
        if (texture && texture->lock(0, nullptr) >= 0)
        {
            locked = true;
            const int64_t size = int64_t(texture->getSize()[1]) * int64_t(texture->getPitch());
            if (texture->getData() && size > 0 && size <= int64_t(UINT32_MAX)) byteCount = uint32_t(size);
        }
    }
    ~LockedPixels()
    {
        if (locked) texture->unlock();
    }
    LockedPixels(const LockedPixels&) = delete;
    LockedPixels& operator=(const LockedPixels&) = delete;

    bool usable() const { return byteCount != 0; }
    uint32_t size() const { return byteCount; }
    void* data() const { return texture->getData(); }

private:
    Kavro::ITexture* texture;
    bool locked = false;
    uint32_t byteCount = 0;
};

} // namespace

int SQSprite::writeRecord(CFile& file)
{
    CChunkWriter writer(file);
    // Each field is written only if the ones before succeeded. The chunk holds the marker, effect
    // data, capture switch, then a byte count followed by that many pixel bytes, or just 0.
    bool written = writer.marker() && engine->saveEffect(file) != 0;
    written = written && writer.fieldDword(captureEnabled);
    if (written)
    {
        const bool savePixels = keepsPixels() && engine->getTexture();
        LockedPixels pixels(savePixels ? engine->getTexture() : nullptr);
        if (pixels.usable())
            written =
                writer.fieldDword(pixels.size()) && file.write(pixels.data(), pixels.size()) == pixels.size();
        else
            written = writer.fieldDword(0);
    }
    // close runs even after a failed write, so the chunk is always closed; the result is 1 only if
    // both succeeded.
    return writer.close() && written ? 1 : 0;
}

int SQSprite::readRecord(CFile& file)
{
    CChunkReader reader(file);
    if (!reader.marker() || !reader.check(engine->loadEffect(file) != 0)) return reader.finish();
    uint32_t byteCount = 0;
    if (!reader.fieldDword(captureEnabled) || !reader.fieldDword(byteCount)) return reader.finish();
    // keepsPixels reads the captureEnabled value just restored, so the switch must be read before
    // deciding whether pixels come back.
    const bool restorePixels = keepsPixels() && engine->getTexture();
    LockedPixels pixels(restorePixels ? engine->getTexture() : nullptr);
    // Pixels return only when the saved count equals the current texture's size. Any other
    // non-zero count, such as one from a different screen size, is passed over with seek so that
    // reading continues after it.
    if (byteCount != 0 && pixels.usable() && pixels.size() == byteCount)
        reader.check(file.read(pixels.data(), byteCount) == byteCount);
    else if (byteCount != 0)
        reader.check(file.seek(int64_t(byteCount)) == 0);
    return reader.finish();
}

} // namespace Orvane::Squirrel
