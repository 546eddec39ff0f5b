/*
 * Tests a lock that only one holder at a time can have, across processes and within one. Child
 * processes made with fork play the other program and answer through an exit code or a pipe. The
 * remaining tests cover where the lock file is placed and which names and files are refused. The
 * fixture makes a lock name for each test and removes the lock file at the end.
 */
#include "platform/system/single_instance.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A unique lock name per test, so parallel runs never meet.
std::string LockName() {
    return std::string("quenlo_lock_test_") + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Whether a fresh process can take the lock `name`: the child's exit code answers.
bool OtherProcessAcquires(const std::string& name) {
    const pid_t child = fork();
    if (child == 0) {
        sys::SingleInstanceLock lock;
        // The codes are 0 for taken, 1 for held by another and 2 for any other failure. _exit
        // skips the parent's exit handlers and buffered output, which the child has copies of.
        _exit(lock.TryAcquire(name) ? 0 : (lock.HeldElsewhere() ? 1 : 2));
    }
    int status = 0;
    // Waiting also makes sure the child has ended, and given up a lock it took, before the caller
    // goes on.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not open the lock at all";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SingleInstanceLockTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!name.empty()) {
            // The path is worked out again here, so a test that changes XDG_RUNTIME_DIR has to
            // restore it before it ends.
            std::filesystem::remove(sys::SingleInstanceLock::LockPath(name));
        }
    }
    // Built before a test forks, so the child uses the same name although its own process id
    // differs.
    std::string name = LockName();
};

TEST_F(SingleInstanceLockTest, ASecondProcessFailsWhileTheFirstHoldsTheLock) {
    {
        sys::SingleInstanceLock lock;
        ASSERT_TRUE(lock.TryAcquire(name));
        EXPECT_TRUE(lock.Held());
        EXPECT_TRUE(lock.TryAcquire(name)); // holding it already

        EXPECT_FALSE(OtherProcessAcquires(name));

        // Another holder in the same process is refused too.
        sys::SingleInstanceLock second;
        EXPECT_FALSE(second.TryAcquire(name));
        EXPECT_TRUE(second.HeldElsewhere());

        struct stat info {};
        ASSERT_EQ(stat(lock.Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        lock.Release();
        EXPECT_FALSE(lock.Held());
        EXPECT_TRUE(OtherProcessAcquires(name));
        // Taken again so that the destructor has a lock to release at the end of this block.
        ASSERT_TRUE(lock.TryAcquire(name));
    }
    // The destructor released it.
    EXPECT_TRUE(OtherProcessAcquires(name));
}

TEST_F(SingleInstanceLockTest, TheLockGoesAwayWhenItsProcessIsKilled) {
    // The child writes one byte after its attempt. Without that signal the parent could try the
    // lock before the child holds it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        sys::SingleInstanceLock lock;
        const char answer = lock.TryAcquire(name) ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1) {
            _exit(1);
        }
        pause(); // holds the lock until killed
        _exit(0);
    }
    // With the parent's write end closed, read returns 0 instead of blocking forever if the child
    // dies before answering.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');

    sys::SingleInstanceLock lock;
    EXPECT_FALSE(lock.TryAcquire(name));
    EXPECT_TRUE(lock.HeldElsewhere());

    // SIGKILL lets no destructor run, so the system itself must free the lock. The waitpid makes
    // sure the process is gone before the next attempt.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(lock.TryAcquire(name));
}

TEST_F(SingleInstanceLockTest, TheLockLivesInTheRuntimeFolderElseInTmpWithTheUserId) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime = saved ? saved : "";
    const std::string fallback = "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";

    // Unset, empty, relative and nonexistent folders must all lead to the path in /tmp, where the
    // user id keeps users apart.
    for (const char* value :
         {static_cast<const char*>(nullptr), "", "relative/run", "/nonexistent/quenlo/run"}) {
        if (value) {
            setenv("XDG_RUNTIME_DIR", value, 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        EXPECT_EQ(sys::SingleInstanceLock::LockPath(name), fallback) << (value ? value : "unset");
    }
    // The variable still holds the nonexistent folder from the last round, so this takes a real
    // lock at the fallback path.
    sys::SingleInstanceLock lock;
    EXPECT_TRUE(lock.TryAcquire(name));
    EXPECT_EQ(lock.Path(), fallback);
    EXPECT_FALSE(OtherProcessAcquires(name));
    lock.Release();
    // Removed here because TearDown may look in the runtime folder once the variable is restored.
    std::filesystem::remove(fallback);

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (name + "_runtime");
    std::filesystem::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_EQ(sys::SingleInstanceLock::LockPath(name), (dir / (name + ".lock")).string());
    std::filesystem::remove_all(dir);

    if (saved) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST_F(SingleInstanceLockTest, NamesThatAreNotPlainFileNamesAndForeignFilesAreRefused) {
    // The explicit length keeps the zero byte in the last name; as a plain C string it would end
    // after "a".
    const std::vector<std::string> names = {"",          ".",   "..",
                                            "../escape", "a/b", std::string("a\0b", 3)};
    for (const std::string& bad : names) {
        sys::SingleInstanceLock lock;
        EXPECT_FALSE(lock.TryAcquire(bad)) << bad;
        // A refused name must not look like a lock that someone else holds.
        EXPECT_FALSE(lock.HeldElsewhere());
    }

    // A link planted where the lock file goes is not followed.
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / (name + "_target");
    // The link points at nothing, so an open that followed it could create the target. The last
    // check shows that this didn't happen.
    std::filesystem::remove(target);
    std::filesystem::create_symlink(target, sys::SingleInstanceLock::LockPath(name));
    sys::SingleInstanceLock lock;
    EXPECT_FALSE(lock.TryAcquire(name));
    EXPECT_FALSE(lock.HeldElsewhere());
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
