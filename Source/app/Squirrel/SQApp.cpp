/*
 * Implements the script-facing SQApp methods. Each one finds the running application through
 * CApp::get, or the task through getTask, and answers a neutral value (0, -1, an empty string or a
 * zero vector) when that object or the device it needs is absent. Pair answers are set as two
 * script results rather than returned. Settings calls store into the application's system state;
 * only setFullScreen, applySystemConfig and applyPresetConfig also mark applyRequested.
 * registerClass lists the methods that scripts can call.
 */
#include "app/Squirrel/SQApp.h"

#include "app/CApp.h"
#include "core/CAppSystemState.h"
#include "core/CSoundGroup.h"
#include "core/CSoundManager.h"
#include "core/CSoundTypeVolume.h"
#include "core/CTask.h"
#include "particle/ParticleCaches.h"
#include "particle/Squirrel/ParticleTable.h"
#include "script/CSquirrel.h"
#include "script/SqPlus.h"
#include "script/Squirrel/CTaskCallbackFunctionCall.h"
#include "script/Squirrel/ScriptColour.h"
#include "script/Squirrel/ScriptResults.h"
#include "sprite/ReleaseHeld.h"
#include "text/CFont.h"
#include "text/CFontPool.h"

#include <kavro/ICore.h>
#include <kavro/IFileSystem.h>
#include <kavro/IGamepad.h>
#include <kavro/IKeyboard.h>
#include <kavro/IMouse.h>
#include <kavro/ISoundDevice.h>
#include <kavro/ITouch.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>
#include <kavro/Ref.h>
#include <kavro/Wpk2Format.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Orvane::Squirrel
{

namespace
{

// The length mount receives when there is no key; it is a named object because mount takes the
// length by pointer.
constexpr uint32_t noKeyLength = 0;

CApp* application()
{
    return CApp::get();
}

// Null when either the application or its core is missing, so the callers need only one test.
Kavro::ICore* applicationCore()
{
    CApp* app = application();
    return app ? app->getCore() : nullptr;
}

// The record that the setConfig_ and getConfig_ methods write and read; null when there is no
// application.
CAppSystemState* settings()
{
    CApp* app = application();
    return app ? app->systemState : nullptr;
}

// Answers a pair as two script results, x then y, instead of a return value.
void setVectorResult(HSQUIRRELVM vm, float x, float y)
{
    SetScriptResults(vm, {x, y});
}

// Integer pairs widen to float: {3, 4} answers 3.0 and 4.0.
void setVectorResult(HSQUIRRELVM vm, const Kavro::IntPair& pair)
{
    setVectorResult(vm, float(pair.x), float(pair.y));
}

// Easing indexes come from scripts as signed integers and are read unsigned: negative ones are out
// of range too.
int32_t scriptCurve(int curve)
{
    // For example, -1 read unsigned is 4294967295, which is above 60, so it falls back to curve 0;
    // 60 itself is kept.
    return uint32_t(curve) <= 60u ? curve : 0;
}

float clampVolume(float volume)
{
    // Clamps into 0..1: -0.5 gives 0, 1.5 gives 1 and 0.3 stays. A NaN fails both tests and comes
    // back unchanged.
    return volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

// Whole milliseconds of a script's float time, the fraction dropped.
uint32_t scriptMilliseconds(float time)
{
    return toWholeMilliseconds(time);
}

// The one key size accepted without a refusal text; 64 hex digits decode to it.
constexpr size_t ArchiveKeyBytes = 32;
// The shared tail of every key message, so parseKeyText and unsaidMountRefusal state the same
// rule.
const std::string KeyRule = "a key is 64 upper-case hexadecimal digits (0-9, A-F: 32 bytes), or \"\" for "
                            "the engine's own key";

// Only upper-case digits count: 'a' gives -1 just as 'G' does, so a lower-case key is refused.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The key bytes of a text of upper-case hexadecimal digits; a text of odd length gives no key at all (the
// engine's own), as "" does. False for a text that holds any other character, whatever its length, with why
// in words (the key's own digits are not shown: the key is the game's).
bool parseKeyText(const char* text, std::vector<uint8_t>& key, std::string& refusal)
{
    // Cleared first, so a refused or odd-length text leaves an empty key rather than bytes from an
    // earlier call.
    key.clear();
    const size_t length = std::strlen(text);
    // Every character is checked before the length, so a text with a bad character is refused even
    // when its length is odd.
    for (size_t i = 0; i < length; ++i)
        if (hexDigit(text[i]) < 0)
        {
            // Positions are 1-based: "12X4" reports "X" at character 3 of 4.
            refusal = "its key holds " + Kavro::QuotedName(std::string(1, text[i])) + " at character " +
                      std::to_string(i + 1) + " of " + std::to_string(length) + ", and " + KeyRule;
            return false;
        }
    // An odd length returns true with an empty key, which mountFile sends as no key; 63 digits
    // therefore mount with the engine's own key.
    if (length % 2 != 0)
        return true;
    // Each pair of digits makes one byte, high digit first: "A5" gives 0xA5.
    for (size_t i = 0; i < length; i += 2)
        key.push_back(uint8_t(hexDigit(text[i]) << 4 | hexDigit(text[i + 1])));
    // A wrong even length still returns true with its bytes kept. The refusal only makes mountFile
    // report it, and the mount then runs with that key; 62 digits give 31 bytes.
    if (!key.empty() && key.size() != ArchiveKeyBytes)
        refusal = "its key is " + Kavro::CountOf(length, "hexadecimal digit", "hexadecimal digits") + " (" +
                  Kavro::CountOf(key.size(), "byte", "bytes") + "), and " + KeyRule;
    return true;
}

// Why the file system refused a mount when it says nothing of it itself; empty when it said why.
std::string unsaidMountRefusal(Kavro::IFileSystem& files, const char* archive, int result, size_t keyDigits)
{
    // A file that is not there is no failure to the file system, whose start mounts every archive a game may
    // have; a script asked for this one.
    if (result == -Kavro::Wpk2::OpenFailed || (result == -Kavro::Wpk2::BadArgument && !*archive))
        return files.explainUnopenedArchive(archive);
    // Results arrive as negated codes, so each one is compared with the minus of its Wpk2
    // constant.
    if (result == -Kavro::Wpk2::AlreadyMounted)
        return "an archive of that name is mounted already (unmountFile lets it go)";
    // The file system named what it found wrong; a key one digit short looks like a wrong key there.
    if (result == -Kavro::Wpk2::BadFormat && keyDigits % 2 != 0)
        return "its key is " + Kavro::CountOf(keyDigits, "hexadecimal digit", "hexadecimal digits") +
               ", an odd number, which stands for the engine's own key, and that key does not open it; " +
               KeyRule;
    // Empty for every other failure, which the file system has named itself, so mountFile adds
    // nothing.
    return {};
}

// Builds a new script array in the vector's order; an empty vector gives an empty array.
SquirrelObject stringArray(HSQUIRRELVM vm, const std::vector<std::string>& strings)
{
    SquirrelObject array = NewArray(vm, 0);
    for (const std::string& text : strings)
    {
        SquirrelObject value;
        value.SetByValue(vm, text.c_str());
        array.ArrayAppend(value);
    }
    return array;
}

} // namespace

// ---- Time ----

float SQApp::getFrameSpeed()
{
    CApp* app = application();
    return app ? app->frameSpeed : 0.0f;
}

int SQApp::getMilliTime()
{
    Kavro::ICore* core = applicationCore();
    // The core's milliseconds read as int; 0 without a core.
    return core ? int(core->getMilliTime()) : 0;
}

int SQApp::getSystemTime()
{
    Kavro::ICore* core = applicationCore();
    // Only the low 32 bits of the engine's time are kept, then read as int, so values from 2^31 up
    // come back negative.
    return core ? int(uint32_t(core->getSystemTime())) : 0;
}

// ---- Input ----

void SQApp::getCursorPosition(HSQUIRRELVM vm)
{
    // Without a task or mouse the answer is (-1, -1), not the zero vector that the move and touch
    // getters answer.
    Kavro::IMouse* mouse = getTask() ? getTask()->getMouse(0) : nullptr;
    if (!mouse)
        return setVectorResult(vm, -1.0f, -1.0f);
    setVectorResult(vm, float(mouse->getCursorX()), float(mouse->getCursorY()));
}

void SQApp::setCursorPosition(int x, int y)
{
    if (Kavro::IMouse* mouse = getTask() ? getTask()->getMouse(0) : nullptr)
        mouse->setCursorPosition(Kavro::IntPair{x, y});
}

int SQApp::isKeyDown(int key, int interval)
{
    // Reads the key in Held mode with the script's interval passed unsigned; 0 without a task.
    return getTask() ? getTask()->isKeyDown(key, Kavro::InputReadMode::Held, uint32_t(interval)) : 0;
}

int SQApp::isKeyUp(int key)
{
    return getTask() ? getTask()->isKeyUp(key) : 0;
}

int SQApp::getKeyState(int key)
{
    // Keyboard 0 only; the device's raw key state, or 0 without one.
    Kavro::IKeyboard* keyboard = getTask() ? getTask()->getKeyboard(0) : nullptr;
    return keyboard ? keyboard->getKeyState(key) : 0;
}

int SQApp::getMouseButtonStateL()
{
    // Every mouse, touch and gamepad query here uses device 0 of the task.
    Kavro::IMouse* mouse = getTask() ? getTask()->getMouse(0) : nullptr;
    return mouse ? mouse->getLeftButtonState() : 0;
}

int SQApp::getMouseButtonStateR()
{
    Kavro::IMouse* mouse = getTask() ? getTask()->getMouse(0) : nullptr;
    return mouse ? mouse->getRightButtonState() : 0;
}

int SQApp::getMouseWheelState()
{
    constexpr int noWheel = 4;
    Kavro::IMouse* mouse = getTask() ? getTask()->getMouse(0) : nullptr;
    return mouse ? mouse->getWheelState() : noWheel;
}

void SQApp::getMouseMove(HSQUIRRELVM vm)
{
    Kavro::IMouse* mouse = getTask() ? getTask()->getMouse(0) : nullptr;
    if (!mouse)
        return setVectorResult(vm, 0.0f, 0.0f);
    setVectorResult(vm, float(mouse->getMoveX()), float(mouse->getMoveY()));
}

int SQApp::getTouchContactNum()
{
    // The index selects a contact on touch device 0; without that device every index answers 0.
    Kavro::ITouch* touch = getTask() ? getTask()->getTouch(0) : nullptr;
    return touch ? touch->getContactCount() : 0;
}

int SQApp::getTouchState(int index)
{
    Kavro::ITouch* touch = getTask() ? getTask()->getTouch(0) : nullptr;
    return touch ? touch->getContactState(index) : 0;
}

int SQApp::isTouchMoving(int index)
{
    Kavro::ITouch* touch = getTask() ? getTask()->getTouch(0) : nullptr;
    return touch ? touch->isContactMoving(index) : 0;
}

void SQApp::getTouchMove(HSQUIRRELVM vm, int index)
{
    // Starts at zero, so the answer is (0, 0) without a touch device.
    Kavro::IntPair move{0, 0};
    if (Kavro::ITouch* touch = getTask() ? getTask()->getTouch(0) : nullptr)
        touch->getContactMove(move, index);
    setVectorResult(vm, move);
}

void SQApp::getTouchPosition(HSQUIRRELVM vm, int index)
{
    Kavro::IntPair position{0, 0};
    if (Kavro::ITouch* touch = getTask() ? getTask()->getTouch(0) : nullptr)
        touch->getContactPosition(position, index);
    setVectorResult(vm, position);
}

int SQApp::getTouchTime(int index)
{
    Kavro::ITouch* touch = getTask() ? getTask()->getTouch(0) : nullptr;
    return touch ? touch->getContactTime(index) : 0;
}

void SQApp::getTouchVelocity(HSQUIRRELVM vm, int index)
{
    Kavro::Vector2D velocity(0.0f, 0.0f);
    if (Kavro::ITouch* touch = getTask() ? getTask()->getTouch(0) : nullptr)
        touch->getContactVelocity(velocity, index);
    setVectorResult(vm, velocity.x, velocity.y);
}

void SQApp::clearTouchInput()
{
    if (Kavro::ITouch* touch = getTask() ? getTask()->getTouch(0) : nullptr)
        touch->clearInput();
}

int SQApp::isButtonDown(int pad, int mask, int interval)
{
    // Checks that gamepad device 0 exists first, then asks the task itself with the script's pad
    // index, in Held mode.
    if (!getTask() || !getTask()->getGamepad(0))
        return 0;
    return getTask()->isButtonDown(pad, mask, Kavro::InputReadMode::Held, uint32_t(interval));
}

int SQApp::getGamepadButtonState(int pad, int mask)
{
    Kavro::IGamepad* gamepad = getTask() ? getTask()->getGamepad(0) : nullptr;
    return gamepad ? gamepad->getButtonState(pad, mask) : 0;
}

float SQApp::getGamepadTriggerValue(int pad, int trigger)
{
    Kavro::IGamepad* gamepad = getTask() ? getTask()->getGamepad(0) : nullptr;
    return gamepad ? gamepad->getTriggerValue(pad, trigger) : 0.0f;
}

void SQApp::getGamepadThumbValue(HSQUIRRELVM vm, int pad, int stick)
{
    Kavro::Vector2D value(0.0f, 0.0f);
    if (Kavro::IGamepad* gamepad = getTask() ? getTask()->getGamepad(0) : nullptr)
        gamepad->getThumbValue(value, pad, stick);
    setVectorResult(vm, value.x, value.y);
}

void SQApp::setGamepadVibration(int pad, float value, int second)
{
    if (Kavro::IGamepad* gamepad = getTask() ? getTask()->getGamepad(0) : nullptr)
        gamepad->setVibration(pad, value, float(uint32_t(second)));
}

// ---- Textures and fonts ----

int SQApp::loadTexture(const char* name)
{
    // Any non-negative result from the task becomes 1; a negative result, or no task, becomes 0.
    return getTask() && getTask()->loadTexture(name) >= 0 ? 1 : 0;
}

void SQApp::unloadTexture(const char* name)
{
    // Does nothing without a task.
    if (getTask())
        getTask()->unloadTexture(name);
}

int SQApp::loadFont(const char* name, const char* path)
{
    CApp* app = application();
    // Answers 0 without an application or a font pool, and 1 only when the pool's result is
    // non-negative.
    if (!app || !app->fontPool)
        return 0;
    constexpr uint32_t scriptFont = 0; // kept until unloaded or reset
    return app->fontPool->loadFont(name, path, scriptFont) >= 0 ? 1 : 0;
}

int SQApp::loadSystemFont(const char* name, const char* face, int size, int weight, int charset, int vertical,
                          int option)
{
    CApp* app = application();
    if (!app || !app->fontPool)
        return 0;
    constexpr uint32_t scriptFont = 0;
    // The pool takes size, weight, charset, vertical, option and the keep flag before the name and
    // face, which is not the script's order.
    return app->fontPool->loadSystemFont(size, weight, charset, vertical, option, scriptFont, name, face) >= 0 ? 1
                                                                                                               : 0;
}

void SQApp::clearFontCache(const char* name)
{
    CApp* app = application();
    if (!app || !app->fontPool)
        return;
    // A name the pool does not know is ignored.
    if (CFont* font = app->fontPool->lookup(name))
        font->clearGlyphCache();
}

void SQApp::unloadFont(const char* name)
{
    CApp* app = application();
    if (!app || !app->fontPool)
        return;
    // Looked up by iterator, so the same entry can be released and then erased without a second
    // search.
    const auto entry = app->fontPool->find(name);
    if (entry == app->fontPool->fonts.end())
        return;
    // Released before the erase, while entry->second is still reachable through the iterator.
    releaseHeld(entry->second);
    app->fontPool->eraseFont(entry);
}

// ---- Cursor ----

void SQApp::showCursor(int show)
{
    Kavro::ICore* core = applicationCore();
    if (!core)
        return;
    if (show)
    {
        // A show whose result is above 0 is followed at once by a hide; a hide whose result is
        // below -1 is undone by a show. Repeated calls therefore stop at those two bounds instead
        // of going past them.
        if (core->showCursor(1) > 0)
            core->showCursor(0);
    }
    else if (core->showCursor(0) < -1)
    {
        core->showCursor(1);
    }
}

void SQApp::setCursor(int kind)
{
    // Only stored on the application; getCursor reads the same field back.
    if (CApp* app = application())
        app->cursorKind = kind;
}

int SQApp::getCursor()
{
    CApp* app = application();
    return app ? app->cursorKind : 0;
}

// ---- Screen fades ----

void SQApp::fadeoutScreen(int duration)
{
    // Passes the default ColourBytes, with the two flags set the other way round from fadeoutColor
    // below.
    if (CApp* app = application())
        app->fadeoutColor(uint32_t(duration), 0, ColourBytes{}, 1);
}

void SQApp::fadeoutColor(int duration, float red, float green, float blue)
{
    CApp* app = application();
    if (!app)
        return;
    // The three floats become the colour through opaqueScriptColour, and the duration goes through
    // as unsigned.
    app->fadeoutColor(uint32_t(duration), 1, opaqueScriptColour(red, green, blue), 0);
}

// ---- Particles ----

SquirrelObject SQApp::getParticleNameList(HSQUIRRELVM vm, const char* fileName)
{
    std::vector<std::string> names;
    // Names are returned in the order they are listed; if none are listed, the array is empty.
    Particle::listParticleNames(fileName, names);
    return stringArray(vm, names);
}

SquirrelObject SQApp::getParticleFileList(HSQUIRRELVM vm)
{
    std::vector<std::string> files;
    Particle::listParticleFiles(files);
    return stringArray(vm, files);
}

SquirrelObject SQApp::getParticleParameter(HSQUIRRELVM vm, const char* name)
{
    return Particle::makeParticleParameterTable(vm, Particle::loadParticleParameter(application(), name));
}

// ---- Task and window ----

int SQApp::callTask(const char* name)
{
    // The task switch decides: a task may still be registered before it comes.
    if (CApp* app = application())
        app->requestedTaskName = name;
    // Always 0, because the name is only stored; a second call before the switch replaces the
    // first name.
    return 0;
}

int SQApp::setWindowTitle(const char* title)
{
    CApp* app = application();
    // -1 without an application; otherwise whatever CApp answers.
    return app ? app->setWindowTitle(title) : -1;
}

// ---- Mounts ----

int SQApp::mountFile(const char* archive, const char* keyText)
{
    Kavro::ICore* core = applicationCore();
    Kavro::IFileSystem* files = core ? core->getFileSystem() : nullptr;
    std::vector<uint8_t> key;
    std::string refusal;
    const bool parsed = parseKeyText(keyText, key, refusal);
    // A refusal can come with parsed true (a key of the wrong size); it is reported here, and the
    // mount still runs.
    if (!refusal.empty())
        Kavro::ReportFailure("cannot mount " + Kavro::QuotedName(archive), refusal);
    // A bad character stops here before the file system is asked, and so does a missing file
    // system, both with -1.
    if (!parsed || !files)
        return -1;
    const uint32_t keyLength = uint32_t(key.size());
    // An empty key goes as a null pointer with length 0; otherwise the decoded bytes go with their
    // count, so 64 digits send 32 bytes.
    const int result =
        files->mount(archive, key.empty() ? nullptr : key.data(), key.empty() ? &noKeyLength : &keyLength);
    // Only a failure the file system left unexplained is reported here. The raw text length is
    // passed because the decoded key is empty for odd lengths.
    if (result < 0)
        if (const std::string why = unsaidMountRefusal(*files, archive, result, std::strlen(keyText));
            !why.empty())
            Kavro::ReportFailure("cannot mount " + Kavro::QuotedName(archive), why);
    // The file system's result goes back unchanged, negative on failure.
    return result;
}

int SQApp::unmountFile(const char* archive)
{
    Kavro::ICore* core = applicationCore();
    Kavro::IFileSystem* files = core ? core->getFileSystem() : nullptr;
    // -1 without a file system; otherwise its result.
    return files ? files->unmount(archive) : -1;
}

int SQApp::isMounted(const char* archive)
{
    Kavro::ICore* core = applicationCore();
    Kavro::IFileSystem* files = core ? core->getFileSystem() : nullptr;
    return files ? files->isMounted(archive) : 0;
}

// ---- Sound files ----

int SQApp::injectSoundFile(const char* name)
{
    CApp* app = application();
    // -1 without an application or sound device; otherwise the device's result.
    return app && app->soundDevice ? app->soundDevice->injectFile(name) : -1;
}

int SQApp::ejectSoundFile(const char* name)
{
    CApp* app = application();
    return app && app->soundDevice ? app->soundDevice->ejectFile(name) : -1;
}

// ---- Display ----

int SQApp::setFullScreen(int mode)
{
    CAppSystemState* state = settings();
    // Only a change marks applyRequested, so asking for the current mode again requests nothing; 0
    // is returned either way.
    if (state && state->fullScreen != uint32_t(mode))
    {
        state->fullScreen = uint32_t(mode);
        state->applyRequested = 1;
    }
    return 0;
}

int SQApp::isFullScreen()
{
    // Asks the core for its live mode, while getConfig_FullScreen answers the stored setting, so
    // the two can differ.
    Kavro::ICore* core = applicationCore();
    return core ? core->isFullScreen() : 0;
}

int SQApp::setFrameRate(int fps)
{
    Kavro::ICore* core = applicationCore();
    // -1 without a core; otherwise the core's result.
    return core ? core->setFrameRate(fps) : -1;
}

int SQApp::getFrameRate()
{
    Kavro::ICore* core = applicationCore();
    return core ? core->getFrameRate() : 0;
}

void SQApp::setMaxFrameTime(float ms)
{
    CApp* app = application();
    // A negative cap locks the value: once frameTimeCap is below 0, later calls change nothing.
    if (!app || app->frameTimeCap < 0.0f)
        return;
    // A negative ms sets that lock; otherwise the cap only grows. With a cap of 33, ms 16 leaves
    // 33 and ms 50 gives 50.
    app->frameTimeCap = ms < 0.0f ? ms : std::max(app->frameTimeCap, ms);
}

// ---- Files ----

int SQApp::createDirectory(const char* path)
{
    CApp* app = application();
    // 0 without an application or file system.
    return app && app->fileSystem ? app->fileSystem->createDirectory(path) : 0;
}

SquirrelObject SQApp::getFileTime(HSQUIRRELVM vm, const char* path)
{
    Kavro::FileTime time{};
    CApp* app = application();
    // time starts zeroed, so without an application or file system every field is still filled,
    // from zeros.
    const int exists = app && app->fileSystem ? app->fileSystem->getFileTime(path, &time) : 0;
    SquirrelObject table = NewTable(vm);
    table.SetValue("is_exist", SQInteger(exists));
    table.SetValue("year", SQInteger(time.year));
    // The month is held 0-based and answered 1-based, so a zeroed time reports month 1.
    table.SetValue("month", SQInteger(time.month + 1));
    table.SetValue("day", SQInteger(time.day));
    table.SetValue("weekday", SQInteger(time.weekday));
    table.SetValue("hour", SQInteger(time.hour));
    table.SetValue("min", SQInteger(time.minute));
    table.SetValue("sec", SQInteger(time.second));
    return table;
}

// ---- System ----

const char* SQApp::getPlatformName()
{
    Kavro::ICore* core = applicationCore();
    const char* name = core ? core->getPlatformName() : nullptr;
    // A null name from the core becomes an empty string, so scripts always get a string here.
    return name ? name : "";
}

const char* SQApp::getProductName()
{
    CApp* app = application();
    return app ? app->getName().c_str() : "";
}

int SQApp::createPhysicsWorld(int id)
{
    CApp* app = application();
    // -1 without an application; otherwise CApp's result.
    return app ? app->createPhysicsWorld(id) : -1;
}

int SQApp::deletePhysicsWorld(int id)
{
    CApp* app = application();
    return app ? app->deletePhysicsWorld(id) : -1;
}

void SQApp::exit()
{
    CApp* app = application();
    if (!app)
        return;
    // The top task's close handler is cleared before the core is asked to exit, so a callback set
    // by setCloseCallback is no longer on that task.
    if (CTask* top = app->getTopTask())
        top->setCloseHandler(nullptr);
    if (Kavro::ICore* core = app->getCore())
        core->exit();
}

int SQApp::showMessageBox(const char* caption, const char* text, int flags)
{
    CApp* app = application();
    // 0 without an application; the flags pass through unsigned.
    return app ? app->showMessageBox(caption, text, uint32_t(flags)) : 0;
}

// ---- Sound groups ----

void SQApp::defineSoundGroup(const char* name)
{
    CApp* app = application();
    // Does nothing without an application or sound manager.
    if (app && app->soundManager)
        app->soundManager->defineSoundGroup(name);
}

void SQApp::setSoundTypeVolume(int type, float volume, float time, int curve)
{
    CApp* app = application();
    if (!app || !app->soundManager)
        return;
    CSoundTypeVolume* entry = app->soundManager->getTypeVolume(uint32_t(type));
    // The change starts from the entry's current value toward the clamped target, with the whole
    // milliseconds and a checked curve: at 0.4, a volume of 1 over 500 ms moves from 0.4.
    entry->volume.set(entry->volume.value, clampVolume(volume), scriptMilliseconds(time), scriptCurve(curve));
    // A volume that lands at once still has to reach the type's sounds in the next step.
    if (time <= 0.0f)
        entry->running = 1;
}

void SQApp::setSoundGroupVolume(const char* group, float volume, float time, int curve)
{
    CApp* app = application();
    CSoundGroup* entry = app && app->soundManager ? app->soundManager->findSoundGroup(group) : nullptr;
    if (!entry)
        return;
    entry->volume.set(entry->volume.value, clampVolume(volume), scriptMilliseconds(time), scriptCurve(curve));
    // Unlike the type volume, a group is marked running for every change, timed or not.
    entry->running = 1;
}

// ---- Close callback ----

void SQApp::setCloseCallback(HSQUIRRELVM vm, const SquirrelObject& function)
{
    CApp* app = application();
    CTask* top = app ? app->getTopTask() : nullptr;
    // Without a top task, the function is not kept anywhere.
    if (!top)
        return;
    // A null function clears the handler; this is how a script removes its callback.
    if (function.IsNull())
    {
        top->setCloseHandler(nullptr);
        return;
    }
    const auto handler =
        Kavro::Ref<CTaskCallbackFunctionCall>::adopt(new CTaskCallbackFunctionCall(CSquirrel::of(vm), function));
    top->setCloseHandler(handler.get());
}

// ---- Settings record ----

int SQApp::saveSystemConfig()
{
    CApp* app = application();
    // -1 without an application; otherwise CApp's result.
    return app ? app->saveSystemState() : -1;
}

int SQApp::loadSystemConfig()
{
    CApp* app = application();
    return app ? app->loadSystemState() : -1;
}

void SQApp::applySystemConfig()
{
    // Only marks the state for applying; no setting changes in this call.
    if (CAppSystemState* state = settings())
        state->applyRequested = 1;
}

void SQApp::applyPresetConfig(int level)
{
    if (CAppSystemState* state = settings())
    {
        // The preset is written before the mark, so the marked state already holds the preset's
        // values.
        state->applyPreset(level);
        state->applyRequested = 1;
    }
}

int SQApp::isExistUserSetting()
{
    CAppSystemState* state = settings();
    // 0 without a state.
    return state ? int(state->userSettingExists) : 0;
}

void SQApp::setConfig_ScreenSize(int width, int height)
{
    // Both sizes are stored only; nothing here marks applyRequested.
    if (CAppSystemState* state = settings())
    {
        state->screenWidth = uint32_t(width);
        state->screenHeight = uint32_t(height);
    }
}

void SQApp::getConfig_ScreenSize(HSQUIRRELVM vm)
{
    CAppSystemState* state = settings();
    // A zero vector without a state.
    if (!state)
        return setVectorResult(vm, 0.0f, 0.0f);
    setVectorResult(vm, float(state->screenWidth), float(state->screenHeight));
}

// The plain fields: the setter stores the script's integer, the getter answers it.
#define ORVANE_SQAPP_CONFIG_FIELD(Name, field)                                                                       \
    void SQApp::setConfig_##Name(int value)                                                                          \
    {                                                                                                                \
        if (CAppSystemState* state = settings())                                                                     \
            state->field = uint32_t(value);                                                                          \
    }                                                                                                                \
    int SQApp::getConfig_##Name()                                                                                    \
    {                                                                                                                \
        CAppSystemState* state = settings();                                                                         \
        return state ? int(state->field) : 0;                                                                        \
    }
// Each line defines a setter and getter pair. The integer is stored unsigned and read back as int,
// so -1 survives the round trip as -1.
ORVANE_SQAPP_CONFIG_FIELD(FullScreen, fullScreen)
ORVANE_SQAPP_CONFIG_FIELD(FixedAspect, fixedAspect)
ORVANE_SQAPP_CONFIG_FIELD(FrameRate, frameRate)
ORVANE_SQAPP_CONFIG_FIELD(SceneDegreeSizeRatio, sceneDegreeSizeRatio)
ORVANE_SQAPP_CONFIG_FIELD(UseSoftFocus, useSoftFocus)
ORVANE_SQAPP_CONFIG_FIELD(UseHDR, useHDR)
ORVANE_SQAPP_CONFIG_FIELD(UseDOF, useDOF)
ORVANE_SQAPP_CONFIG_FIELD(UseToneMapping, useToneMapping)
ORVANE_SQAPP_CONFIG_FIELD(ShadowQuality, shadowQuality)
ORVANE_SQAPP_CONFIG_FIELD(UseShadow, useShadow)
#undef ORVANE_SQAPP_CONFIG_FIELD

void SQApp::setConfig_AntiAliasType(int value)
{
    // Stored through setAntiAliasType rather than written directly, unlike the fields above; the
    // getter reads the field directly.
    if (CAppSystemState* state = settings())
        state->setAntiAliasType(uint32_t(value));
}

int SQApp::getConfig_AntiAliasType()
{
    CAppSystemState* state = settings();
    return state ? int(state->antiAliasType) : 0;
}

void SQApp::setConfig_UseSelfShadow(int value)
{
    // Written directly, but the getter answers getUseSelfShadow() rather than the stored field.
    if (CAppSystemState* state = settings())
        state->useSelfShadow = uint32_t(value);
}

int SQApp::getConfig_UseSelfShadow()
{
    CAppSystemState* state = settings();
    return state ? int(state->getUseSelfShadow()) : 0;
}

void SQApp::setConfig_PointLightNum(int value)
{
    // Stored through setPointLightNum; the getter reads pointLightNum directly.
    if (CAppSystemState* state = settings())
        state->setPointLightNum(uint32_t(value));
}

int SQApp::getConfig_PointLightNum()
{
    CAppSystemState* state = settings();
    return state ? int(state->pointLightNum) : 0;
}

// ---- Registration ----

void SQApp::registerClass(HSQUIRRELVM vm)
{
    // Registers the class under the name SQApp, and its task-object constructor takes one string.
    SquirrelObject c = SqPlus::RegisterClassType<SQApp>(vm, "SQApp");
    SqPlus::RegisterTaskObjectConstructor<SQApp, const char*>(c);
// Each listed name becomes a script method bound to the member of that name; a method that is not
// listed here cannot be called from scripts.
#define ORVANE_SQAPP_METHOD(name) SqPlus::RegisterInstance(c, &SQApp::name, #name);
    ORVANE_SQAPP_METHOD(getFrameSpeed)
    ORVANE_SQAPP_METHOD(getMilliTime)
    ORVANE_SQAPP_METHOD(getSystemTime)
    ORVANE_SQAPP_METHOD(getCursorPosition)
    ORVANE_SQAPP_METHOD(setCursorPosition)
    ORVANE_SQAPP_METHOD(isKeyDown)
    ORVANE_SQAPP_METHOD(isKeyUp)
    ORVANE_SQAPP_METHOD(getKeyState)
    ORVANE_SQAPP_METHOD(getMouseButtonStateL)
    ORVANE_SQAPP_METHOD(getMouseButtonStateR)
    ORVANE_SQAPP_METHOD(getMouseWheelState)
    ORVANE_SQAPP_METHOD(getMouseMove)
    ORVANE_SQAPP_METHOD(getTouchContactNum)
    ORVANE_SQAPP_METHOD(getTouchState)
    ORVANE_SQAPP_METHOD(isTouchMoving)
    ORVANE_SQAPP_METHOD(getTouchMove)
    ORVANE_SQAPP_METHOD(getTouchPosition)
    ORVANE_SQAPP_METHOD(getTouchTime)
    ORVANE_SQAPP_METHOD(getTouchVelocity)
    ORVANE_SQAPP_METHOD(clearTouchInput)
    ORVANE_SQAPP_METHOD(isButtonDown)
    ORVANE_SQAPP_METHOD(getGamepadButtonState)
    ORVANE_SQAPP_METHOD(getGamepadTriggerValue)
    ORVANE_SQAPP_METHOD(getGamepadThumbValue)
    ORVANE_SQAPP_METHOD(setGamepadVibration)
    ORVANE_SQAPP_METHOD(loadTexture)
    ORVANE_SQAPP_METHOD(unloadTexture)
    ORVANE_SQAPP_METHOD(loadFont)
    ORVANE_SQAPP_METHOD(loadSystemFont)
    ORVANE_SQAPP_METHOD(clearFontCache)
    ORVANE_SQAPP_METHOD(unloadFont)
    ORVANE_SQAPP_METHOD(showCursor)
    ORVANE_SQAPP_METHOD(setCursor)
    ORVANE_SQAPP_METHOD(getCursor)
    ORVANE_SQAPP_METHOD(fadeoutScreen)
    ORVANE_SQAPP_METHOD(fadeoutColor)
    ORVANE_SQAPP_METHOD(loadParticle)
    ORVANE_SQAPP_METHOD(unloadParticle)
    ORVANE_SQAPP_METHOD(getParticleNameList)
    ORVANE_SQAPP_METHOD(getParticleFileList)
    ORVANE_SQAPP_METHOD(getParticleParameter)
    ORVANE_SQAPP_METHOD(setParticleDebugDrawEnable)
    ORVANE_SQAPP_METHOD(callTask)
    ORVANE_SQAPP_METHOD(setWindowTitle)
    ORVANE_SQAPP_METHOD(mountFile)
    ORVANE_SQAPP_METHOD(unmountFile)
    ORVANE_SQAPP_METHOD(isMounted)
    ORVANE_SQAPP_METHOD(injectSoundFile)
    ORVANE_SQAPP_METHOD(ejectSoundFile)
    ORVANE_SQAPP_METHOD(setFullScreen)
    ORVANE_SQAPP_METHOD(isFullScreen)
    ORVANE_SQAPP_METHOD(setFrameRate)
    ORVANE_SQAPP_METHOD(getFrameRate)
    ORVANE_SQAPP_METHOD(setMaxFrameTime)
    ORVANE_SQAPP_METHOD(createDirectory)
    ORVANE_SQAPP_METHOD(getFileTime)
    ORVANE_SQAPP_METHOD(getPlatformName)
    ORVANE_SQAPP_METHOD(getProductName)
    ORVANE_SQAPP_METHOD(createPhysicsWorld)
    ORVANE_SQAPP_METHOD(deletePhysicsWorld)
    ORVANE_SQAPP_METHOD(exit)
    ORVANE_SQAPP_METHOD(showMessageBox)
    ORVANE_SQAPP_METHOD(defineSoundGroup)
    ORVANE_SQAPP_METHOD(setSoundTypeVolume)
    ORVANE_SQAPP_METHOD(setSoundGroupVolume)
    ORVANE_SQAPP_METHOD(setCloseCallback)
    ORVANE_SQAPP_METHOD(saveSystemConfig)
    ORVANE_SQAPP_METHOD(loadSystemConfig)
    ORVANE_SQAPP_METHOD(applySystemConfig)
    ORVANE_SQAPP_METHOD(applyPresetConfig)
    ORVANE_SQAPP_METHOD(isExistUserSetting)
    ORVANE_SQAPP_METHOD(setConfig_ScreenSize)
    ORVANE_SQAPP_METHOD(getConfig_ScreenSize)
    ORVANE_SQAPP_METHOD(setConfig_FullScreen)
    ORVANE_SQAPP_METHOD(getConfig_FullScreen)
    ORVANE_SQAPP_METHOD(setConfig_FixedAspect)
    ORVANE_SQAPP_METHOD(getConfig_FixedAspect)
    ORVANE_SQAPP_METHOD(setConfig_FrameRate)
    ORVANE_SQAPP_METHOD(getConfig_FrameRate)
    ORVANE_SQAPP_METHOD(setConfig_AntiAliasType)
    ORVANE_SQAPP_METHOD(getConfig_AntiAliasType)
    ORVANE_SQAPP_METHOD(setConfig_SceneDegreeSizeRatio)
    ORVANE_SQAPP_METHOD(getConfig_SceneDegreeSizeRatio)
    ORVANE_SQAPP_METHOD(setConfig_UseSoftFocus)
    ORVANE_SQAPP_METHOD(getConfig_UseSoftFocus)
    ORVANE_SQAPP_METHOD(setConfig_UseHDR)
    ORVANE_SQAPP_METHOD(getConfig_UseHDR)
    ORVANE_SQAPP_METHOD(setConfig_UseDOF)
    ORVANE_SQAPP_METHOD(getConfig_UseDOF)
    ORVANE_SQAPP_METHOD(setConfig_UseToneMapping)
    ORVANE_SQAPP_METHOD(getConfig_UseToneMapping)
    ORVANE_SQAPP_METHOD(setConfig_ShadowQuality)
    ORVANE_SQAPP_METHOD(getConfig_ShadowQuality)
    ORVANE_SQAPP_METHOD(setConfig_UseShadow)
    ORVANE_SQAPP_METHOD(getConfig_UseShadow)
    ORVANE_SQAPP_METHOD(setConfig_UseSelfShadow)
    ORVANE_SQAPP_METHOD(getConfig_UseSelfShadow)
    ORVANE_SQAPP_METHOD(setConfig_PointLightNum)
    ORVANE_SQAPP_METHOD(getConfig_PointLightNum)
#undef ORVANE_SQAPP_METHOD
}

} // namespace Orvane::Squirrel
