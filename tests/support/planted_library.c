/* A library that a hostile folder would hold under the name of one that
 * riffmeta loads (libcurl.so.4, liburing.so.2, libriffmeta.so): loading it
 * runs its constructor, which says so in a file beside it, named
 * planted-library-ran, with the name it was loaded by. The tests place it in
 * the working folder and check that the file never appears. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

static const char kName[] = "planted-library-ran";

__attribute__((constructor)) static void riffmeta_planted_ran(void)
{
    Dl_info self;
    if (dladdr(kName, &self) == 0 || self.dli_fname == NULL) return;
    char marker[4096];
    const char* slash = strrchr(self.dli_fname, '/');
    size_t folder = slash != NULL ? (size_t)(slash - self.dli_fname) + 1 : 0;
    if (folder + sizeof kName > sizeof marker) return;
    memcpy(marker, self.dli_fname, folder);
    memcpy(marker + folder, kName, sizeof kName);
    int fd = open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t length = strlen(self.dli_fname);
    if (write(fd, self.dli_fname, length) == (ssize_t)length) (void)write(fd, "\n", 1);
    close(fd);
}
