// A throwaway certificate authority made with the openssl command.
#include "test_ca.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Runs `command` through the shell with its output and errors discarded. Only an exit status of
// zero counts as success, so a missing openssl command also gives false.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Owns the process's certificate set. The constructor makes a fresh directory and fills it, and
// the destructor deletes that directory.
struct TemporaryCertificates {
    TestCertificates certificates;
    TemporaryCertificates() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ddns-test-ca-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX of `pattern` in place, so on success `pattern`
        // names the new directory. On failure `certificates` keeps its defaults: `ok` is false and
        // the directory is empty, so nothing is removed later.
        if (mkdtemp(pattern.data()) != nullptr) {
            certificates = create_test_certificates(pattern);
        }
    }
    ~TemporaryCertificates() {
        std::error_code ignored;
        if (!certificates.directory.empty()) {
            std::filesystem::remove_all(certificates.directory, ignored);
        }
    }
};

}  // namespace

TestCertificates create_test_certificates(const std::string& directory,
                                          const std::string& ca_name) {
    TestCertificates made;
    made.directory = directory;
    made.ca_file = directory + "/ca.pem";
    made.server_cert_file = directory + "/server.pem";
    made.server_key_file = directory + "/server.key";
    const std::string ca_key = directory + "/ca.key";
    const std::string request = directory + "/server.csr";
    const std::string extensions = directory + "/server.ext";
    // This file must exist before the third command, which signs the server request with it.
    std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                              << "basicConstraints=CA:FALSE\n"
                              << "keyUsage=digitalSignature,keyEncipherment\n"
                              << "extendedKeyUsage=serverAuth\n";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The three steps run in order and && stops at the first failure. So `ok` is true only when
    // the CA, the server key and request, and the signed certificate were all made.
    made.ok = run("openssl req -x509" + ec + " -keyout '" + ca_key + "' -out '" + made.ca_file +
                  "' -days 2 -subj '/CN=" + ca_name + "'") &&
              run("openssl req" + ec + " -keyout '" + made.server_key_file + "' -out '" + request +
                  "' -subj '/CN=127.0.0.1'") &&
              run("openssl x509 -req -in '" + request + "' -CA '" + made.ca_file + "' -CAkey '" +
                  ca_key + "' -CAcreateserial -out '" + made.server_cert_file +
                  "' -days 2 -extfile '" + extensions + "'");
    return made;
}

// A function-local static, so the certificates are made on the first call and removed at program
// exit.
const TestCertificates& test_certificates() {
    static TemporaryCertificates temporary;
    return temporary.certificates;
}
