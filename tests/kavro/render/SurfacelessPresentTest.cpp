#include "render/CEglContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace OrvaneTest
{
namespace
{

// A frame of real work for a software driver: clears of a large framebuffer, each its own flushed batch.
class HeavyFrame
{
public:
    static constexpr int Side = 2048;

    HeavyFrame()
    {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Side, Side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    }
    ~HeavyFrame()
    {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
    }
    bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

    void draw()
    {
        for (int i = 0; i < 4; ++i)
        {
            glClearColor(float(i) / 4.0f, 0.5f, 0.25f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glFlush();
        }
    }

private:
    GLuint texture_ = 0, framebuffer_ = 0;
};

bool Signalled(GLsync fence)
{
    GLint status = 0;
    glGetSynciv(fence, GL_SYNC_STATUS, 1, nullptr, &status);
    return status == GL_SIGNALED;
}

} // namespace

// Without a window nothing else paces the frames: when present returns, every frame before the one just
// presented has been drawn, however much it held, so frames (and what they hold) never pile up.
TEST(SurfacelessPresent, EveryFrameBeforeTheLastIsDrawnWhenPresentReturns)
{
    const std::unique_ptr<Kavro::CEglContext> context = Kavro::CEglContext::create();
    if (!context)
        GTEST_SKIP() << "no surfaceless OpenGL 3.3 context here";
    HeavyFrame frame;
    ASSERT_TRUE(frame.complete());
    std::vector<GLsync> framesDrawn;
    for (int i = 0; i < 4; ++i)
    {
        frame.draw();
        framesDrawn.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
        context->present();
        for (size_t before = 0; before + 1 < framesDrawn.size(); ++before)
            EXPECT_TRUE(Signalled(framesDrawn[before])) << "frame " << before << " after presenting frame " << i;
    }
    for (GLsync fence : framesDrawn)
        glDeleteSync(fence);
}

} // namespace OrvaneTest
