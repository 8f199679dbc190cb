// No certificate authority in the Windows test build, which serves no HTTPS: the sets are
// never ok (support/build_limits.h says why).
#include "support/test_ca.h"

TestCertificates create_test_certificates(const std::string& directory, const std::string&) {
    TestCertificates certificates;
    certificates.directory = directory;
    return certificates;
}

const TestCertificates& test_certificates() {
    static const TestCertificates none;
    return none;
}
