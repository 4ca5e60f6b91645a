// The start-up peer: the least a headless SDL2 program with OpenGL does before its first frame. It starts
// SDL's video, makes an EGL surfaceless OpenGL 3.3 core context, clears one frame, presents it (a flush, as
// the engine's headless device does) and prints "orvane-first-present <ns>" (the monotonic clock) on
// stderr, as the engine does with ORVANE_PRESENT_STAMP=1. Run by bench_startup. With
// STARTUP_PEER_PICTURE=path it then writes the frame there, after the stamp: 32-bit BGRA words, top row
// first.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{

constexpr int Width = 1280, Height = 720;

// The bound framebuffer's pixels into the file; false when it cannot be written.
bool savePicture(const char* path)
{
    std::vector<unsigned char> pixels(size_t(Width) * Height * 4);
    glReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool written = true;
    for (int row = Height - 1; row >= 0 && written; --row)
        written = std::fwrite(&pixels[size_t(row) * Width * 4], 1, size_t(Width) * 4, file) == size_t(Width) * 4;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "peer: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                                                 nullptr)
                                            : EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
    {
        std::fprintf(stderr, "peer: no surfaceless EGL display\n");
        return 1;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        std::fprintf(stderr, "peer: no OpenGL 3.3 core context\n");
        return 1;
    }
    // Surfaceless: the frame is an FBO of the engine's screen size.
    auto genFramebuffers = reinterpret_cast<void (*)(GLsizei, GLuint*)>(eglGetProcAddress("glGenFramebuffers"));
    auto bindFramebuffer = reinterpret_cast<void (*)(GLenum, GLuint)>(eglGetProcAddress("glBindFramebuffer"));
    auto genRenderbuffers = reinterpret_cast<void (*)(GLsizei, GLuint*)>(eglGetProcAddress("glGenRenderbuffers"));
    auto bindRenderbuffer = reinterpret_cast<void (*)(GLenum, GLuint)>(eglGetProcAddress("glBindRenderbuffer"));
    auto renderbufferStorage =
        reinterpret_cast<void (*)(GLenum, GLenum, GLsizei, GLsizei)>(eglGetProcAddress("glRenderbufferStorage"));
    auto framebufferRenderbuffer = reinterpret_cast<void (*)(GLenum, GLenum, GLenum, GLuint)>(
        eglGetProcAddress("glFramebufferRenderbuffer"));
    GLuint framebuffer = 0, colour = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    genRenderbuffers(1, &colour);
    bindRenderbuffer(GL_RENDERBUFFER, colour);
    renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Width, Height);
    framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, Width, Height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "orvane-first-present %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    const char* picture = std::getenv("STARTUP_PEER_PICTURE");
    if (picture && !savePicture(picture))
        std::fprintf(stderr, "peer: cannot write %s\n", picture);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    SDL_Quit();
    return 0;
}
