#pragma once

namespace Kavro
{

// While it lives, a program that will draw without a display has its headless OpenGL context made on a
// worker thread, so that the driver loads while the program reads its settings and opens its window. The
// first render device made without a window takes that context (or its failure); one nobody took is
// destroyed with this object. With a display it does nothing: the window's context needs the window.
class RenderContextHeadStart
{
public:
    RenderContextHeadStart();
    ~RenderContextHeadStart();
    RenderContextHeadStart(const RenderContextHeadStart&) = delete;
    RenderContextHeadStart& operator=(const RenderContextHeadStart&) = delete;
};

} // namespace Kavro
