/* The host library's C interface compiles as C99 on its own. */
#include <riffmeta/riffmeta_host.h>

int riffmeta_host_header_check(void)
{
    riffmeta_options options = {sizeof(riffmeta_options), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    riffmeta_io io = {0, 0, 0, 0};
    riffmeta_error_kind kind = RIFFMETA_ERROR_ARGUMENT;
    (void)io;
    return (int)options.size + (int)kind + RIFFMETA_HOST_API_VERSION;
}
