// The program itself, started twice for one user: the second copy ends at once and
// silently while the first runs on; once the first has gone, the next copy runs.
#include "app_environment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A copy of the program with its output in `log`, in the test's environment (its own
// runtime folder, registry and XDG folders).
pid_t StartProgram(const fs::path& runtime, const fs::path& log, const char* file = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(QUENLO_PROGRAM, QUENLO_PROGRAM, file, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The lock file is held by a process (not by us).
bool LockHeld(const fs::path& lock) {
    const int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) {
        flock(fd, LOCK_UN);
    }
    close(fd);
    return held;
}

// Waits for the process to end; its exit status, or -1 when it is still running.
int WaitForExit(pid_t pid, int timeoutMs) {
    int status = 0;
    bool ended = false; // reaped once; waitpid answers nothing after that
    app_test::WaitUntil([&] { return ended = ended || waitpid(pid, &status, WNOHANG) == pid; },
                        timeoutMs);
    if (!ended) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

void Stop(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

std::string Contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(SingleInstance, SecondCopyEndsSilentlyWhileTheFirstRuns) {
    const fs::path runtime = app_test::ScratchFolder() / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const fs::path lock = runtime / "Quenlo.lock";

    const pid_t first = StartProgram(runtime, app_test::ScratchFolder() / "first.log");
    ASSERT_GT(first, 0);
    // The first copy has passed its decoder test and holds the lock.
    ASSERT_TRUE(app_test::WaitUntil([&] { return LockHeld(lock) || !Running(first); },
                                    test_support::kDeadlineMs));
    ASSERT_TRUE(Running(first)) << Contents(app_test::ScratchFolder() / "first.log");

    const fs::path secondLog = app_test::ScratchFolder() / "second.log";
    const pid_t second = StartProgram(runtime, secondLog);
    ASSERT_GT(second, 0);
    const int status = WaitForExit(second, test_support::kDeadlineMs);
    if (status == -1) {
        Stop(second);
    }
    EXPECT_EQ(status, 0) << "the second copy must end by itself, successfully";
    EXPECT_EQ(Contents(secondLog), "") << "and say nothing";
    EXPECT_TRUE(Running(first)) << "the first copy runs on";
    EXPECT_TRUE(LockHeld(lock));

    // A copy that was killed leaves no lock behind: the next one runs.
    Stop(first);
    EXPECT_FALSE(LockHeld(lock));
    const pid_t third = StartProgram(runtime, app_test::ScratchFolder() / "third.log");
    ASSERT_GT(third, 0);
    EXPECT_TRUE(app_test::WaitUntil([&] { return LockHeld(lock) || !Running(third); },
                                    test_support::kDeadlineMs));
    EXPECT_TRUE(Running(third));
    Stop(third);
}

// A copy killed while it plays a recording leaves nothing behind (it reads the recording
// straight); a work folder that a killed copy of an earlier version left, which split its
// recordings, goes once the next copy holds the lock, and nothing else: not a link of a
// work folder's name, nor what it points at, nor a folder of another name.
TEST(SingleInstance, TheNextCopyRemovesTheWorkFolderOfAKilledOne) {
    const fs::path runtime = app_test::ScratchFolder() / "run-killed";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const fs::path recording = app_test::FourChannelRecording(2);
    const fs::path root = app_test::WorkRoot();
    auto work_folders = [&] {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator it(root, error), end; !error && it != end; ++it) {
            if (it->path().filename().string().starts_with("tempFile") &&
                fs::exists(it->path() / "Video1.qvr")) {
                found.push_back(it->path());
            }
        }
        return found;
    };
    ASSERT_TRUE(work_folders().empty());
    const fs::path killedLog = app_test::ScratchFolder() / "killed.log";
    const pid_t first = StartProgram(runtime, killedLog, recording.c_str());
    ASSERT_GT(first, 0);
    // Killed while it reads the recording: one of its open files is the recording.
    const auto reading = [&] {
        std::error_code error;
        for (fs::directory_iterator it("/proc/" + std::to_string(first) + "/fd", error), end;
             !error && it != end; it.increment(error)) {
            if (fs::read_symlink(it->path(), error) == fs::canonical(recording, error)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(app_test::WaitUntil([&] { return reading() || !Running(first); },
                                    test_support::kDeadlineMs));
    ASSERT_TRUE(Running(first)) << Contents(killedLog);
    Stop(first);
    EXPECT_TRUE(work_folders().empty()) << "the killed copy made no work folder";

    // What a killed copy of an earlier version left.
    const fs::path leftBehind = root / "tempFile20240101000000";
    fs::create_directories(leftBehind);
    std::ofstream(leftBehind / "Video1.qvr") << "split";
    const std::vector<fs::path> left = work_folders();
    ASSERT_EQ(left.size(), 1u);

    const fs::path elsewhere = app_test::ScratchFolder() / "elsewhere-killed";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.txt") << "mine";
    fs::create_directory_symlink(elsewhere, root / "tempFile20200101000000");
    fs::create_directories(root / "mine");
    std::ofstream(root / "mine" / "keep.txt") << "mine";

    const fs::path log = app_test::ScratchFolder() / "next.log";
    const pid_t next = StartProgram(runtime, log);
    ASSERT_GT(next, 0);
    EXPECT_TRUE(app_test::WaitUntil(
        [&] { return !fs::exists(fs::symlink_status(left[0])) || !Running(next); },
        test_support::kDeadlineMs));
    EXPECT_TRUE(Running(next)) << Contents(log);
    EXPECT_FALSE(fs::exists(fs::symlink_status(left[0])));
    EXPECT_TRUE(fs::is_symlink(root / "tempFile20200101000000"));
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));
    EXPECT_TRUE(fs::exists(root / "mine" / "keep.txt"));
    Stop(next);
    fs::remove(root / "tempFile20200101000000");
    fs::remove_all(root / "mine");
}
