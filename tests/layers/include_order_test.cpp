// The layers as the code has them: every include in src/ points down the order
// base < platform < crypto, http, script < dnsapi < app < ui, never up or sideways; the
// headers of Qt, libcurl, iconv and POSIX appear only in platform/linux/, those of Windows
// only in platform/win32/, and no file elsewhere tests which system it is built for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> kRank = {
    {"base", 0},   {"platform", 1}, {"crypto", 2}, {"http", 2},
    {"script", 2}, {"dnsapi", 3},   {"app", 4},    {"ui", 5},
};

// Where a system header may be included: "linux", "win32", "system" (either of the two
// backend folders), or empty for a portable one.
std::string home_of_system_header(const std::string& header) {
    static const std::regex kLinux(
        R"((Q[A-Za-z]+|qt[a-z]*/.*|curl/.*|iconv\.h|unistd\.h|poll\.h|dlfcn\.h|pwd\.h|dirent\.h|langinfo\.h|malloc\.h|netinet/.*|arpa/.*|netdb\.h))");
    static const std::regex kWindows(
        R"((windows|winhttp|wininet|winsvc|winreg|shellapi|shlobj|shlwapi|commctrl|objbase|process|winsock2|ws2tcpip|wincrypt|aclapi|sddl|strsafe)\.h)");
    static const std::regex kEitherSystem(R"((sys/.*|fcntl\.h|signal\.h|io\.h))");
    if (std::regex_match(header, kLinux)) {
        return "linux";
    }
    if (std::regex_match(header, kWindows)) {
        return "win32";
    }
    return std::regex_match(header, kEitherSystem) ? "system" : "";
}

// platform/linux/x.cpp is in "platform/linux"; app/x.cpp in "app".
std::string folder_of(const fs::path& relative) {
    auto part = relative.begin();
    std::string folder = part->string();
    ++part;
    if (folder == "platform" && part != relative.end() &&
        (part->string() == "linux" || part->string() == "win32")) {
        folder += "/" + part->string();
    }
    return folder;
}

TEST(Layers, EveryIncludePointsDownAndSystemCodeStaysInItsFolder) {
    const fs::path src = fs::path(DDNS_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const std::regex system_test(
        R"(^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__GLIBC__|__MINGW32__|__MINGW64__|__unix__|Q_OS_[A-Z]+)\b)");
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const fs::path relative = fs::relative(entry.path(), src);
        const std::string layer = relative.begin()->string();
        const std::string folder = folder_of(relative);
        const bool system_folder = folder == "platform/linux" || folder == "platform/win32";
        ASSERT_TRUE(kRank.count(layer)) << "a folder outside the layer order: " << layer;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string where = entry.path().string() + ":" + std::to_string(number);
            EXPECT_TRUE(system_folder || !std::regex_search(line, system_test))
                << where << " asks which system it is built for, which only "
                << "platform/linux/ and platform/win32/ may";
            std::smatch match;
            if (!std::regex_search(line, match, include_line)) {
                continue;
            }
            const std::string header = match[2];
            if (match[1] == "<") {
                const std::string home = home_of_system_header(header);
                const bool allowed = home.empty() || folder == "platform/" + home ||
                                     (home == "system" && system_folder);
                EXPECT_TRUE(allowed)
                    << where << " includes <" << header << ">, which only "
                    << (home == "system" ? "a backend" : "platform/" + home + "/") << " may";
                continue;
            }
            for (const char* backend : {"platform/linux/", "platform/win32/"}) {
                const std::string backend_folder = std::string(backend).substr(0, 14);
                EXPECT_TRUE(header.rfind(backend, 0) != 0 || folder == backend_folder)
                    << where << " includes " << header << ", a backend's own header";
            }
            const std::string target = header.substr(0, header.find('/'));
            if (header.find('/') == std::string::npos || !kRank.count(target) || target == layer) {
                continue;
            }
            EXPECT_LT(kRank.at(target), kRank.at(layer))
                << where << ": " << layer << "/ includes " << header << " (up or sideways)";
        }
    }
    EXPECT_GT(files, 50);
}

}  // namespace
