#pragma once

#include "core/CTask.h"

namespace Orvane
{

// The task "MAIN": resumes the main script once per frame and draws the render targets. When the
// script fails or ends, the next frame shows the error box and quits the program; a failure's report is made
// at once.
class CTaskMain : public CTask
{
public:
    CTaskMain();

    // WM_CLOSE runs the close handler only while the script is still running; otherwise it quits.
    intptr_t windowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    int initialize() override;
    int update() override;
    // Draws the render targets from the last registered to the first.
    int render() override;

    bool isStopped() const { return stopped != 0; }
    // Ends the game as a failed script does, with report (what failed outside any script) in place of the
    // script's own: on the terminal, in "error.log" and behind the error box.
    void endWithReport(const std::string& report);
    // Reports a script error not yet reported (one raised outside the main script's step, as in a callback) as
    // a failed script's; true when the game ended failed, now or before.
    bool reportFailure();
    // When the frame loop has ended: a failure not yet reported is, and the box shown if it was not.
    void endRun();

private:
    // The report of the script's end (terminal, "error.log", exit status), once per stop.
    void reportEnd();
    void showErrorAndQuit();

    int32_t stopped = 0;
    // The script's report is written once per stop, however many frames show the box.
    int32_t reported = 0;
    int32_t boxShown = 0;
    std::string scriptName = "main.nut";
};

} // namespace Orvane
