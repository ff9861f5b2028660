// Optional libraries of the system (libcurl for URLs, liburing for
// --io-uring), loaded at their first use by SONAME from the folders the
// dynamic loader searches, and never from a folder it would take relative to
// the working folder.
#ifndef RIFFMETA_HOST_SYSTEM_LIBRARY_H
#define RIFFMETA_HOST_SYSTEM_LIBRARY_H

#include <string>

namespace riffmeta::host {

// `soname` opened with RTLD_NOW | RTLD_LOCAL (its names stay out of the
// module's and the host's way), or null with `why` set. When every folder of
// the search list is absolute this is the loader's own search, its cache
// included. When one is not (an empty or relative entry of LD_LIBRARY_PATH
// or of a runpath, which the loader reads relative to the working folder),
// the absolute folders of the list are tried in their order by full path,
// and the others skipped.
void* OpenSystemLibrary(const char* soname, std::string& why);

} // namespace riffmeta::host

#endif
