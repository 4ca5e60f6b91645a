#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Kavro
{

// What the start-up dialog shows and what the player chose in it.
struct LauncherDialogModel
{
    std::string caption = "Kiru Launcher";
    int fullScreen = 0;
    int resolutionIndex = 0;
    std::vector<std::string> resolutions;
    std::string systemInfo;
    // Fills systemInfo when the dialog is shown: gathering it costs a graphics context and the video
    // system, which a run without the dialog does not pay for.
    std::function<std::string()> readSystemInfo;
    std::function<void()> openManual;
    std::function<void()> openSaveFolder;
    // The picture painted stretched into the frame at the dialog's top left (a PNG or JPEG file's bytes);
    // one that does not decode leaves the frame blank.
    std::vector<uint8_t> picture;
    // The dialog window's icons (PNG files' bytes), as ICore::setWindowIcon takes them.
    std::vector<uint8_t> largeIcon;
    std::vector<uint8_t> smallIcon;
};

// Shows the start-up dialog in a window of its own and waits for the player: 1 after Start Game (its
// button, or Return while no list is open; fullScreen and resolutionIndex then hold the choices), 0 after
// Quit or closing the window, -1 when no dialog can be shown (no display).
int RunLauncherDialog(LauncherDialogModel& model);

} // namespace Kavro
