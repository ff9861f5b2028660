// The text entries that a list knows by chunk id, and the hashed index by
// which a handler finds an entry's property without walking its table.
#ifndef RIFFMETA_TEXT_ENTRIES_H
#define RIFFMETA_TEXT_ENTRIES_H

#include <stdint.h>

// A text entry known to a list: its chunk id and the property it yields.
struct TextEntry {
    uint32_t id;
    uint32_t propertyNumber;
};

// A table of text entries by id: a multiplicative hash of the id picks one
// of 64 slots, which holds the entry's index plus one, or 0 for none. The
// factor gives every id of the INFO and the Exif tables a slot of its own;
// the tables check that they are collision free where they are indexed.
constexpr int kTextEntrySlotBits = 6;
constexpr uint32_t kTextEntryHashFactor = 0x28464F;

constexpr uint32_t TextEntrySlot(uint32_t id) { return (id * kTextEntryHashFactor) >> (32 - kTextEntrySlotBits); }

struct TextEntryIndex {
    uint8_t slots[1 << kTextEntrySlotBits];
    bool collisionFree; // no two entries wanted the same slot
};

template <int Count>
constexpr TextEntryIndex IndexTextEntries(const TextEntry (&entries)[Count])
{
    static_assert(Count < 256, "an index plus one fits a slot");
    TextEntryIndex index = {};
    index.collisionFree = true;
    for (int i = 0; i < Count; ++i) {
        uint8_t& slot = index.slots[TextEntrySlot(entries[i].id)];
        if (slot != 0) index.collisionFree = false;
        slot = static_cast<uint8_t>(i + 1);
    }
    return index;
}

// The property of `id` in `entries`, indexed by `index`; false when the id is
// not there.
inline bool FindTextEntry(const TextEntry* entries, const TextEntryIndex& index, uint32_t id, uint32_t* propertyNumber)
{
    uint8_t slot = index.slots[TextEntrySlot(id)];
    if (slot == 0 || entries[slot - 1].id != id) return false;
    *propertyNumber = entries[slot - 1].propertyNumber;
    return true;
}

#endif
