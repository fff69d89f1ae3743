// The archive's hot paths: the path hash, a lookup in a directory of 2,000 rows (the size of
// the game's global directory), and a 1 MB file read through the load queue over the emulated
// CD, whose read command delivers as fast as the pump runs (the console's pace is not kept).
#include "engine/files/archive.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "common/byte_order.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int DIRECTORY_ROWS = 2000;
constexpr uint32_t BIG_FILE_SIZE = 1024 * 1024;

// Game-like paths; those whose hash an earlier one has already are left out, as one directory
// cannot hold both.
std::vector<std::string> Paths()
{
    std::vector<std::string> paths;
    std::set<uint32_t> hashes;
    for (int i = 0; static_cast<int>(paths.size()) < DIRECTORY_ROWS; ++i) {
        std::string path = "\\vael2\\area\\area" + std::to_string(i % 97) + "\\bin\\file" + std::to_string(i) +
                           (i % 3 ? ".drm" : ".snf");
        if (hashes.insert(Bigfile_HashPath(path.c_str())).second)
            paths.push_back(std::move(path));
    }
    return paths;
}

// The global directory block of an archive that holds every path.
std::vector<uint8_t> DirectoryBlock(const std::vector<std::string>& paths)
{
    ArchiveWriter archive;
    const std::vector<uint8_t> word(4, 0);
    for (const std::string& path : paths)
        archive.AddFile(path, word);
    const std::vector<uint8_t> bytes = archive.Build();
    const uint32_t offset = *ByteOrder_ReadLe32(bytes, 8);
    return {bytes.begin() + offset, bytes.begin() + offset + 4 + DIRECTORY_ROWS * sizeof(BigfileEntry)};
}

void BM_HashPath(benchmark::State& state)
{
    const std::vector<std::string> paths = Paths();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Bigfile_HashPath(paths[i].c_str()));
        i = (i + 1) % paths.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashPath);

// A path hashed and found among 2,000 rows, each row in turn (on average 1,000 rows read).
void BM_HashAndLookup(benchmark::State& state)
{
    const std::vector<std::string> paths = Paths();
    const std::vector<uint8_t> block = DirectoryBlock(paths);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Bigfile_FindInDirectory(block, Bigfile_HashPath(paths[i].c_str())));
        i = (i + 1) % paths.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashAndLookup);

void BM_QueueRead1MB(benchmark::State& state)
{
    std::vector<uint8_t> bytes(BIG_FILE_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 4093);
    ArchiveWriter archive;
    archive.AddFile("\\vael2\\big.dat", bytes);
    DiscWriter disc;
    archive.WriteTo(disc);
    ArchiveSession session(disc);
    for (auto _ : state) {
        void* block = Load_FileSync("\\vael2\\big.dat", MEM_TYPE_PICTURE);
        if (!block) {
            state.SkipWithError("the read failed");
            break;
        }
        Mem_Free(block);
    }
    state.SetItemsProcessed(state.iterations() * (BIG_FILE_SIZE / BIGFILE_SECTOR_SIZE));
    state.SetLabel("items: sectors");
}
BENCHMARK(BM_QueueRead1MB)->Unit(benchmark::kMillisecond);

} // namespace
