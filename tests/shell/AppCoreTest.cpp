#include "shell/AppCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/Prints.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

// A print at about `distance` from the reference print.
FacePrint printAt(float distance) {
    const double angle = std::acos(1.0 - static_cast<double>(distance));
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

struct ProfileCase {
    const char* name;
    MatchProfile profile;
    bool strangerAccepted;  // a face 0.08 away from the enrolled one
    friend void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }
};

class AppCoreProfileTest : public ::testing::TestWithParam<ProfileCase> {};

// The store judges prints with the limits of the engine that makes them: 0.08 is a near match
// for the original model, and a different person for the ResNet model.
TEST_P(AppCoreProfileTest, TheStoreJudgesWithTheEnginesProfile) {
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    test::TempDir home;
    const auto platform = sim::makePlatform(dispatcher, log, home.path(), GetParam().profile);
    AppCore core(platform->platform());
    core.store().enroll({test::referencePrint}, {test::referencePrint});

    EXPECT_STREQ(core.store().profile().name, GetParam().profile.name);
    EXPECT_EQ(core.store().distance(printAt(0.08f)) < core.store().threshold(),
              GetParam().strangerAccepted);
}

INSTANTIATE_TEST_SUITE_P(Engines, AppCoreProfileTest,
                         ::testing::Values(ProfileCase{"original", MatchProfile::original(), true},
                                           ProfileCase{"resnet128", MatchProfile::resnet128(),
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

class AppCoreTest : public ::testing::Test {
  protected:
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    test::TempDir home;
    std::unique_ptr<sim::SimPlatform> platform = sim::makePlatform(dispatcher, log, home.path());
};

// What the core keeps goes to the platform's places and domains, not beside them.
TEST_F(AppCoreTest, KeepsItsStateWhereThePlatformSays) {
    platform->preferences.standardDomain()->set("unlockEnabled", false);
    AppCore core(platform->platform());
    EXPECT_FALSE(core.prefs().unlockEnabled());

    core.store().enroll({test::referencePrint}, {test::referencePrint});
    EXPECT_EQ(core.store().url().parent_path(), platform->paths.storeDirectory());
    EXPECT_TRUE(std::filesystem::exists(core.store().url()));
}

// One lock controller at a time; a new one may follow once the old one is gone.
TEST_F(AppCoreTest, BuildsOneLockControllerAtATime) {
    AppCore core(platform->platform());
    EXPECT_EQ(core.lockController(), nullptr);
    LockController& first = core.buildLockController();
    EXPECT_EQ(core.lockController(), &first);
    EXPECT_THROW(core.buildLockController(), std::logic_error);
    EXPECT_EQ(core.lockController(), &first);

    first.start();
    EXPECT_EQ(platform->session.observers(), 1);
    core.destroyLockController();
    EXPECT_EQ(core.lockController(), nullptr);
    EXPECT_EQ(platform->session.observers(), 0);
    core.buildLockController().start();
    EXPECT_EQ(platform->session.observers(), 1);
}

}  // namespace
}  // namespace ojovela
