/*
 * Draws a thick line between two CLinePoint ends. update steps each end's fade, move and colour
 * interpolators, and marks the line dirty when any of them ran or a camera is set. render rebuilds
 * when the line was dirty in this frame or the one before. rebuild packs both end colours, fills
 * the library line list with the strip in the camera's view-projection, then projects both ends to
 * pixels for depth. The ends place their own world matrices and call setDirty when those change;
 * draw only hands the built list to the library.
 */
#include "particle/CLine.h"

#include "core/CameraView.h"
#include "core/ColourBytes.h"
#include "core/Services.h"
#include "particle/CLinePoint.h"
#include "sprite/ReleaseHeld.h"

#include <kavro/ICamera.h>
#include <kavro/ILineList.h>
#include <kavro/IRenderDevice.h>
#include <kavro/Matrix4x4.h>

#include <algorithm>
#include <cmath>

namespace Orvane
{

namespace
{

using Kavro::Matrix4x4;
using Kavro::Vector3D;
using Kavro::Vector4D;

// The range that create clamps thickness into; with LinesPerThickness it also fixes the size of
// the line list.
constexpr int32_t MinThickness = 1;
constexpr int32_t MaxThickness = 10;
// Library lines per unit of thickness that the line list is made for; a strip uses half of them.
constexpr int32_t LinesPerThickness = 8;
constexpr float Pi = 3.14159265f;

// w is 1 so that a transform treats the position as a point, translation included.
Vector4D point(const Vector3D& p)
{
    return {p.x, p.y, p.z, 1.0f};
}

// A pointer to one of an end's three interpolators, so the timer helpers below serve fade, move
// and colour alike.
template <class T> using Animation = CInterpolator<T> CLinePoint::*;

// A missing end (an index outside 0..1) reads as 0 elapsed.
template <class T> float elapsedOf(const CLinePoint* end, Animation<T> which)
{
    return end ? (end->*which).elapsed : 0.0f;
}

// Seeks the end's animation; false without an end.
template <class T> bool seek(CLinePoint* end, Animation<T> which, float time)
{
    if (!end)
        return false;
    (end->*which).setTime(time);
    return true;
}

// Zero in the top eight bits means a wholly transparent end, which draw skips.
bool hasAlpha(uint32_t rgba)
{
    return (rgba >> 24) != 0;
}

} // namespace

// Both ends exist from construction and are owned by the line, so getPoint never returns null for
// 0 or 1.
CLine::CLine(Services* services) : CRenderingTaskObject(services), points{new CLinePoint(*this), new CLinePoint(*this)}
{
}

CLine::~CLine()
{
    // Releases the held camera, the line list, then both ends; the ends hold a reference back to
    // this line, so they go before it.
    releaseHeld(camera);
    releaseLineObject();
    for (CLinePoint*& end : points)
        releaseHeld(end);
}

void CLine::releaseLineObject()
{
    releaseHeld(lineObject);
}

CLinePoint* CLine::getPoint(int32_t index)
{
    return index == 0 || index == 1 ? points[index] : nullptr;
}

// ---- Frame

int CLine::update()
{
    // Bitwise or rather than ||, so every interpolator of both ends steps each frame, even after
    // one has reported running.
    int ran = 0;
    for (CLinePoint* end : points)
    {
        ran |= end->fade.update();
        ran |= end->move.update();
        ran |= end->color.update();
    }
    // The view of a camera may move at any time.
    if (ran || camera)
        dirty = 1;
    return 0;
}

int CLine::render()
{
    // A change rebuilds in its own frame and again in the next, because wasDirty carries this
    // frame's flag into the following render.
    const int32_t changed = dirty;
    if (changed || wasDirty)
        rebuild();
    wasDirty = changed;
    return 0;
}

int CLine::draw()
{
    // The colours tested are the ones packed by the last rebuild.
    if (visible && (hasAlpha(colors[0]) || hasAlpha(colors[1])) && lineObject)
        lineObject->render();
    return 0;
}

float CLine::getCameraDepth(Kavro::ICamera* given)
{
    // After project, the z of each end is its clip-space depth under perspective, or its
    // pixel-space depth under an orthographic camera.
    return isInCamera(given) ? std::max(screenPositions[0].z, screenPositions[1].z) : 0.0f;
}

// ---- Creation and geometry

int CLine::create(int32_t wanted)
{
    // For example, 0 gives 1 and 15 gives 10; a thickness of 3 asks for 24 library lines, and the
    // strip fills 12 of them.
    thickness = std::clamp(wanted, MinThickness, MaxThickness);
    // Any earlier list is released first, so create can be called again to change the thickness.
    releaseLineObject();
    Kavro::IRenderDevice* device = renderDeviceOf(getServices());
    lineObject = device ? device->createLineList(thickness * LinesPerThickness) : nullptr;
    if (!lineObject)
        return -1;
    // Forced dirty so that the next render builds the new list even when no end is animating.
    dirty = 1;
    update();
    return 0;
}

bool CLine::isCreated()
{
    return lineObject != nullptr;
}

void CLine::setCamera(Kavro::ICamera* newCamera, float distance, float fieldOfView)
{
    replaceHeld(camera, newCamera);
    cameraDistance = distance;
    const float scale = CameraPixelScale(camera, distance, fieldOfView, getTargetViewSize().y);
    // One uniform factor; worldScalesChanged lets the ends place themselves again at the new
    // scale.
    pixelScale = Vector3D(scale, scale, scale);
    worldScalesChanged();
}

void CLine::rebuild()
{
    packColors();
    const Kavro::Vector2D view = getTargetViewSize();
    const Matrix4x4 viewProjection = AppendViewProjection(Matrix4x4(), camera, view);
    // Without a list, the strip and the screen positions stay as they were, yet dirty is still
    // cleared.
    if (lineObject)
    {
        buildStrip(viewProjection);
        project(viewProjection, view);
    }
    dirty = 0;
}

void CLine::packColors()
{
    // UnitColourByte turns fade into the alpha byte; the colour is the end's current interpolated
    // value.
    for (int i = 0; i < 2; ++i)
        colors[i] = PackRgba(points[i]->color.value, UnitColourByte(points[i]->fade.value));
}

void CLine::buildStrip(const Matrix4x4& viewProjection)
{
    lineObject->begin();
    const Vector3D p0 = points[0]->world.GetPosition();
    const Vector3D p1 = points[1]->world.GetPosition();
    // Seeded with world positions; project turns them into screen positions afterwards.
    screenPositions[0] = point(p0);
    screenPositions[1] = point(p1);
    // Two ends in one place have no direction to draw along: such a line shows nothing.
    if (!(p0 == p1))
    {
        const Vector3D dir = (p1 - p0).GetNormalize();
        // Perpendicular to the line in the x-y plane, so the band widens sideways across the
        // screen.
        const Vector3D side = Vector3D(0.0f, 0.0f, 1.0f).Cross(dir);
        const float s = pixelScale.x;
        const int32_t n = thickness;
        if (n == 1)
        {
            addLine(viewProjection, p0, p1);
        }
        else
        {
            // Trace for thickness 2 at scale 1: halfWidth is 1 and step is 0.25, so eight lines
            // run from side offset -1 to +0.75, all shifted by the nudge.
            const float halfWidth = float(n) * 0.5f * s;
            const Vector3D nudge = Vector3D(0.5f, 0.5f, 0.0f) * s;
            Vector3D q0 = p0 - side * halfWidth + nudge;
            Vector3D q1 = p1 - side * halfWidth + nudge;
            const Vector3D step = side * (s * 0.25f);
            // 4n lines a quarter unit apart fill the band; lengthening them along a sine rounds its ends.
            for (int32_t i = 0; i < 4 * n; ++i)
            {
                // Same trace: e is 0 for i = 0, about 0.71 for i = 2, and 1 for i = 4, the middle
                // line, which therefore reaches one unit past each end.
                const float e = std::sin(Pi / float(4 * n) * float(i)) * float(n) * 0.5f * s;
                addLine(viewProjection, q0 - dir * e, q1 + dir * e);
                q0 += step;
                q1 += step;
            }
        }
    }
    // Equal ends still reach begin and end, with no line added between them.
    lineObject->end();
}

void CLine::addLine(const Matrix4x4& viewProjection, const Vector3D& from, const Vector3D& to)
{
    lineObject->addLine(viewProjection, point(from), colors[0], point(to), colors[1]);
}

void CLine::project(const Matrix4x4& viewProjection, const Kavro::Vector2D& view)
{
    const Matrix4x4 toPixels = ViewportMapping(view);
    // A camera projection value of 1 is handled as orthographic; having no camera counts as
    // perspective.
    const bool orthographic = camera && camera->getProjection() == 1;
    for (Vector4D& position : screenPositions)
    {
        const Vector4D c = position.Transform(viewProjection);
        const Vector4D q = Vector4D(c.x / c.w, c.y / c.w, c.z / c.w, 1.0f).Transform(toPixels);
        // x and y are pixels in both cases; perspective keeps the clip-space z and w for depth,
        // while orthographic keeps pixel-space z with w set to 1.
        position = orthographic ? Vector4D(q.x, q.y, q.z, 1.0f) : Vector4D(q.x, q.y, c.z, c.w);
    }
}

// ---- Ends

void CLine::setColor(int32_t index, float r, float g, float b, float time, int32_t easing)
{
    // Both ends share one duration.
    const uint32_t duration = toWholeMilliseconds(time);
    for (int i = 0; i < 2; ++i)
        if (index < 0 || index == i)
            points[i]->color.set(points[i]->color.value, Vector3D(r, g, b), duration, easing);
    dirty = 1;
}

Vector4D CLine::getColor(int32_t index)
{
    const CLinePoint* end = getPoint(index);
    if (!end)
        return {};
    const Vector3D& c = end->color.value;
    return {c.x, c.y, c.z, end->fade.value};
}

void CLine::setBlendMode(Kavro::BlendMode mode)
{
    // Stored even without a line list, so getBlendMode can return it.
    blendMode = mode;
    if (lineObject)
        lineObject->setBlendMode(mode);
}

void CLine::fade(int32_t index, float alpha, uint32_t time, int32_t easing)
{
    if (CLinePoint* end = getPoint(index))
    {
        end->fade.set(end->fade.value, alpha, time, easing);
        dirty = 1;
    }
}

void CLine::move(int32_t index, const Kavro::Vector2D& position, uint32_t time, int32_t easing)
{
    move(index, position.x, position.y, time, easing);
}

void CLine::move(int32_t index, float x, float y, uint32_t time, int32_t easing)
{
    // Keeps the z of the end's current move value.
    if (CLinePoint* end = getPoint(index))
        move3D(index, x, y, end->move.value.z, time, easing);
}

void CLine::move3D(int32_t index, float x, float y, float z, uint32_t time, int32_t easing)
{
    if (CLinePoint* end = getPoint(index))
    {
        end->move.set(end->move.value, Vector3D(x, y, z), time, easing);
        dirty = 1;
    }
}

void CLine::setTimeScale(float scale)
{
    // Kept here and copied into all six interpolators, so the ends step at the new rate from the
    // next update.
    timeScale = scale;
    for (CLinePoint* end : points)
    {
        end->fade.timeScale = scale;
        end->move.timeScale = scale;
        end->color.timeScale = scale;
    }
}

float CLine::getFade(int32_t index)
{
    const CLinePoint* end = getPoint(index);
    return end ? end->fade.value : 0.0f;
}

Vector3D CLine::getMove(int32_t index)
{
    const CLinePoint* end = getPoint(index);
    return end ? end->move.value : Vector3D();
}

int32_t CLine::isFading(int32_t index)
{
    const CLinePoint* end = getPoint(index);
    return end ? int32_t(end->fade.active) : 0;
}

int32_t CLine::isMoving(int32_t index)
{
    const CLinePoint* end = getPoint(index);
    return end ? int32_t(end->move.active) : 0;
}

float CLine::getFadeTimer(int32_t index)
{
    return elapsedOf(getPoint(index), &CLinePoint::fade);
}

float CLine::getMoveTimer(int32_t index)
{
    return elapsedOf(getPoint(index), &CLinePoint::move);
}

float CLine::getColorTimer(int32_t index)
{
    // A negative index reads end 0, matching setColor's use of a negative index for both ends.
    return elapsedOf(getPoint(index < 0 ? 0 : index), &CLinePoint::color);
}

void CLine::setFadeTimer(int32_t index, float time)
{
    // The line is marked only when the end exists.
    if (seek(getPoint(index), &CLinePoint::fade, time))
        dirty = 1;
}

void CLine::setMoveTimer(int32_t index, float time)
{
    if (seek(getPoint(index), &CLinePoint::move, time))
        dirty = 1;
}

void CLine::setColorTimer(int32_t index, float time)
{
    if (seek(getPoint(index), &CLinePoint::color, time))
        dirty = 1;
}

} // namespace Orvane
