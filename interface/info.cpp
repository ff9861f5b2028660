// VwGetInfo: the host's numbered questions about the filter as a whole.
#include <string.h>

#include "common/file_types.h"
#include <riffmeta/riffmeta.h>

namespace {

// Fixed when the module is compiled, or by the build from SOURCE_DATE_EPOCH
// (cmake/build_date.cmake), so that a reproducible build answers the same.
#ifdef RIFFMETA_BUILD_DATE
constexpr char kBuildDate[] = RIFFMETA_BUILD_DATE;
constexpr char kBuildTime[] = RIFFMETA_BUILD_TIME;
#else
constexpr char kBuildDate[] = __DATE__; // "Mmm dd yyyy"
constexpr char kBuildTime[] = __TIME__; // "hh:mm:ss"
#endif
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9, "compiler date and time formats");

template <typename T>
void Answer(void* buffer, T value)
{
    memcpy(buffer, &value, sizeof value);
}

} // namespace

int32_t VwGetInfo(void* buffer, uint16_t query)
{
    switch (query) {
    case VW_INFO_FIXED_1: Answer<uint16_t>(buffer, 8); break;
    case VW_INFO_FIXED_2: Answer<uint16_t>(buffer, 24); break;
    case VW_INFO_FIXED_3: Answer<uint16_t>(buffer, 24); break;
    case VW_INFO_FIXED_4: Answer<uint16_t>(buffer, 400); break;
    case VW_INFO_FIXED_5: Answer<uint16_t>(buffer, 440); break;
    case VW_INFO_FILE_TYPE_COUNT: Answer<uint16_t>(buffer, kFileTypeCount); break;
    case VW_INFO_FILE_TYPE_IDS: {
        uint16_t ids[kFileTypeCount];
        for (int i = 0; i < kFileTypeCount; ++i) ids[i] = static_cast<uint16_t>(FileTypeTable[i].fileId);
        memcpy(buffer, ids, sizeof ids);
        break;
    }
    case VW_INFO_BUILD_DATE: memcpy(buffer, kBuildDate, sizeof kBuildDate); break;
    case VW_INFO_BUILD_TIME: memcpy(buffer, kBuildTime, sizeof kBuildTime); break;
    case VW_INFO_FIXED_10: Answer<uint16_t>(buffer, 0); break;
    case VW_INFO_FIXED_11: Answer<uint16_t>(buffer, 0); break;
    case VW_INFO_MARKER: Answer<uint32_t>(buffer, VW_INTERFACE_MARKER); break;
    case VW_INFO_FIXED_13: Answer<uint32_t>(buffer, 0); break;
    default: return 0;
    }
    return 1;
}
