/* A program built against the installed host library only (riffmeta_host.h
   and libriffmeta_host): it opens a reader on the module installed beside
   the library, reads one file and prints its JSON object.

   usage: host_api FILE
   Exits 0 when the file was read without error, 1 otherwise. */
#include <stdio.h>

#include <riffmeta/riffmeta_host.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: host_api FILE\n");
        return 2;
    }
    char* message = NULL;
    riffmeta_reader* reader = riffmeta_reader_open(NULL, NULL, &message);
    if (reader == NULL) {
        fprintf(stderr, "host_api: %s\n", message ? message : "cannot open a reader");
        riffmeta_free(message);
        return 1;
    }
    char* json = NULL;
    riffmeta_error_kind kind = riffmeta_read_path(reader, argv[1], &json);
    if (json != NULL) printf("%s\n", json);
    riffmeta_free(json);
    riffmeta_reader_close(reader);
    if (kind != RIFFMETA_OK) {
        fprintf(stderr, "host_api: %s\n", riffmeta_error_kind_name(kind));
        return 1;
    }
    return 0;
}
