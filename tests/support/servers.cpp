// Starting, checking and stopping the test servers.
#include "servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "files.h"

#ifndef RIFFMETA_PYTHON
// Used unless the build defines its own interpreter path; both Python servers below are started
// with it.
#define RIFFMETA_PYTHON "/usr/bin/python3"
#endif

namespace riffmeta::host::test::http {

using riffmeta::test::Slurp;
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kOpenssl = "/usr/bin/openssl";

// Starts argv[0], which must be a full path because execv does not search PATH, and returns its
// pid, or -1 if the pipe or the fork fails. With readFd the child's standard output goes to a pipe
// whose read end the caller then owns; without it, both outputs go to the log. A program that
// cannot be executed still yields a pid, and its process exits with 127.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath, int* readFd)
{
    // Everything the child needs is made before fork: it only calls what is
    // safe between fork and exec.
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which must therefore stay unchanged until the
    // fork.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 makes as
    // standard output does not inherit the flag and survives.
    if (readFd != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Dies with the test process, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the death signal would never come. A
        // changed parent pid reveals that case.
        if (::getppid() != parent) ::_exit(127);
        ::setpgid(0, 0);
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            ::dup2(log, STDERR_FILENO);
            if (readFd == nullptr) ::dup2(log, STDOUT_FILENO);
        }
        if (readFd != nullptr) ::dup2(pipeFds[1], STDOUT_FILENO);
        int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // The parent gives up its copy of the write end, because a read reports end of file only once
    // no writer is left.
    if (readFd != nullptr) {
        ::close(pipeFds[1]);
        if (pid < 0) {
            ::close(pipeFds[0]);
        } else {
            *readFd = pipeFds[0];
        }
    }
    return pid;
}

// Reads one line from `fd` within `timeoutMs`.
std::string ReadLine(int fd, int timeoutMs)
{
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        // Waiting in slices of 50 ms lets the loop check the deadline again even when nothing
        // arrives.
        if (::poll(&wait, 1, 50) <= 0) continue;
        char c = 0;
        // One byte at a time, so that nothing after the newline is taken from the pipe. End of
        // file breaks out, and an unfinished line is then returned as empty, just like a timeout.
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return {};
}

} // namespace

// A failed start does not throw: pid_ is then -1 and running() answers false.
Child::Child(const std::vector<std::string>& argv, const std::string& logPath, bool stdoutPipe)
{
    pid_ = Spawn(argv, logPath, stdoutPipe ? &readFd_ : nullptr);
}

Child::~Child() { Stop(); }

// The source is left with -1 in both fields, so its destructor neither signals the process nor
// closes the pipe that now belongs to the new object.
Child::Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)), readFd_(std::exchange(other.readFd_, -1)) {}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        // The process held so far is ended first, as its pid and pipe would otherwise be lost.
        Stop();
        pid_ = std::exchange(other.pid_, -1);
        readFd_ = std::exchange(other.readFd_, -1);
    }
    return *this;
}

bool Child::running()
{
    if (pid_ <= 0) return false;
    int status = 0;
    // waitpid also reaps the child once it has exited. The pid is then forgotten, since the system
    // may give the same number to another process that Stop would signal.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

// Closes the pipe, asks the process to end with SIGTERM, and uses SIGKILL if it is still there
// after 100 rounds of 20 ms. The pid is reaped and cleared, so a second call, such as the
// destructor's after an explicit Stop, finds nothing to do.
void Child::Stop()
{
    if (readFd_ >= 0) ::close(std::exchange(readFd_, -1));
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) { // up to 2 s for a clean exit
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Waits without a time limit. Returns the exit status, 127 if the program could not be executed,
// or -1 if it could not be started or was ended by a signal.
int RunToEnd(const std::vector<std::string>& argv, const std::string& logPath)
{
    pid_t pid = Spawn(argv, logPath, nullptr);
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

Certificate MakeCertificate(const std::string& dir)
{
    Certificate made{dir + "/cert.pem", dir + "/key.pem"};
    // The key is written without a passphrase, so the server can load it unattended. The address
    // is listed as an IP subject alternative name, which TLS clients compare with the host when a
    // URL names an address.
    int status = RunToEnd({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                           "-keyout", made.keyPath, "-out", made.certPath},
                          dir + "/openssl.log");
    if (status != 0) return {};
    return made;
}

uint16_t FreePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 from the zeroed address, which asks the kernel to pick a free one;
    // getsockname then tells which. The socket is closed on return, so the port is free only until
    // someone else takes it. 0 means failure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Tries to connect every 10 ms until something on the loopback address accepts. It cannot tell who
// accepted, so a caller must check separately that its own process is alive.
bool WaitForPort(uint16_t port, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A server that never comes up does not throw; ok_ tells whether one of the attempts succeeded.
Nginx::Nginx(const std::string& docroot, const std::string& workDir, const Certificate& certificate) : workDir_(workDir)
{
    // A port found free may be taken before nginx binds it: try a few.
    for (int attempt = 0; attempt < 5 && !ok_; ++attempt) ok_ = Start(docroot, certificate);
}

bool Nginx::Start(const std::string& docroot, const Certificate& certificate)
{
    port_ = FreePort();
    tlsPort_ = FreePort();
    // FreePort releases its port before returning, so two calls in a row can yield the same
    // number.
    if (port_ == 0 || tlsPort_ == 0 || port_ == tlsPort_) {
        failure_ = "no free port";
        return false;
    }
    ::mkdir((workDir_ + "/temp").c_str(), 0755);
    // Emptied on each attempt, because Mark and LogSince count lines from the start of this file.
    std::ofstream(workDir_ + "/access.log", std::ios::trunc).close();
    // One process in the foreground: no master to outlive us, no user to
    // switch to, everything under workDir.
    std::ofstream config(workDir_ + "/nginx.conf", std::ios::trunc);
    // ParseLog relies on the field order of the "counted" format, so the two must change together.
    config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
           << "pid " << workDir_ << "/nginx.pid;\n"
           << "error_log " << workDir_ << "/error.log warn;\n"
           << "events { worker_connections 1024; }\n"
           << "http {\n"
           << "  log_format counted '$request $status $bytes_sent $connection';\n"
           << "  access_log " << workDir_ << "/access.log counted;\n"
           << "  default_type application/octet-stream;\n"
           << "  keepalive_requests 100000;\n"
           << "  client_body_temp_path " << workDir_ << "/temp/body;\n"
           << "  proxy_temp_path " << workDir_ << "/temp/proxy;\n"
           << "  fastcgi_temp_path " << workDir_ << "/temp/fastcgi;\n"
           << "  uwsgi_temp_path " << workDir_ << "/temp/uwsgi;\n"
           << "  scgi_temp_path " << workDir_ << "/temp/scgi;\n"
           << "  server {\n"
           << "    listen 127.0.0.1:" << port_ << ";\n"
           << "    root " << docroot << ";\n"
           << "  }\n"
           << "  server {\n"
           << "    listen 127.0.0.1:" << tlsPort_ << " ssl;\n"
           << "    ssl_certificate " << certificate.certPath << ";\n"
           << "    ssl_certificate_key " << certificate.keyPath << ";\n"
           << "    root " << docroot
           << ";\n"
           // Redirects within TLS, and down to plain HTTP on the same host.
           << "    location ~ ^/to-tls/(.*)$ { return 302 /$1; }\n"
           << "    location ~ ^/to-plain/(.*)$ { return 302 http://127.0.0.1:" << port_ << "/$1; }\n"
           << "  }\n"
           << "}\n";
    // Closing flushes the text to disk before nginx starts to read it.
    config.close();
    process_ = Child({kNginx, "-p", workDir_, "-c", workDir_ + "/nginx.conf", "-e", workDir_ + "/error.log"},
                     workDir_ + "/stderr.log");
    // If another process took a port in the meantime, the connection may succeed although nginx
    // has quit over its failed bind; running() catches that.
    if (WaitForPort(port_, 5000) && WaitForPort(tlsPort_, 5000) && process_.running()) return true;
    process_.Stop();
    failure_ = "nginx did not start: " + Slurp(workDir_ + "/error.log") + Slurp(workDir_ + "/stderr.log");
    return false;
}

namespace {

// A file name as a URL's path: every byte but the unreserved ones and '/'
// percent-encoded.
std::string UrlPath(const std::string& name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string path;
    // Reading the bytes as unsigned keeps the shift below from yielding a negative index: byte
    // 0xC3 becomes "%C3", and a space becomes "%20".
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            path += static_cast<char>(c);
        } else {
            path += '%';
            path += kHex[c >> 4];
            path += kHex[c & 15];
        }
    }
    return path;
}

} // namespace

// The slash after the port is added here, so the name is given relative to the document root
// without a leading one.
std::string Nginx::Url(const std::string& name) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + UrlPath(name);
}

std::string Nginx::TlsUrl(const std::string& name, const std::string& host) const
{
    return "https://" + host + ":" + std::to_string(tlsPort_) + "/" + UrlPath(name);
}

// nginx may write a request's log line after the client already has its response, so this polls
// until `expected` entries have appeared. After 5 seconds it returns what there is, which may be
// fewer, so the caller should check the size.
std::vector<Logged> Nginx::LogSince(size_t from, size_t expected) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::vector<Logged> lines = ParseLog(from);
        if (lines.size() >= expected || std::chrono::steady_clock::now() > deadline) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Gives the position to pass to LogSince as `from`. It waits until two counts taken 50 ms apart
// agree, so late lines of earlier requests are not counted as new ones, and settles for the latest
// count after about 2 seconds.
size_t Nginx::Mark() const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    size_t count = ParseLog(0).size();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        size_t now = ParseLog(0).size();
        if (now == count || std::chrono::steady_clock::now() > deadline) return now;
        count = now;
    }
}

std::vector<Logged> Nginx::ParseLog(size_t from) const
{
    std::vector<Logged> lines;
    std::istringstream log(Slurp(workDir_ + "/access.log"));
    std::string line;
    size_t index = 0;
    while (std::getline(log, line)) {
        if (index++ < from) continue;
        // "$request $status $bytes_sent $connection": the request has spaces
        // of its own, so the fields are taken from the end.
        size_t fields[3];
        size_t end = line.size();
        bool complete = true;
        // For "GET /a.wav HTTP/1.1 206 512 7" the spaces found are at 27, 23 and 19, which gives
        // connection "7", 512 bytes, status 206 and the first 19 characters as the request.
        for (size_t& field : fields) {
            field = end == 0 ? std::string::npos : line.rfind(' ', end - 1);
            if (field == std::string::npos) {
                complete = false;
                break;
            }
            end = field;
        }
        // A line with fewer than three spaces is passed over.
        if (!complete) continue;
        Logged entry;
        entry.connection = line.substr(fields[0] + 1);
        // The conversion stops by itself at the space that follows the digits.
        entry.bytesSent = std::strtoull(line.c_str() + fields[1] + 1, nullptr, 10);
        entry.status = std::atoi(line.c_str() + fields[2] + 1);
        entry.request = line.substr(0, fields[2]);
        lines.push_back(entry);
    }
    return lines;
}

Misbehaving::Misbehaving(const std::string& workDir, double lifetimeSeconds)
{
    process_ = Child({RIFFMETA_PYTHON, RIFFMETA_MISBEHAVING_SERVER, "--lifetime", std::to_string(lifetimeSeconds)},
                     workDir + "/misbehaving.log", true);
    // The server reports its port as the first line on its standard output, hence the pipe. If no
    // usable number between 1 and 65535 arrives within 10 seconds, port_ is not set.
    std::string line = ReadLine(process_.readFd(), 10000);
    int port = std::atoi(line.c_str());
    if (port > 0 && port < 65536) port_ = static_cast<uint16_t>(port);
}

// Here the path is appended as it stands, so it must bring its own leading slash.
std::string Misbehaving::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The port goes into the command line and the wait, so port_ has to be initialized before
// process_, and process_ before ok_; C++ follows the order of declaration in the class. The
// timeout command ends the server after lifetimeSeconds and passes on the SIGTERM that Stop sends.
WithoutRanges::WithoutRanges(const std::string& docroot, const std::string& logPath, int lifetimeSeconds)
    : port_(FreePort()),
      process_({"/usr/bin/timeout", std::to_string(lifetimeSeconds), RIFFMETA_PYTHON, "-m", "http.server",
                std::to_string(port_), "--bind", "127.0.0.1", "--directory", docroot},
               logPath),
      ok_(WaitForPort(port_, 10000))
{}

// Unlike Nginx::Url, this does no percent-encoding, so the name must already be valid in a URL.
std::string WithoutRanges::Url(const std::string& name) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

} // namespace riffmeta::host::test::http
