/*
 * Factory methods on CTask that build sprites, sprite masks, movie sprites and render targets,
 * each handed back as a raw pointer. Each method first gets its source (a texture by name, a
 * loaded subresource, a caller's texture, an opened movie player or a new render texture) and
 * returns null when there is none. Only then is the object built and its create called. The
 * anonymous helpers hold the shared rules: a negative x selects the whole texture, a movie sprite
 * without a frame texture is dropped, and a render target must pass the picture-size limit and the
 * render-target memory limit before the device is asked.
 */
#include "core/CTask.h"
#include "core/Services.h"
#include "sprite/CSprite.h"
#include "sprite/CSpriteMask.h"
#include "sprite/CSpriteRenderTarget.h"

#include <kavro/ICore.h>
#include <kavro/IMovie.h>
#include <kavro/IRenderDevice.h>
#include <kavro/Limits.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>
#include <kavro/Ref.h>

#include <array>
#include <cstdio>

namespace Orvane
{

namespace
{

// A textured sprite over the texture, with a negative x standing for the whole texture; the sprite holds
// its own reference to the texture.
std::array<int32_t, 4> wholeTextureRect(Kavro::ITexture* texture)
{
    // For a 256 x 128 texture this gives {0, 0, 256, 128}.
    return {0, 0, texture->getSize()[0], texture->getSize()[1]};
}

CSprite* buildSprite(Services* services, Kavro::ITexture* texture, const Kavro::Vector2D& position, int x, int y, int width, int height)
{
    const int32_t rect[4] = {x, y, width, height};
    // The temporary array lives until the end of this full expression, so its data() pointer stays
    // valid for the whole constructor call; x = -1 takes the whole texture and ignores y, width
    // and height.
    CSprite* sprite = new CSprite(services, texture, position, x < 0 ? wholeTextureRect(texture).data() : rect);
    sprite->create();
    return sprite;
}

// Whether a render target of width x height may be made: within the largest picture, and with the targets
// alive within their memory. The terminal says why not.
bool renderTargetFits(const Services* services, const std::string& name, int width, int height)
{
    // The message is built first so that both failure reports below share it, for example "cannot
    // make the render target" with the quoted name, then " of 640 x 480".
    std::string what = "cannot make the render target";
    if (!name.empty())
        what += ' ' + Kavro::QuotedName(name);
    what += " of " + std::to_string(width) + " x " + std::to_string(height);
    if (!Kavro::ImageSizeAllowed(width, height))
    {
        Kavro::ReportFailure(what, Kavro::ExplainPictureSize(width, height));
        return false;
    }
    // Without services the count of targets already alive is taken as 0, so only the new surface
    // is weighed against the limit.
    const int64_t alive = services ? services->renderTargetBytes : 0;
    // The test is inclusive: a surface that brings the total exactly to the limit is allowed.
    if (alive + SurfaceBytes(width, height) <= Kavro::MaxRenderTargetBytes)
        return true;
    char aliveMiB[32];
    // The bytes already in use are shown in MiB with one decimal.
    std::snprintf(aliveMiB, sizeof aliveMiB, "%.1f", double(alive) / double(Kavro::MiB));
    Kavro::ReportFailure(what, "it takes " + std::to_string(SurfaceBytes(width, height)) +
                                   " bytes, and the render targets alive already take " + aliveMiB + " MiB of the " +
                                   std::to_string(Kavro::MaxRenderTargetBytes / Kavro::MiB) +
                                   " MiB they may take together");
    return false;
}

// A player of the core with the file opened, or null.
Kavro::Ref<Kavro::IMovie> openMoviePlayer(const Services* services, const std::string& movieName, int mode)
{
    Kavro::ICore* core = coreOf(services);
    // A missing core gives an empty player, which the caller treats as failure.
    auto player = Kavro::Ref<Kavro::IMovie>::adopt(core ? core->openMovie() : nullptr);
    // A negative result from open drops the player, so a file that cannot be opened gives null.
    if (player && player->open(movieName.c_str(), mode) < 0)
        return {};
    return player;
}

// Builds a movie sprite or mask over the player, which holds a reference of its own. A sprite
// whose frame texture could not be made is refused: it would never show the movie.
template <class Sprite> Sprite* buildMovieSprite(Services* services, Kavro::Ref<Kavro::IMovie> player, const Kavro::Vector2D& position)
{
    // Nothing is built when no player could be opened.
    if (!player)
        return nullptr;
    auto sprite = Kavro::Ref<Sprite>::adopt(new Sprite(services, player.get(), position));
    // The sprite keeps its own reference to the player, so this one is let go at once.
    player.reset();
    // Returning here lets the Ref release the sprite that was just made.
    if (!sprite->getTexture())
        return nullptr;
    sprite->create();
    // Detaching hands the sprite's reference to the caller.
    return sprite.detach();
}

} // namespace

CSprite* CTask::createSprite(const std::string& textureName, const Kavro::Vector2D& position, int x, int y,
                             int width, int height)
{
    // The texture reference is held only while the sprite is built; the sprite keeps its own.
    const Kavro::Ref<Kavro::ITexture> texture = acquireTexture(textureName);
    if (!texture)
        return nullptr;
    return buildSprite(services, texture.get(), position, x, y, width, height);
}

CSprite* CTask::createSpriteSubresource(const std::string& textureName, const Kavro::Vector2D& position,
                                        int subresource)
{
    Kavro::IRenderDevice* device = renderDeviceOf(services);
    const auto texture =
        Kavro::Ref<Kavro::ITexture>::adopt(device ? device->loadTexture(textureName.c_str(), 1, subresource) : nullptr);
    if (!texture)
        return nullptr;
    // An x of -1 makes the sprite cover the whole loaded subresource.
    return buildSprite(services, texture.get(), position, -1, 0, 0, 0);
}

CSprite* CTask::createSpriteFromTexture(Kavro::ITexture* texture, const Kavro::Vector2D& position, int x, int y,
                                        int width, int height)
{
    // The caller keeps its own hold on the texture; the sprite keeps a separate one.
    if (!texture)
        return nullptr;
    return buildSprite(services, texture, position, x, y, width, height);
}

CSprite* CTask::createMovieSprite(const std::string& movieName, int mode, const Kavro::Vector2D& position)
{
    return buildMovieSprite<CSprite>(services, openMoviePlayer(services, movieName, mode), position);
}

CSpriteMask* CTask::createSpriteMask(const std::string& textureName, const Kavro::Vector2D& position, int x, int y,
                                     int width, int height)
{
    const Kavro::Ref<Kavro::ITexture> texture = acquireTexture(textureName);
    if (!texture)
        return nullptr;
    const int32_t rect[4] = {x, y, width, height};
    // The same rule as buildSprite applies: a negative x covers the whole texture.
    auto* mask = new CSpriteMask(services, texture.get(), position, x < 0 ? wholeTextureRect(texture.get()).data() : rect);
    // A mask the library cannot make is handed out all the same: it draws nothing.
    mask->create();
    return mask;
}

CSpriteMask* CTask::createSpriteMaskColor(int width, int height, const Kavro::Vector2D& position)
{
    const int32_t rect[4] = {0, 0, width, height};
    // This mask has no texture; its rect starts at the origin and spans width x height.
    auto* mask = new CSpriteMask(services, position, rect);
    mask->create();
    return mask;
}

CSpriteMask* CTask::createMovieSpriteMask(const std::string& movieName, int mode)
{
    // The movie mask is always placed at the origin.
    return buildMovieSprite<CSpriteMask>(services, openMoviePlayer(services, movieName, mode),
                                         Kavro::Vector2D(0.0f, 0.0f));
}

CSpriteRenderTarget* CTask::createRenderTarget(uint32_t flags, const std::string& name, int width, int height,
                                               const Kavro::Vector2D& position)
{
    Kavro::IRenderDevice* device = renderDeviceOf(services);
    // If the size or memory check fails, renderTargetFits has already reported why.
    if (!device || !renderTargetFits(services, name, width, height))
        return nullptr;
    const auto surface = Kavro::Ref<Kavro::ITexture>::adopt(
        name.empty() ? device->createRenderTexture(width, height, 4, 0, int(flags), 0)
                     : device->createNamedRenderTexture(("suf://" + name).c_str(), width, height, 4, int(flags)));
    if (!surface)
        return nullptr;
    auto* target = new CSpriteRenderTarget(services, surface.get(), position);
    // The target is charged only after its surface exists, so a failed attempt charges nothing.
    target->chargeBudget();
    target->create();
    return target;
}

} // namespace Orvane
