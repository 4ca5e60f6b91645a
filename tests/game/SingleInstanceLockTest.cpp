#include "SingleInstanceLock.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{

// flock locks belong to the open file, so a second process is needed to see the refusal.
int acquireInChild(const std::string& name)
{
    const pid_t child = fork();
    if (child == 0)
    {
        Orvane::SingleInstanceLock lock(name);
        _exit(lock.acquire());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(SingleInstanceLock, SecondProcessIsRefusedUntilTheFirstLetsGo)
{
    const std::string name = "OrvaneLockTest" + std::to_string(getpid());
    {
        Orvane::SingleInstanceLock lock(name);
        ASSERT_EQ(lock.acquire(), 1);
        EXPECT_EQ(acquireInChild(name), 0);
        lock.release();
        EXPECT_EQ(acquireInChild(name), 1);
        unlink(lock.getPath().c_str());
    }
}

namespace
{

// Sets an environment variable (or unsets it) for one scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

// Without a runtime folder the lock lies in a folder of the user's alone in the temporary folder: a lock file
// shared there by every user would let one user's game keep another's from starting.
TEST(SingleInstanceLock, WithoutARuntimeFolderTheLockIsInAFolderOfTheUsersOwn)
{
    OrvaneTest::TempDirectory temp;
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", nullptr);
    const ScopedVariable tmp("TMPDIR", temp.path().c_str());
    const std::string own = temp.path().string() + "/orvane-" + std::to_string(getuid());
    {
        Orvane::SingleInstanceLock lock("OrvaneLockTest");
        EXPECT_EQ(lock.getPath(), own + "/OrvaneLockTest.lock");
        struct stat info{};
        ASSERT_EQ(stat(own.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, getuid());
        ASSERT_EQ(lock.acquire(), 1);
        EXPECT_EQ(acquireInChild("OrvaneLockTest"), 0);
    }
    // A folder of that name open to others is not the user's alone: the game runs without a lock.
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    Orvane::SingleInstanceLock open("OrvaneLockTest");
    EXPECT_EQ(open.getPath(), "");
    EXPECT_EQ(open.acquire(), 1);
}
