// Start at login through an XDG autostart entry: $XDG_CONFIG_HOME/autostart/ddns.desktop
// (by default ~/.config/autostart/), which the desktop's session reads when the user logs in.
#include "platform/autostart.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/linux/desktop_entry.h"
#include "platform/utf8.h"

namespace {

Text autostart_folder() {
    const Text config = user_config_directory();
    return config.empty() ? Text() : config + "/autostart";
}

Text this_executable() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n <= 0 ? Text() : Text(buffer, static_cast<std::size_t>(n));
}

// The file a program name stands for: followed through links, and looked up in PATH
// when it names no folder, as the session does when it starts the entry.
Text program_file(const Text& program) {
    Text path = program;
    if (program.find('/') == Text::npos) {
        path.clear();
        for (const Text& folder : split_text(environment_variable("PATH"), ":")) {
            const Text candidate = (folder.empty() ? Text(".") : folder) + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                break;
            }
        }
    }
    char resolved[PATH_MAX];
    return !path.empty() && ::realpath(path.c_str(), resolved) != nullptr ? Text(resolved) : Text();
}

Text trimmed(const Text& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t\r");
    return first == Text::npos ? Text() : text.substr(first, last - first + 1);
}

// The value of `key` in the [Desktop Entry] group; empty when it is not there.
Text entry_value(const Text& content, const Text& key) {
    bool in_main_group = false;
    for (const Text& raw : split_text(content, "\n")) {
        const Text line = trimmed(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (in_main_group && equals != Text::npos && trimmed(line.substr(0, equals)) == key) {
            return trimmed(line.substr(equals + 1));
        }
    }
    return Text();
}

bool is_utf8(const Text& text) {
    return is_ascii_text(text) || is_non_ascii_utf8(text);
}

// The file replaced in one step, so that a session starting meanwhile reads the old
// entry or the new one.
bool write_entry(const Text& path, const Text& content) {
    Text temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    bool written = ::fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; written && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

Text display_path(const Text& path) {
    return utf8_to_gbk_text(path);
}

}  // namespace

Text autostart_entry_location() {
    const Text folder = autostart_folder();
    return folder.empty() ? Text() : folder + "/ddns.desktop";
}

bool autostart_enabled() {
    const Text location = autostart_entry_location();
    Text content;
    if (location.empty() || !read_whole_file(location, content)) {
        return false;
    }
    // Both ways a desktop switches an entry off without removing it.
    if (entry_value(content, "Hidden") == "true" ||
        entry_value(content, "X-GNOME-Autostart-enabled") == "false") {
        return false;
    }
    const TextArray command = desktop_exec_arguments(entry_value(content, "Exec"));
    const Text self = this_executable();
    return !command.empty() && !self.empty() && program_file(command.front()) == self;
}

bool enable_autostart(const TextArray& arguments, Text& error) {
    const Text location = autostart_entry_location();
    const Text program = this_executable();
    if (location.empty() || program.empty()) {
        error = "找不到用户的配置文件夹，无法设置开机自动启动";
        return false;
    }
    bool readable = is_utf8(program);
    for (const Text& argument : arguments) {
        readable = readable && is_utf8(argument);
    }
    if (!readable) {
        // A desktop entry is UTF-8: the session would skip the whole file.
        error = "程序或配置文件的路径含有无法写入开机自动启动项的字符";
        return false;
    }
    const Text content =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        gbk_to_utf8_text("动态域名") +
        "\n"
        "Name[en]=Dynamic DNS\n"
        "Comment=Keeps an Alibaba Cloud DNS A record pointed at this machine's public IPv4 "
        "address\n"
        "Exec=" +
        desktop_exec_value(program, arguments) +
        "\n"
        "Icon=ddns\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    if (!make_private_folders(autostart_folder()) || !write_entry(location, content)) {
        error = "无法写入开机自动启动项：" + display_path(location);
        return false;
    }
    return true;
}

bool disable_autostart(Text& error) {
    const Text location = autostart_entry_location();
    if (location.empty()) {
        return true;
    }
    if (::unlink(location.c_str()) != 0 && errno != ENOENT) {
        error = "无法删除开机自动启动项：" + display_path(location);
        return false;
    }
    return true;
}
