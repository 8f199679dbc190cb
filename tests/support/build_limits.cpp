// The Linux test build has everything the cases ask for.
#include "support/build_limits.h"

const char* without_https_servers() {
    return nullptr;
}

const char* linux_only(const char*) {
    return nullptr;
}

const char* windows_gap(const char*) {
    return nullptr;
}
