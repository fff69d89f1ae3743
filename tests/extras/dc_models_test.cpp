// The Dreamcast models: a synthetic .gdi disc whose archive holds replacement object files and
// whose TEXTURES.VQ holds VQ textures; the swap on every load, the decoded textures against
// texels worked out by hand, the rewritten texture records drawn through the custom slots, the
// marked and doubled faces, and the refusals that keep the PlayStation model.
#include "extras/dc_models.h"
#include "common/gdi_disc.h"

#include "engine/level/instances.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "platform/api/port_data.h"
#include "common/settings_record.h"
#include "engine/level/model.h"
#include "world/animation.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/dreamcast_writers.h"
#include "tests/support/instance_world.h"
#include "tests/support/model_scene.h"
#include "tests/support/movie_writers.h"
#include "tests/support/object_writer.h"
#include "tests/support/put_words.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

constexpr uint32_t TALVOR_HASH = 0x90850620;
constexpr uint32_t VAEL_HASH = 0x797909d0;
constexpr int SEGMENTS = 28;

// Every segment owns three vertices at the same three places, so that any face is a triangle
// facing one way or the other.
ObjectModelEntry Segments(int count, bool withVertices = true)
{
    ObjectModelEntry model;
    model.segments.resize(size_t(count));
    for (int s = 0; s < count; ++s) {
        if (!withVertices)
            continue;
        model.segments[size_t(s)].firstVertex = uint16_t(3 * s);
        model.segments[size_t(s)].lastVertex = int16_t(3 * s + 2);
        for (std::array<int16_t, 4> v : {std::array<int16_t, 4>{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}})
            model.vertices.push_back(v);
    }
    return model;
}

// Talvor's replacement: faces
//   0 textured (record 0, texture 5) in segment 0
//   1 textured (record 0) and two-sided, in segment 0
//   2 coloured in segment 7 (doubled: segments 6-13 are drawn from both sides)
//   3 coloured across segments 0 and 1 (doubled)
//   4 textured (record 1, texture 9) in segment 22 (marked)
ObjectModelEntry TalvorReplacement()
{
    ObjectModelEntry model = Segments(SEGMENTS);
    model.textureRecords = {DcWriter_TextureRecord({0.5f, 0.25f, 1.0f, 0.0f, -0.5f, 0.75f}, 5),
                            DcWriter_TextureRecord({0.0f, 0.0f, 0.5f, 0.5f, 0.25f, 0.0f}, 9)};
    model.faces = {{0, 1, 2, DC_FACE_TEXTURED, 0},
                   {0, 1, 2, DC_FACE_TEXTURED | DC_FACE_TWO_SIDED, 0},
                   {21, 22, 23, 0, -1, 0, 0x30808080},
                   {0, 1, 5, 0, -1, 0, 0x30808080},
                   {66, 68, 67, DC_FACE_TEXTURED, 1}};
    return model;
}

std::vector<uint8_t> ObjectFile(const std::string& name, const ObjectModelEntry& model)
{
    ObjectDescription description;
    description.name = name;
    description.models = {model};
    return ObjectWriter_Build(description);
}

// A codebook whose entry e is four texels that tell e apart, and two entries with known colours.
DcCodebook Codebook()
{
    DcCodebook book{};
    for (size_t e = 0; e < book.size(); ++e)
        book[e] = {uint16_t(0x8000 | e), uint16_t(e << 5), uint16_t(0x8000 | e << 10), 0};
    book[7] = {0xFC00, 0x83E0, 0x001F, 0x8421}; // red, green, blue without alpha, (1, 1, 1)
    book[200] = {0xFFFF, 0x7FFF, 0x8000, 0x0000};
    return book;
}

uint8_t BlockIndex(int column, int row)
{
    if (column == 3 && row == 2)
        return 7;
    if (column == 127 && row == 127)
        return 200;
    return uint8_t(column ^ row);
}

// n VQ textures, texture t made from the codebook with every index raised by t.
std::vector<uint8_t> Textures(int count)
{
    std::vector<uint8_t> all;
    for (int t = 0; t < count; ++t) {
        const auto one = DcWriter_VqTexture(Codebook(), [t](int c, int r) { return uint8_t(BlockIndex(c, r) + t); });
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

class DcModels : public ::testing::Test {
protected:
    TempFolder folder;
    PortSettings savedSettings = g_PortSettings;

    void SetUp() override
    {
        Port_OverrideProgramFolder(folder.path().c_str());
        DcModel_Reset();
        g_PortSettings.dreamcastModels = 1;
        InstanceWorld_Start();
    }
    void TearDown() override
    {
        DcModel_Reset();
        g_PortSettings = savedSettings;
        Port_OverrideProgramFolder(nullptr);
    }
    void Disc(std::vector<std::pair<uint32_t, MovieBytes>> archive, int textures = 10)
    {
        GdiDiscContent content;
        content.archive = std::move(archive);
        content.textures = Textures(textures);
        std::filesystem::create_directories(folder / "dreamcast");
        MovieWriter_GdiDisc(folder / "dreamcast", content);
    }
    // A freshly loaded object with its PlayStation model, offered to the hook; its first model
    // afterwards.
    Model* Load(const char* name, int segments = SEGMENTS)
    {
        Object* object = InstanceWorld_PlaceObject(ObjectFile(name, Segments(segments, false)));
        playStation = object->models.get()[0];
        DcModel_OnObjectLoad(name, object);
        return object->models.get()[0];
    }
    Model* playStation = nullptr;
};

const uint8_t* Record(const ModelFace& face)
{
    return static_cast<const uint8_t*>(face.texture.get());
}

uint16_t Half(const uint8_t* bytes, int at)
{
    uint16_t value;
    std::memcpy(&value, bytes + at, 2);
    return value;
}

TEST_F(DcModels, TheReplacementIsSwappedInOnEveryLoadWithItsFacesMadeForTheEngine)
{
    Disc({{TALVOR_HASH, ObjectFile("talvor", TalvorReplacement())}});
    testing::internal::CaptureStdout();
    Model* model = Load("talvor");
    Model* again = Load("TALVOR");
    const std::string log = testing::internal::GetCapturedStdout();

    ASSERT_NE(model, playStation);
    EXPECT_EQ(again, model) << "loaded once, swapped in at each load";
    EXPECT_EQ(DcModel_IsDcModel(model), 1);
    EXPECT_EQ(DcModel_IsDcModel(playStation), 0);
    EXPECT_GE(ConsoleAddressOf(model), PORT_DATA_ADDRESS);
    EXPECT_LT(ConsoleAddressOf(model), PORT_DATA_ADDRESS + PORT_DATA_SIZE);
    EXPECT_EQ(model->checked, MODEL_CHECKED);
    EXPECT_NE(log.find("[brenmoriat] Dreamcast models from " + (folder / "dreamcast/disc.gdi") + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[brenmoriat] Dreamcast model for talvor: 84 vertices, 8 faces\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("model for TALVOR"), std::string::npos) << "one slot per name, whatever its case";

    ASSERT_EQ(model->faceCount, 8);
    const ModelFace* faces = model->faces.get();
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(faces[f].flags & (DC_FACE_MARK | DC_FACE_TWO_SIDED), DC_FACE_MARK) << f;
    // The doubled faces follow in order, wound the other way.
    const std::array<std::array<uint16_t, 3>, 3> copies = {{{0, 2, 1}, {21, 23, 22}, {0, 5, 1}}};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ((std::array<uint16_t, 3>{faces[5 + c].vertex[0], faces[5 + c].vertex[1], faces[5 + c].vertex[2]}),
                  copies[size_t(c)])
            << c;

    // Record 0, shared by faces 0 and 1, rewritten once: texel bytes, custom slot 0, the colour.
    const uint8_t* record = Record(faces[0]);
    ASSERT_EQ(Record(faces[1]), record);
    EXPECT_EQ((std::array<uint8_t, 6>{record[0], record[1], record[4], record[5], record[8], record[9]}),
              (std::array<uint8_t, 6>{128, 64, 255, 0, 0, 192}));
    EXPECT_EQ(Half(record, 2), 0);
    EXPECT_EQ(Half(record, 6), 0x8100);
    EXPECT_EQ(Half(record, 10), 0);
    EXPECT_EQ(record[12] | record[13] << 8 | record[14] << 16 | uint32_t(record[15]) << 24, 0x34808080u);
    // The two-sided face's copy has its own record with the second and third corners swapped.
    const uint8_t* swapped = Record(faces[5]);
    ASSERT_NE(swapped, record);
    EXPECT_EQ((std::array<uint8_t, 4>{swapped[4], swapped[5], swapped[8], swapped[9]}),
              (std::array<uint8_t, 4>{0, 192, 255, 0}));
    // Face 4 lies in segment 22: a copy of its record marked 253; texture 9 took slot 1.
    const uint8_t* marked = Record(faces[4]);
    EXPECT_EQ(marked[11], DC_MARKED_TEXTURE);
    EXPECT_EQ(Half(marked, 6), 0x8101);
    EXPECT_EQ(record[11], 0);
}

// Loaded from the game's disc as the tracker loads it: the keylists are checked against the
// replacement that will be drawn, which lies outside the object's file.
TEST_F(DcModels, AnObjectLoadedFromTheDiscKeepsItsKeylistsWithTheReplacement)
{
    Disc({{TALVOR_HASH, ObjectFile("talvor", TalvorReplacement())}});
    ObjectDescription description;
    description.name = "talvor";
    description.models = {Segments(SEGMENTS, false)};
    KeylistDescription keylist;
    keylist.segmentCount = SEGMENTS;
    description.animations = {{1, "", 0, keylist}, {1, "", 0, keylist}};
    ArchiveWriter archive;
    archive.AddFile("\\vael2\\object\\talvor\\talvor.drm", ObjectWriter_Build(description));
    DiscWriter disc;
    archive.WriteTo(disc);
    ArchiveSession session(disc);
    InstanceWorld_Start(true);
    testing::internal::CaptureStdout();
    TrackedObject* row = Tracker_GetObject("talvor");
    InstanceWorld_PumpLoads();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(row->object.get(), nullptr) << log;
    const Object* object = row->object;
    ASSERT_TRUE(DcModel_IsDcModel(object->models.get()[0])) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    for (int a = 0; a < 2; ++a)
        EXPECT_EQ(reinterpret_cast<const Keylist*>(object->animations.get()[a].get())->checkedSegments, SEGMENTS) << a;
}

TEST_F(DcModels, TheRewrittenRecordsDrawThroughTheCustomSlots)
{
    Disc({{TALVOR_HASH, ObjectFile("talvor", TalvorReplacement())}});
    ModelScene scene = ModelScene_Start(Segments(SEGMENTS));
    testing::internal::CaptureStdout();
    scene.model = Load("talvor");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(DcModel_IsDcModel(scene.model));
    ModelScene_Transform(scene);
    ModelScene_DrawPolygons(scene);
    std::vector<uint32_t> pages;
    for (const DrawnPacket& packet : ModelScene_Packets(scene)) {
        if ((packet.words[0] >> 24 & 0xFC) != 0x34) // gouraud textured triangles
            continue;
        pages.push_back(packet.words[5] >> 16);
        if (pages.back() == 0x8100) {
            EXPECT_EQ(packet.words[2], 0x4080u) << "u 128, v 64 and no palette";
        }
    }
    EXPECT_NE(std::find(pages.begin(), pages.end(), 0x8100u), pages.end());
    EXPECT_NE(std::find(pages.begin(), pages.end(), 0x8101u), pages.end());
}

TEST_F(DcModels, TheInstancesOfTheObjectTakeTheReplacementsHitSpheres)
{
    ObjectModelEntry replacement = TalvorReplacement();
    replacement.segments[3].spheres = 2;
    Disc({{TALVOR_HASH, ObjectFile("talvor", replacement)}});
    testing::internal::CaptureStdout();
    Object* object = InstanceWorld_PlaceObject(ObjectFile("talvor", Segments(SEGMENTS, false)));
    DcModel_OnObjectLoad("talvor", object);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(DcModel_IsDcModel(object->models.get()[0]));
    const Instance* instance = InstanceWorld_Place(object, 0, 0, 0);
    ASSERT_TRUE(instance->hitTable);
    ASSERT_EQ(instance->hitTable->count, 2);
    EXPECT_EQ(instance->hitTable->prims->segment, 3);
    EXPECT_TRUE(DcModel_Contains(object->models.get()[0], instance->hitTable->prims->shape.get(), 20));
}

TEST(DcModelVq, DecodesTwiddledBlocksOfArgb1555)
{
    const auto vq = DcWriter_VqTexture(Codebook(), BlockIndex);
    std::vector<uint8_t> pixels(DC_DECODED_SIZE);
    DcModel_DecodeVq(vq.data(), pixels.data());
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &pixels[size_t(y * 1024 + x * 4)];
        return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    // Block (3, 2) is entry 7: its texels top left, top right, bottom left, bottom right.
    EXPECT_EQ(pixel(6, 4), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(7, 4), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(6, 5), (std::array<uint8_t, 4>{0, 0, 255, 0}));
    EXPECT_EQ(pixel(7, 5), (std::array<uint8_t, 4>{8, 8, 8, 255}));
    // The last block, entry 200.
    EXPECT_EQ(pixel(254, 254), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(255, 254), (std::array<uint8_t, 4>{255, 255, 255, 0}));
    EXPECT_EQ(pixel(254, 255), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    // Block (5, 9) is entry 12: its first texel 0x800C (blue 12 of 31, opaque).
    EXPECT_EQ(pixel(10, 18), (std::array<uint8_t, 4>{0, 0, 98, 255}));
    // and its third 0xB000: red 12 of 31.
    EXPECT_EQ(pixel(10, 19), (std::array<uint8_t, 4>{98, 0, 0, 255}));
}

TEST_F(DcModels, WithTheSettingOffTheDiscIsNeverOpened)
{
    Disc({{TALVOR_HASH, ObjectFile("talvor", TalvorReplacement())}});
    g_PortSettings.dreamcastModels = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load("talvor"), playStation);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DcModels, OtherObjectsAreLeftAlone)
{
    Disc({{TALVOR_HASH, ObjectFile("talvor", TalvorReplacement())}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load("talvorx"), playStation);
    EXPECT_EQ(Load("raziel"), playStation);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A failure is said once and the PlayStation model stays, on this load and the next.
TEST_F(DcModels, ARefusedReplacementKeepsThePlayStationModel)
{
    ObjectModelEntry tooMany = Segments(1);
    tooMany.segments[0].lastVertex = 599;
    tooMany.vertices.resize(600, {0, 0, 0, 0});
    ObjectModelEntry outside = TalvorReplacement();
    outside.faces[1].a = 200; // a two-sided face, which the load check would pass over
    // Two more relocation offsets, one far past the file and one whose word would end past it.
    std::vector<uint8_t> relocations = ObjectFile("vael", Segments(SEGMENTS));
    const uint32_t count = relocations[0] | relocations[1] << 8;
    const uint32_t payload = uint32_t(relocations.size()) - 2048;
    ASSERT_LT(count + 2, 512u) << "the header keeps its size";
    Put16(relocations, 0, uint16_t(count + 2));
    const std::array<uint32_t, 2> extra = {0xFFFFFFF0u, payload - 3};
    for (uint32_t e = 0; e < 2; ++e)
        Put32(relocations, 4 + 4 * (count + e), extra[e]);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int psSegments;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"talvor", ObjectFile("vael", Segments(SEGMENTS)), SEGMENTS,
         "[brenmoriat] Dreamcast talvor: not found on this disc\n"},
        {"talvor", ObjectFile("talvor", TalvorReplacement()), 27,
         "[brenmoriat] Dreamcast talvor has 28 segments, not 27: not used\n"},
        {"talvor", ObjectFile("talvor", tooMany), 1,
         "[brenmoriat] Dreamcast talvor: its model is refused: its vertex count is negative or above 528\n"},
        {"talvor", ObjectFile("talvor", outside), SEGMENTS,
         "[brenmoriat] Dreamcast talvor: its model is refused: a two-sided face's vertex is not one the segments "
         "place\n"},
        {"vael",
         {1, 0, 0, 0, 0, 0, 0, 0, 'v', 'a', 'e', 'l', '_', '_', '_', '_'},
         SEGMENTS,
         "[brenmoriat] Dreamcast vael: not an object file\n"},
    };
    for (const Case& c : cases) {
        DcModel_Reset();
        Disc({{c.name == std::string("vael") ? VAEL_HASH : TALVOR_HASH, c.file}});
        testing::internal::CaptureStdout();
        EXPECT_EQ(Load(c.name, c.psSegments), playStation) << c.line;
        EXPECT_EQ(Load(c.name, c.psSegments), playStation) << c.line;
        const std::string log = testing::internal::GetCapturedStdout();
        const size_t at = log.find(c.line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(c.line, at + 1), std::string::npos) << "said once: " << log;
    }
    // A relocation offset outside the file is passed over; the model still loads.
    DcModel_Reset();
    Disc({{VAEL_HASH, relocations}});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(DcModel_IsDcModel(Load("vael")));
    testing::internal::GetCapturedStdout();
}

TEST_F(DcModels, TheThirtyThirdTextureFailsTheModelThatNeedsIt)
{
    ObjectModelEntry model = Segments(SEGMENTS);
    for (uint16_t id = 0; id < 33; ++id) {
        model.textureRecords.push_back(DcWriter_TextureRecord({0, 0, 0, 0, 0, 0}, id));
        model.faces.push_back({0, 1, 2, DC_FACE_TEXTURED, int(id)});
    }
    Disc({{TALVOR_HASH, ObjectFile("talvor", model)}}, 33);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load("talvor"), playStation);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[brenmoriat] Dreamcast talvor: a texture is missing, keeping the PlayStation model\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("texture 32 missing"), std::string::npos) << "the full cache fails without a line";
}

TEST_F(DcModels, ATextureIdPastTheTexturesFileIsMissing)
{
    ObjectModelEntry model = TalvorReplacement();
    model.textureRecords[1] = DcWriter_TextureRecord({0, 0, 0, 0, 0, 0}, 0x1FFF | 0x2000); // the id's low 13 bits
    Disc({{TALVOR_HASH, ObjectFile("talvor", model)}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load("talvor"), playStation);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[brenmoriat] Dreamcast texture 8191 missing\n"), std::string::npos) << log;
}

TEST_F(DcModels, TheArchiveAndTheTexturesAreReadOnlyInsideTheirFiles)
{
    const MovieBytes file(5000, 0x5A);
    Disc({{0x11, file}, {0x22, MovieBytes(3, 1)}}, 2);
    GdiDisc* disc = Gdi_Open((folder / "dreamcast/disc.gdi").c_str());
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(Gdi_ReadArchiveFile(disc, 0x11), file);
    EXPECT_EQ(Gdi_ReadArchiveFile(disc, 0x22), MovieBytes(3, 1));
    EXPECT_TRUE(Gdi_ReadArchiveFile(disc, 0x33).empty());
    // A row that runs past the archive is refused.
    disc->entries[0].size = disc->bigfileSize;
    EXPECT_TRUE(Gdi_ReadArchiveFile(disc, 0x11).empty());
    disc->entries[0].size = 0;
    EXPECT_TRUE(Gdi_ReadArchiveFile(disc, 0x11).empty());
    // A directory that declares an archive of 2 GB: a row is bounded by the track file, refused
    // with its reason before anything is allocated for it.
    disc->bigfileSize = 0x7FFFFFFFu;
    disc->entries[0].size = 0x7FFFFFF0u - disc->entries[0].offset;
    const char* refusal = nullptr;
    EXPECT_TRUE(Gdi_ReadArchiveFile(disc, 0x11, &refusal).empty());
    EXPECT_STREQ(refusal, "its archive row runs past the end of its track file");
    EXPECT_EQ(Gdi_ReadArchiveFile(disc, 0x22, &refusal), MovieBytes(3, 1));
    EXPECT_EQ(refusal, nullptr);
    std::vector<uint8_t> bytes(DC_TEXTURE_RECORD_SIZE);
    EXPECT_EQ(Gdi_ReadTextures(disc, DC_TEXTURE_RECORD_SIZE, DC_TEXTURE_RECORD_SIZE, bytes.data()), 1);
    const std::vector<uint8_t> textures = Textures(2);
    EXPECT_EQ(bytes, std::vector<uint8_t>(textures.begin() + DC_TEXTURE_RECORD_SIZE, textures.end()));
    EXPECT_EQ(Gdi_ReadTextures(disc, DC_TEXTURE_RECORD_SIZE + 1, DC_TEXTURE_RECORD_SIZE, bytes.data()), 0);
    EXPECT_EQ(Gdi_ReadTextures(disc, 0xFFFFFFFFu, 2, bytes.data()), 0);
    Gdi_Close(disc);
}

TEST_F(DcModels, WithoutADiscTheFindersMessageIsSaid)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load("vael"), playStation);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[brenmoriat] Dreamcast models: No .gdi file in " + (folder / "dreamcast") + ".\n");
}

} // namespace
