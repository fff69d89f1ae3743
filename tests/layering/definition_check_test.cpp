#include "tests/layering/definition_check.h"

#include <gtest/gtest.h>

namespace {

// Every query code, status and type bit, mode bit and memory type of the source tree is defined
// once, in its home, and its home names each value once.
TEST(DefinitionCheck, SourceTreeDefinesEachCodeOnceInItsHome)
{
    const std::vector<DefinitionFault> faults = Definitions_Check(BRENMORIAT_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << Definitions_Describe(faults);
}

// The fixture tree defines a code of each kind again outside its home, in every form (several
// names to a statement, a statement over two lines, a #define), and names a value twice in two
// homes (a hex spelling of a decimal code, an enumerator). Masks built of named bits, a name in a
// comment, a number shared by two kinds and an unrelated constant beside a code pass.
TEST(DefinitionCheck, FixtureTreeShowsEachFault)
{
    const std::vector<DefinitionFault> expected = {
        {DEFINITION_NAMED_TWICE, "engine/core/memory_pool.h", "MEM_TYPE_AREA"},
        {DEFINITION_NAMED_TWICE, "engine/level/query_ids.h", "QUERY_SEGMENT_MATRIX"},
        {DEFINITION_OUTSIDE_HOME, "world/asks_again.cpp", "QUERY_KIND"},
        {DEFINITION_OUTSIDE_HOME, "world/asks_again.cpp", "CAMERA_QUERY_STATE"},
        {DEFINITION_OUTSIDE_HOME, "world/asks_again.cpp", "STATUS_STUNNED"},
        {DEFINITION_OUTSIDE_HOME, "world/asks_again.cpp", "PLAYER_MODE_HELD"},
        {DEFINITION_OUTSIDE_HOME, "world/asks_again.cpp", "BLADE_MEMORY_TYPE"},
        {DEFINITION_OUTSIDE_HOME, "world/asks_again.cpp", "TYPE_HEAVY"},
    };
    EXPECT_EQ(Definitions_Check(BRENMORIAT_SOURCE_DIR "/tests/layering_fixture"), expected)
        << Definitions_Describe(Definitions_Check(BRENMORIAT_SOURCE_DIR "/tests/layering_fixture"));
}

} // namespace
