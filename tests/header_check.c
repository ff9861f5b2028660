/* The public headers compile as C99 on their own. */
#include <riffmeta/riffmeta.h>

int riffmeta_header_check(void)
{
    FileInfo info = {0};
    HostIo io = {0};
    SoNumberRecord record = {0, 0, 0};
    VwRoutine table[VW_TABLE_SLOTS] = {0};
    (void)io;
    (void)table;
    return (int)(info.kind + record.value) + SoTagBegin + FileIdWave;
}
