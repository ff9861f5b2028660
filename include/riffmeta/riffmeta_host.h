/* SPDX-License-Identifier: MIT */
/* riffmeta_host: the host library's C interface. It reads the metadata of
   RIFF WAVE and AVI files through the filter module, one document at a
   time, and gives each document's result as the JSON object that
   `riffmeta --jsonl` prints for it (the schema is riffmeta-json(5)). Any
   language that can call C can use it; the Python package `riffmeta`
   does, through ctypes.

   Linking: pkg-config riffmeta-host (-lriffmeta_host), or CMake's
   riffmeta::host. Under a prefix the dynamic loader does not search (not
   /usr, nor a folder of ld.so.conf) the program also needs a runpath to
   the library's folder, or it fails to start ("libriffmeta_host.so.0:
   cannot open shared object file"):
     cc host.c $(pkg-config --cflags --libs riffmeta-host)
        -Wl,-rpath,$(pkg-config --variable=libdir riffmeta-host)
   (one command).
   With CMake, set INSTALL_RPATH (or CMAKE_INSTALL_RPATH) to that folder
   for an installed program; its build tree has the runpath already.

   Calling order:

     1. riffmeta_reader_open(module_path, options, &message)
                                          loads and checks the module once
     2. riffmeta_read_path(reader, path, &json)
        riffmeta_read_url(reader, url, &json)
        riffmeta_read_io(reader, name, &io, &json)
                                          any number, in any mix; each gives
                                          an error kind and a JSON object
     3. riffmeta_free(json)               every string this library returns
     4. riffmeta_reader_close(reader)

   Ownership: every string that this library returns is the caller's, to be
   freed with riffmeta_free (never with another allocator's free). Strings
   and records the caller passes in are only read during the call.

   Threads: a reader is used by one thread at a time, and a thread may use
   one reader for as many documents as it likes. Readers on different
   threads are independent and read in parallel, with no lock between them:
   open one reader per thread. Nothing here keeps global state except
   riffmeta_options.buffer_kb and base_properties, which are the
   process's, and the table of open readers.

   Misuse is found, not undefined: a reader is a handle, not an address,
   and each call checks it without touching the memory of a closed reader.
   A call with a reader that was closed (even after a newer reader was
   opened in its place) or that another call is using at that moment
   (another thread's, or the same thread's from within a riffmeta_io
   callback) returns RIFFMETA_ERROR_ARGUMENT and does nothing; so does a
   value this library never returned, unless it happens to equal an open
   reader's handle. A second close of a reader does nothing, and a close
   while another thread's call runs on the reader takes effect when that
   call returns. The check costs two atomic operations per call.

   Errors: the result of every read is a riffmeta_error_kind, and the JSON
   object carries the same kind in its "error_kind" member and a one-line
   human reason in "error". A file that cannot be read still gives its
   object, with "ok": false. Only RIFFMETA_ERROR_ARGUMENT and
   RIFFMETA_ERROR_MEMORY leave the output NULL, the latter only when even
   the document's failure could not be made (a document that exhausts the
   memory otherwise gives its object, "error_kind": "memory"). */
#ifndef RIFFMETA_HOST_H
#define RIFFMETA_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(RIFFMETA_BUILDING_HOST_LIBRARY)
#define RIFFMETA_HOST_API __attribute__((visibility("default")))
#else
#define RIFFMETA_HOST_API
#endif

/* The version of this interface, raised when a declaration changes; what
   riffmeta_host_api_version returns for the library loaded. */
#define RIFFMETA_HOST_API_VERSION 1

/* Why a document could not be read. The names in quotes are the stable
   spellings of the JSON "error_kind" member and of
   riffmeta_error_kind_name (a test holds this list to the library's).
   New kinds may be added at the end. */
typedef enum riffmeta_error_kind {
    RIFFMETA_OK = 0,                     /* null: the document was read */
    RIFFMETA_ERROR_NOT_FOUND = 1,        /* "not_found": no such file; HTTP 404 or 410 */
    RIFFMETA_ERROR_PERMISSION = 2,       /* "permission": access refused; HTTP 401, 403 or 407 */
    RIFFMETA_ERROR_NOT_RIFF = 3,         /* "not_riff": not a RIFF WAVE or AVI file; the JSON's kind says which:
                                            "empty", "short", "rf64", "rifx", "other_riff", "not_riff" */
    RIFFMETA_ERROR_IO = 4,               /* "io": a read failed, the length could not be learnt, not a regular file */
    RIFFMETA_ERROR_DIRECTORY = 5,        /* "directory": the path names a directory */
    RIFFMETA_ERROR_MODULE = 6,           /* "module": the module failed on the document */
    RIFFMETA_ERROR_URL = 7,              /* "url": not a URL that can be read */
    RIFFMETA_ERROR_TIMEOUT = 8,          /* "timeout": no connection in time, a stalled transfer, or the file's time bound */
    RIFFMETA_ERROR_TLS = 9,              /* "tls": the certificate or the handshake was refused */
    RIFFMETA_ERROR_REDIRECT = 10,        /* "redirect": too many redirects, or one refused: to another protocol,
                                            from https to http, to a link-local address, to another host (same_host) */
    RIFFMETA_ERROR_NO_RANGE_SUPPORT = 11, /* "no_range_support": the server ignores range requests */
    RIFFMETA_ERROR_CHANGED = 12,         /* "changed": the remote file changed while it was read */
    RIFFMETA_ERROR_MEMORY = 13,          /* "memory": out of memory on this document (its object says so), or
                                            with no memory left even for that (no JSON is given) */
    RIFFMETA_ERROR_ARGUMENT = 14,        /* "argument": a NULL reader, path or callback, or a reader that is
                                            closed or in use by another call; no JSON is given */
    RIFFMETA_ERROR_PROTOCOL = 15,        /* "protocol": the server's answer is not valid HTTP, or its headers too long */
    /* s3:// locations: the object store's refusals, by what the user does about them. */
    RIFFMETA_ERROR_NO_CREDENTIALS = 16,  /* "no_credentials": no AWS credentials were found (and not unsigned) */
    RIFFMETA_ERROR_SIGNATURE_REFUSED = 17, /* "signature_refused": the store refused the key id, the secret (the
                                            signature), the session token, or the clock */
    RIFFMETA_ERROR_CREDENTIALS_EXPIRED = 18, /* "credentials_expired": the session token has expired */
    RIFFMETA_ERROR_ACCESS_DENIED = 19,   /* "access_denied": the credentials are valid but not allowed this */
    RIFFMETA_ERROR_NO_BUCKET = 20,       /* "no_bucket": no such bucket */
    RIFFMETA_ERROR_WRONG_REGION = 21     /* "wrong_region": the bucket is in another region than the one signed for */
} riffmeta_error_kind;

/* The stable name of `kind` ("not_found"), or NULL for RIFFMETA_OK and for
   a number this library does not know. The string is static. */
RIFFMETA_HOST_API const char* riffmeta_error_kind_name(int kind);

/* A property the library names: the module's number (SO_PROPERTY_* of
   riffmeta/so_routines.h, or one the library derives, 0x20000 and above),
   the stable name of the JSON's "name" member, whether its "value" is an
   integer (else a text or a decimal number), and whether it describes one
   stream of an AVI file (its "stream" member says which); then where its
   value comes from (the JSON's "source": "info", "exif", "fmt", ...,
   "derived"), whether its value is a decimal number (a JSON number with a
   point or an exponent, as a duration in seconds), and its name for the
   tool's --fields and columns and Python's columns (the name, or
   "name@source" for a name that a property earlier in the table has). A
   property past the module's base set (number 0x10000 and above) comes
   only with the extended set (base_properties 0). Fields may be added at
   the end. */
typedef struct riffmeta_property_info {
    uint32_t number;
    const char* name; /* static */
    int integer;
    int stream;
    const char* source; /* static */
    int decimal;
    const char* field; /* static */
} riffmeta_property_info;

/* The number of properties the library names. */
RIFFMETA_HOST_API size_t riffmeta_property_count(void);

/* The property at `index`, 0 to riffmeta_property_count() - 1, in number
   order; NULL past the end. The record is static. */
RIFFMETA_HOST_API const riffmeta_property_info* riffmeta_property_at(size_t index);

/* The stable name of property `number` ("title" for 187), or NULL for a
   number the library does not name. The string is static. */
RIFFMETA_HOST_API const char* riffmeta_property_name(uint32_t number);

/* RIFFMETA_HOST_API_VERSION of the library loaded, so that a caller that
   binds at run time (ctypes, dlopen) can check it. */
RIFFMETA_HOST_API int riffmeta_host_api_version(void);

/* Settings of a reader. Zero-fill it, set `size`, then the fields wanted:
   a zero field keeps its default. */
typedef struct riffmeta_options {
    /* sizeof(riffmeta_options) as the caller was compiled with it; fields
       beyond it keep their defaults, so older callers stay valid. */
    uint32_t size;
    /* The module's read buffer in KB, 1 to 65536, for every document read
       after the open, in the whole process (the host's option 112); 0
       leaves it as it is (the module's default is 2). */
    uint32_t buffer_kb;
    /* URLs: the longest one HTTP request may take, in milliseconds; 0: 60000. */
    uint32_t request_timeout_ms;
    /* URLs: a PEM file of the certificates to trust instead of the
       system's; NULL: the system's. Copied at the open. */
    const char* ca_file;
    /* URLs: non-zero to check neither the server's certificate nor its
       name. Never the default. */
    int insecure;
    /* URLs: the longest one file may take, all its requests, redirects,
       retries and waits, in milliseconds; 0: 60000. */
    uint32_t max_time_ms;
    /* URLs: non-zero to follow redirects only to the host the URL names. */
    int same_host;
    /* Non-zero: only what the module's base set emits, so a text whose end
       the file or a failed read cut off has "cut": false (the host's
       option 113 off). Zero, the default: the module marks such texts and
       their "cut" is true. Like buffer_kb, the whole process's, set at
       each open. */
    int base_properties;
    /* s3:// locations (credentials are never given here: they are found as
       the AWS CLI finds them, in the environment and ~/.aws). The store's
       URL instead of AWS's; NULL: AWS_ENDPOINT_URL_S3, AWS_ENDPOINT_URL,
       the profile's, else AWS. Copied at the open. */
    const char* s3_endpoint;
    /* The region requests are signed for; NULL: AWS_REGION,
       AWS_DEFAULT_REGION, the profile's, else us-east-1. */
    const char* s3_region;
    /* 0: path-style for an endpoint of one's own, virtual-host on AWS;
       1: path-style (ENDPOINT/BUCKET/KEY); 2: virtual-host (BUCKET.ENDPOINT/KEY). */
    int s3_addressing;
    /* Non-zero: requests go unsigned (a public bucket). */
    int s3_unsigned;
    /* Keys per listing page, 1 to 1000; 0: 1000. */
    uint32_t s3_page_keys;
    /* URLs: from a server that ignores Range requests, read at most this
       many MiB of a file's body, 1 to 1048576; 0: 64. What was read stands
       and the file's object says "incomplete" (no_range_support). The
       tool's --forward-budget. */
    uint32_t forward_budget_mib;
} riffmeta_options;

/* A reader: the loaded module, one per-document block reused from document
   to document, and its text decoder. Opaque. */
typedef struct riffmeta_reader riffmeta_reader;

/* Loads the filter module at `module_path` and checks it (its table of
   entry points, its marker, the file types 1700 and 1701). A NULL path
   takes libriffmeta.so (else libriffmeta.so.0) from the folder this
   library lies in. `options` may be NULL for the defaults.
   Returns the reader, or NULL on failure; then, when `message` is not
   NULL, *message is set to a one-line reason that names the path (free it
   with riffmeta_free; it may be NULL if even that could not be
   allocated). On success *message is set to NULL. */
RIFFMETA_HOST_API riffmeta_reader* riffmeta_reader_open(const char* module_path, const riffmeta_options* options,
                                                        char** message);

/* Releases the reader and unloads the module if no other reader holds it.
   NULL, a reader closed already and one never opened are allowed and do
   nothing. A read running on it on another thread finishes first, and the
   reader is released when it returns. */
RIFFMETA_HOST_API void riffmeta_reader_close(riffmeta_reader* reader);

/* Reads the file at `path` (NUL-terminated, as the operating system takes
   it; one that begins with http:// or https:// is read as a URL, as the
   tool reads it). *json is set to the document's JSON object, UTF-8, without a line
   end, NUL-terminated; its "path" is `path` (invalid UTF-8 replaced by
   U+FFFD). Returns RIFFMETA_OK when the file was read, else the kind of
   the failure, which the object repeats. */
RIFFMETA_HOST_API riffmeta_error_kind riffmeta_read_path(riffmeta_reader* reader, const char* path, char** json);

/* Reads the file at an http:// or https:// `url` as riffmeta_read_path
   does a path, with range requests for the bytes the module needs (two for
   a WAVE whose INFO follows its data, whatever its size), over one
   connection that the reader keeps open from URL to URL. The object's
   "path" is the URL. libcurl (libcurl.so.4) is loaded at the first URL; a
   system without it gives RIFFMETA_ERROR_IO. Another scheme gives
   RIFFMETA_ERROR_URL. */
RIFFMETA_HOST_API riffmeta_error_kind riffmeta_read_url(riffmeta_reader* reader, const char* url, char** json);

/* The prefixes of the locations riffmeta_read_url takes, in lower case
   (matched in any case): the `index`-th ("http://", "https://"), or NULL
   past the last. Every other location is a path for riffmeta_read_path
   ("-": standard input). For a binding that sorts its callers' locations
   as the library does. The strings are static. */
RIFFMETA_HOST_API const char* riffmeta_url_prefix(size_t index);

/* Bytes served by the caller. The callbacks are called only during
   riffmeta_read_io, on its thread, each with `user` first. */
typedef struct riffmeta_io {
    void* user;
    /* Reads up to `count` bytes at the current position into `buffer` and
       moves the position past them. Returns the number of bytes read (fewer
       than asked is fine: the library asks again), 0 at the end of the
       data, or -1 on failure. Any other negative value, or a count above
       `count`, fails the document too, with the value in its error. */
    int64_t (*read)(void* user, void* buffer, size_t count);
    /* Moves the position to `offset` bytes from the start. Returns 0, or -1
       on failure. An offset past the end is allowed (reads there give 0).
       Any value but 0 is a failure (a seek that reached another position
       must not answer 0), with the value in the document's error. */
    int (*seek)(void* user, uint64_t offset);
    /* The length of the data in bytes, or -1 when it cannot be told (as is
       any other negative value). */
    int64_t (*size)(void* user);
} riffmeta_io;

/* Reads the document that `io` serves: its length, then its bytes from the
   start. `name` becomes the object's "path" (NULL gives ""). A failed read
   or seek ends the document there with RIFFMETA_ERROR_IO; the properties
   found before it stay in the object. */
RIFFMETA_HOST_API riffmeta_error_kind riffmeta_read_io(riffmeta_reader* reader, const char* name, const riffmeta_io* io,
                                                       char** json);

/* Reads `count` files, `paths[0]` to `paths[count - 1]`, as
   riffmeta_read_path does each, and sets *jsonl to their objects in that
   order, each followed by one "\n": the bytes `riffmeta --jsonl` writes for
   them. When `kinds` is not NULL, kinds[i] is set to the kind of file i.
   Returns RIFFMETA_OK when every file was read, else the kind of the first
   failure. One call instead of `count` saves a caller such as Python the
   cost of crossing into the library per file. */
RIFFMETA_HOST_API riffmeta_error_kind riffmeta_read_paths(riffmeta_reader* reader, const char* const* paths,
                                                          size_t count, char** jsonl, riffmeta_error_kind* kinds);

/* A folder walked as the riffmeta tool walks one: the files under it,
   depth first in name order; each folder entered once on any path from
   `folder` (a symbolic link back up the tree is not followed round, so a
   loop gives each file once); sockets, FIFOs and devices left out;
   symbolic links followed only when `follow_symlinks` is non-zero (the
   tool's -L). A walk gives paths and reads nothing: the tool also leaves
   out a walked file that is not WAVE or AVI by its first bytes, which a
   caller does by reading it and dropping RIFFMETA_ERROR_NOT_RIFF. NULL
   when `folder` is NULL or memory ran out. A walk is used by one thread at
   a time. */
typedef struct riffmeta_walk riffmeta_walk;
RIFFMETA_HOST_API riffmeta_walk* riffmeta_walk_open(const char* folder, int follow_symlinks);

/* As riffmeta_walk_open, with `options`' settings (NULL: the defaults) for
   what the walk reads itself: a bucket prefix (s3://bucket/prefix/) is
   walked by listing it, page by page as the walk goes on, and gives its
   objects' s3:// locations (keys ending in '/' left out); a listing that
   fails is one failure object in the prefix's name after the objects
   listed before it. riffmeta_walk_open lists with the defaults. */
RIFFMETA_HOST_API riffmeta_walk* riffmeta_walk_open_options(const char* folder, int follow_symlinks,
                                                            const riffmeta_options* options);

/* The next file: returns 1 and sets *path to it (the walk's string, valid
   until the next call or the close). *json is NULL for a file to read, or
   the failure object (as riffmeta_read_path gives it, the caller's to
   free) of a part of the tree that could not be read: `folder` itself when
   it is no directory or cannot be listed, a folder below it, a broken
   link. Returns 0 at the end (both NULL), RIFFMETA_ERROR_ARGUMENT's
   negative (-RIFFMETA_ERROR_ARGUMENT) for a NULL argument and
   -RIFFMETA_ERROR_MEMORY when memory ran out. */
RIFFMETA_HOST_API int riffmeta_walk_next(riffmeta_walk* walk, const char** path, char** json);

/* Ends a walk; NULL is allowed. */
RIFFMETA_HOST_API void riffmeta_walk_close(riffmeta_walk* walk);

/* Frees a string this library returned. NULL is allowed. */
RIFFMETA_HOST_API void riffmeta_free(void* p);

#ifdef __cplusplus
}
#endif

#endif
