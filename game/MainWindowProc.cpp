/*
 * Routes the main window's messages. mainWindowProc handles destroy, focus loss and cursor
 * requests itself, drops the messages isSwallowed lists, and passes the rest to the top task, or
 * to the core's default procedure when there is no task. frameHook resets the application's
 * key-release state each time it is called.
 */
#include "MainWindowProc.h"

#include "app/CApp.h"
#include "core/CTask.h"

#include <kavro/ICore.h>
#include <kavro/WindowMessage.h>

namespace Orvane
{

namespace
{

bool isSwallowed(uint32_t message)
{
    switch (message)
    {
    case Kavro::WM_SYSKEYDOWN:
    case Kavro::WM_MOUSEMOVE:
    case Kavro::WM_LBUTTONDOWN:
    case Kavro::WM_LBUTTONUP:
    case Kavro::WM_RBUTTONDOWN:
    case Kavro::WM_RBUTTONUP:
        return true;
    default:
        return false;
    }
}

void setCursorKind(Kavro::ICore& core, uintptr_t kind)
{
    // Only kinds 1 and 7 are mapped; any other kind leaves the cursor as it is.
    if (kind == 1) core.setCursor(Kavro::IDC_ARROW);
    else if (kind == 7) core.setCursor(Kavro::IDC_HAND);
}

intptr_t forward(CApp& app, void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (CTask* top = app.getTopTask()) return top->windowProc(window, message, wParam, lParam);
    return app.getCore()->defWindowProc(window, message, wParam, lParam);
}

} // namespace

intptr_t mainWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    CApp* app = CApp::get();
    // Before the application exists, or once it is set to null, every message gets 0.
    if (!app || !app->getCore()) return 0;
    switch (message)
    {
    case Kavro::WM_DESTROY:
        // The quit is posted first, and the top task still receives WM_DESTROY.
        app->getCore()->postQuitMessage(0);
        return forward(*app, window, message, wParam, lParam);
    case Kavro::WM_KILLFOCUS:
        app->hasFocus = 0;
        // Focus loss is not passed on to the top task.
        return 0;
    case Kavro::WM_SETCURSOR:
        setCursorKind(*app->getCore(), wParam);
        return 0;
    default:
        if (isSwallowed(message)) return 0;
        return forward(*app, window, message, wParam, lParam);
    }
}

int frameHook()
{
    if (CApp* app = CApp::get()) app->resetOnKeyRelease();
    return 0;
}

} // namespace Orvane
