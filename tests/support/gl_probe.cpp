/*
 * Reads pixels back from the current GL context and collects the errors its driver reports.
 * TestGl_WatchErrors installs a callback that appends to one shared list, and TestGl_TakeErrors
 * empties that list. Both read-backs restore the binding they change, so a test can call them
 * between draws.
 */
#include "tests/support/gl_probe.h"

#include "platform/cradle/gpu.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/window.h"

#include <epoxy/gl.h>

namespace {

std::vector<std::string> errors;

void GLAPIENTRY KeepError(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*)
{
    if (type == GL_DEBUG_TYPE_ERROR)
        errors.push_back(message);
}

// Restores the binding of a GL target when it goes out of scope.
struct KeptBinding {
    // The destructor picks the bind call from this: the read framebuffer, or else the 2D texture.
    GLenum query;
    GLint name = 0;
    explicit KeptBinding(GLenum q) : query(q) { glGetIntegerv(query, &name); }
    ~KeptBinding()
    {
        if (query == GL_READ_FRAMEBUFFER_BINDING)
            glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(name));
        else
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    }
};

} // namespace

uint32_t TestGl_WindowPixel(int x, int y)
{
    int width = 0, height = 0;
    GR_GetWindowSize(&width, &height);
    KeptBinding read(GL_READ_FRAMEBUFFER_BINDING);
    uint8_t p[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL counts rows from the bottom: in a window 240 high, y = 0 reads row 239.
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

std::vector<uint16_t> TestGl_ReadVramTexture()
{
    KeptBinding texture(GL_TEXTURE_BINDING_2D);
    std::vector<uint16_t> pixels(size_t{VRAM_WIDTH} * VRAM_HEIGHT);
    glBindTexture(GL_TEXTURE_2D, GR_GetVramTexture());
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

void TestGl_WatchErrors()
{
    errors.clear();
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs KeepError inside the GL call that failed, on the same thread, so the
    // list needs no lock.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(KeepError, nullptr);
}

std::vector<std::string> TestGl_TakeErrors()
{
    std::vector<std::string> taken;
    taken.swap(errors);
    return taken;
}
