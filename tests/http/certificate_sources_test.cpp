// Where HTTPS finds the authorities it trusts: the system's certificate folder (one file
// per authority, found by the hash of its name; SSL_CERT_DIR names another for a test)
// and the file SSL_CERT_FILE names. Both count at once, and a file that cannot be read
// takes nothing away from the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "http/web_request.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace {

// Sets or unsets a variable for the scope, then restores it.
class VariableScope {
  public:
    // The old value is saved before any change, so the destructor can restore it, or unset the
    // variable when there was none. The name must outlive the object, since only the pointer is
    // kept.
    VariableScope(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~VariableScope() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Copying is deleted so that no two objects restore the same variable.
    VariableScope(const VariableScope&) = delete;
    VariableScope& operator=(const VariableScope&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// True only when the request returned exactly the body both servers send, so a refused certificate
// reads as false.
bool answers(const LoopbackServer& server) {
    const Bytes body = web_request(server.url("/"));
    return Text(body.begin(), body.end()) == "trusted";
}

TEST(CertificateSources, TheFolderAndTheFileAreTrustedTogether) {
    TempDir dir;
    const std::string one = dir.file("one");
    const std::string two = dir.file("two");
    const std::string folder = dir.file("folder");
    for (const std::string& path : {one, two, folder}) {
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    }
    // Two authorities with distinct names, each made in its own directory, so one can be placed
    // only in the folder and the other only named by the file.
    const TestCertificates in_folder = create_test_certificates(one, "DDNS Folder CA");
    const TestCertificates in_file = create_test_certificates(two, "DDNS File CA");
    ASSERT_TRUE(in_folder.ok && in_file.ok);
    write_file_bytes(folder + "/folder-ca.pem", read_file_bytes(in_folder.ca_file));
    // openssl rehash adds links named by the hash of each authority's subject, and a lookup in a
    // folder finds a certificate through them. Without these links the copied file would not be
    // found.
    ASSERT_EQ(std::system(("openssl rehash '" + folder + "' >/dev/null 2>&1").c_str()), 0);

    LoopbackServer folder_signed(in_folder);
    LoopbackServer file_signed(in_file);
    for (LoopbackServer* server : {&folder_signed, &file_signed}) {
        server->server().Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("trusted", "text/plain");
        });
        ASSERT_TRUE(server->start());
    }

    struct Case {
        const char* name;
        std::optional<std::string> cert_dir;
        std::optional<std::string> cert_file;
        bool folder_signed_trusted;
        bool file_signed_trusted;
    };
    // With SSL_CERT_DIR unset the system's folder is used, and it lacks the folder authority. A
    // missing or empty file still leaves the folder's authority trusted.
    const Case cases[] = {
        {"the folder alone", folder, std::nullopt, true, false},
        {"the file beside the system's folder", std::nullopt, in_file.ca_file, false, true},
        {"the file beside the folder", folder, in_file.ca_file, true, true},
        {"a file that is not there", folder, dir.file("missing.pem"), true, false},
        {"an empty file", folder, dir.file("empty.pem"), true, false},
    };
    // Written before the loop so the empty case has a real file of zero bytes, while missing.pem
    // is never created.
    write_file_bytes(dir.file("empty.pem"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both scopes end with each iteration, restoring the environment before the next case.
        VariableScope cert_dir("SSL_CERT_DIR", c.cert_dir);
        VariableScope cert_file("SSL_CERT_FILE", c.cert_file);
        EXPECT_EQ(answers(folder_signed), c.folder_signed_trusted);
        EXPECT_EQ(answers(file_signed), c.file_signed_trusted);
    }
}

}  // namespace
