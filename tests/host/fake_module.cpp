// A module that passes for a filter only up to one check, so that the host's
// load errors can be seen: FAKE_MARKER is its interface marker and
// FAKE_SECOND_TYPE the second file type it lists.
#include <cstdint>
#include <cstring>

#include <riffmeta/riffmeta.h>

namespace {

int32_t FakeGetInfo(void* buffer, uint16_t query)
{
    if (query == 12) {
        uint32_t marker = FAKE_MARKER;
        std::memcpy(buffer, &marker, sizeof marker);
        return 1;
    }
    if (query == 6) {
        uint16_t count = 2;
        std::memcpy(buffer, &count, sizeof count);
        return 1;
    }
    if (query == 7) {
        int16_t types[2] = {VW_FILE_ID_WAVE, FAKE_SECOND_TYPE};
        std::memcpy(buffer, types, sizeof types);
        return 1;
    }
    return 0;
}

void Nothing() {}

} // namespace

extern "C" __attribute__((visibility("default"))) void VwGetRtns(VwRoutine* table, uint16_t)
{
    for (int slot = 0; slot < VW_TABLE_SLOTS; ++slot) table[slot] = &Nothing;
    table[VwSlotGetInfo] = reinterpret_cast<VwRoutine>(&FakeGetInfo);
}
