/*
 * Tests drive the engine core through its public interface: they push SDL events with
 * SDL_PushEvent, pump messages until a frame is reported, and then check window state, input
 * devices and the messages a window procedure recorded. The Core fixture creates the core, sets
 * name, screen size and display mode, initializes, installs recordingProc, completes startup and
 * pumps two frames before each test; TearDown finalizes and releases it. The fixture and the
 * procedure share g_received, g_core and g_quitOnDestroy because the procedure is a plain function
 * pointer that cannot capture. A few tests create the core themselves to check it before
 * initialize, the timing of controller start and the fixed clock.
 */
#include <kavro/ICore.h>
#include <kavro/IFileSystem.h>
#include <kavro/IInputManager.h>
#include <kavro/IPhysicsRigidBody.h>
#include <kavro/IPhysicsWorld.h>
#include <kavro/IRenderDevice.h>
#include <kavro/ImageCodec.h>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Kavro;

namespace
{

// One recorded call of the window procedure, with its message and both parameters as they arrived.
struct Received
{
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Filled by recordingProc and emptied in SetUp, so each test sees only its own messages.
std::vector<Received> g_received;
ICore* g_core = nullptr;
// Reset to true in every SetUp; while it is true, a WM_DESTROY posts the quit that makes the pump
// return a negative result.
bool g_quitOnDestroy = true;

// Pumps until a frame starts (0) or the pumping ends (-1); 1 when neither came.
int NextFrame(ICore* core)
{
    // Bounded at 1000 pumps so a core that never starts a frame fails the test instead of hanging;
    // a positive result means messages were handled without a frame, so the loop keeps pumping.
    for (int i = 0; i < 1000; ++i)
    {
        const int result = core->pumpMessages();
        if (result <= 0) return result;
    }
    return 1;
}

// A window procedure like the engine's: record, quit on WM_DESTROY, leave the rest to the
// default procedure.
intptr_t recordingProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Recorded before the message is passed on, so g_received keeps dispatch order; several tests
    // index it by position.
    g_received.push_back({message, wParam, lParam});
    if (message == WM_DESTROY && g_quitOnDestroy) g_core->postQuitMessage(0);
    // Passing WM_CLOSE on to the default procedure is what leads to WM_DESTROY;
    // CloseHandledByTheProcedureKeepsRunning returns 0 instead and the window stays.
    return g_core->defWindowProc(window, message, wParam, lParam);
}

class Core : public ::testing::Test
{
protected:
    // Name, screen size and display mode are set before initialize so the window opens with them;
    // OpensTheWindowWithTheGivenNameAndMode checks the results.
    void SetUp() override
    {
        g_received.clear();
        g_quitOnDestroy = true;
        // g_core is set alongside so recordingProc can reach the core for postQuitMessage and
        // defWindowProc.
        core = g_core = CreateKavro();
        ASSERT_NE(core, nullptr);
        core->setWindowName("Test Window");
        core->setScreenSize(640, 360);
        core->setDisplayMode(800, 600, 0, 1);
        ASSERT_GE(core->initialize(), 0);
        core->setFrameRate(0); // tests do not wait for frames
        core->setWindowProc(recordingProc);
        core->completeStartup();
        // Two frames: controllers start once the first one is out.
        drain();
        drain();
        // Messages from the startup frames are dropped so tests that count them, such as the one
        // expecting exactly two posted messages, see none of their own.
        g_received.clear();
    }
    // Runs after every test, including the ones that finalized the core already; g_core is cleared
    // so no later procedure call reaches a released core.
    void TearDown() override
    {
        core->finalize();
        ReleaseKavro();
        g_core = nullptr;
    }

    // Pumps until the pump reports a frame (0) or quit (negative); returns that.
    int drain() { return NextFrame(core); }
    // SDL_PushEvent returns 1 only when the event was queued; 0 means a filter dropped it and a
    // negative value an error, and both fail here.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // Only type, state and scancode are filled; the rest of the event stays zero.
    static SDL_Event key(bool down, SDL_Scancode scancode)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        return e;
    }
    // what is one of the SDL_WINDOWEVENT_* ids; the window id stays 0.
    static SDL_Event window(uint8_t what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
    // True if the message appears anywhere in g_received since the last clear, whatever its
    // position.
    bool received(uint32_t message) const
    {
        for (const Received& r : g_received)
            if (r.message == message) return true;
        return false;
    }

    ICore* core = nullptr;
};

} // namespace

TEST_F(Core, OpensTheWindowWithTheGivenNameAndMode)
{
    // The handle the core hands out is the SDL_Window itself.
    auto* window = static_cast<SDL_Window*>(core->getWindowHandle());
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Test Window");
    core->setWindowName("Renamed");
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Renamed");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(core->isFullScreen(), 0);
    EXPECT_EQ(core->getScreenSize().x, 640);
    // 640 x 360 in 800 x 600 with a fixed aspect: bars above and below.
    EXPECT_EQ(core->getPresentRect(), (Rect2D<int>{0, 75, 800, 450}));
    EXPECT_STREQ(core->getPlatformName(), "Linux");
    EXPECT_EQ(core->getActiveWindow(), core->getWindowHandle());
}

// The window system takes one picture: the large icon, or the small one when the large one does not decode.
TEST_F(Core, WindowIconsAreTakenWhenEitherPictureDecodes)
{
    const std::vector<uint32_t> pixels(16 * 16, 0xFF2040A0u);
    const std::vector<uint8_t> png = EncodePng(16, 16, pixels.data());
    const std::vector<uint8_t> garbage{0x89, 'P', 'N', 'G', 1, 2, 3};
    // With neither picture decoding, and with both empty, the call fails; one decodable picture is
    // enough for success.
    EXPECT_EQ(core->setWindowIcon(garbage, garbage), -1);
    EXPECT_EQ(core->setWindowIcon({}, {}), -1);
    EXPECT_EQ(core->setWindowIcon(png, garbage), 0);
    EXPECT_EQ(core->setWindowIcon(garbage, png), 0);
}

TEST_F(Core, DisplayModeChangesWaitForApply)
{
    // 1 means the requested mode is already in effect, 0 that a change is queued for
    // applyDisplayMode.
    EXPECT_EQ(core->changeDisplayMode(800, 600, 0, 1), 1); // already in effect
    EXPECT_EQ(core->changeDisplayMode(640, 360, 0, 0), 0);
    EXPECT_EQ(core->getPresentRect(), (Rect2D<int>{0, 75, 800, 450})); // not yet
    ASSERT_EQ(core->applyDisplayMode(), 0);
    // After the apply the window is 640 x 360 like the screen, so the present rect fills it with
    // no bars.
    EXPECT_EQ(core->getPresentRect(), (Rect2D<int>{0, 0, 640, 360}));
    EXPECT_EQ(core->changeDisplayMode(640, 360, 0, 0), 1);
    // Anti-aliasing follows the same rule: 1 when already in effect, 0 when changed, and the
    // getter reports the new type at once.
    EXPECT_EQ(core->changeAntiAliasType(Kavro::AntiAliasType::Off), 1);
    EXPECT_EQ(core->changeAntiAliasType(Kavro::AntiAliasType::Samples4), 0);
    EXPECT_EQ(core->getAntiAliasType(), Kavro::AntiAliasType::Samples4);
}

TEST_F(Core, CloseButtonReachesTheProcedureAndQuitFollowsDestroy)
{
    push(window(SDL_WINDOWEVENT_CLOSE));
    // Negative because recordingProc posted the quit when WM_DESTROY came; the window is then no
    // longer active.
    EXPECT_LT(drain(), 0);
    ASSERT_GE(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, WM_CLOSE);
    EXPECT_EQ(g_received[1].message, WM_DESTROY);
    EXPECT_EQ(core->getActiveWindow(), nullptr);
    // The quit is reported once.
    EXPECT_EQ(drain(), 0);
}

TEST_F(Core, CloseHandledByTheProcedureKeepsRunning)
{
    // Replaces recordingProc without calling defWindowProc, so the close is swallowed and no
    // WM_DESTROY follows.
    core->setWindowProc(
        [](void*, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t
        {
            g_received.push_back({message, wParam, lParam});
            return 0; // a script's close callback: the window stays
        });
    push(window(SDL_WINDOWEVENT_CLOSE));
    EXPECT_EQ(drain(), 0);
    EXPECT_TRUE(received(WM_CLOSE));
    EXPECT_FALSE(received(WM_DESTROY));
    EXPECT_NE(core->getActiveWindow(), nullptr);
}

TEST_F(Core, QuitEventAndExitEndThePump)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_LT(drain(), 0);
    // The quit is reported once; the next pump returns to frames.
    EXPECT_EQ(drain(), 0);
    // exit ends pumping at once, with no event needed.
    core->exit();
    EXPECT_LT(core->pumpMessages(), 0);
}

TEST_F(Core, PostedMessagesArriveInOrderBeforeTheQuit)
{
    core->postMessage(core->getWindowHandle(), WM_SETCURSOR, 7, 0);
    core->postMessage(core->getWindowHandle(), WM_USER + 1, 2, 3);
    core->postQuitMessage(0);
    // The first pump dispatches both posted messages and returns positive without a frame; the
    // quit posted after them is reported by the next pump.
    EXPECT_GT(core->pumpMessages(), 0);
    EXPECT_LT(core->pumpMessages(), 0);
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, WM_SETCURSOR);
    EXPECT_EQ(g_received[0].wParam, 7u);
    EXPECT_EQ(g_received[1].message, WM_USER + 1);
    EXPECT_EQ(g_received[1].lParam, 3);
}

TEST_F(Core, FocusLossIsReportedAndReleasesHeldKeys)
{
    IInputManager* input = core->getInputManager();
    IKeyboard* keyboard = input->getKeyboard();
    push(key(true, SDL_SCANCODE_RETURN));
    EXPECT_EQ(drain(), 0);
    // 28 is the code the keyboard reports for the Return scancode pushed above;
    // InjectedKeysBecomeKeyStatesAndKeyMessages pairs 156 with keypad Enter the same way.
    EXPECT_NE(keyboard->getKeyState(28, Kavro::InputReadMode::Held), 0);

    push(window(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(drain(), 0);
    EXPECT_TRUE(received(WM_KILLFOCUS));
    EXPECT_EQ(core->getActiveWindow(), nullptr);
    // Losing focus clears held keys and reports them as let go in that frame.
    EXPECT_EQ(keyboard->getKeyState(28, Kavro::InputReadMode::Held), 0);
    EXPECT_NE(keyboard->isKeyUp(28), 0);

    push(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(drain(), 0);
    EXPECT_EQ(core->getActiveWindow(), core->getWindowHandle());
    keyboard->release();
    input->release();
}

TEST_F(Core, InjectedKeysBecomeKeyStatesAndKeyMessages)
{
    IInputManager* input = core->getInputManager();
    IKeyboard* keyboard = input->getKeyboard();

    push(key(true, SDL_SCANCODE_F2));
    EXPECT_EQ(drain(), 0);
    EXPECT_TRUE(received(WM_KEYDOWN));
    EXPECT_NE(keyboard->getKeyState(0x3C, Kavro::InputReadMode::Held), 0);
    EXPECT_NE(keyboard->getKeyState(0x3C, Kavro::InputReadMode::WentDown), 0); // went down in this frame
    EXPECT_EQ(keyboard->isKeyUp(0x3C), 0);

    EXPECT_EQ(drain(), 0); // a frame later, still held
    EXPECT_NE(keyboard->getKeyState(0x3C, Kavro::InputReadMode::Held), 0);
    EXPECT_EQ(keyboard->getKeyState(0x3C, Kavro::InputReadMode::WentDown), 0);

    push(key(false, SDL_SCANCODE_F2));
    EXPECT_EQ(drain(), 0);
    EXPECT_TRUE(received(WM_KEYUP));
    EXPECT_EQ(keyboard->getKeyState(0x3C, Kavro::InputReadMode::Held), 0);
    EXPECT_NE(keyboard->isKeyUp(0x3C), 0);
    EXPECT_EQ(drain(), 0);
    // isKeyUp is true only in the frame of the release; one frame later it is false again.
    EXPECT_EQ(keyboard->isKeyUp(0x3C), 0);

    // Pressed and let go between two frames: seen down in one frame and up in the next.
    push(key(true, SDL_SCANCODE_KP_ENTER));
    push(key(false, SDL_SCANCODE_KP_ENTER));
    EXPECT_EQ(drain(), 0);
    EXPECT_NE(keyboard->getKeyState(156, Kavro::InputReadMode::Held), 0);
    // Keypad Enter and Return keep separate codes: 156 is held while 28 stays up.
    EXPECT_EQ(keyboard->getKeyState(28, Kavro::InputReadMode::Held), 0);
    EXPECT_EQ(drain(), 0);
    EXPECT_NE(keyboard->isKeyUp(156), 0);
    keyboard->release();
    input->release();
}

TEST_F(Core, InjectedMouseEventsGiveLogicalPositionsAndButtonStates)
{
    IInputManager* input = core->getInputManager();
    IMouse* mouse = input->getMouse();
    // The 640 x 360 screen is shown at y 75..525 of the 800 x 600 window, scale 1.25.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 400;
    motion.motion.y = 300;
    motion.motion.xrel = 25;
    push(motion);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.clicks = 1;
    down.button.x = 400;
    down.button.y = 300;
    push(down);
    EXPECT_EQ(drain(), 0);
    // Screen x = 400 / 1.25 = 320, y = (300 - 75) / 1.25 = 180, and the relative move 25 / 1.25 =
    // 20.
    EXPECT_EQ(mouse->getCursorX(), 320);
    EXPECT_EQ(mouse->getCursorY(), 180);
    EXPECT_EQ(mouse->getMoveX(), 20);
    EXPECT_EQ(mouse->getLeftButtonState(), 1);
    EXPECT_TRUE(received(WM_MOUSEMOVE));
    EXPECT_TRUE(received(WM_LBUTTONDOWN));

    EXPECT_EQ(drain(), 0);
    // Button states step 1 (went down this frame), 2 (held), 3 (released this frame); the pad and
    // touch tests use the same numbers.
    EXPECT_EQ(mouse->getLeftButtonState(), 2);
    EXPECT_EQ(mouse->getMoveX(), 0);

    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    push(up);
    motion.motion.y = 20; // in the bar above the screen
    push(motion);
    EXPECT_EQ(drain(), 0);
    EXPECT_EQ(mouse->getLeftButtonState(), 3);
    // y = 20 lies above the screen's first row at 75, so the cursor reads -1 and counts as
    // outside.
    EXPECT_EQ(mouse->getCursorX(), -1);
    EXPECT_EQ(mouse->isInsideWindow(), 0);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    push(wheel);
    EXPECT_EQ(drain(), 0);
    // The wheel turn shows one frame late: 0 in the frame of the event, 4 in the next, with the
    // previous state still 0.
    EXPECT_EQ(mouse->getWheelState(), 0);
    EXPECT_EQ(drain(), 0);
    EXPECT_EQ(mouse->getWheelState(), 4);
    EXPECT_EQ(mouse->getPreviousWheelState(), 0);
    mouse->release();
    input->release();
}

TEST_F(Core, GameControllersAttachAsPadsWithXInputMasks)
{
    // A virtual controller with every axis and button SDL knows, which SDL treats as a game
    // controller.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(device);
    EXPECT_EQ(drain(), 0); // the device-added event opens pad 0

    IInputManager* input = core->getInputManager();
    IGamepad* gamepad = input->getGamepad();
    SDL_Event button{};
    button.type = SDL_CONTROLLERBUTTONDOWN;
    button.cbutton.which = instance;
    button.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    push(button);
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.which = instance;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    axis.caxis.value = -32767; // pushed away from the player
    push(axis);
    EXPECT_EQ(drain(), 0);
    // 0x1000 is the mask the pad reports for the A button pushed above; the B mask, 0x2000, stays
    // clear.
    EXPECT_EQ(gamepad->getButtonState(0, 0x1000), 1);
    EXPECT_EQ(gamepad->getButtonState(0, 0x2000), 0);
    EXPECT_EQ(gamepad->getButtonState(1, 0x1000), 0); // no second pad
    Vector2D stick;
    // The axis value is flipped: -32767 on left Y reads as +1.0 on the stick.
    EXPECT_FLOAT_EQ(gamepad->getThumbValue(stick, 0, 0).y, 1.0f);

    EXPECT_EQ(drain(), 0);
    EXPECT_EQ(gamepad->getButtonState(0, 0x1000), 2);
    button.type = SDL_CONTROLLERBUTTONUP;
    push(button);
    EXPECT_EQ(drain(), 0);
    EXPECT_EQ(gamepad->getButtonState(0, 0x1000), 3);
    EXPECT_EQ(drain(), 0);
    // After the release frame the button is back to 0.
    EXPECT_EQ(gamepad->getButtonState(0, 0x1000), 0);

    SDL_JoystickDetachVirtual(device);
    EXPECT_EQ(drain(), 0);
    // Detaching the device clears the stick to 0.
    EXPECT_FLOAT_EQ(gamepad->getThumbValue(stick, 0, 0).y, 0.0f);
    gamepad->release();
    input->release();
}

TEST_F(Core, VirtualControllerStatesReachThePadThroughSdlsMapping)
{
    // Raw joystick states go through SDL's controller mapping (events arrive without a focused window:
    // the test environment allows background joystick events).
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(device);
    EXPECT_EQ(drain(), 0);
    // SDL_JoystickFromInstanceID finds only joysticks that are open, so a non-null result shows
    // the core opened the device.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(instance);
    ASSERT_NE(joystick, nullptr) << "the core opens attached controllers";

    IInputManager* input = core->getInputManager();
    IGamepad* gamepad = input->getGamepad();
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1), 0) << SDL_GetError();
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767), 0) << SDL_GetError();
    EXPECT_EQ(drain(), 0);
    EXPECT_EQ(gamepad->getButtonState(0, 0x2000), 1); // XINPUT_GAMEPAD_B
    EXPECT_EQ(gamepad->getButtonState(0, 0x1000), 0);
    Vector2D stick;
    EXPECT_FLOAT_EQ(gamepad->getThumbValue(stick, 0, 0).x, 1.0f);

    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 0), 0);
    EXPECT_EQ(drain(), 0);
    // Without a frame in between, the release goes straight from 1 to 3.
    EXPECT_EQ(gamepad->getButtonState(0, 0x2000), 3);

    SDL_JoystickDetachVirtual(device);
    EXPECT_EQ(drain(), 0);
    gamepad->release();
    input->release();
}

TEST_F(Core, InjectedTouchesBecomeContactsInLogicalPixels)
{
    IInputManager* input = core->getInputManager();
    ITouch* touch = input->getTouch();
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 3;
    finger.tfinger.x = 0.5f; // window 400, 300 -> screen 320, 180
    finger.tfinger.y = 0.5f;
    push(finger);
    EXPECT_EQ(drain(), 0);
    ASSERT_EQ(touch->getContactCount(), 1);
    EXPECT_EQ(touch->getContactState(0), 1);
    IntPair position;
    touch->getContactPosition(position, 0);
    EXPECT_EQ(position.x, 320);
    EXPECT_EQ(position.y, 180);

    finger.type = SDL_FINGERUP;
    push(finger);
    EXPECT_EQ(drain(), 0);
    EXPECT_EQ(touch->getContactState(0), 3);
    EXPECT_EQ(drain(), 0);
    // A lifted contact is gone one frame after it reported 3.
    EXPECT_EQ(touch->getContactCount(), 0);
    touch->release();
    input->release();
}

TEST_F(Core, ShowCursorKeepsTheDisplayCounter)
{
    // The counter starts at 0; each hide lowers it by one and each show raises it, and the new
    // value is returned.
    EXPECT_EQ(core->showCursor(0), -1);
    EXPECT_EQ(core->showCursor(0), -2);
    EXPECT_EQ(core->showCursor(1), -1);
    EXPECT_EQ(core->showCursor(1), 0);
    EXPECT_EQ(core->showCursor(1), 1);
    core->setCursor(IDC_HAND); // no cursors offscreen: must simply not fail
    core->setCursor(IDC_ARROW);
}

TEST_F(Core, SystemInformationNamesThisMachine)
{
    // Pointers to member functions let one loop check all eight lines; each returns its text
    // length.
    int (ICore::*lines[])(char*, int) = {
        &ICore::getSystemInfo1, &ICore::getSystemInfo2, &ICore::getSystemInfo3, &ICore::getSystemInfo4,
        &ICore::getSystemInfo5, &ICore::getSystemInfo6, &ICore::getSystemInfo7, &ICore::getSystemInfo8};
    for (auto line : lines)
    {
        char buffer[1024];
        const int length = (core->*line)(buffer, sizeof buffer);
        EXPECT_GT(length, 0);
        // The returned length must equal the length up to the first NUL, so the buffer is
        // terminated and nothing is counted past it.
        EXPECT_EQ(int(std::string(buffer).size()), length);
    }
    char buffer[1024];
    core->getSystemInfo1(buffer, sizeof buffer);
    EXPECT_NE(std::string(buffer).find("Linux"), std::string::npos) << buffer;
    core->getSystemInfo3(buffer, sizeof buffer);
    EXPECT_NE(std::string(buffer).find(" MB"), std::string::npos) << buffer;
    // Headless, the graphics lines name the device that draws: the surfaceless context.
    core->getSystemInfo4(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer).find("no OpenGL"), std::string::npos) << buffer;
    core->getSystemInfo7(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer).find("not available"), std::string::npos) << buffer;
    EXPECT_NE(std::string(buffer).find("Core Profile"), std::string::npos) << buffer;
}

TEST_F(Core, FileSystemIsMadeOnceAndSharedWithGetFileSystem)
{
    // No file system exists until createFileSystem makes one; later calls return that same object
    // with a new reference.
    EXPECT_EQ(core->getFileSystem(), nullptr);
    IFileSystem* first = core->createFileSystem();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(core->getFileSystem(), first);
    IFileSystem* second = core->createFileSystem();
    EXPECT_EQ(second, first);
    second->release();
    first->release(); // the core still holds its own
    // With both callers' references released, the one left is the core's own.
    EXPECT_EQ(core->getFileSystem()->getRefCount(), 1);
}

TEST_F(Core, RenderDeviceIsMadeOnceOverTheCoreScreen)
{
    IRenderDevice* device = core->getRenderDevice();
    ASSERT_NE(device, nullptr); // headless without a display
    // Each getRenderDevice call returns the same device and adds a reference, so this one is
    // released at once and the first at the end.
    IRenderDevice* again = core->getRenderDevice();
    EXPECT_EQ(again, device);
    again->release();
    ASSERT_GE(device->beginFrame(), 0);
    const uint32_t black = 0xFF000000;
    EXPECT_GE(device->clear(1, &black), 0);
    EXPECT_GE(device->endFrame(), 0);
    device->release();
}

TEST_F(Core, EachPhysicsWorldIsNewAndSimulates)
{
    IPhysicsWorld* first = core->createPhysicsWorld();
    IPhysicsWorld* second = core->createPhysicsWorld();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(second, first);
    // Unlike the file system and render device, each call makes a new world, starting with one
    // reference.
    EXPECT_EQ(first->getRefCount(), 1);
    IPhysicsRigidBody* ball = first->createSphere(1.0f, {0, 1, 0}, 0.5f, Matrix4x4());
    EXPECT_EQ(first->step(1.0f / 60.0f), 1);
    // After one step of 1/60 s the sphere placed at y = 1 is already lower.
    EXPECT_LT(ball->getPosition().y, 1.0f);
    ball->release();
    second->release();
    first->release();
}

TEST_F(Core, RenderDeviceHeldPastFinalizeHasNoContextLeft)
{
    IRenderDevice* device = core->getRenderDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_GE(device->beginFrame(), 0);
    // The core is finalized while the test still holds a reference to the device.
    core->finalize();
    // The context went with the core; the device only answers failures until it is released.
    EXPECT_LT(device->beginFrame(), 0);
    EXPECT_EQ(device->createRenderTexture(8, 8, 4, 0, 0, 0), nullptr);
    device->release();
}

TEST(CoreBeforeInitialize, AnswersSystemInformationAndLeavesNoWindowSystemRunning)
{
    // The launcher asks for the information before the core opens its window.
    ICore* core = CreateKavro();
    char buffer[256];
    EXPECT_GT(core->getSystemInfo5(buffer, sizeof buffer), 0);
    EXPECT_GT(core->getSystemInfo4(buffer, sizeof buffer), 0);
    // SDL's video subsystem starts only with initialize, so asking for system information opens no
    // window system.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(core->getWindowHandle(), nullptr);
    EXPECT_EQ(core->getActiveWindow(), nullptr);
    core->finalize();
    ReleaseKavro();
}

// Scanning for controllers is no part of the way to the first frame: they start once it is out.
TEST(CoreStart, ControllersStartOnceTheFirstFrameIsOut)
{
    ICore* core = CreateKavro();
    core->setScreenSize(64, 64);
    ASSERT_GE(core->initialize(), 0);
    core->setFrameRate(0);
    core->completeStartup();
    const auto nextFrame = [&] { return NextFrame(core); };
    // completeStartup alone does not start controllers.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    ASSERT_EQ(nextFrame(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "started before the first frame";
    ASSERT_EQ(nextFrame(), 0);
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    core->finalize();
    // finalize shuts the controller subsystem down again.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    ReleaseKavro();
}

TEST_F(Core, ClockAndFrameRate)
{
    const uint32_t before = core->getMilliTime();
    SDL_Delay(20);
    const uint32_t elapsed = core->getMilliTime() - before;
    EXPECT_GE(elapsed, 20u);
    EXPECT_GT(core->getSystemTime(), 1600000000000ull); // after 2020, in milliseconds
    EXPECT_EQ(core->setFrameRate(30), 0);
    EXPECT_EQ(core->getFrameRate(), 30);
}

// Under the fixed clock a frame is 1000/60 ms on both clocks, however long it really took.
TEST(CoreFixedClock, BothClocksMoveOneFrameAtATime)
{
    // Set only around CreateKavro, so the clock is chosen when the core is made and later tests
    // run without it.
    ASSERT_EQ(setenv("KAVRO_FIXED_CLOCK", "1", 1), 0);
    ICore* core = CreateKavro();
    unsetenv("KAVRO_FIXED_CLOCK");
    ASSERT_NE(core, nullptr);
    core->setScreenSize(64, 64);
    ASSERT_GE(core->initialize(), 0);
    core->completeStartup();
    const auto nextFrame = [&] { return NextFrame(core); };
    ASSERT_EQ(nextFrame(), 0);
    const uint32_t milli = core->getMilliTime();
    const uint64_t date = core->getSystemTime();
    EXPECT_GT(date, 1600000000000ull);
    for (int frame = 0; frame < 6; ++frame)
    {
        SDL_Delay(30);
        ASSERT_EQ(nextFrame(), 0);
    }
    // Six frames of 1000 / 60 ms give 6 x 16.67 = 100 ms, although about 180 ms really passed in
    // the 30 ms delays.
    EXPECT_EQ(core->getMilliTime() - milli, 100u);
    EXPECT_EQ(core->getSystemTime() - date, 100u);
    core->finalize();
    ReleaseKavro();
}
