/*
 * Feeds hand-built GPU packets through the packet walker and checks what is left behind: vertices,
 * splits, the current draw environment, VRAM pixels and the log text that Walk returns. A test
 * lays out its words in the fixture's arena, calls Walk on the first tag and reads the shared
 * state back through calls such as GR_GetVertices and Gpu_GetDrawEnv. Vertices pile up over
 * several walks until GR_ResetSplits, so a test either resets between packets or counts on the
 * sum. The environment and the bound texture outlive that reset. The helpers turn vertices into
 * points and colours that gtest can compare and print.
 */
#include "tests/platform/cradle/gpu_fixture.h"

#include "platform/console_ptr.h"
#include "platform/memory_map.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Parser = GpuTest;

// The two operators below let EXPECT_EQ compare whole vectors of points and print both lists when
// they differ.
struct Point {
    int32_t x, y;
};

// Positions of the vertices from first on.
std::vector<Point> Positions(uint32_t first, uint32_t count)
{
    // Nothing here compares the range with GR_GetVertexCount(), so the caller must ask for
    // vertices that were written.
    std::vector<Point> points;
    for (uint32_t i = first; i < first + count; i++)
        points.push_back({GR_GetVertices()[i].x, GR_GetVertices()[i].y});
    return points;
}

bool operator==(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

std::ostream& operator<<(std::ostream& out, const Point& p)
{
    return out << "(" << p.x << "," << p.y << ")";
}

uint32_t ColourOf(const GrVertex& v)
{
    // Red ends up in the low byte: a vertex with r 10, g 20 and b 30 gives 0x1E140A.
    return static_cast<uint32_t>(v.b) << 16 | v.g << 8 | v.r;
}

// A packet of the code with words - 1 small vertex-like words after the command word.
uint32_t* CodePacket(PacketArena& arena, uint32_t code, uint32_t words)
{
    // One word more than the packet's length, because the length in a tag leaves out the tag
    // itself.
    uint32_t* packet = arena.Words(words + 1);
    // The top byte of the tag is the length in words, the low 24 bits are the link to the next
    // packet. This link ends the chain after one packet.
    packet[0] = words << 24 | PACKET_END_LINK;
    packet[1] = code << 24;
    // The points (2, 4), (3, 6), (4, 8) and so on stay close together, so that no primitive is
    // dropped for its size. They lie on one line; the counts expected by the caller show that
    // triangles without area are still written.
    for (uint32_t i = 2; i <= words; i++)
        packet[i] = PacketXY(static_cast<int32_t>(i), static_cast<int32_t>(2 * i));
    return packet;
}

TEST_F(Parser, EveryCodeConsumesItsWordsAndWritesItsVertices)
{
    struct Case {
        uint32_t code;
        int32_t words;
        uint32_t vertices;
    };
    // A triangle writes 3 vertices; a quad, a rectangle or a line segment writes 6. Code 0x48
    // takes a command, three points and an end word, 5 words, and gives two segments, 12 vertices.
    // CodePacket puts an ordinary point where the end word belongs, so the length here follows
    // from the code and not from finding 0x55555555. Codes 0x58 and 0x5C consume their words but
    // write nothing.
    const Case cases[] = {
        {0x00, 1, 0}, {0x02, 3, 0},  {0x0F, 1, 0},  {0x20, 4, 3}, {0x23, 4, 3},  {0x24, 7, 3},  {0x28, 5, 6},
        {0x2C, 9, 6}, {0x30, 6, 3},  {0x34, 9, 3},  {0x38, 8, 6}, {0x3C, 12, 6}, {0x3F, 12, 6}, {0x40, 3, 6},
        {0x42, 3, 6}, {0x48, 5, 12}, {0x4C, 6, 18}, {0x50, 4, 6}, {0x58, 7, 0},  {0x5C, 9, 0},  {0x60, 3, 6},
        {0x64, 4, 6}, {0x68, 2, 6},  {0x6C, 3, 6},  {0x6F, 3, 6}, {0x70, 2, 6},  {0x74, 3, 6},  {0x78, 2, 6},
        {0x7C, 3, 6}, {0x80, 4, 0},  {0x8F, 4, 0},  {0xB1, 2, 0}, {0xB2, 2, 0},  {0xE1, 1, 0},  {0xE2, 1, 0},
        {0xE3, 1, 0}, {0xE4, 1, 0},  {0xE5, 1, 0},  {0xE7, 1, 0}, {0xEF, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        GR_ResetSplits();
        const uint32_t* packet = CodePacket(arena, c.code, static_cast<uint32_t>(c.words));
        EXPECT_EQ(Walk(packet), "");
        EXPECT_EQ(GR_GetVertexCount(), c.vertices);
        GR_ResetSplits();
        // ParsePrimitive is handed the tag, yet its result leaves the tag out: 0x20 gives 4, the
        // command word and three points. The reset before it drops the vertices of the walk above.
        EXPECT_EQ(ParsePrimitive(packet), c.words);
    }
}

TEST_F(Parser, UnhandledCodesAreLoggedAndTheWalkMovesOnOneWord)
{
    // The log prints the code with its low four bits cleared, so 0x1F appears as 10 and 0xDF as
    // d0.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x10, "10"}, {0x1F, "10"}, {0x44, "40"}, {0x57, "50"}, {0x90, "90"}, {0xB0, "b0"},
        {0xB3, "b0"}, {0xC0, "c0"}, {0xDF, "d0"}, {0xE0, "e0"}, {0xF0, "f0"},
    };
    for (const auto& [code, printed] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        // With a length of one, the single skipped word fills the tag exactly, and no second line
        // about a wrong tag length joins the expected log.
        const uint32_t* packet = CodePacket(arena, code, 1);
        EXPECT_EQ(Walk(packet),
                  std::string("[Cradle] [ParsePrimitive] - Unhandled zero length ") + printed + " primitive\n");
        EXPECT_EQ(ParsePrimitive(packet), 0);
    }
    // The unhandled word is skipped and the triangle after it still draws.
    EXPECT_NE(
        Walk(arena.Packet({0x44000000, PacketColour(0x20, 1, 1, 1), PacketXY(0, 0), PacketXY(1, 0), PacketXY(0, 1)})),
        "");
    // The count covers the whole test, so it also shows that the cases in the loop wrote no
    // vertices.
    EXPECT_EQ(GR_GetVertexCount(), 3u);
}

TEST_F(Parser, TagLengthMismatchesAreLogged)
{
    const uint32_t quad[] = {PacketColour(0x28, 9, 9, 9), PacketXY(0, 0), PacketXY(8, 0), PacketXY(0, 8),
                             PacketXY(8, 8)};
    // Six words are laid down whatever length the tag claims, so the memory behind a tag that is
    // too short or too long still holds known values.
    const auto quadUnder = [&](uint32_t length, uint32_t extra) {
        return arena.PacketWithLength(length, {quad[0], quad[1], quad[2], quad[3], quad[4], extra});
    };
    EXPECT_EQ(Walk(quadUnder(5, 0)), "");
    // The quad needs 5 words and the tag grants 4; the missing word is logged as -4, counted in
    // bytes.
    EXPECT_EQ(Walk(quadUnder(4, 0)), "[Cradle] [ParsePrimitivesLinkedList] - did not output valid primitive or ptag "
                                     "length is not valid (diff=-4)\n");
    EXPECT_EQ(Walk(quadUnder(6, 0)), ""); // the zero word is a one-word no-op
    // Three quads of 6 vertices: the one under the short tag is drawn too, in spite of its log
    // line.
    EXPECT_EQ(GR_GetVertexCount(), 18u);

    // The tag and the 33 words it claims. They are left as the arena hands them out, and the log
    // reads their command code as 0.
    uint32_t* nops = arena.Words(34);
    nops[0] = 33u << 24 | PACKET_END_LINK;
    EXPECT_EQ(Walk(nops), "[Cradle] [ParsePrimitivesLinkedList] - got invalid tag length 33, code 0\n");
}

TEST_F(Parser, SeveralPrimitivesShareOneTag)
{
    // Nine words under one tag: two triangles of 4 words and a clip command of 1. The walker has
    // to advance by the length of each command to find the next, and a wrong step would show in
    // the points or the clip below.
    const uint32_t* packet = arena.Packet({PacketColour(0x20, 1, 1, 1), PacketXY(0, 0), PacketXY(4, 0), PacketXY(0, 4),
                                           PacketColour(0x20, 2, 2, 2), PacketXY(10, 0), PacketXY(14, 0),
                                           PacketXY(10, 4), 0xE3000000 | 5 << 10 | 6});
    EXPECT_EQ(Walk(packet), "");
    EXPECT_EQ(Positions(0, 6), (std::vector<Point>{{0, 0}, {4, 0}, {0, 4}, {10, 0}, {14, 0}, {10, 4}}));
    EXPECT_EQ(ColourOf(Vertex(3)), 0x020202u);
    // The clip command keeps x in its low ten bits and y in the ten above, hence 6 and 5.
    EXPECT_EQ(Gpu_GetDrawEnv()->clip.x, 6);
    EXPECT_EQ(Gpu_GetDrawEnv()->clip.y, 5);
}

// A triangle whose first vertex x tells the packets apart.
uint32_t* Marker(PacketArena& arena, int32_t x)
{
    return arena.Packet({PacketColour(0x20, 1, 1, 1), PacketXY(x, 0), PacketXY(x + 1, 0), PacketXY(x, 1)});
}

std::vector<int32_t> DrawnMarkers()
{
    // Takes the first vertex of every three, which gives the markers only while nothing but
    // triangles has been drawn since the last reset.
    std::vector<int32_t> order;
    for (uint32_t i = 0; i < GR_GetVertexCount(); i += 3)
        order.push_back(GR_GetVertices()[i].x);
    return order;
}

TEST_F(Parser, TablesDrawHigherEntriesAndLaterInsertionsFirst)
{
    // The walk starts at entry 3 and runs down to entry 0, passing the empty entry 2. A new
    // primitive is linked in right behind its entry, ahead of earlier ones: entry 3 gives 2 then
    // 1, entry 1 gives 4 and entry 0 gives 3.
    PacketTag* table = arena.Table(4);
    Gpu_AddPrimitive(&table[3], Marker(arena, 1));
    Gpu_AddPrimitive(&table[3], Marker(arena, 2));
    Gpu_AddPrimitive(&table[0], Marker(arena, 3));
    Gpu_AddPrimitive(&table[1], Marker(arena, 4));
    EXPECT_EQ(Walk(&table[3]), "");
    EXPECT_EQ(DrawnMarkers(), (std::vector<int32_t>{2, 1, 4, 3}));
}

// Room for a marker: its tag and the triangle's four words. It has to be static data and not arena
// memory, because its address must lie in the range that links hold unchanged.
alignas(4) uint32_t s_staticPacket[5];

TEST_F(Parser, LinksReachMainRamAndTheProgramsStaticData)
{
    // Low links are main RAM offsets; links of 0x400000 and more are the address itself.
    const uint32_t staticAddress = ConsoleAddressOf(s_staticPacket);
    // The size of a link decides how it is read, so these checks come first: the static address
    // must reach PACKET_STATIC_LINK and still fit in the link's 24 bits. Otherwise the chain built
    // below would lead somewhere else.
    ASSERT_GE(staticAddress, PACKET_STATIC_LINK);
    ASSERT_LT(staticAddress, 0x1000000u);
    uint32_t* first = Marker(arena, 1);
    uint32_t* last = Marker(arena, 3);
    ASSERT_LT(ConsoleAddressOf(last) - 0x80000000u, PACKET_STATIC_LINK);
    const uint32_t* middle = Marker(arena, 2);
    // The copy brings the tag of the middle marker along, so it must happen before the static
    // packet's tag is rewritten to link to the last marker.
    std::copy(middle, middle + 5, s_staticPacket);
    first[0] = 4u << 24 | staticAddress;
    // The mask takes the 0x80000000 base off a main RAM address, leaving the offset: 0x80012340
    // would become 0x012340. The static address above needs no mask, as it was checked to fit.
    s_staticPacket[0] = 4u << 24 | (ConsoleAddressOf(last) & 0xFFFFFF);
    EXPECT_EQ(Walk(first), "");
    EXPECT_EQ(DrawnMarkers(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(Parser, BrokenChainsStopWithALogLine)
{
    struct Case {
        uint32_t link;
        std::string logged;
    };
    char outside[80];
    std::snprintf(outside, sizeof(outside), "packet address %08x lies outside readable memory, chain stopped",
                  Test_UnmappedLink());
    // Link 2 is below the static range, so the log shows it with the main RAM base added, as
    // 80000002.
    const Case cases[] = {
        {Test_UnmappedLink(), outside},
        {0x000002, "packet address 80000002 lies outside readable memory, chain stopped"},
    };
    for (const Case& c : cases) {
        GR_ResetSplits();
        uint32_t* first = Marker(arena, 1);
        // The length stays 4 and only the link changes, so the marker itself is sound and must be
        // drawn before the walk stops at its link.
        first[0] = 4u << 24 | c.link;
        const std::string log = Walk(first);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(DrawnMarkers(), (std::vector<int32_t>{1}));
    }

    // A packet added twice loops back on itself.
    GR_ResetSplits();
    PacketTag* table = arena.Table(2);
    // Entry 1 already links down to entry 0; this sends entry 0 back to entry 1. With no end link
    // in the loop, the walk can finish only by giving up after a number of packets.
    table[0] = ConsoleAddressOf(&table[1]) & 0xFFFFFF;
    EXPECT_NE(Walk(&table[1]).find("packet chain does not end after"), std::string::npos);

    // A packet that would run past the end of console memory is skipped, the walk goes on.
    GR_ResetSplits();
    // The last 8 bytes hold the tag and the command word, while the tag claims 5 words, so the
    // quad's four points would lie past the end. The tag itself can be read, and its link leads on
    // to marker 2.
    auto* atEnd = HostPointerOf<uint32_t>(PORT_DATA_ADDRESS + PORT_DATA_SIZE - 8);
    atEnd[0] = 5u << 24 | (ConsoleAddressOf(Marker(arena, 2)) & 0xFFFFFF);
    atEnd[1] = PacketColour(0x28, 1, 1, 1);
    EXPECT_NE(Walk(atEnd).find("runs past readable memory"), std::string::npos);
    EXPECT_EQ(DrawnMarkers(), (std::vector<int32_t>{2}));
}

TEST_F(Parser, QuadsAreWrittenRoundTheirEdgeAndSplitAtTheirDiagonal)
{
    Walk(
        arena.Packet({PacketColour(0x28, 10, 20, 30), PacketXY(0, 0), PacketXY(8, 0), PacketXY(0, 8), PacketXY(8, 8)}));
    // The corners come in packet order 0, 1, 2 and then 1, 2, 3, so (8, 0) and (0, 8), the ends of
    // the shared diagonal, appear twice.
    EXPECT_EQ(Positions(0, 6), (std::vector<Point>{{0, 0}, {8, 0}, {0, 8}, {8, 0}, {0, 8}, {8, 8}}));
    for (uint32_t i = 0; i < 6; i++) {
        const GrVertex& v = Vertex(i);
        EXPECT_EQ(ColourOf(v), 0x1E140Au);
        EXPECT_EQ(v.a, 255);
        EXPECT_EQ(v.multiplier, 1);
        EXPECT_EQ(v.dither, 0);
        // Joining the fields with OR gives zero only if all of them are zero, which is what an
        // untextured quad must leave.
        EXPECT_EQ(v.page | v.clut | v.u | v.v | v.subpixelX | v.subpixelY, 0);
    }
}

// The GPU skips a triangle or line whose vertices lie more than 1023 apart across or 511 down;
// a quad is two triangles, each skipped on its own.
TEST_F(Parser, PrimitivesWiderThan1023OrTallerThan511AreSkippedAsTheGpuSkipsThem)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> packet;
        std::vector<Point> drawn; // the vertices written
    };
    // The limits are tried from both sides: -500 to 523 is 1023 and drawn, -500 to 524 is 1024 and
    // skipped, -300 to 212 is 512 down and skipped. In the poly-line the first segment spans 1100
    // and is dropped, while the second, 10 down, stays.
    const Case cases[] = {
        {"a triangle 1023 across", {PacketColour(0x20, 9, 9, 9), PacketXY(-500, 0), PacketXY(523, 0), PacketXY(0, 8)},
         {{-500, 0}, {523, 0}, {0, 8}}},
        {"a triangle 1024 across", {PacketColour(0x20, 9, 9, 9), PacketXY(-500, 0), PacketXY(524, 0), PacketXY(0, 8)}, {}},
        {"a triangle 512 down", {PacketColour(0x20, 9, 9, 9), PacketXY(0, -300), PacketXY(8, 0), PacketXY(0, 212)}, {}},
        {"a quad whose second triangle is too tall",
         {PacketColour(0x28, 9, 9, 9), PacketXY(0, 0), PacketXY(8, 0), PacketXY(0, 8), PacketXY(8, 600)},
         {{0, 0}, {8, 0}, {0, 8}}},
        {"a quad whose first triangle is too wide",
         {PacketColour(0x28, 9, 9, 9), PacketXY(-1100, 0), PacketXY(8, 0), PacketXY(0, 8), PacketXY(8, 8)},
         {{8, 0}, {0, 8}, {8, 8}}},
        {"a quad too wide whole",
         {PacketColour(0x28, 9, 9, 9), PacketXY(-600, 0), PacketXY(600, 0), PacketXY(-600, 8), PacketXY(600, 8)}, {}},
        {"a line 512 down", {PacketColour(0x40, 9, 9, 9), PacketXY(0, -300), PacketXY(0, 212)}, {}},
        {"a poly-line keeps its short segments",
         {PacketColour(0x48, 9, 9, 9), PacketXY(0, 0), PacketXY(1100, 0), PacketXY(1100, 10), 0x55555555},
         {{1100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR_ResetSplits();
        Walk(arena.Packet(c.packet));
        // The top three bits of the code name the kind: 0x40 and 0x48 both leave 0x40, a quad's
        // 0x28 leaves 0x20. A line is written as a thick quad of 6 vertices, so its case lists
        // only the starting point and the count is set to 6.
        const bool line = (c.packet[0] >> 24 & 0xE0) == 0x40;
        ASSERT_EQ(GR_GetVertexCount(), c.drawn.empty() ? 0u : line ? 6u : uint32_t(c.drawn.size()));
        if (!c.drawn.empty()) {
            EXPECT_EQ(Positions(0, uint32_t(line ? 1 : c.drawn.size())), c.drawn);
        }
    }
}

// The second triangle of a textured quad keeps the quad's clut and page.
TEST_F(Parser, TheTriangleLeftOfAQuadKeepsItsClutAndPage)
{
    // The first corner is 1108 away from the second, so the triangle of corners 0, 1, 2 is
    // skipped. The clut 0x1234 stands in the uv word of corner 0, which the remaining triangle
    // does not use; it has to be read from the whole quad, not from the triangle's own first
    // corner.
    Walk(arena.Packet({PacketColour(0x2C, 9, 9, 9), PacketXY(-1100, 0), PacketUV(0, 0, 0x1234), PacketXY(8, 0),
                       PacketUV(8, 8, 0x56), PacketXY(0, 8), PacketUV(16, 8), PacketXY(8, 8), PacketUV(24, 24)}));
    ASSERT_EQ(GR_GetVertexCount(), 3u);
    EXPECT_EQ(Positions(0, 3), (std::vector<Point>{{8, 0}, {0, 8}, {8, 8}}));
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(Vertex(i).clut, 0x1234) << i;
        EXPECT_EQ(Vertex(i).page, 0x56) << i;
    }
    EXPECT_EQ(Vertex(0).u, 8);
    EXPECT_EQ(Vertex(2).v, 24);
}

TEST_F(Parser, TexturedPolygonsCarryTheirTexelsPageAndClutAndSetTheCurrentPage)
{
    const uint16_t page = 0x4000 | 0x200 | 0x100 | 0x25; // nearest, dither, 16-bit, rate 1, x 5
    const uint16_t clut = 0x1234;
    Walk(arena.Packet({PacketColour(0x3D, 1, 2, 3), PacketXY(0, 0), PacketUV(10, 11, clut), PacketColour(0, 4, 5, 6),
                       PacketXY(8, 0), PacketUV(20, 21, page), PacketColour(0, 7, 8, 9), PacketXY(0, 8),
                       PacketUV(30, 31), PacketColour(0, 10, 11, 12), PacketXY(8, 8), PacketUV(40, 41)}));
    EXPECT_EQ(Gpu_GetDrawEnv()->texturePage, page);
    // Vertices 0, 1, 2 then 1, 2, 3 of the packet; a gouraud quad ignores the raw bit.
    const uint32_t order[6] = {0, 1, 2, 1, 2, 3};
    for (uint32_t i = 0; i < 6; i++) {
        const GrVertex& v = Vertex(i);
        const uint32_t k = order[i];
        EXPECT_EQ(v.u, 10 + 10 * k) << i;
        EXPECT_EQ(v.v, 11 + 10 * k) << i;
        // The packet's colours run 1, 2, 3, then 4, 5, 6 and so on. Corner k = 2 has red 7, green
        // 8 and blue 9, with texel (30, 31).
        EXPECT_EQ(ColourOf(v), (3 * k + 3) << 16 | (3 * k + 2) << 8 | (3 * k + 1)) << i;
        // The environment keeps the page word whole, but the vertices carry it without bit 0x4000:
        // 0x4325 becomes 0x0325.
        EXPECT_EQ(static_cast<uint16_t>(v.page), page & ~0x4000) << i;
        EXPECT_EQ(static_cast<uint16_t>(v.clut), clut) << i;
        EXPECT_EQ(v.multiplier, 2) << i;
        EXPECT_EQ(v.dither, 0) << i << ": the page word's bit 9 does not dither";
    }
}

TEST_F(Parser, ColourMultiplierAndDitherByKind)
{
    struct Case {
        uint32_t code;
        uint16_t page;     // in the second uv word of textured polygons
        uint8_t envDither; // the current dither
        uint32_t colour;   // of vertex 0
        uint8_t multiplier;
        uint8_t dither;
    };
    // Flat 0x20 stays undithered although the environment dithers; shaded 0x30 and modulated 0x24
    // follow it. Raw 0x25 drops the packet's colour for 0x808080 and is not dithered. Bit 0x200 in
    // a polygon's page word has no effect on dither.
    const Case cases[] = {
        // Dithered only with the draw-mode bit, when shaded or modulated; only texels are raw.
        {0x20, 0, 1, 0x030201, 1, 0}, {0x21, 0, 0, 0x030201, 1, 0},     {0x30, 0, 0, 0x030201, 1, 0},
        {0x30, 0, 1, 0x030201, 1, 1}, {0x24, 0, 0, 0x030201, 2, 0},     {0x25, 0, 1, 0x808080, 2, 0},
        {0x24, 0, 1, 0x030201, 2, 1}, {0x24, 0x200, 0, 0x030201, 2, 0}, {0x34, 0x200, 0, 0x030201, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " page " << c.page);
        GR_ResetSplits();
        Gpu_GetDrawEnv()->dither = c.envDither;
        const bool gouraud = c.code & 0x10;
        const bool textured = c.code & 0x04;
        std::vector<uint32_t> words;
        // A flat packet has one colour word in front, a gouraud one has a colour before each
        // point, and a textured one adds a uv word after each point. That makes 4 words for 0x20,
        // 7 for 0x24, 6 for 0x30 and 9 for 0x34, the lengths in the first test.
        for (uint32_t i = 0; i < 3; i++) {
            if (i == 0 || gouraud)
                words.push_back(i == 0 ? PacketColour(c.code, 1, 2, 3) : PacketColour(0, 1, 2, 3));
            words.push_back(PacketXY(static_cast<int32_t>(4 * i), static_cast<int32_t>(i % 2)));
            if (textured)
                words.push_back(PacketUV(0, 0, i == 1 ? c.page : 0));
        }
        EXPECT_EQ(Walk(arena.Packet(words)), "");
        ASSERT_EQ(GR_GetVertexCount(), 3u);
        EXPECT_EQ(ColourOf(Vertex(0)), c.colour);
        EXPECT_EQ(Vertex(0).multiplier, c.multiplier);
        EXPECT_EQ(Vertex(0).dither, c.dither);
    }
}

TEST_F(Parser, OnDisplayVerticesMoveByTheDrawOffsetLessThePresentedDisplay)
{
    const DisplayEnv top = DisplayBuffer(0);
    const DisplayEnv bottom = DisplayBuffer(256);
    Gpu_PutDisplayEnv(&top);
    Gpu_PutDisplayEnv(&bottom); // draws into the top buffer
    DrawEnv* env = Gpu_GetDrawEnv();
    env->offset[0] = 3;
    env->offset[1] = 256;
    const uint32_t* triangle = Marker(arena, 10);
    const uint32_t* tile = arena.Packet({PacketColour(0x68, 1, 1, 1), PacketXY(10, 0)});
    env->drawOnDisplay = 1;
    Walk(triangle);
    Walk(tile);
    env->drawOnDisplay = 0;
    Walk(triangle);
    // The walks are not reset in between: the triangle takes vertices 0 to 2, the tile 3 to 8 and
    // the second triangle 9 to 11. With drawOnDisplay set, (10, 0) comes out as (13, 256); without
    // it the point stays put.
    EXPECT_EQ(Positions(0, 1), (std::vector<Point>{{13, 256}}));
    EXPECT_EQ(Positions(3, 1), (std::vector<Point>{{13, 256}}));
    EXPECT_EQ(Positions(9, 1), (std::vector<Point>{{10, 0}}));
}

TEST_F(Parser, LinesAreOnePixelThickQuadsFromTheirLeftEnd)
{
    struct Case {
        Point from, to;
        Point corners[4]; // round the edge, starting at the left end
    };
    // A line wider than tall gets its thickness downwards and its right end one pixel further: (0,
    // 0) to (10, 2) reaches x 11. Otherwise, exact diagonals included, it thickens to the right
    // and the far end's y grows by one, also where the line rises: (10, 0) gives (10, 1).
    const Case cases[] = {
        {{0, 0}, {10, 2}, {{0, 0}, {11, 2}, {11, 3}, {0, 1}}},
        {{10, 2}, {0, 0}, {{0, 0}, {11, 2}, {11, 3}, {0, 1}}},
        {{5, 10}, {5, 0}, {{5, 0}, {5, 11}, {6, 11}, {6, 0}}},
        {{0, 0}, {10, 10}, {{0, 0}, {10, 11}, {11, 11}, {1, 0}}},
        {{0, 10}, {10, 0}, {{0, 10}, {10, 1}, {11, 1}, {1, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "-" << c.to);
        GR_ResetSplits();
        Walk(arena.Packet({PacketColour(0x50, 1, 0, 0), PacketXY(c.from.x, c.from.y), PacketColour(0, 2, 0, 0),
                           PacketXY(c.to.x, c.to.y)}));
        const Point* s = c.corners;
        EXPECT_EQ(Positions(0, 6), (std::vector<Point>{s[0], s[1], s[3], s[1], s[3], s[2]}));
        // Each end keeps its own colour.
        const bool swapped = c.from.x > c.to.x || (c.from.x == c.to.x && c.from.y > c.to.y);
        EXPECT_EQ(Vertex(0).r, swapped ? 2 : 1);
        EXPECT_EQ(Vertex(1).r, swapped ? 1 : 2);
        EXPECT_EQ(Vertex(0).multiplier, 1);
    }

    GR_ResetSplits();
    Walk(arena.Packet({PacketColour(0x4C, 5, 5, 5), PacketXY(0, 0), PacketXY(10, 0), PacketXY(10, 10), PacketXY(20, 10),
                       0x55555555}));
    // Four points give three segments of 6 vertices, so the segments start at vertices 0, 6 and
    // 12.
    ASSERT_EQ(GR_GetVertexCount(), 18u);
    EXPECT_EQ(Positions(0, 1)[0], (Point{0, 0}));
    EXPECT_EQ(Positions(6, 1)[0], (Point{10, 0}));
    EXPECT_EQ(Positions(12, 1)[0], (Point{10, 10}));
}

TEST_F(Parser, RectanglesAndSprites)
{
    const uint16_t page = 0x4000 | 0x85;
    // A sprite packet has no page word and uses the current page, so this must be set before the
    // walks. Unlike the polygons above, sprites pass on the page with bit 0x4000 still in it.
    Gpu_GetDrawEnv()->texturePage = page;
    struct Case {
        std::vector<uint32_t> words;
        int32_t w, h;
        uint32_t colour;
        bool sprite;
    };
    const uint32_t at = PacketXY(100, 50);
    const Case cases[] = {
        {{PacketColour(0x60, 1, 2, 3), at, PacketXY(7, 9)}, 7, 9, 0x030201, false},
        {{PacketColour(0x61, 1, 2, 3), at, PacketXY(7, 9)}, 7, 9, 0x030201, false}, // untextured: never raw
        {{PacketColour(0x6C, 1, 2, 3), at, PacketUV(10, 20, 0x44)}, 1, 1, 0x030201, true},
        {{PacketColour(0x69, 1, 2, 3), at}, 1, 1, 0x030201, false},
        {{PacketColour(0x70, 1, 2, 3), at}, 8, 8, 0x030201, false},
        {{PacketColour(0x7B, 1, 2, 3), at}, 16, 16, 0x030201, false},
        {{PacketColour(0x64, 1, 2, 3), at, PacketUV(10, 20, 0x44), PacketXY(7, 9)}, 7, 9, 0x030201, true},
        {{PacketColour(0x65, 1, 2, 3), at, PacketUV(10, 20, 0x44), PacketXY(7, 9)}, 7, 9, 0x808080, true},
        {{PacketColour(0x74, 1, 2, 3), at, PacketUV(10, 20, 0x44)}, 8, 8, 0x030201, true},
        {{PacketColour(0x7C, 1, 2, 3), at, PacketUV(10, 20, 0x44)}, 16, 16, 0x030201, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (c.words[0] >> 24));
        GR_ResetSplits();
        EXPECT_EQ(Walk(arena.Packet(c.words)), "");
        // Corners run down the left side first, then across, so vertex 5, the last one written, is
        // the bottom right corner. For the 7 x 9 sprite its texel is 10 + 7 = 17 and 20 + 9 = 29.
        const Point corners[4] = {{100, 50}, {100, 50 + c.h}, {100 + c.w, 50 + c.h}, {100 + c.w, 50}};
        EXPECT_EQ(Positions(0, 6),
                  (std::vector<Point>{corners[0], corners[1], corners[3], corners[1], corners[3], corners[2]}));
        const GrVertex& v = Vertex(5); // the third corner
        EXPECT_EQ(ColourOf(v), c.colour);
        EXPECT_EQ(v.multiplier, c.sprite ? 2 : 1);
        EXPECT_EQ(static_cast<uint16_t>(v.page), c.sprite ? page : 0);
        EXPECT_EQ(v.clut, c.sprite ? 0x44 : 0);
        EXPECT_EQ(v.u, c.sprite ? 10 + c.w : 0);
        EXPECT_EQ(v.v, c.sprite ? 20 + c.h : 0);
    }
}

// Texels 250-255 and then 0-9 across, 200-255 down: two quads, the page's far edge reached as
// texel 255 plus two half texels.
TEST_F(Parser, SpriteTexelsWrapAtTheEdgeOfTheirPage)
{
    // From texel 250 six columns fit before the edge and the other ten start again at 0, so the
    // quads meet at x 6. Downwards 200 + 56 ends exactly at 256, which needs no further cut. Both
    // quads stay in one split.
    Walk(arena.Packet({PacketColour(0x64, 1, 1, 1), PacketXY(0, 0), PacketUV(250, 200), PacketXY(16, 56)}));
    ASSERT_EQ(GR_GetVertexCount(), 12u);
    EXPECT_EQ(GR_GetSplitCount(), 1);
    struct Corner {
        uint32_t vertex;
        Point position;
        int u, v; // texel coordinate, 256 for the far edge
    };
    const Corner corners[] = {
        {0, {0, 0}, 250, 200}, {5, {6, 56}, 256, 256}, {6, {6, 0}, 0, 200}, {11, {16, 56}, 10, 256}};
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.vertex);
        const GrVertex& v = Vertex(c.vertex);
        EXPECT_EQ(Positions(c.vertex, 1)[0], c.position);
        // Compared in half texels: the far edge 256 is stored as 255 with an offset of 2, and 255
        // * 2 + 2 = 512 = 256 * 2.
        EXPECT_EQ(v.u * 2 + v.texOffsetX, c.u * 2);
        EXPECT_EQ(v.v * 2 + v.texOffsetY, c.v * 2);
    }
}

TEST_F(Parser, AHiddenFlatTexturedTriangleOnlySetsThePage)
{
    // All three position words are 0xFFFFFFFF, which keeps the triangle from being written. The
    // page in the second uv word must still be taken over, since later sprites draw with the
    // current page.
    Walk(arena.Packet({PacketColour(0x24, 1, 1, 1), 0xFFFFFFFF, PacketUV(0, 0, 7), 0xFFFFFFFF, PacketUV(0, 0, 0x1A5),
                       0xFFFFFFFF, PacketUV(0, 0)}));
    EXPECT_EQ(GR_GetVertexCount(), 0u);
    EXPECT_EQ(Gpu_GetDrawEnv()->texturePage, 0x1A5);
}

TEST_F(Parser, EnvironmentPacketsChangeTheCurrentDrawEnvironment)
{
    const std::string log =
        Walk(arena.Packet({0xE1000000 | 0x3FF, 0xE2000000 | 3 << 15 | 4 << 10 | 5 << 5 | 6, 0xE3000000 | 50 << 10 | 100,
                           0xE4000000 | 80 << 10 | 60, 0xE5000000 | 0x7FF << 11 | 0x7FF, 0xE6000003}));
    EXPECT_EQ(log, "[Cradle] Mask setting: e6000003\n");
    const DrawEnv* env = Gpu_GetDrawEnv();
    // Of 0x3FF the low nine bits become the page, 0x1FF, and bit 9 becomes the dither flag.
    EXPECT_EQ(env->texturePage, 0x1FF);
    EXPECT_EQ(env->dither, 1);
    EXPECT_EQ(env->textureWindow.x, 4);
    EXPECT_EQ(env->textureWindow.y, 3);
    EXPECT_EQ(env->textureWindow.w, 6);
    EXPECT_EQ(env->textureWindow.h, 5);
    EXPECT_EQ(env->clip.x, 100);
    EXPECT_EQ(env->clip.y, 50);
    // The size is the corner (60, 80) less the clip origin (100, 50), giving -40 and 30. A
    // negative width is kept as it is, not raised to zero.
    EXPECT_EQ(env->clip.w, -40); // the corner lies left of the clip x
    EXPECT_EQ(env->clip.h, 30);
    // The eleven bits are taken as unsigned, so 0x7FF is 2047 and not -1.
    EXPECT_EQ(env->offset[0], 2047);
    EXPECT_EQ(env->offset[1], 2047);
}

TEST_F(Parser, FillAndMovePacketsWorkOnVram)
{
    // An offset of 100 is in force so that the pixel checks would catch a fill that was moved by
    // it.
    Gpu_GetDrawEnv()->drawOnDisplay = 1;
    Gpu_GetDrawEnv()->offset[0] = 100;
    // x 1020 falls to 1008 and the width 8 rises to 16.
    Walk(arena.Packet({PacketColour(0x02, 255, 255, 255), PacketXY(1020, 2), PacketXY(8, 1)}));
    EXPECT_EQ(Vram(1007, 2), 0);
    EXPECT_EQ(Vram(1008, 2), 0x7FFF); // not offset
    EXPECT_EQ(Vram(1023, 2), 0x7FFF);
    EXPECT_EQ(Vram(0, 2), 0);
    EXPECT_EQ(Vram(1008, 3), 0);
    // Four pixels of row 2 to the bottom right corner: the last two wrap to x 0.
    Walk(arena.Packet({0x80000000, PacketXY(1020, 2), PacketXY(1022, 511), PacketXY(4, 2)}));
    EXPECT_EQ(Vram(1021, 511), 0);
    EXPECT_EQ(Vram(1022, 511), 0x7FFF);
    EXPECT_EQ(Vram(1023, 511), 0x7FFF);
    EXPECT_EQ(Vram(0, 511), 0x7FFF);
    EXPECT_EQ(Vram(1, 511), 0x7FFF);
    EXPECT_EQ(Vram(2, 511), 0);
}

TEST_F(Parser, LoadPacketsAreBoundedByTheirOwnLength)
{
    // 4 x 4 pixels asked for, but the packet holds two words of pixels; the words after it
    // belong to someone else.
    const uint32_t beef = 0xBEEFBEEF;
    // Length 5 covers the command, position, size and two words of pixels. The six words behind it
    // would be just the 12 pixels that are missing from 16, so a load that ran on would leave
    // 0xBEEF in the lower rows.
    const uint32_t* load = arena.PacketWithLength(5, {0xA0000000, PacketXY(100, 100), PacketXY(4, 4), 0x00020001,
                                                      0x00040003, beef, beef, beef, beef, beef, beef});
    const std::string log = Walk(load);
    EXPECT_NE(log.find("load of 4x4 pixels, but its packet holds 4"), std::string::npos) << log;
    // The command uses up all the words its tag grants, so the short load must not be reported as
    // a wrong tag length too.
    EXPECT_EQ(log.find("did not output"), std::string::npos) << log;
    for (int32_t x = 0; x < 4; x++)
        EXPECT_EQ(Vram(100 + x, 100), x + 1);
    for (int32_t y = 101; y < 104; y++)
        for (int32_t x = 100; x < 104; x++)
            EXPECT_EQ(Vram(x, y), 0) << x << "," << y;

    // A whole image at the corner of VRAM wraps to the opposite edges.
    const uint32_t* corner =
        arena.Packet({0xA0000000, PacketXY(1022, 511), PacketXY(4, 2), 0x00020001, 0x00040003, 0x00060005, 0x00080007});
    EXPECT_EQ(Walk(corner), "");
    // Each entry is x, y and the expected pixel. The low half of a word is the left pixel, so
    // 0x00020001 gives 1 and then 2.
    const int expected[][3] = {{1022, 511, 1}, {1023, 511, 2}, {0, 511, 3}, {1, 511, 4},
                               {1022, 0, 5},   {1023, 0, 6},   {0, 0, 7},   {1, 0, 8}};
    for (const auto& e : expected)
        EXPECT_EQ(Vram(e[0], e[1]), e[2]) << e[0] << "," << e[1];

    // Too short for its own rectangle.
    EXPECT_NE(Walk(arena.PacketWithLength(2, {0xA0000000, PacketXY(0, 0)})).find("has no room"), std::string::npos);
}

TEST_F(Parser, BoundRgbaTexturesAndLabelsReachTheSplits)
{
    static const char label[] = "sky";
    const uint32_t sprite[] = {PacketColour(0x64, 1, 1, 1), PacketXY(0, 0), PacketUV(0, 0), PacketXY(4, 4)};
    // The texture and label commands come before the sprite because they apply to what is drawn
    // after them. The low 24 bits of the first word are the texture's name; the next word has the
    // height, 200, above the width, 100.
    Walk(arena.Packet({0xB1000000 | 0x123456, 200 << 16 | 100, 0xB2000000, ConsoleAddressOf(label), sprite[0],
                       sprite[1], sprite[2], sprite[3]}));
    ASSERT_EQ(GR_GetSplitCount(), 1);
    // Splits are numbered from 1 here: with a count of one, the sprite's split is number 1.
    EXPECT_EQ(Split(1).texture, 0x123456u);
    EXPECT_EQ(Split(1).textureFormat, TEXTURE_FORMAT_RGBA);
    EXPECT_EQ(Split(1).textureWidth, 100);
    EXPECT_EQ(Split(1).textureHeight, 200);
    EXPECT_EQ(Split(1).label, ConsoleAddressOf(label));
    EXPECT_EQ(Parser_GetBoundTexture()->name, 0x123456u);

    // The label goes with the reset; the binding stays.
    GR_ResetSplits();
    Walk(arena.Packet({sprite[0], sprite[1], sprite[2], sprite[3]}));
    EXPECT_EQ(Split(1).label, 0u);
    EXPECT_EQ(Split(1).texture, 0x123456u);
}

} // namespace
