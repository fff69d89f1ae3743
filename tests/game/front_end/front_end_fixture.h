// The front end on a test disc: the archive holds the font picture (and the faces and further
// files when given), the disc the string table
// (string i is "s<i>" unless a test gives its own). The session maps console memory and sets
// up the pool; the VRAM manager starts afresh, the strings are loaded and the font placed; the
// tracker gets a cleared ordering table and an empty primitive pool, and no pad input.
#pragma once

#include "engine/core/font.h"
#include "engine/core/game_tracker.h"
#include "engine/core/locale.h"
#include "engine/core/memory_pool.h"
#include "render/vram.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/front_end_pictures.h"
#include "tests/support/locale_writer.h"

#include "platform/api/gpu.h"

#include <memory>
#include <string>
#include <vector>

constexpr int32_t FRONT_END_STRINGS = 60;

inline LocaleTable FrontEnd_Strings()
{
    LocaleTable table;
    table.language = 1;
    for (int32_t i = 0; i < FRONT_END_STRINGS; ++i)
        table.strings.push_back("s" + std::to_string(i));
    return table;
}

struct FrontEndWorld {
    struct File {
        std::string path;
        std::vector<uint8_t> bytes;
    };
    // faces: the faces file's bytes, or none in the archive; files: more archive files.
    explicit FrontEndWorld(const LocaleTable& strings = FrontEnd_Strings(), bool withTable = true,
                           const std::vector<uint8_t>* faces = nullptr, const std::vector<File>& files = {})
    {
        ArchiveWriter archive;
        archive.AddFile("\\vael2\\game\\font.tim", FontPicture_Write());
        if (faces)
            archive.AddFile("\\vael2\\game\\psx\\frontend\\faces.tim", *faces);
        for (const File& file : files)
            archive.AddFile(file.path, file.bytes);
        archive.WriteTo(disc);
        if (withTable)
            disc.AddFile("\\LOCALS.TBL;1", LocaleTable_Write(strings));
        session = std::make_unique<ArchiveSession>(disc);
        Locale_Reset();
        Locale_Load();
        Vram_Init();
        Font_Init();
        GameTracker* tracker = Game_GetTracker();
        tracker->orderingTable = static_cast<uint32_t*>(Mem_Alloc(ORDERING_TABLE_ENTRIES * 4, MEM_TYPE_GAME_LOOP));
        Gpu_ClearOrderingTableReverse(tracker->orderingTable, ORDERING_TABLE_ENTRIES);
        auto* block = static_cast<uint8_t*>(Mem_Alloc(PRIM_POOL_SIZE, MEM_TYPE_GAME_LOOP));
        tracker->primPool = reinterpret_cast<PrimPool*>(block);
        tracker->primPool->count = 0;
        tracker->primPool->next = block + sizeof(PrimPool);
        tracker->primPool->end = block + PRIM_POOL_SIZE - 48;
        tracker->pads = {};
        tracker->fadeValue = tracker->fadeSpeed = tracker->fadeKind = 0;
        tracker->flags4 = 0;
        tracker->gameFlags = 0;
    }
    ~FrontEndWorld()
    {
        // Text of one test never reaches the next one's frame.
        Game_GetTracker()->primPool = nullptr;
        Game_GetTracker()->orderingTable = nullptr;
        Font_Flush();
        Font_SetColour(0);
        Locale_Reset();
    }
    // The packets linked at the table's head, in drawing order.
    static std::vector<uint32_t*> HeadPackets()
    {
        std::vector<uint32_t*> packets;
        uint32_t link = PacketTag_Link(Game_GetTracker()->orderingTable[0]);
        while (link != PACKET_END_LINK) {
            auto* packet = HostPointerOf<uint32_t>(PacketTag_LinkAddress(link));
            packets.push_back(packet);
            link = PacketTag_Link(*packet);
        }
        return packets;
    }

    DiscWriter disc;
    std::unique_ptr<ArchiveSession> session;
};
