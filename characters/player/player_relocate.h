// The player object's block moved by the memory pool: its data block's tables point at each other
// and the player code keeps addresses inside it, and every such word must follow the block. Each
// module that reads a table moves its words (it alone knows their layout); a word is moved only
// when it names the old block, and at most once, as tables may share rows.
#pragma once

#include <cstdint>
#include <vector>

struct Object;

class TuningMove {
public:
    TuningMove(const Object* object, int32_t distance);

    const Object* object() const { return object_; }
    // The data block at its new place, or null when the object has none inside its block.
    const uint8_t* data() const { return data_; }
    // The pointer word at the address (inside the moved block) moved when it named the old block;
    // its target then, when `bytes` behind it lie in the block, else null.
    const uint8_t* MoveWord(const uint8_t* word, uint32_t bytes);
    // The target of the data block's word at the byte offset, moved as MoveWord does.
    const uint8_t* MoveDataWord(uint32_t offset, uint32_t bytes);
    // A copy the player code keeps, moved when it named the old block.
    template <typename T> void MoveCopy(T*& pointer) { pointer = static_cast<T*>(MovedCopy(pointer)); }

private:
    void* MovedCopy(const void* pointer) const;
    bool InOld(uint32_t address) const;

    const Object* object_;
    const uint8_t* data_ = nullptr;
    uint32_t oldStart_ = 0, oldEnd_ = 0;
    int32_t distance_;
    std::vector<uint32_t> moved_; // addresses of the words moved so far
};

// The tables of each reader, with the copies it keeps.
void Player_RelocateCombatTables(TuningMove& move); // attacks and carry records
void Player_RelocateSequences(TuningMove& move);    // the animation sequences
void Player_RelocateAnimTables(TuningMove& move);   // animation-set and empty-hands rows
