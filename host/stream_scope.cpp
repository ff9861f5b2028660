// The stream a property belongs to, from the order the module emits them in.
#include "stream_scope.h"

#include <riffmeta/riffmeta.h>

namespace riffmeta::host {

StreamScope::StreamScope(int16_t fileType) : avi_(fileType == VW_FILE_ID_AVI) {}

} // namespace riffmeta::host
