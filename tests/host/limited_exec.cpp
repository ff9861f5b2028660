// Runs a program in a narrower process, as sandboxes and small limits make
// one: `limited_exec [--refuse-io-uring] [--nofile N] [--as BYTES] PROGRAM ARGS...`.
// --refuse-io-uring installs a seccomp filter under which io_uring_setup
// fails with EPERM (container runtimes' default profiles do the same);
// --nofile N lowers the descriptor limit to N, --as BYTES the address
// space (RLIMIT_AS) to BYTES. Exits 77 where the filter
// cannot be installed, 126 when the program cannot be run.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
constexpr unsigned kAuditArch = 0xC000003Eu; // EM_X86_64, 64-bit, little-endian
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = 0xC00000B7u; // EM_AARCH64, 64-bit, little-endian
#endif

namespace {

bool RefuseIoUring()
{
#if defined(__x86_64__) || defined(__aarch64__)
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) return false;
    // The filter must be what refuses: a ring set up here would mean it is not.
    return syscall(__NR_io_uring_setup, 1, nullptr) == -1 && errno == EPERM;
#else
    return false;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        std::string_view option = argv[at];
        if (option == "--refuse-io-uring") {
            if (!RefuseIoUring()) {
                std::fprintf(stderr, "limited_exec: cannot install the seccomp filter\n");
                return 77;
            }
        } else if ((option == "--nofile" || option == "--as") && at + 1 < argc) {
            rlim_t limit = std::strtoull(argv[++at], nullptr, 10);
            rlimit lowered{limit, limit};
            if (setrlimit(option == "--as" ? RLIMIT_AS : RLIMIT_NOFILE, &lowered) != 0) {
                std::perror("limited_exec: setrlimit");
                return 126;
            }
        } else {
            std::fprintf(stderr, "limited_exec: unknown option %s\n", argv[at]);
            return 126;
        }
    }
    if (at == argc) {
        std::fprintf(stderr, "usage: limited_exec [--refuse-io-uring] [--nofile N] [--as BYTES] PROGRAM ARGS...\n");
        return 126;
    }
    execv(argv[at], argv + at);
    std::perror("limited_exec: exec");
    return 126;
}
