#include "platform/linux/agent/SpawnTool.h"

#include <gtest/gtest.h>

namespace ojovela::linux_agent {
namespace {

TEST(SpawnToolTest, ReturnsTheExitStatusOrMinusOne) {
    struct Case {
        std::vector<std::string> argv;
        int status;
    };
    const std::vector<Case> cases = {
        {{"/bin/true"}, 0},
        {{"/bin/false"}, 1},
        // Arguments reach the tool as they are: no shell splits or expands them.
        {{"/usr/bin/test", "a b", "=", "a b"}, 0},
        {{"/usr/bin/test", "$(false)", "=", "$(false)"}, 0},
        {{"/usr/bin/test", "*", "=", "*"}, 0},
        {{"/no/such/tool"}, -1},
        {{"true"}, -1},  // no search of the PATH
        {{}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spawnTool(c.argv), c.status) << (c.argv.empty() ? "" : c.argv.front());
    }
}

TEST(SpawnToolTest, AToolThatOutlivesItsLimitIsKilled) {
    EXPECT_EQ(spawnTool({"/bin/sleep", "600"}, std::chrono::milliseconds(50)), -1);
}

}  // namespace
}  // namespace ojovela::linux_agent
