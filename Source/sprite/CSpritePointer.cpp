#include "sprite/CSprite.h"

#include "core/CTask.h"
#include "core/Services.h"

#include <kavro/IKeyboard.h>
#include <kavro/IMouse.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Orvane
{

namespace
{

using Kavro::Vector2D;
using Kavro::Vector4D;

constexpr int EnterKey = 0x1C;
constexpr int PadEnterKey = 0x9C;
// The library's left-button states.
constexpr int ButtonWentDown = 1;
constexpr int ButtonHeld = 2;
constexpr int ButtonWentUp = 3;
constexpr int32_t HandCursor = 7;

// Where the line from a to b crosses the plane z = 0; false when it runs parallel to it.
bool crossingOfPlane(const Vector4D& a, const Vector4D& b, Vector2D& at)
{
    const float dz = b.z - a.z;
    if (dz == 0.0f || !std::isfinite(dz))
        return false;
    const float s = -a.z / dz;
    at = {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s};
    return std::isfinite(at.x) && std::isfinite(at.y);
}

// The cursor names a pixel, and a pixel shows what covers its centre: asked there, a sprite answers on
// exactly the pixels it draws. Its corner would sit on the sprite's edges, where a matrix's rounding decides.
Vector2D pixelCentre(int x, int y)
{
    return {float(x) + 0.5f, float(y) + 0.5f};
}

// The drawing puts a quad's corners on a grid of 1/256 pixel, as graphics hardware does, and then decides each
// pixel exactly. Snapped the same way, the corners are where the drawing has them, and the arithmetic below is
// exact on such numbers: a pixel centre on an edge is on it.
constexpr double SubpixelSteps = 256.0;

struct ScreenPoint
{
    double x, y;
};

ScreenPoint snapped(const Vector4D& corner)
{
    return {std::nearbyint(double(corner.x) * SubpixelSteps) / SubpixelSteps,
            std::nearbyint(double(corner.y) * SubpixelSteps) / SubpixelSteps};
}

// Whether p lies on the inner side of the edge from a to b, in a quad whose corners run clockwise on the screen
// (turn 1) or counter-clockwise (-1). A point on the edge belongs to the quad when the edge is a left edge on
// the screen, or a level top edge: the drawing's rule, which gives a pixel on the seam of two quads that meet
// to only one of them.
bool insideEdge(const ScreenPoint& a, const ScreenPoint& b, double turn, const ScreenPoint& p)
{
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double side = turn * (ex * (p.y - a.y) - ey * (p.x - a.x));
    if (side != 0.0)
        return side > 0.0;
    // The outward normal, with y down: it points left from a left edge, up from a top edge.
    const double outX = turn * ey, outY = -turn * ex;
    return ey == 0.0 ? outY < 0.0 : outX < 0.0;
}

// Whether the quad with these corners on the screen (top-left, top-right, bottom-left, bottom-right of the
// sprite's own square) covers the point as the drawing does; nothing when a corner lies behind the eye.
std::optional<bool> quadCovers(const Vector4D corners[4], const Vector2D& point)
{
    ScreenPoint around[4];
    for (int i = 0; const int corner : {0, 1, 3, 2})
    {
        if (!(corners[corner].w > 0.0f) || !std::isfinite(corners[corner].x) || !std::isfinite(corners[corner].y))
            return std::nullopt;
        around[i++] = snapped(corners[corner]);
    }
    // Twice the signed area: its sign is the way round the corners run; a quad without area covers nothing.
    double area = 0.0;
    for (int i = 0; i < 4; ++i)
        area += around[i].x * around[(i + 1) % 4].y - around[(i + 1) % 4].x * around[i].y;
    if (area == 0.0)
        return false;
    const ScreenPoint p{point.x, point.y};
    for (int i = 0; i < 4; ++i)
        if (!insideEdge(around[i], around[(i + 1) % 4], area > 0.0 ? 1.0 : -1.0, p))
            return false;
    return true;
}

bool enterHeldOrDown(Kavro::IKeyboard& keyboard, int key)
{
    return keyboard.getKeyState(key, Kavro::InputReadMode::Held) != 0 ||
           keyboard.getKeyState(key, Kavro::InputReadMode::WentDown) != 0;
}

} // namespace

Kavro::IMouse* CSprite::pointerMouse()
{
    if (CTask* owner = getTask())
        return owner->getMouse(int(readRare().forceInput));
    Services* services = getServices();
    return services ? services->mouse : nullptr;
}

Kavro::IKeyboard* CSprite::pointerKeyboard()
{
    if (CTask* owner = getTask())
        return owner->getKeyboard(int(readRare().forceInput));
    Services* services = getServices();
    return services ? services->keyboard : nullptr;
}

int CSprite::hitTest(const Vector2D& point, Vector2D& uv)
{
    if (!cornersPlaced)
        return 0;
    bool invertible = true;
    const Kavro::Matrix4x4 inverse = quadToScreen().Inverse(&invertible);
    if (!invertible)
        return 0;
    const Vector4D a = Vector4D(point.x, point.y, -1.0f, 1.0f).TransformCoord(inverse);
    const Vector4D b = Vector4D(point.x, point.y, 1.0f, 1.0f).TransformCoord(inverse);
    Vector2D at;
    if (!crossingOfPlane(a, b, at))
        return 0;
    Vector4D corners[4];
    undistortedScreenCorners(corners);
    const std::optional<bool> covered = quadCovers(corners, point);
    if (covered ? !*covered : std::fabs(at.x) > 1.0f || std::fabs(at.y) > 1.0f)
        return 0;
    uv = {(at.x + 1.0f) * 0.5f, (at.y - 1.0f) * -0.5f};
    return 1;
}

int CSprite::isOver(int32_t firstFrameOnly)
{
    const RareState& r = readRare();
    if (!r.clickable || !visible)
        return 0;
    Kavro::IMouse* mouse = pointerMouse();
    if (!mouse)
        return 0;
    Vector2D uv;
    if (!hitTest(pixelCentre(mouse->getCursorX(), mouse->getCursorY()), uv))
        return 0;
    if (!r.pixelHitTest)
        return 1;
    const int32_t w = rect[2], h = rect[3];
    if (w <= 0 || h <= 0)
        return 0;
    const float u = std::clamp(float(w) * uv.x, 0.0f, float(w - 1));
    const float v = std::clamp(float(h) * uv.y, 0.0f, float(h - 1));
    const size_t index = size_t(float(int32_t(v) * w) + u);
    // No mask (or a mask of another rectangle) answers no hit rather than reading past it.
    if (index >= r.hitMask.size() || r.hitMask[index] <= r.hitAlphaThreshold)
        return 0;
    return firstFrameOnly == 0 || r.overFrames == 1 ? 1 : 0;
}

int CSprite::isDown(Kavro::InputReadMode mode)
{
    if (!isOver(0))
        return 0;
    Kavro::IMouse* mouse = pointerMouse();
    Kavro::IKeyboard* keyboard = pointerKeyboard();
    const int button = mouse ? mouse->getLeftButtonState() : 0;
    using Kavro::InputReadMode;
    if (mode == InputReadMode::WentDown)
        return button == ButtonWentDown || (keyboard && (keyboard->getKeyState(EnterKey, InputReadMode::WentDown) ||
                                                         keyboard->getKeyState(PadEnterKey, InputReadMode::WentDown)));
    return button == ButtonWentDown || button == ButtonHeld || (keyboard && (enterHeldOrDown(*keyboard, EnterKey) ||
                                                                             enterHeldOrDown(*keyboard, PadEnterKey)));
}

int CSprite::isUp(int32_t afterActivity)
{
    if (afterActivity != 0 && readRare().pointerState == 0)
        return 0;
    Kavro::IMouse* mouse = pointerMouse();
    Kavro::IKeyboard* keyboard = pointerKeyboard();
    return (mouse && mouse->getLeftButtonState() == ButtonWentUp) ||
           (keyboard && (keyboard->isKeyUp(EnterKey) || keyboard->isKeyUp(PadEnterKey)));
}

void CSprite::updatePointer()
{
    if (!rare || !rare->clickable)
        return;
    // Clickable: the sprite has its block.
    uint32_t& pointerState = rare->pointerState;
    pointerState = 0;
    if (!isOver(0))
    {
        rare->overFrames = 0;
        return;
    }
    if (Kavro::IMouse* mouse = pointerMouse())
    {
        const int button = mouse->getLeftButtonState();
        pointerState |= uint32_t(button == ButtonWentDown || button == ButtonHeld || button == ButtonWentUp);
    }
    if (Kavro::IKeyboard* keyboard = pointerKeyboard())
        for (int key : {EnterKey, PadEnterKey})
            pointerState |= uint32_t(enterHeldOrDown(*keyboard, key) || keyboard->isKeyUp(key) != 0);
    if (currentFrameCount() != frameCount)
        ++rare->overFrames;
    if (rare->changeCursor)
        if (Services* services = getServices())
            services->cursorKind = HandCursor;
}

} // namespace Orvane
