// The real servers the HTTP tests read from, all on 127.0.0.1: nginx with a
// generated configuration (plain and TLS, access log of request, status and
// bytes sent), a certificate made by openssl for it, and the misbehaving
// server of Python's standard library. Each is started by its object and
// killed when the object goes, or with the test process if that dies.
#ifndef RIFFMETA_TESTS_HTTP_SERVERS_H
#define RIFFMETA_TESTS_HTTP_SERVERS_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace riffmeta::host::test::http {

// A child process; killed (SIGTERM, then SIGKILL) when this goes, and by the
// kernel when the test process ends first.
class Child {
public:
    Child() = default;
    // Starts `argv[0]` (a path) with its output to `logPath`; with
    // `stdoutPipe`, standard output comes back through readFd().
    Child(const std::vector<std::string>& argv, const std::string& logPath, bool stdoutPipe = false);
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running();
    void Stop();
    pid_t pid() const { return pid_; }
    int readFd() const { return readFd_; }

private:
    pid_t pid_ = -1;
    int readFd_ = -1;
};

// Runs a program to its end (bounded by the program itself); its exit status.
int RunToEnd(const std::vector<std::string>& argv, const std::string& logPath);

// A TLS certificate for 127.0.0.1 (also named as an IP address), made by
// openssl into `dir`: cert.pem and key.pem.
struct Certificate {
    std::string certPath;
    std::string keyPath;
};
Certificate MakeCertificate(const std::string& dir);

// One line of nginx's access log.
struct Logged {
    std::string request; // "GET /a.wav HTTP/1.1"
    int status = 0;
    uint64_t bytesSent = 0; // headers and body
    std::string connection; // nginx's serial number of the connection
};

class Nginx {
public:
    // Serves `docroot` on a free port of 127.0.0.1 over HTTP, and over HTTPS
    // on another with `certificate`; its files go under `workDir`.
    Nginx(const std::string& docroot, const std::string& workDir, const Certificate& certificate);
    ~Nginx() = default;

    bool ok() const { return ok_; }
    const std::string& failure() const { return failure_; }
    std::string Url(const std::string& name) const;
    std::string TlsUrl(const std::string& name, const std::string& host = "127.0.0.1") const;
    // The access log's lines from line `from` on. nginx logs a request after
    // its last byte is sent, so a client may be done before its line is
    // there: this waits (a few seconds at most) until `expected` lines are.
    std::vector<Logged> LogSince(size_t from, size_t expected = 0) const;
    // The count of lines so far, once the log has stopped growing.
    size_t Mark() const;

private:
    bool Start(const std::string& docroot, const Certificate& certificate);
    std::vector<Logged> ParseLog(size_t from) const;

    std::string workDir_;
    uint16_t port_ = 0;
    uint16_t tlsPort_ = 0;
    Child process_;
    bool ok_ = false;
    std::string failure_;
};

// tests/http/misbehaving_server.py, bounded to `lifetimeSeconds`.
class Misbehaving {
public:
    Misbehaving(const std::string& workDir, double lifetimeSeconds = 60);

    bool ok() const { return port_ != 0; }
    std::string Url(const std::string& path) const;

private:
    Child process_;
    uint16_t port_ = 0;
};

// Python's http.server over `docroot`, which answers a Range request with
// the whole body, on a free port of 127.0.0.1 for `lifetimeSeconds` at most.
class WithoutRanges {
public:
    WithoutRanges(const std::string& docroot, const std::string& logPath, int lifetimeSeconds = 120);

    bool ok() const { return ok_; }
    std::string Url(const std::string& name) const;
    void Stop() { process_.Stop(); }

private:
    uint16_t port_ = 0;
    Child process_;
    bool ok_ = false;
};

// Waits until something accepts connections on 127.0.0.1:`port`.
bool WaitForPort(uint16_t port, int timeoutMs);
// A port that was free a moment ago.
uint16_t FreePort();

} // namespace riffmeta::host::test::http

#endif
