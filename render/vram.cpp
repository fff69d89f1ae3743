/*
 * Hands out and takes back rectangles of texture memory from a fixed pool of nodes, and moves the
 * pixels and texture words that go with them. A request unlinks a free node, cuts the wanted
 * corner out of it and returns the rest through Vram_AddFree, which ends in a merge pass.
 * Compaction copies one half aside, frees its blocks, allocates them again and updates their
 * owners. Streamed pictures arrive in chunks and are written in whole rows. Both lists and the
 * pool live in s_vram, so Vram_Init must run first.
 */
#include "render/vram.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/core/extras_calls.h"
#include "render/effects/primitives.h"
#include "engine/level/model.h"
#include "render/vram_log.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int32_t VRAM_RIGHT_EDGE = VRAM_TEXTURE_X + 512;
constexpr uint32_t TEXTURE_RECORD_SIZE = 16;

// A slot with slotUsed 1 belongs to a node of one of the two lists. A free block keeps its slot; a
// merge or the removal of the front-end area gives it back to the pool.
struct VramManager {
    std::array<VramNode, VRAM_NODE_COUNT> nodes;
    VramNode* freeList;
    VramNode* usedList;
};
VramManager s_vram;

int32_t Band(int32_t y)
{
    return y >> 8;
}

// Takes the node off the list; false when the list does not hold it.
bool Unlink(VramNode*& head, VramNode* node)
{
    VramNode* previous = nullptr;
    for (VramNode* n = head; n; previous = n, n = n->next) {
        if (n != node)
            continue;
        if (previous)
            previous->next = node->next;
        else
            head = node->next;
        // Because next is cleared here, a caller that walks the list must read it before this
        // call.
        node->next = nullptr;
        return true;
    }
    return false;
}

void ReleaseSlot(VramNode* node)
{
    *node = {};
}

// Carves the request out of the taken free node's corner and gives the rest back.
void GiveBackLeftovers(int32_t x, int32_t y, int32_t bigW, int32_t bigH, int32_t w, int32_t h)
{
    if (bigW == w && bigH == h)
        return;
    if (bigW == w) {
        Vram_AddFree(x, y + h, w, bigH - h);
        return;
    }
    if (bigH == h) {
        Vram_AddFree(x + w, y, bigW - w, bigH);
        return;
    }
    // Keep the leftover pieces as square as the two ways of cutting allow.
    const int32_t a = std::abs((bigW - w) * h - (bigH - h) * bigW);
    // Each value is the difference in area between the two pieces of one cut; the greater one
    // wins, which keeps one piece as large as possible. A 64x128 request from a 512x256 node gives
    // a = 65536 - 57344 = 8192 and b = 114688 - 8192 = 106496, so 448x256 stays on the right and
    // 64x128 below.
    const int32_t b = std::abs((bigW - w) * bigH - (bigH - h) * w);
    if (a > b) {
        Vram_AddFree(x + w, y, bigW - w, h);
        Vram_AddFree(x, y + h, bigW, bigH - h);
    } else {
        Vram_AddFree(x + w, y, bigW - w, bigH);
        Vram_AddFree(x, y + h, w, bigH - h);
    }
}

// When two free nodes touch as the rules ask, the upper (or left) one grows over the other,
// which is returned for removal; null when they do not merge.
VramNode* TryMerge(VramNode* a, VramNode* b)
{
    // Blocks of 512x256 at 512,0 and 512,256 touch, but lie in bands 0 and 1, so the front-end and
    // object areas stay apart.
    if (a->x == b->x && a->w == b->w && Band(a->y) == Band(b->y)) {
        VramNode* upper = a->y < b->y ? a : b;
        VramNode* lower = upper == a ? b : a;
        if (upper->y + upper->h != lower->y)
            return nullptr;
        upper->h = int16_t(upper->h + lower->h);
        return lower;
    }
    if (a->y == b->y && a->h == b->h) {
        VramNode* left = a->x < b->x ? a : b;
        VramNode* right = left == a ? b : a;
        if (left->x + left->w != right->x)
            return nullptr;
        // A node that starts inside a page column may not grow past 64 units, or the merge would
        // undo the cut of Vram_AddFree: at 544, widths of 32 and 64 make 96 and stay apart.
        if (left->x % VRAM_PAGE_WIDTH != 0 && left->w + right->w > VRAM_PAGE_WIDTH)
            return nullptr;
        left->w = int16_t(left->w + right->w);
        return right;
    }
    return nullptr;
}

// The vertical-blank thread clears both words within a blank; a thread that no longer runs
// (the program stopping) must not hold the compaction for ever.
void WaitForVBlankHandOff()
{
    constexpr int32_t VRAM_HAND_OFF_POLLS = 100;
    const GameHandOff* handOff = Game_GetHandOff();
    for (int32_t i = 0; i < VRAM_HAND_OFF_POLLS && (handOff->pendingDisplayEnv || handOff->drawTimeTarget); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Wraps modulo 256, as a coordinate byte must: 200 plus 320 is 520, stored as 8. MoveTextureRecord
// counts on this when its row difference does not fit a byte.
uint8_t AddByte(uint8_t value, int32_t delta)
{
    return uint8_t(value + delta);
}

// Shifts one texture record from the block's old corner to its new one. Coordinate pairs sit at
// bytes 0, 4 and 8, the palette word at 2 and the page word at 6; memcpy avoids any need for
// alignment.
void MoveTextureRecord(uint8_t* record, int32_t oldX, int32_t oldY, int32_t newX, int32_t newY)
{
    uint16_t clut = 0;
    uint16_t tpage = 0;
    std::memcpy(&clut, record + 2, 2);
    std::memcpy(&tpage, record + 6, 2);
    const int32_t mode = (tpage >> 7) & 3;
    // Texels per 16-bit unit depend on the colour mode: four in mode 0, two in mode 1, otherwise
    // one. A move of 16 units inside a page column therefore adds 64, 32 or 16 to u.
    const int32_t uShift = std::max(0, 2 - mode);
    const int32_t du = ((newX % VRAM_PAGE_WIDTH) - (oldX % VRAM_PAGE_WIDTH)) * (1 << uShift);
    const int32_t dv = newY - (oldY % VRAM_BAND_HEIGHT);
    for (int32_t corner = 0; corner < 3; ++corner) {
        record[corner * 4] = AddByte(record[corner * 4], du);
        record[corner * 4 + 1] = AddByte(record[corner * 4 + 1], dv);
    }
    // The page number moves by whole 64-unit columns: page 8, with its block going from x 512 to
    // 640, becomes (512 - 512 + 640) / 64 = 10.
    const int32_t pageX = ((tpage & 0xF) * 64 - (oldX & ~63) + (newX & ~63)) / 64;
    const int32_t oldPageY = ((tpage >> 4) & 1) * 256 + ((tpage >> 11) & 1) * 512;
    const int32_t pageY = oldPageY - (oldY & ~255) + newY;
    tpage = uint16_t((tpage & ~0x80Fu & ~0x10u) | (pageX & 0xF) | ((pageY >> 8) & 1) << 4 | ((pageY >> 9) & 1) << 11);
    // The palette moves with the block, in steps of 16 units across and single rows down. This is
    // exact because Vram_Alloc starts each block at an x that is a multiple of 16.
    const int32_t clutX = ((clut & 0x3F) * 16 - (oldX & ~15) + (newX & ~15)) / 16;
    const int32_t clutY = (clut >> 6) + newY - oldY;
    clut = uint16_t((clutX & 0x3F) | (clutY & 0x3FF) << 6);
    std::memcpy(record + 2, &clut, 2);
    std::memcpy(record + 6, &tpage, 2);
}

void UploadRows(const VramUploadState* state, const uint8_t* pixels, int32_t rows)
{
    const GpuRect rect{state->x, int16_t(state->y + state->rowsDone), state->width, int16_t(rows)};
    if (reinterpret_cast<uintptr_t>(pixels) % alignof(uint16_t) == 0) {
        Gpu_LoadImage(&rect, reinterpret_cast<const uint16_t*>(pixels));
        return;
    }
    // An odd chunk boundary: go through the row buffer one row at a time.
    const uint32_t rowBytes = uint32_t(state->width) * 2;
    for (int32_t r = 0; r < rows; ++r) {
        std::memcpy(state->rowBuffer.get(), pixels + r * rowBytes, rowBytes);
        const GpuRect one{state->x, int16_t(rect.y + r), state->width, 1};
        Gpu_LoadImage(&one, reinterpret_cast<const uint16_t*>(state->rowBuffer.get()));
    }
}

// Cuts the stream into whole rows and carries an incomplete row over to the next chunk. At width
// 64 a row is 128 bytes: 300 pixel bytes give two rows and leave 44 pending, and the next chunk
// first supplies the missing 84.
void StreamChunk(VramUploadState* state, const uint8_t* data, uint32_t size)
{
    // The header is dropped from the first chunk alone, so that chunk must hold all 36 bytes; the
    // flag keeps later chunks from losing pixels.
    if (!(state->flags & VRAM_UPLOAD_HEADER_SKIPPED)) {
        const uint32_t skip = std::min(size, VRAM_IMAGE_HEADER_SIZE);
        data += skip;
        size -= skip;
        state->flags |= VRAM_UPLOAD_HEADER_SKIPPED;
    }
    if (state->width <= 0 || !state->rowBuffer)
        return;
    const uint32_t rowBytes = uint32_t(state->width) * 2;
    auto rowsLeft = [state] { return state->height - state->rowsDone; };
    if (state->pending > 0 && rowsLeft() > 0) {
        const uint32_t take = std::min(rowBytes - uint32_t(state->pending), size);
        std::memcpy(state->rowBuffer.get() + state->pending, data, take);
        state->pending = int16_t(state->pending + take);
        data += take;
        size -= take;
        if (uint32_t(state->pending) < rowBytes)
            return;
        UploadRows(state, state->rowBuffer.get(), 1);
        state->rowsDone++;
        state->pending = 0;
    }
    // Clamped to the rows still missing, so data past the picture's height is not written over a
    // neighbouring block.
    const int32_t rows = std::min(int32_t(size / rowBytes), std::max(rowsLeft(), 0));
    if (rows > 0) {
        UploadRows(state, data, rows);
        state->rowsDone = int16_t(state->rowsDone + rows);
        data += uint32_t(rows) * rowBytes;
        size -= uint32_t(rows) * rowBytes;
    }
    if (rowsLeft() > 0) {
        const uint32_t keep = std::min(size, rowBytes);
        std::memcpy(state->rowBuffer.get(), data, keep);
        state->pending = int16_t(keep);
    }
}

} // namespace

void Vram_Init()
{
    s_vram = {};
    VramNode* node = Vram_TakeNode();
    *node = {nullptr, 0, 1, VRAM_TEXTURE_X, VRAM_OBJECT_AREA_Y, 512, 256, 512 * 256, nullptr};
    Vram_InsertFree(node);
    Vram_MergeFree();
}

void Vram_SplitPages()
{
    Vram_AddFree(VRAM_TEXTURE_X, VRAM_FRONT_END_AREA_Y, 512, VRAM_BAND_HEIGHT);
}

void Vram_FreeTemporary()
{
    auto inFrontEnd = [](const VramNode* n) {
        return n->x >= VRAM_TEXTURE_X && n->x + n->w <= VRAM_RIGHT_EDGE && n->y >= 0 &&
               n->y + n->h <= VRAM_OBJECT_AREA_Y;
    };
    for (VramNode** head : {&s_vram.freeList, &s_vram.usedList})
        for (VramNode* n = *head; n;) {
            VramNode* next = n->next;
            if (inFrontEnd(n)) {
                // A picture's record must not keep a slot that another block may take next.
                if (n->kind == VRAM_KIND_PICTURE && n->owner && head == &s_vram.usedList)
                    static_cast<ImageRecord*>(n->owner.get())->node = nullptr;
                Unlink(*head, n);
                ReleaseSlot(n);
            }
            n = next;
        }
}

// Takes the first node that fits; the list runs from small to large insertion areas, so tight fits
// come up early. A block starts at a page column or at a multiple of 16 inside one, and a block
// wider than 64 units can start only at a column. The result is on the used list without an owner,
// which the caller sets.
VramNode* Vram_Alloc(int32_t* outX, int32_t* outY, int32_t w, int32_t h, int32_t kind, int32_t band)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    VramNode* taken = nullptr;
    int32_t align = 0; // units given back at the node's left before the block starts
    VramNode* fallback = nullptr;
    for (VramNode* n = s_vram.freeList; n && !taken; n = n->next) {
        if (w > n->w || h > n->h)
            continue;
        if (band != VRAM_BAND_ANY && (n->y < band || n->y >= band + VRAM_BAND_HEIGHT))
            continue;
        const int32_t column = n->x % VRAM_PAGE_WIDTH;
        const int32_t room = VRAM_PAGE_WIDTH - column;
        if (column == 0 || (room >= w && n->x % 16 == 0)) {
            taken = n;
        } else if (room >= w) {
            // Skips to the next multiple of 16. A node at x 520 has 56 units of its column left,
            // so a 32-wide block can start at 528 if the node is at least 40 wide.
            const int32_t a = 16 - n->x % 16;
            if (a + w <= room && w <= n->w - a) {
                taken = n;
                align = a;
            }
        } else if (w <= VRAM_PAGE_WIDTH && n->w - room >= w) {
            // Too little of this column is left, but the next one holds the request. The node is
            // only remembered, because a later one may fit without the jump; the last candidate
            // found is used.
            fallback = n;
        }
    }
    if (!taken && fallback) {
        taken = fallback;
        align = VRAM_PAGE_WIDTH - fallback->x % VRAM_PAGE_WIDTH;
    }
    if (!taken)
        return nullptr;
    // Unlinked first, so that the merges run by Vram_AddFree below cannot join the leftovers back
    // to the block being handed out.
    Unlink(s_vram.freeList, taken);
    const int32_t x = taken->x + align;
    const int32_t y = taken->y;
    const int32_t bigW = taken->w - align;
    const int32_t bigH = taken->h;
    taken->x = int16_t(x);
    taken->w = int16_t(w);
    taken->h = int16_t(h);
    taken->kind = uint8_t(kind);
    taken->slotUsed = 1;
    taken->owner = nullptr;
    taken->next = s_vram.usedList;
    s_vram.usedList = taken;
    if (align > 0)
        Vram_AddFree(x - align, y, align, bigH);
    GiveBackLeftovers(x, y, bigW, bigH, w, h);
    if (outX)
        *outX = x;
    if (outY)
        *outY = y;
    return taken;
}

// A node that is not on the used list is reported and left as it is. After a successful call the
// node may already have been merged away and its slot cleared, so the pointer must not be used
// again.
void Vram_Free(VramNode* node)
{
    if (!node)
        return;
    if (!Unlink(s_vram.usedList, node)) {
        EngineLog_Print(LOG_GENERAL, "Vram_Free: block %d,%d %dx%d is not in use", node->x, node->y, node->w, node->h);
        return;
    }
    Vram_InsertFree(node);
    Vram_MergeFree();
}

int32_t Vram_AllocForObject(const GpuRect* textureRect, TrackedObject* owner)
{
    int32_t x = 0;
    int32_t y = 0;
    VramNode* node = Vram_Alloc(&x, &y, textureRect->w, textureRect->h, VRAM_KIND_OBJECT, VRAM_OBJECT_AREA_Y);
    if (!node) {
        VramLog_Rearrange(1);
        node = Vram_Alloc(&x, &y, textureRect->w, textureRect->h, VRAM_KIND_OBJECT, VRAM_OBJECT_AREA_Y);
    }
    if (!node)
        return 0;
    node->owner = owner;
    owner->vramBlock = node;
    return 1;
}

void Vram_AddFree(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return;
    // An x of 528 and a width of 200 leave 48 units in the first column, which gives pieces of 48
    // at 528 and 152 at 576. The second starts a column and may stay wide.
    const int32_t room = VRAM_PAGE_WIDTH - x % VRAM_PAGE_WIDTH;
    const bool split = x % VRAM_PAGE_WIDTH != 0 && w > room;
    const int32_t pieces[2][2] = {{x, split ? room : w}, {x + room, w - room}};
    for (int32_t i = 0; i < (split ? 2 : 1); ++i) {
        VramNode* node = Vram_TakeNode();
        if (!node) {
            EngineLog_Print(LOG_GENERAL, "Vram_AddFree: all %d blocks in use, %d,%d %dx%d is lost", VRAM_NODE_COUNT,
                            pieces[i][0], y, pieces[i][1], h);
            continue;
        }
        *node = {nullptr,          0,      1, int16_t(pieces[i][0]), int16_t(y), int16_t(pieces[i][1]), int16_t(h),
                 pieces[i][1] * h, nullptr};
        Vram_InsertFree(node);
    }
    Vram_MergeFree();
}

void Vram_InsertFree(VramNode* node)
{
    ConsolePtr<VramNode>* link = nullptr;
    for (VramNode* n = s_vram.freeList; n && n->area < node->area; n = n->next)
        link = &n->next;
    VramNode* after = link ? link->get() : s_vram.freeList;
    node->next = after;
    if (link)
        *link = node;
    else
        s_vram.freeList = node;
}

void Vram_MergeFree()
{
    // Begins again after each merge, because the node removed may be one that either loop stands
    // on. It ends, since a merge takes one node off the list.
    for (bool merged = true; merged;) {
        merged = false;
        for (VramNode* a = s_vram.freeList; a && !merged; a = a->next)
            for (VramNode* b = a->next; b; b = b->next)
                if (VramNode* gone = TryMerge(a, b)) {
                    Unlink(s_vram.freeList, gone);
                    ReleaseSlot(gone);
                    merged = true;
                    break;
                }
    }
}

VramNode* Vram_TakeNode()
{
    for (VramNode& node : s_vram.nodes)
        if (node.slotUsed == 0) {
            node = {};
            node.slotUsed = 1;
            return &node;
        }
    return nullptr;
}

// Copies the records and the pixels aside, frees the blocks, then allocates them again and brings
// the pixels back. The detour is needed because a new position may cover the old place of a block
// that has not moved yet.
void Vram_Rearrange(int32_t objectArea)
{
    const GameTracker* tracker = Game_GetTracker();
    if ((tracker->gameFlags & GAME_FLAG_FROZEN_FRAME))
        Game_RequestBufferSwap();
    const int32_t top = objectArea ? VRAM_OBJECT_AREA_Y : VRAM_FRONT_END_AREA_Y;
    // Copies are needed because freeing merges nodes and clears slots. The pointers stay good
    // until their own turn, as a merge touches nodes of the free list alone.
    std::array<VramNode, VRAM_REARRANGE_MAX> copies{};
    std::array<VramNode*, VRAM_REARRANGE_MAX> nodes{};
    int32_t count = 0;
    for (VramNode* n = s_vram.usedList; n; n = n->next) {
        if ((n->y >= VRAM_OBJECT_AREA_Y) != (objectArea != 0))
            continue;
        if (count == VRAM_REARRANGE_MAX) {
            EngineLog_Print(LOG_GENERAL, "Vram_Rearrange: more than %d blocks, the rest stay where they are",
                            VRAM_REARRANGE_MAX);
            break;
        }
        copies[count] = *n;
        nodes[count] = n;
        count++;
    }
    WaitForVBlankHandOff();
    const int32_t scratchY = VRAM_BAND_HEIGHT * (1 - (tracker->displayBuffer & 1));
    const GpuRect half{VRAM_TEXTURE_X, int16_t(top), 512, VRAM_BAND_HEIGHT};
    Gpu_MoveImage(&half, 0, scratchY);
    Gpu_DrawSync(0);
    for (int32_t i = 0; i < count; ++i)
        VramLog_Free(nodes[i]);
    std::array<int32_t, VRAM_REARRANGE_MAX> order{};
    for (int32_t i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.begin() + count, [&copies](int32_t a, int32_t b) {
        return copies[a].area != copies[b].area ? copies[a].area > copies[b].area : a > b;
    });
    for (int32_t k = 0; k < count; ++k) {
        const VramNode& old = copies[order[k]];
        int32_t x = 0;
        int32_t y = 0;
        VramNode* node = Vram_Alloc(&x, &y, old.w, old.h, old.kind, top);
        if (!node) {
            EngineLog_Print(LOG_GENERAL, "Vram_Rearrange: block %d,%d %dx%d no longer fits", old.x, old.y, old.w,
                            old.h);
            if (old.kind == VRAM_KIND_OBJECT && old.owner)
                static_cast<TrackedObject*>(old.owner.get())->vramBlock = nullptr;
            else if (old.kind == VRAM_KIND_PICTURE && old.owner)
                static_cast<ImageRecord*>(old.owner.get())->node = nullptr;
            continue;
        }
        // Uses the same offset inside the copy as in the old half. A block from 640,300 in the
        // object area is read at 128,44 when scratchY is 0 and at 128,300 when it is 256.
        const GpuRect source{int16_t(old.x - VRAM_TEXTURE_X), int16_t(scratchY + old.y - top), old.w, old.h};
        Gpu_MoveImage(&source, x, y);
        Gpu_DrawSync(0);
        node->owner = old.owner;
        if (!old.owner)
            continue;
        if (old.kind == VRAM_KIND_OBJECT) {
            auto* owner = static_cast<TrackedObject*>(old.owner.get());
            owner->vramBlock = node;
            if (owner->object)
                Vram_FixObjectTextureCoords(old.x, old.y, x, y, owner->object);
        } else if (old.kind == VRAM_KIND_FONT) {
            Vram_PlaceFont(node, static_cast<VramFontPlacement*>(old.owner.get()));
        } else if (old.kind == VRAM_KIND_PICTURE) {
            // Its words are not patched, but its record must free the block it now has.
            static_cast<ImageRecord*>(old.owner.get())->node = node;
        }
    }
    Gpu_DrawSync(0);
}

void Vram_FixObjectTextureCoords(int32_t oldX, int32_t oldY, int32_t newX, int32_t newY, Object* object)
{
    if (!object || !object->models || !Object_Contains(object, object->models, uint64_t(object->modelCount) * 4))
        return;
    for (int32_t m = 0; m < object->modelCount; ++m) {
        Model* model = object->models[m];
        if (!Object_Contains(object, model, sizeof(Model)) || DcModel_IsDcModel(model) || !model->textureFirst)
            continue;
        // The range comes from the object's file: only records inside its block are moved.
        const uint32_t first = model->textureFirst.address;
        const uint32_t end = model->textureEnd.address;
        if (end < first || !Object_Contains(object, model->textureFirst, end - first)) {
            EngineLog_Print(LOG_GENERAL,
                            "Vram_FixObjectTextureCoords: model %d's texture records lie outside its object", m);
            continue;
        }
        for (uint32_t at = first; at + TEXTURE_RECORD_SIZE <= end; at += TEXTURE_RECORD_SIZE)
            MoveTextureRecord(HostPointerOf<uint8_t>(at), oldX, oldY, newX, newY);
    }
}

void Vram_PlaceFont(const VramNode* node, VramFontPlacement* placement)
{
    if (!node || !placement)
        return;
    const int32_t x = node->x;
    const int32_t y = node->y;
    // The column goes into bits 0 to 3, row 256 into bit 4 and row 512 into bit 11, as
    // MoveTextureRecord reads them; the mode bits are 0. A font at 976,256 gives 15 + 16 = 31, and
    // its u is 16 * 4 = 64, at four texels to a unit.
    placement->texturePage = uint16_t((x >> 6 & 0xF) | (y >> 8 & 1) << 4 | (y & 0x200) << 2);
    // The two palettes are taken from rows 126 and 127 of the block, so a font block needs at
    // least 128 rows.
    placement->palette = uint16_t((y + 126) << 6 | (x >> 4 & 0x3F));
    placement->madePalette = uint16_t((y + 127) << 6 | (x >> 4 & 0x3F));
    placement->u = uint8_t((x & 0x3F) << 2);
    placement->v = uint8_t(y & 0xFF);
}

void Vram_UploadLoadedImage(void* data, int32_t size, int32_t isLast, void* imageState, void* loadEntry)
{
    Gpu_DrawSync(0);
    // No display switch while rows go in.
    GameHandOff* handOff = Game_GetHandOff();
    // Taken out here and put back at the end, so the vertical-blank thread finds nothing to switch
    // to meanwhile. A return added in between would lose the pending switch.
    DisplayEnv* pending = handOff->pendingDisplayEnv.exchange(nullptr);
    auto* state = static_cast<VramUploadState*>(imageState);
    if (state && data && size > 0)
        StreamChunk(state, static_cast<const uint8_t*>(data), uint32_t(size));
    if (isLast && loadEntry) {
        auto* row = static_cast<TrackedObject*>(loadEntry);
        if (row->state == TRACKED_TEXTURES)
            row->state = TRACKED_LOADED;
    }
    handOff->pendingDisplayEnv = pending;
}

void Vram_FreeLoadBuffer(void*, void* buffer, void*)
{
    if (buffer && Mem_IsValidBlock(buffer))
        Mem_Free(buffer);
}

VramNode* Vram_UsedList()
{
    return s_vram.usedList;
}

VramNode* Vram_FreeList()
{
    return s_vram.freeList;
}
