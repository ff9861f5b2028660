// The entry points of the module linked into the test program itself.
#ifndef RIFFMETA_TESTS_DIRECT_ENTRY_POINTS_H
#define RIFFMETA_TESTS_DIRECT_ENTRY_POINTS_H

#include "document.h"

namespace riffmeta::test {

inline EntryPoints DirectEntryPoints()
{
    return EntryPoints{VwAllocProc,     VwFreeProc,   VwLocalUp,     VwLocalDown, VwSetSoRtn, VwSetUser, VwStreamOpen,
                       VwStreamSection, VwStreamRead, VwStreamClose, VwGetData,   VwSetData,  VwGetInfo};
}

} // namespace riffmeta::test

#endif
