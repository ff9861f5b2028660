// What the HTTP tests of one process share, made at first use: the loaded
// module, a document root of fixtures (sparse files of hundreds of MB among
// them), the samples, a certificate, nginx over them and the misbehaving
// server. Everything is stopped and removed when the process ends.
#ifndef RIFFMETA_TESTS_HTTP_FIXTURE_H
#define RIFFMETA_TESTS_HTTP_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "module.h"
#include "servers.h"

namespace riffmeta::host::test {

class HttpFixture {
public:
    static HttpFixture& Get();
    // Stops the servers and removes the folder (also done at exit).
    static void Release();

    const Module& module() const { return *module_; }
    const std::string& docroot() const { return docroot_; }
    // The served files, relative to the document root, in name order.
    const std::vector<std::string>& servedNames() const { return served_; }
    // The samples, under samples/ of the document root.
    const std::vector<std::string>& sampleNames() const { return samples_; }
    const http::Certificate& certificate() const { return certificate_; }
    const http::Nginx& nginx();
    const http::Misbehaving& misbehaving();

private:
    HttpFixture();

    ScratchDir dir_;
    std::unique_ptr<Module> module_;
    std::string docroot_;
    std::vector<std::string> served_;
    std::vector<std::string> samples_;
    http::Certificate certificate_;
    std::unique_ptr<http::Nginx> nginx_;
    std::unique_ptr<http::Misbehaving> misbehaving_;
};

} // namespace riffmeta::host::test

#endif
