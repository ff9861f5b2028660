// Open, section, read and close: a document from the moment the host hands
// over its file to the moment it lets go.
#include <string.h>

#include "common/file_types.h"
#include "common/filter_proc.h"
#include "input/buf_stream.h"
#include "output/so_table.h"
#include "riff/riff.h"

// Takes a document through open, section, read and close, with the FilterProc carrying state
// between the calls. Open must come first: it stores the reader and sets sectionPending, which
// lets VwStreamSection run ParseRiff.
VwStatus VwStreamOpen(BufStream* stream, int16_t fileId, void*, FileInfo* fileInfo, FilterProc* proc)
{
    proc->stream = stream;
    proc->fileId = fileId;
    proc->fileSize = 0;
    proc->sectionPending = 1;
    proc->fieldCounter = 0;
    // Seeking to the end is how the length is found, and it leaves the reader there. A failure
    // does not stop the filling of fileInfo, and an unknown type takes precedence over it in the
    // result.
    VwStatus status = BufSeek(stream, 0, HOST_IO_SEEK_END) == 0 ? VW_OK : VW_IO_FAILED;
    proc->fileSize = BufTell(stream);
    fileInfo->kind = VW_FILE_KIND;
    fileInfo->charSet = SO_CHARSET_DEFAULT;
    for (const FileType& type : FileTypeTable) {
        if (type.fileId == fileId) {
            memcpy(fileInfo->displayName, type.displayName, strlen(type.displayName) + 1);
            return status;
        }
    }
    return VW_UNKNOWN_FILE_TYPE;
}

VwStatus VwStreamSection(void*, FilterProc* proc)
{
    CallSoSectionKind(proc, SO_SECTION_KIND);
    CallSoCharSet(proc, SO_CHARSET_DEFAULT);
    if (proc->sectionPending != 0) ParseRiff(proc);
    return VW_OK;
}

VwStatus VwStreamRead(void*, FilterProc* proc)
{
    CallSoBreak(proc, SO_BREAK_KIND);
    return VW_OK;
}

VwStatus VwStreamClose(void*, FilterProc* proc)
{
    // Only forgets the reader; VwLocalDown releases it.
    proc->stream = nullptr;
    proc->fileId = 0;
    proc->fileSize = 0;
    proc->sectionPending = 0;
    proc->fieldCounter = 0;
    return VW_OK;
}
