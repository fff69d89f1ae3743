// The load check of models: a sound model is drawable, and each fault refuses its object's
// models with a line.
#include "render/model_format.h"

#include "engine/level/objects.h"
#include "engine/level/model.h"
#include "render/models.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The model each case starts from. Its segments own vertices 0 to 1 and 2 to 3 without a gap, and
// its faces reach the last vertex, so changing one field is enough to break a rule.
ObjectModelEntry GoodModel()
{
    ObjectModelEntry model;
    model.segments.resize(2);
    model.segments[0].firstVertex = 0;
    model.segments[0].lastVertex = 1;
    model.segments[1].firstVertex = 2;
    model.segments[1].lastVertex = 3;
    // The fourth number of a vertex is the index of its normal. 243 is the highest the check
    // takes; the fault cases go one past it with 244.
    model.vertices = {{0, 0, 0, 0}, {10, 0, 0, 243}, {0, 10, 0, 5}, {10, 10, 0, 7}};
    model.textureRecords = {{}};
    ObjectFace plain;
    plain.a = 0;
    plain.b = 1;
    plain.c = 2;
    plain.normal = 243;
    plain.colour = 0x20FFFFFF;
    ObjectFace textured = plain;
    textured.c = 3;
    textured.flags = FACE_TEXTURED | FACE_GOURAUD;
    textured.texture = 0;
    model.faces = {plain, textured};
    return model;
}

// Places an object with a sound model ahead of the one under test, so a fault in the second must
// also take the first away. Stdout is captured around the placement alone, because the load check
// prints its line there.
bool Drawable(const ObjectModelEntry& model, std::string* line = nullptr)
{
    InstanceWorld_Start();
    ObjectDescription description;
    description.name = "checked";
    description.models = {GoodModel(), model};
    testing::internal::CaptureStdout();
    Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    const std::string out = testing::internal::GetCapturedStdout();
    if (line)
        *line = out;
    const bool first = Model_IsDrawable(object->models.get()[0]);
    const bool second = Model_IsDrawable(object->models.get()[1]);
    EXPECT_EQ(first, second) << "an object's models are drawn all or none";
    EXPECT_EQ(object->modelCount, second ? 2 : 0) << "a refused model leaves its object with none to read";
    return second;
}

TEST(ModelFormat, ASoundModelIsDrawable)
{
    std::string line;
    EXPECT_TRUE(Drawable(GoodModel(), &line));
    EXPECT_EQ(line, "");
    // A hidden polygon is never read past its flags.
    ObjectModelEntry hidden = GoodModel();
    hidden.faces[0].flags = FACE_HIDDEN;
    // There is no vertex 999, so the model would be refused if the check looked at this face's
    // corners.
    hidden.faces[0].a = 999;
    EXPECT_TRUE(Drawable(hidden));
}

TEST(ModelFormat, EachFaultRefusesTheObjectWithALine)
{
    // Each entry pairs the text expected in the line with the change that causes it. A last vertex
    // of -1 empties segment 1 and leaves vertices 2 and 3 unplaced, so the faces that name them
    // are at fault.
    const std::pair<const char*, std::function<void(ObjectModelEntry&)>> faults[] = {
        {"a vertex's normal is not in the normal table", [](ObjectModelEntry& m) { m.vertices[2][3] = 244; }},
        {"a polygon's normal is not in the normal table", [](ObjectModelEntry& m) { m.faces[0].normal = 244; }},
        {"a polygon's vertex is not one the segments place", [](ObjectModelEntry& m) { m.faces[1].b = 4; }},
        {"a polygon's vertex is not one the segments place",
         [](ObjectModelEntry& m) { m.segments[1].lastVertex = -1; }},
        {"a segment's vertices do not follow", [](ObjectModelEntry& m) { m.segments[1].firstVertex = 3; }},
        {"a segment's vertices run past the model's", [](ObjectModelEntry& m) { m.segments[1].lastVertex = 4; }},
        {"its vertex count is negative or above 528",
         [](ObjectModelEntry& m) {
             // One above the limit. The added vertices carry normal 0, so only their count is
             // wrong.
             m.vertices.resize(529, {0, 0, 0, 0});
         }},
        {"a polygon's texture record lies outside its object",
         [](ObjectModelEntry& m) { m.faces[0].flags = FACE_TEXTURED; }},
        {"a polygon's texture record lies outside its object", [](ObjectModelEntry& m) { m.faces[0].colour = 0; }},
        {"a segment's parent is not a segment of the model", [](ObjectModelEntry& m) { m.segments[1].parent = 2; }},
        {"a segment's parent is not a segment of the model", [](ObjectModelEntry& m) { m.segments[1].parent = -3; }},
    };
    for (const auto& [fault, change] : faults) {
        ObjectModelEntry model = GoodModel();
        change(model);
        std::string line;
        EXPECT_FALSE(Drawable(model, &line)) << fault;
        // Models are counted from 0, so the line must blame the changed model and not the sound
        // one before it.
        EXPECT_NE(line.find("[brenmoriat] object checked_: model 1 refused: "), std::string::npos) << line;
        EXPECT_NE(line.find(fault), std::string::npos) << line;
    }
}

TEST(ModelFormat, ARecordOutsideTheBlockIsRefused)
{
    // With both addresses equal the record starts with the 64-byte block and fits; four bytes
    // apart it no longer lies wholly inside.
    const std::vector<uint8_t> bytes(64, 0);
    EXPECT_STREQ(Model_Check(bytes, 0x80010000, 0x80010004), "its record lies outside its object");
    EXPECT_EQ(Model_Check(bytes, 0x80010000, 0x80010000), nullptr); // all counts 0
}

} // namespace
