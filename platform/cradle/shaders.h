// The renderer's shader programs: 4-bit, 8-bit and 16-bit VRAM texels decoded as the console's GPU
// reads them, RGBA textures, the blit of captured pictures, and the packing of drawn pictures into
// the VRAM texture's 16-bit form.
#pragma once

#include <epoxy/gl.h>

enum GrTextureFormat : int {
    GR_FORMAT_4BIT = 0,
    GR_FORMAT_8BIT = 1,
    GR_FORMAT_16BIT = 2,
    GR_FORMAT_RGBA = 3,
};
constexpr int GR_PROGRAM_COUNT = 4;

// Texture units the samplers are bound to when a program is linked.
constexpr int GR_UNIT_TEXTURE = 0; // s_texture: VRAM, white or RGBA texture
constexpr int GR_UNIT_LOOKUP = 1;  // s_rgLut: the 15-bit colour lookup

// Uniform locations are -1 where the program lacks the uniform.
struct GrProgram {
    GLuint program;
    GLint projection;
    GLint bilinearFilter;
    GLint texelSize;
    GLint sTexture;
    GLint sRgLut;
    GLint ditherScale;
    GLint ditherOrigin;
    GLint semiPass;
};

// The pass that writes an RGBA picture into the VRAM texture as 16-bit VRAM pixels.
struct GrPackProgram {
    GLuint program;
    GLint source;     // sampler of the picture, on unit GR_UNIT_TEXTURE
    GLint rect;       // destination x, y, w, h in VRAM pixels
    GLint sourceSize; // picture width, height in texels
    GLint flip;       // 1 when the picture's row 0 is its bottom row
};

// Links the shared vertex stage with a fragment stage made of the shared pieces (header, FRAGMENT
// and, with dithering off, NO_DITHERING, varyings, dither function) and the given source.
// Failures are logged; the program name is returned all the same.
GLuint GR_Shader_Compile(const char* fragmentSource);
// 1 when the shader compiled; otherwise logs its info log and returns 0.
int GR_Shader_CheckShaderStatus(GLuint shader);
// 1 when the program linked; otherwise logs its info log and returns 0.
int GR_Shader_CheckProgramStatus(GLuint program);
void GR_CompileProgram(GrProgram* record, const char* fragmentSource);

// The four programs and the pack pass, with the dithering switch in force.
void GR_CompilePrograms();
void GR_DeletePrograms();
// Builds the four programs and the pack pass again (the switches may have changed).
void GR_RecompileDrawPrograms();
const GrProgram& GR_GetProgram(int format);
const GrPackProgram& GR_GetPackProgram();

// The blit program of captured pictures (a_pos at location 0, u_tex on unit 0): compiled on first
// use; 0 when it failed to link, and then never tried again.
GLuint GR_GetBlitProgram();
