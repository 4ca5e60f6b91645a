/*
 * Serves the keyboard interface from a CButtonTracker indexed by DirectInput key number, which
 * keyDown and keyUp feed and nextFrame advances. Out-of-range key numbers are mapped to kKeyCount
 * before every tracker call.
 */
#include "input/CKeyboard.h"

namespace Kavro
{

namespace
{
constexpr int kKeyCount = 256;

// Key numbers outside the table answer "not pressed"; a negative one must not wrap around.
size_t index(int key)
{
    // For example, -1 and 300 both map to 256.
    return key >= 0 && key < kKeyCount ? size_t(key) : size_t(kKeyCount);
}
} // namespace

CKeyboard::CKeyboard() : keys_(kKeyCount) {}

int CKeyboard::getKeyState(int key, InputReadMode mode)
{
    // Held reads whether the key is down now; any other mode is true only on the frame the key
    // went down.
    return mode == InputReadMode::Held ? keys_.isDown(index(key)) : keys_.state(index(key)) == CButtonTracker::WentDown;
}

int CKeyboard::isKeyUp(int key)
{
    return keys_.state(index(key)) == CButtonTracker::WentUp;
}

void CKeyboard::clearState()
{
    keys_.clear();
}

int CKeyboard::isKeyDown(int key)
{
    return keys_.state(index(key)) == CButtonTracker::WentDown;
}

int CKeyboard::getHeldCount()
{
    return keys_.heldCount();
}

void CKeyboard::keyDown(int key, uint32_t now)
{
    keys_.press(index(key), now);
}

void CKeyboard::keyUp(int key)
{
    keys_.release(index(key));
}

void CKeyboard::releaseAll()
{
    keys_.releaseAll();
}

void CKeyboard::nextFrame()
{
    keys_.nextFrame();
}

} // namespace Kavro
