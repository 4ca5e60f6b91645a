/*
 * Passes a sprite's movie controls to its movie player and keeps the sprite's volume control in
 * step. Each transport call returns -1 without a movie. play, pause, resume and stop also mark the
 * control as audible or not, as changed, and as asking for a jump. applyVolume combines the
 * sprite's own volume, the control's group level and its sound type's volume into the movie's
 * volume. dropVolumeControl hands the control back to the sound manager when there is one.
 */
#include "sprite/CSprite.h"

#include "core/CSoundManager.h"
#include "core/CSoundTypeVolume.h"
#include "core/CVolumeControl.h"
#include "core/Services.h"
#include "curve/AnimatedChannel.h"

#include <kavro/IMovie.h>

namespace Orvane
{

namespace
{

// A script's single play means "for ever" to the player.
int32_t playerLoops(int32_t loops)
{
    // For example, 1 becomes -1, while 3 stays 3 and 0 stays 0.
    return loops == 1 ? -1 : loops;
}

void markPlaying(CVolumeControl* control, int32_t playing)
{
    if (!control)
        return;
    control->audible = playing;
    control->changed = 1;
    control->jumpRequest = 1;
}

} // namespace

void CSprite::dropVolumeControl()
{
    CVolumeControl* volumeControl = getVolumeControl();
    if (!volumeControl)
        return;
    // With a manager, the manager takes the control back; without one, only a control no manager
    // ever took is deleted here.
    if (CSoundManager* manager = soundManagerOf(getServices()))
        manager->removeVolumeControl(volumeControl);
    else if (!volumeControl->typeVolume)
        delete volumeControl; // typeVolume is set only when a manager took the control
    // Cleared in every case, so the sprite holds no control afterwards.
    rare->volumeControl = nullptr;
}

int CSprite::play(const int32_t& loops)
{
    Kavro::IMovie* movie = readRare().movie;
    if (!movie)
        return -1;
    markPlaying(getVolumeControl(), 1);
    return movie->play(playerLoops(loops));
}

int CSprite::pause()
{
    Kavro::IMovie* movie = readRare().movie;
    if (!movie)
        return -1;
    markPlaying(getVolumeControl(), 0);
    return movie->pause();
}

int CSprite::onResume()
{
    Kavro::IMovie* movie = readRare().movie;
    if (!movie)
        return -1;
    markPlaying(getVolumeControl(), 1);
    return movie->resume();
}

int CSprite::stop()
{
    Kavro::IMovie* movie = readRare().movie;
    if (!movie)
        return -1;
    markPlaying(getVolumeControl(), 0);
    return movie->stop();
}

int CSprite::setLoop(const int32_t& loops)
{
    Kavro::IMovie* movie = readRare().movie;
    return movie ? movie->setLoop(playerLoops(loops)) : -1;
}

int CSprite::seek(const int32_t& at)
{
    Kavro::IMovie* movie = readRare().movie;
    return movie ? movie->seek(at) : -1;
}

int CSprite::getDurationTime()
{
    Kavro::IMovie* movie = readRare().movie;
    return movie ? movie->getDuration() : 0;
}

int CSprite::getRemainTime()
{
    Kavro::IMovie* movie = readRare().movie;
    return movie ? movie->getRemainTime() : 0;
}

uint32_t CSprite::isPlaying()
{
    Kavro::IMovie* movie = readRare().movie;
    return movie ? uint32_t(movie->isPlaying()) : 0;
}

int CSprite::isPaused()
{
    Kavro::IMovie* movie = readRare().movie;
    return movie ? movie->isPaused() : 0;
}

void CSprite::setVolume(float value, uint32_t time, EasingKind easing)
{
    AnimatedChannel<float>::ease(editEffects().volume, value, time, easing);
    // An immediate change is pushed to the movie at once.
    if (time == 0)
        applyVolume();
}

void CSprite::applyVolume()
{
    Kavro::IMovie* movie = readRare().movie;
    CVolumeControl* volumeControl = getVolumeControl();
    if (!volumeControl || !movie)
        return;
    const float ownLevel = readEffects().volume.scaledValue;
    const bool silent = ownLevel <= 0.0f;
    const float typeLevel = volumeControl->typeVolume ? volumeControl->typeVolume->volume.scaledValue : 1.0f;
    const float level = volumeControl->groupLevel * typeLevel;
    // The movie is audible only when the sprite's own level is positive, the movie is playing and
    // not paused, and the combined level is positive.
    const int32_t audible = !silent && movie->isPlaying() && !movie->isPaused() && level > 0.0f ? 1 : 0;
    if (volumeControl->audible != audible)
        volumeControl->changed = 1;
    volumeControl->audible = audible;
    // For example, a control volume of 0.8, an own level of 0.5, a group level of 1 and a type
    // level of 0.5 give 0.8 × 0.5 × 0.5 = 0.2; a silent own level gives 0.
    movie->setVolume(volumeControl->getVolume() * (silent ? 0.0f : ownLevel) * level);
    volumeControl->changed = 0;
}

} // namespace Orvane
