/*
 * Opens a hidden SDL window with a debug GL context and reads back what is drawn there.
 * TestGl_Open has to succeed first, since the other functions work on the context it makes
 * current. Driver errors gather in a shared list through KeepError until TestGl_TakeErrors empties
 * it.
 */
#include "tests/support/gl_window.h"

#include "platform/console/gpu.h"
#include "platform/console/renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace {
SDL_Window* window;
std::vector<std::string> errors;

void GLAPIENTRY KeepError(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*)
{
    if (type == GL_DEBUG_TYPE_ERROR)
        errors.push_back(message);
}
} // namespace

bool TestGl_Open()
{
    if (window)
        return true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    // SDL uses these attributes when it creates the window and the context, so they must be set
    // before either.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    window = SDL_CreateWindow("renderer test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, TEST_WINDOW_WIDTH,
                              TEST_WINDOW_HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window))
        return false;
    glViewport(0, 0, TEST_WINDOW_WIDTH, TEST_WINDOW_HEIGHT);
    // A debug context starts with GL_DEBUG_OUTPUT on. Synchronous mode makes an error reach the
    // list before the failing call returns.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(KeepError, nullptr);
    return true;
}

uint32_t TestGl_WindowPixel(int x, int y)
{
    uint8_t p[4];
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(x, TEST_WINDOW_HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

std::vector<uint16_t> TestGl_ReadVramTexture()
{
    std::vector<uint16_t> pixels(size_t{VRAM_WIDTH} * VRAM_HEIGHT);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, GR_GetVramTexture());
    // Rows of two-byte pixels are packed to 2 bytes instead of GL's default 4, which is put back
    // afterwards. On a little-endian host red becomes each pixel's low byte.
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return pixels;
}

std::vector<std::string> TestGl_TakeErrors()
{
    std::vector<std::string> taken;
    taken.swap(errors);
    return taken;
}
