#include "platform/cradle/shaders.h"

#include "platform/cradle/cradle_log.h"
#include "platform/cradle/render_switches.h"

#include <array>
#include <string>

namespace {

struct ShaderState {
    std::array<GrProgram, GR_PROGRAM_COUNT> programs; // by texture format
    GrPackProgram pack;
    GLuint blit;   // 0 until first used, or when it failed
    int blitTried; // 1 once the blit program was built, whatever the outcome
};
ShaderState s_shaders;

const char* const VERTEX_HEADER = R"(#version 140
precision lowp int;
precision highp float;
#define attribute in
#define varying out
#define texture2D texture
)";

const char* const FRAGMENT_HEADER = R"(#version 140
precision lowp int;
precision highp float;
#define varying in
#define texture2D texture
out vec4 fragColour;
)";

// Page and CLUT origins are whole VRAM pixels, the same on every vertex of a primitive.
const char* const VARYINGS = R"(
centroid varying vec4 v_texcoord;  // u, v, multiplier, dither
varying vec4 v_color;
flat varying ivec4 v_page_clut;    // page x, y; CLUT x, y
)";

// Integer attributes, which every driver fetches natively.
const char* const VERTEX_STAGE = R"(
attribute ivec4 a_position;  // x, y, page, clut
attribute uvec4 a_texcoord;  // u, v, multiplier, dither
attribute vec4 a_color;
attribute ivec4 a_extra;     // texcoord offsets in half texels, sub-pixel x, y
uniform mat4 Projection;

void main()
{
    v_texcoord = vec4(vec2(a_texcoord.xy) + vec2(a_extra.xy) * 0.5, vec2(a_texcoord.zw));
    v_color = vec4(a_color.rgb * float(a_texcoord.z), a_color.a);
    // Page rows beyond 256 fold away as the VRAM's 512 rows wrap.
    int page = a_position.z & 0xFFFF;
    int clut = a_position.w & 0xFFFF;
    v_page_clut = ivec4((page & 15) * 64, ((page >> 4) & 1) * 256, (clut & 63) * 16, (clut >> 6) & 511);
    float sx = float(a_extra.z < 0 ? -1 - a_extra.z : a_extra.z) / 128.0;
    float sy = float(a_extra.w) / 128.0;
    gl_Position = Projection * vec4(float(a_position.x) + sx, float(a_position.y) + sy, 0.0, 1.0);
}
)";

// The console's 4 x 4 dither offsets, indexed [y & 3][x & 3] in VRAM pixels counted from the
// top left. ditherOrigin holds the target's x and top y in window pixels that VRAM pixel
// (z, w) lies at; ditherScale is the window pixels a VRAM pixel across and down.
const char* const DITHER_FUNCTION = R"(
uniform vec2 ditherScale;
uniform vec4 ditherOrigin;
const float DITHER_MATRIX[16] = float[16](-4.0, 0.0, -3.0, 1.0, 2.0, -2.0, 3.0, -1.0,
                                          -3.0, 1.0, -4.0, 0.0, 3.0, -1.0, 2.0, -2.0);

vec4 Dither(vec4 colour)
{
#ifdef NO_DITHERING
    return colour;
#else
    vec2 s = max(ditherScale, vec2(1.0));
    int x = (int(floor((gl_FragCoord.x - ditherOrigin.x) / s.x)) + int(ditherOrigin.z)) & 3;
    int y = (int(floor((ditherOrigin.y - gl_FragCoord.y) / s.y)) + int(ditherOrigin.w)) & 3;
    return vec4(colour.rgb + DITHER_MATRIX[y * 4 + x] / 255.0 * v_texcoord.w, colour.a);
#endif
}
)";

// Shared by the three VRAM programs: VramBytes reads one VRAM pixel as its (low, high) bytes
// with the VRAM's wrap. Untextured vertices (multiplier 1) read 0xFFFF, as the 1 x 1 white
// texture does everywhere, but never reach the lookup. TexelBytes, which each program defines, gives the 16-bit colour
// of texel (u, v) of the page.
const char* const VRAM_PROGRAM_HEAD = R"(
uniform sampler2D s_texture;
uniform sampler2D s_rgLut;
uniform int bilinearFilter;

ivec2 VramBytes(ivec2 p)
{
    if (v_texcoord.z < 1.5)
        return ivec2(255, 255);
    ivec2 size = textureSize(s_texture, 0);
    return ivec2(round(texelFetch(s_texture, p & (size - 1), 0).rg * 255.0));
}
)";

const char* const FETCH_4BIT = R"(
ivec2 TexelBytes(ivec2 uv)
{
    ivec2 word = VramBytes(v_page_clut.xy + ivec2(uv.x >> 2, uv.y));
    int i = uv.x & 3;
    int indices = (i < 2) ? word.x : word.y;
    int index = ((i & 1) == 0) ? (indices & 15) : (indices >> 4);
    return VramBytes(v_page_clut.zw + ivec2(index, 0));
}
)";

const char* const FETCH_8BIT = R"(
ivec2 TexelBytes(ivec2 uv)
{
    ivec2 word = VramBytes(v_page_clut.xy + ivec2(uv.x >> 1, uv.y));
    int index = ((uv.x & 1) == 0) ? word.x : word.y;
    return VramBytes(v_page_clut.zw + ivec2(index, 0));
}
)";

const char* const FETCH_16BIT = R"(
ivec2 TexelBytes(ivec2 uv)
{
    return VramBytes(v_page_clut.xy + uv);
}
)";

// Texel 0x0000 is transparent. The lookup's alpha is 0x80 for mask-bit texels, so the output
// alpha is about 0.5 for them and 1 for the rest. The bilinear filter discards where fewer than
// half of the weighted taps are opaque, so transparent texels erode the edge. Semi-transparent
// rates other than B/2 + F/2 are drawn in two passes: semiPass 2 keeps only the pixels that
// stay opaque, 1 only those that blend (mask-bit texels and untextured pixels); 0 keeps all.
const char* const VRAM_PROGRAM_MAIN = R"(
uniform int semiPass;

float Opaque(ivec2 b)
{
    return (b.x + b.y > 0) ? 1.0 : 0.0;
}

vec4 Lookup(ivec2 b)
{
    return texelFetch(s_rgLut, b, 0);
}

void main()
{
    vec4 colour;
    if (v_texcoord.z < 1.5) {
        // Untextured: the vertex colour itself, semi-transparent as a mask-bit texel.
        colour = vec4(1.0, 1.0, 1.0, 0.5);
    } else if (bilinearFilter == 0) {
        vec2 p = v_texcoord.xy + 0.01 * dFdy(v_texcoord.xy);
        ivec2 b = TexelBytes(ivec2(floor(p)) & 255);
        if (b.x + b.y == 0)
            discard;
        colour = Lookup(b);
    } else {
        ivec2 base = ivec2(floor(v_texcoord.xy));
        vec2 f = fract(v_texcoord.xy);
        ivec2 b00 = TexelBytes(base & 255);
        ivec2 b10 = TexelBytes((base + ivec2(1, 0)) & 255);
        ivec2 b01 = TexelBytes((base + ivec2(0, 1)) & 255);
        ivec2 b11 = TexelBytes((base + ivec2(1, 1)) & 255);
        float coverage = mix(mix(Opaque(b00), Opaque(b10), f.x), mix(Opaque(b01), Opaque(b11), f.x), f.y);
        if (coverage < 0.5)
            discard;
        colour = mix(mix(Lookup(b00), Lookup(b10), f.x), mix(Lookup(b01), Lookup(b11), f.x), f.y);
    }
    colour.a = 1.0 - colour.a;
    bool blends = colour.a < 0.75;
    if ((semiPass == 1 && !blends) || (semiPass == 2 && blends))
        discard;
    fragColour = Dither(colour * v_color);
    // The console adds and subtracts 5-bit colours: the low 3 bits of what blends are dropped,
    // or a stack of glows (an added colour and a subtracted grey) drifts from its sum.
    if (semiPass == 1)
        fragColour.rgb = floor(floor(fragColour.rgb * 255.0 + 0.5) / 8.0) * (8.0 / 255.0);
}
)";

const char* const RGBA_PROGRAM = R"(
uniform sampler2D s_texture;
uniform sampler2D s_rgLut;
uniform vec2 texelSize;

void main()
{
    vec4 colour = texture(s_texture, v_texcoord.xy * texelSize + texelSize * 0.5);
    if (colour.a < 0.5)
        discard;
    fragColour = Dither(colour * v_color);
}
)";

const char* const BLIT_VERTEX = R"(#version 140
in vec2 a_pos;
out vec2 v_uv;

void main()
{
    v_uv = vec2((a_pos.x + 1.0) / 2.0, (1.0 - a_pos.y) / 2.0);
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
)";

const char* const BLIT_FRAGMENT = R"(#version 140
in vec2 v_uv;
out vec4 fragColour;
uniform sampler2D u_tex;

void main()
{
    fragColour = vec4(texture(u_tex, v_uv).rgb, 1.0);
}
)";

// A strip over the viewport, which the renderer sets to the destination rectangle.
const char* const PACK_VERTEX = R"(#version 140
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each channel keeps its top 5 bits, as the read-back into the VramCopy does. Black gets the mask
// bit so that a drawn black pixel stays black when sampled instead of turning transparent.
const char* const PACK_FRAGMENT = R"(#version 140
uniform sampler2D u_source;
uniform ivec4 u_rect;
uniform ivec2 u_sourceSize;
uniform int u_flip;
out vec4 fragColour;

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy) - u_rect.xy;
    ivec2 s = p * u_sourceSize / u_rect.zw;
    if (u_flip != 0)
        s.y = u_sourceSize.y - 1 - s.y;
    ivec3 c = ivec3(round(texelFetch(u_source, s, 0).rgb * 255.0)) >> 3;
    int v = c.r | (c.g << 5) | (c.b << 10);
    if (v == 0)
        v = 0x8000;
    fragColour = vec4(float(v & 255) / 255.0, float(v >> 8) / 255.0, 0.0, 1.0);
}
)";

bool Linked(GLuint program)
{
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

// 1 when the shader compiled or the program linked; otherwise its info log is logged (when it
// says more than a few characters) and 0 returned.
int CheckStatus(GLuint name, bool program)
{
    GLint ok = GL_FALSE;
    if (program)
        ok = Linked(name) ? GL_TRUE : GL_FALSE;
    else
        glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return 1;
    char text[LOG_LINE_SIZE / 2];
    GLsizei length = 0;
    if (program)
        glGetProgramInfoLog(name, sizeof(text), &length, text);
    else
        glGetShaderInfoLog(name, sizeof(text), &length, text);
    if (length > 8)
        Log_Error("[Cradle] [%s] - %s\n", program ? "GR_Shader_CheckProgramStatus" : "GR_Shader_CheckShaderStatus",
                  text);
    return 0;
}

// Compiles one stage from its pieces; a failure is logged with the stage's line.
GLuint CompileStage(GLenum stage, const char* const* pieces, int count, const char* failure)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, count, pieces, nullptr);
    glCompileShader(shader);
    if (!GR_Shader_CheckShaderStatus(shader))
        Log_Error(failure, "GR_Shader_Compile");
    return shader;
}

// Links the two stages, with the given attribute locations bound first; the stages are released.
GLuint LinkProgram(GLuint vertex, GLuint fragment, const char* const* attributes, const GLuint* locations,
                   int attributeCount)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (int i = 0; i < attributeCount; i++)
        glBindAttribLocation(program, locations[i], attributes[i]);
    glBindFragDataLocation(program, 0, "fragColour");
    glLinkProgram(program);
    if (!GR_Shader_CheckProgramStatus(program))
        Log_Error("[Cradle] [%s] - Failed to link Shader!\n", "GR_Shader_Compile");
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

GLuint LinkPlainProgram(const char* vertexSource, const char* fragmentSource, const char* attribute)
{
    const char* const vertexPieces[] = {vertexSource};
    const char* const fragmentPieces[] = {fragmentSource};
    GLuint vertex =
        CompileStage(GL_VERTEX_SHADER, vertexPieces, 1, "[Cradle] [%s] - Failed to compile Vertex Shader!\n");
    GLuint fragment =
        CompileStage(GL_FRAGMENT_SHADER, fragmentPieces, 1, "[Cradle] [%s] - Failed to compile Fragment Shader!\n");
    const GLuint location = 0;
    return LinkProgram(vertex, fragment, &attribute, &location, attribute ? 1 : 0);
}

// Sets a sampler of a linked program that may not be the current one.
void SetSampler(GLuint program, const char* name, int unit)
{
    if (!Linked(program))
        return;
    GLint location = glGetUniformLocation(program, name);
    if (location < 0)
        return;
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(program);
    glUniform1i(location, unit);
    glUseProgram(static_cast<GLuint>(current));
}

void DeleteDrawPrograms()
{
    for (GrProgram& record : s_shaders.programs) {
        glDeleteProgram(record.program);
        record = {};
    }
    glDeleteProgram(s_shaders.pack.program);
    s_shaders.pack = {};
}

} // namespace

void GR_CompilePrograms()
{
    const std::string vramSources[3] = {
        std::string(VRAM_PROGRAM_HEAD) + FETCH_4BIT + VRAM_PROGRAM_MAIN,
        std::string(VRAM_PROGRAM_HEAD) + FETCH_8BIT + VRAM_PROGRAM_MAIN,
        std::string(VRAM_PROGRAM_HEAD) + FETCH_16BIT + VRAM_PROGRAM_MAIN,
    };
    for (int format = GR_FORMAT_4BIT; format <= GR_FORMAT_16BIT; format++)
        GR_CompileProgram(&s_shaders.programs[format], vramSources[format].c_str());
    GR_CompileProgram(&s_shaders.programs[GR_FORMAT_RGBA], RGBA_PROGRAM);

    GrPackProgram& pack = s_shaders.pack;
    pack.program = LinkPlainProgram(PACK_VERTEX, PACK_FRAGMENT, nullptr);
    pack.source = glGetUniformLocation(pack.program, "u_source");
    pack.rect = glGetUniformLocation(pack.program, "u_rect");
    pack.sourceSize = glGetUniformLocation(pack.program, "u_sourceSize");
    pack.flip = glGetUniformLocation(pack.program, "u_flip");
    SetSampler(pack.program, "u_source", GR_UNIT_TEXTURE);
}

int GR_Shader_CheckShaderStatus(GLuint shader)
{
    return CheckStatus(shader, false);
}

int GR_Shader_CheckProgramStatus(GLuint program)
{
    return CheckStatus(program, true);
}

GLuint GR_Shader_Compile(const char* fragmentSource)
{
    const char* const vertexPieces[] = {VERTEX_HEADER, "#define VERTEX\n", VARYINGS, VERTEX_STAGE};
    const char* const fragmentPieces[] = {
        FRAGMENT_HEADER, "#define FRAGMENT\n", g_GrSwitches.dithering ? "" : "#define NO_DITHERING\n",
        VARYINGS,        DITHER_FUNCTION,      fragmentSource};
    GLuint vertex =
        CompileStage(GL_VERTEX_SHADER, vertexPieces, 4, "[Cradle] [%s] - Failed to compile Vertex Shader!\n");
    GLuint fragment =
        CompileStage(GL_FRAGMENT_SHADER, fragmentPieces, 6, "[Cradle] [%s] - Failed to compile Fragment Shader!\n");
    const char* const attributes[] = {"a_position", "a_texcoord", "a_color", "a_extra"};
    const GLuint locations[] = {0, 2, 3, 4};
    GLuint program = LinkProgram(vertex, fragment, attributes, locations, 4);
    // Each sampler on its own unit from the start: a program first used with the texture and
    // filter of the previous selection must not read the lookup from the VRAM texture's unit.
    SetSampler(program, "s_texture", GR_UNIT_TEXTURE);
    SetSampler(program, "s_rgLut", GR_UNIT_LOOKUP);
    return program;
}

void GR_CompileProgram(GrProgram* record, const char* fragmentSource)
{
    record->program = GR_Shader_Compile(fragmentSource);
    if (!Linked(record->program)) {
        *record = {record->program, -1, -1, -1, -1, -1, -1, -1, -1};
        return;
    }
    record->projection = glGetUniformLocation(record->program, "Projection");
    record->bilinearFilter = glGetUniformLocation(record->program, "bilinearFilter");
    record->texelSize = glGetUniformLocation(record->program, "texelSize");
    record->sTexture = glGetUniformLocation(record->program, "s_texture");
    record->sRgLut = glGetUniformLocation(record->program, "s_rgLut");
    record->ditherScale = glGetUniformLocation(record->program, "ditherScale");
    record->ditherOrigin = glGetUniformLocation(record->program, "ditherOrigin");
    record->semiPass = glGetUniformLocation(record->program, "semiPass");
}

void GR_DeletePrograms()
{
    DeleteDrawPrograms();
    glDeleteProgram(s_shaders.blit);
    s_shaders.blit = 0;
    s_shaders.blitTried = 0;
}

void GR_RecompileDrawPrograms()
{
    DeleteDrawPrograms();
    GR_CompilePrograms();
}

const GrProgram& GR_GetProgram(int format)
{
    return s_shaders.programs[static_cast<size_t>(format) & 3];
}

const GrPackProgram& GR_GetPackProgram()
{
    return s_shaders.pack;
}

GLuint GR_GetBlitProgram()
{
    if (s_shaders.blitTried)
        return s_shaders.blit;
    s_shaders.blitTried = 1;
    GLuint program = LinkPlainProgram(BLIT_VERTEX, BLIT_FRAGMENT, "a_pos");
    if (!Linked(program)) {
        glDeleteProgram(program);
        return 0;
    }
    SetSampler(program, "u_tex", GR_UNIT_TEXTURE);
    s_shaders.blit = program;
    return program;
}
