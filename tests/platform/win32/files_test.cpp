// The settings file's replace and lock on Windows: another program holding the file open,
// a read-only file, a crash's leftovers, what the old file carried, and folders named in
// Chinese.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace {

// Converts GBK bytes (code page 936) to UTF-16 in two calls: the first, with no output buffer,
// returns the length in wide characters, and the second fills a string of exactly that size. An
// empty input gives length 0 and so an empty result.
std::wstring wide(const std::string& gbk) {
    const int length =
        MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), out.data(), length);
    return out;
}

// Another program with the file open and no sharing of writes or deletes, as an editor or
// a virus scanner may hold it, for `hold` before it closes the file.
class Holder {
  public:
    // The file is opened sharing reads only, so another open for writing or deleting fails until
    // the background thread closes the handle once `hold` has passed. The thread starts at once in
    // the initializer list and reads file_.
    Holder(const std::string& path, std::chrono::milliseconds hold)
        : file_(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
          thread_([this, hold] {
              std::this_thread::sleep_for(hold);
              CloseHandle(file_);
          }) {}
    // Joining here means the handle is closed before the Holder is gone, so leaving the test's
    // inner block waits out the whole hold.
    ~Holder() { thread_.join(); }
    bool holds() const { return file_ != INVALID_HANDLE_VALUE; }

  private:
    // Declared before thread_ so it is set before the thread that closes it starts; swapping the
    // two members would let the thread read it unset.
    HANDLE file_;
    std::thread thread_;
};

// Each case gets a fresh folder and file, so a refused replace in one case leaves nothing for the
// next.
TEST(Win32Files, ReplaceWaitsForAProgramHoldingTheFileThenWritesOrRefuses) {
    struct Case {
        int hold_ms;
        bool written;
    } cases[] = {
        {300, true},    // let go within the second the replace keeps trying
        {2000, false},  // held past it: refused, the old content untouched
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file("ddns_config.ini");
        write_file_bytes(file, "old");
        {
            Holder holder(file, std::chrono::milliseconds(c.hold_ms));
            ASSERT_TRUE(holder.holds());
            // The call runs while the handle is still open. With 300 ms the holder lets go while
            // the replace is still retrying, so it returns true. With 2000 ms it gives up first
            // and returns false.
            EXPECT_EQ(replace_file_atomically(file, "new"), c.written) << c.hold_ms;
        }
        EXPECT_EQ(read_file_bytes(file), c.written ? "new" : "old") << c.hold_ms;
        // Whether the replace wrote or refused, no temporary file is left beside the target.
        EXPECT_FALSE(std::filesystem::exists(file + ".tmp")) << c.hold_ms;
    }
}

TEST(Win32Files, ReplaceRefusesAReadOnlyFileAndRemovesACrashsTemporaryFile) {
    TempDir dir;
    const std::string file = dir.file("ddns_config.ini");
    write_file_bytes(file, "old");
    // A stale temporary file as a crash would leave it, so both halves begin with one already
    // present.
    write_file_bytes(file + ".tmp", "left by a crash");
    const std::wstring name = wide(file);
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
    // The read-only attribute makes the replace fail. Even so, the old content stays and the stale
    // temporary file is removed.
    EXPECT_FALSE(replace_file_atomically(file, "new"));
    EXPECT_EQ(read_file_bytes(file), "old");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    // Clearing the attribute and planting the stale file again shows that a leftover temporary
    // file does not stop a replace that can succeed.
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL));
    write_file_bytes(file + ".tmp", "left by a crash");
    EXPECT_TRUE(replace_file_atomically(file, "new"));
    EXPECT_EQ(read_file_bytes(file), "new");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST(Win32Files, ReplaceKeepsWhatTheOldFileCarried) {
    TempDir dir;
    const std::string file = dir.file("ddns_config.ini");
    write_file_bytes(file, "old");
    const std::wstring name = wide(file);
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(replace_file_atomically(file, "new"));
    EXPECT_EQ(read_file_bytes(file), "new");
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // Only the hidden bit is checked, so other attributes the replace adds or drops do not matter
    // here.
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(Win32Files, FoldersAndFilesNamedInChinese) {
    TempDir dir;
    const std::string folder = dir.path() + "/配置/子目录";
    // One call makes both levels. A second call on folders that already exist still returns true.
    ASSERT_TRUE(make_private_folders(folder));
    EXPECT_TRUE(make_private_folders(folder));  // already there
    // Looking the folders up by their UTF-16 names shows the GBK path was converted, not written
    // as raw bytes.
    EXPECT_TRUE(std::filesystem::is_directory(wide(dir.path()) + L"\\配置\\子目录"));
    EXPECT_TRUE(folder_is_writable(folder));

    const std::string file = folder + "/设置.ini";
    EXPECT_FALSE(file_exists(file));
    ASSERT_TRUE(replace_file_atomically(file, "[当前IP线路]\r\n"));
    EXPECT_TRUE(file_exists(file));
    EXPECT_TRUE(std::filesystem::is_regular_file(wide(dir.path()) + L"\\配置\\子目录\\设置.ini"));
    Text content;
    EXPECT_EQ(read_file_if_present(file, content), FileRead::read);
    EXPECT_EQ(content, "[当前IP线路]\r\n");
}

// Reads have three outcomes. A missing file counts as missing even when its folder is missing too,
// while a folder, or a path through a file, counts as failed.
TEST(Win32Files, ReadTellsMissingFromUnreadableAndWritableFolders) {
    TempDir dir;
    write_file_bytes(dir.file("t.ini"), "k=1");
    const struct {
        std::string path;
        FileRead expected;
    } reads[] = {
        {dir.file("t.ini"), FileRead::read},
        {dir.file("none.ini"), FileRead::missing},
        {dir.file("none/none.ini"), FileRead::missing},  // its folder is missing too
        {dir.path(), FileRead::failed},                  // a folder
        {dir.file("t.ini/x"), FileRead::failed},         // a file where a folder should be
    };
    for (const auto& read : reads) {
        Text content;
        EXPECT_EQ(read_file_if_present(read.path, content), read.expected) << read.path;
    }
    const struct {
        std::string folder;
        bool writable;
    } folders[] = {
        {dir.path(), true},
        {dir.file("none"), false},
        {dir.file("t.ini"), false},
    };
    for (const auto& folder : folders) {
        EXPECT_EQ(folder_is_writable(folder.folder), folder.writable) << folder.folder;
    }
    // The probe leaves nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// second_holds is atomic because the second thread writes it while this thread reads it.
TEST(Win32Files, UpdateLockIsTakenOneAtATime) {
    TempDir dir;
    const std::string file = dir.file("ddns_config.ini");
    std::atomic<bool> second_holds{false};
    std::thread second;
    {
        FileUpdateLock first(file);
        ASSERT_TRUE(first.held());
        second = std::thread([&] {
            FileUpdateLock lock(file);
            second_holds = lock.held();
        });
        // The second waits for as long as the first holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // After 200 ms the second lock is still waiting. The first is released only when the block
        // closes, and the join then sees the second holding it.
        EXPECT_FALSE(second_holds);
    }
    second.join();
    EXPECT_TRUE(second_holds);
}

// Two programs writing their own keys into one file: a write that read the file before the
// other's replace and replaced it after would drop the other's key.
TEST(Win32Files, TwoProgramsWritingKeysLoseNone) {
    constexpr int kKeys = 150;
    wchar_t role[8] = {};
    wchar_t file[MAX_PATH] = {};
    // A writer process launched by the parent half below sees both variables set. It writes its
    // 150 keys under its own prefix into the shared file and returns, so the parent reads its
    // result from the exit code.
    if (GetEnvironmentVariableW(L"DDNS_WRITER_ROLE", role, 8) > 0 &&
        GetEnvironmentVariableW(L"DDNS_WRITER_FILE", file, MAX_PATH) > 0) {
        // Switched off only in the writer processes.
        set_durable_writes_for_testing(false);
        const std::string path = std::filesystem::path(file).string();
        const std::string prefix = std::filesystem::path(role).string();
        for (int i = 0; i < kKeys; ++i) {
            ASSERT_TRUE(
                write_profile_string("s", prefix + std::to_string(i), std::to_string(i), path));
        }
        return;
    }
    TempDir dir;
    const std::string path = dir.file("t.ini");
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(program) +
                           L"\" --gtest_filter=Win32Files.TwoProgramsWritingKeysLoseNone";
    // CreateProcessW is passed no environment block, so each child inherits the variables as they
    // stand when it is created. That is why the role is set just before each launch.
    SetEnvironmentVariableW(L"DDNS_WRITER_FILE", wide(path).c_str());
    std::vector<PROCESS_INFORMATION> writers;
    for (const wchar_t* prefix : {L"a", L"b"}) {
        SetEnvironmentVariableW(L"DDNS_WRITER_ROLE", prefix);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION writer{};
        // Both writers start before either is waited on, so their writes overlap.
        ASSERT_TRUE(CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &writer));
        writers.push_back(writer);
    }
    SetEnvironmentVariableW(L"DDNS_WRITER_ROLE", nullptr);
    // Cleared so later tests in this process do not take the writer's role.
    SetEnvironmentVariableW(L"DDNS_WRITER_FILE", nullptr);
    for (const PROCESS_INFORMATION& writer : writers) {
        // Up to 120 s for each writer.
        EXPECT_EQ(WaitForSingleObject(writer.hProcess, 120000), WAIT_OBJECT_0);
        DWORD exit_code = 1;
        GetExitCodeProcess(writer.hProcess, &exit_code);
        EXPECT_EQ(exit_code, 0u);
        CloseHandle(writer.hProcess);
        CloseHandle(writer.hThread);
    }
    const std::string content = read_file_bytes(path);
    int missing = 0;
    for (int i = 0; i < kKeys; ++i) {
        for (const char* prefix : {"a", "b"}) {
            const std::string line = prefix + std::to_string(i) + "=" + std::to_string(i);
            // Each key must be a whole line: "a7=7" is looked for as "\na7=7\r\n". Across 150 keys
            // and two prefixes, 300 lines are checked, and each absent one adds 1.
            missing += content.find("\n" + line + "\r\n") == std::string::npos;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

}  // namespace
