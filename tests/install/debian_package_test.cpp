// The Debian package as lintian sees it: CPack builds it from the test build into a
// temporary folder and lintian finds nothing to report, not even an informational tag,
// but for the one a sanitized build cannot avoid. Overridden tags carry their reason in
// packaging/deb/lintian-overrides.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(DebianPackage, LintianReportsNothing) {
    const char* binary_dir = getenv("DDNS_TEST_BINARY_DIR");
    if (binary_dir == nullptr) {
        GTEST_SKIP() << "DDNS_TEST_BINARY_DIR is not set (ctest sets it)";
    }
    if (access("/usr/bin/lintian", X_OK) != 0) {
        GTEST_SKIP() << "lintian is not installed";
    }
    // The changelog's newest entry is the version packaged.
    EXPECT_EQ(first_line(read_file_bytes(DDNS_SOURCE_DIR "/packaging/deb/changelog")),
              "ddns (" DDNS_VERSION ") unstable; urgency=medium");

    const std::string cmake = DDNS_CMAKE_COMMAND;
    const std::string cpack = cmake.substr(0, cmake.rfind('/') + 1) + "cpack";
    TempDir out;
    ChildProcess pack(cpack, {"-G", "DEB", "--config",
                              std::string(binary_dir) + "/CPackConfig.cmake", "-B", out.path()});
    ASSERT_TRUE(pack.started());
    ASSERT_EQ(pack.wait_exit(240), 0) << pack.out << pack.err;
    std::string deb;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        if (entry.path().extension() == ".deb") {
            deb = entry.path().string();
        }
    }
    ASSERT_NE(deb.find("/ddns_" DDNS_VERSION "_"), std::string::npos) << pack.out;

    // The checked C library calls need optimisation, which the test build does without.
    ChildProcess lintian("/usr/bin/lintian", {"--display-info", "--suppress-tags",
                                              "hardening-no-fortify-functions", deb});
    ASSERT_TRUE(lintian.started());
    EXPECT_EQ(lintian.wait_exit(240), 0) << lintian.out << lintian.err;
    EXPECT_EQ(lintian.out, "");
}

}  // namespace
