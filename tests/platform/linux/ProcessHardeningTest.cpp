#include "platform/linux/ProcessHardening.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ojovela::linux_platform {
namespace {

// In a child, so that the test program itself stays debuggable.
TEST(ProcessHardeningTest, TheProcessWritesNoCoreAndTakesNoDebugger) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (prctl(PR_GET_DUMPABLE) != 1) _exit(2);  // the starting point is dumpable
        if (!hardenProcess()) _exit(3);
        if (prctl(PR_GET_DUMPABLE) != 0) _exit(4);
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        _exit(core.rlim_cur == 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ojovela::linux_platform
