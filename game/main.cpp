// The program's entry: orvane <game folder>. Runs the game found in that folder (its "system.wpk" and
// the other archives) until the window is closed or the game quits.

#include "GameRun.h"
#include "HeapPages.h"
#include "MainWindowProc.h"

#include <kavro/EndSignals.h>
#include <kavro/SafeFileWriter.h>
#include <kavro/SoundLibraryMessages.h>

namespace
{

int programFrameHook()
{
    // The hook runs as a frame begins: at the second, the first frame has been presented.
    static int frames = 0;
    if (++frames == 2)
    {
        Orvane::UseOwnMappingsForLargeBlocks();
        Kavro::SyncHeldFiles();
    }
    return Orvane::frameHook();
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts.
    Orvane::UseHugeHeapPages();
    Kavro::EndOnSignals();
    Kavro::QuietSoundLibraries();
    // Files the start creates (a first run's settings) reach the disk once the first frame is out.
    Kavro::HoldNewFileSyncs();
    const int status = Orvane::RunGame(argc > 1 ? argv[1] : nullptr, programFrameHook);
    Kavro::SyncHeldFiles();
    return status;
}
