#pragma once

namespace Kavro
{

// ALSA and OpenAL Soft write their own complaints to the terminal: eight lines on every start of a machine
// without a sound card, which tell an author nothing the engine's one line does not. They are kept quiet
// unless the environment variable ORVANE_SOUND_LOG is set (to anything but 0). The program calls it first
// thing, before any thread starts: it may set an environment variable, which others must not be reading.
// libmpg123, libsndfile's MPEG decoder, writes a line or two for every damaged frame it skips (hundreds for
// a bad file of a few kilobytes): a program this unit is linked into keeps it quiet on the same terms,
// whether it calls this or not.
void QuietSoundLibraries();

} // namespace Kavro
