// What the Windows test build lacks: a TLS server (no OpenSSL or cpp-httplib for mingw-w64),
// whatever a case names as Linux's, and the ways its HTTP service still differs.
#include "support/build_limits.h"

const char* without_https_servers() {
    return "no HTTPS loopback server in the Windows test build (no TLS server library for "
           "mingw-w64)";
}

const char* linux_only(const char* reason) {
    return reason;
}

const char* windows_gap(const char* gap) {
    return gap;
}
