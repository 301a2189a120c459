#include "fixtures/PrivateBus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace ojovela::test {
namespace {

// A daemon that never writes its address (one that lost its pipe) must not hold the test
// program up: the bus gives up within its deadline, stops the daemon and reports no bus.
TEST(PrivateBusTest, ADaemonThatNeverGivesItsAddressIsGivenUp) {
    TempDir bin;
    const auto fake = bin / "dbus-daemon";
    writeFile(fake, "#!/bin/sh\nexec sleep 600\n");
    ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    {
        PrivateBus bus;
        EXPECT_FALSE(bus.running());
    }
    setenv("PATH", path.c_str(), 1);
    PrivateBus real;
    if (!real.running()) GTEST_SKIP() << PrivateBus::missing();
    EXPECT_TRUE(real.address().starts_with("unix:"));
}

}  // namespace
}  // namespace ojovela::test
