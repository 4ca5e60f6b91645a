#include "core/CameraView.h"

#include <kavro/ICamera.h>

#include <cmath>
#include <cstring>

namespace Orvane
{

using Kavro::Matrix4x4;

namespace
{

// The screen's view and projection, made again only when the view size changes (every sprite of a
// frame asks for the same one). The two stay apart: m is multiplied by each in turn, as always.
struct ScreenProjection
{
    Kavro::Vector2D view;
    Matrix4x4 lookAt;
    Matrix4x4 ortho;
};

const ScreenProjection& screenProjection(const Kavro::Vector2D& view)
{
    thread_local ScreenProjection cached{
        {0.0f, 0.0f},
        Matrix4x4().LookAt({0.0f, 0.0f, -1000.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
        Matrix4x4().Ortho(0.0f, 0.0f, 0.0f, 120000.0f)};
    // Bits, not values: -0 and NaN sizes give projections of their own.
    if (std::memcmp(&cached.view, &view, sizeof view) != 0)
    {
        cached.view = view;
        cached.ortho = Matrix4x4().Ortho(view.x, view.y, 0.0f, 120000.0f);
    }
    return cached;
}

} // namespace

Matrix4x4 AppendViewProjection(Matrix4x4 m, Kavro::ICamera* camera, const Kavro::Vector2D& view)
{
    if (!camera)
    {
        const ScreenProjection& screen = screenProjection(view);
        m *= screen.lookAt;
        m *= screen.ortho;
        return m;
    }
    m *= Matrix4x4().LookAt(camera->getEye(), camera->getTarget(), camera->getUp());
    if (camera->getProjection() == 1)
        m *= Matrix4x4().Ortho(view.x, view.y, camera->getNear(), camera->getFar());
    else
        m *= Matrix4x4().Perspective(camera->getFieldOfView(), view.x / view.y, camera->getNear(), camera->getFar());
    return m;
}

Matrix4x4 ViewportMapping(const Kavro::Vector2D& view)
{
    return Matrix4x4::GetScaling(0.5f, -0.5f, 1.0f) * Matrix4x4::GetTranslation(0.5f, 0.5f, 0.0f) *
           Matrix4x4::GetScaling(view.x, view.y, 1.0f);
}

float CameraPixelScale(Kavro::ICamera* camera, float distance, float fieldOfView, float viewHeight)
{
    if (!camera || !(distance > 0.0f) || camera->getProjection() != 0 || !(viewHeight > 0.0f))
        return 1.0f;
    const float degrees = fieldOfView > 0.0f ? fieldOfView : camera->getFieldOfView();
    // Half the angle, in radians.
    const float visible = 2.0f * std::tan(degrees * 0.008726646f) * distance;
    return visible / viewHeight;
}

} // namespace Orvane
