#include "store/Prefs.h"

#include <gtest/gtest.h>

#include "platform/sim/MemoryPreferences.h"

namespace ojovela {
namespace {

TEST(PrefsTest, AFreshAccountUnlocksWithAttentionAndWithoutBlinkAndWritesNothing) {
    auto d = std::make_shared<sim::MemoryPreferencesDomain>();
    Prefs prefs(d);
    EXPECT_TRUE(prefs.unlockEnabled());
    EXPECT_TRUE(prefs.requireAttention());
    EXPECT_FALSE(prefs.requireBlink());
    EXPECT_TRUE(d->stored().empty());  // registered defaults are never written
}

TEST(PrefsTest, StoredValuesWinOverDefaultsAndObsoleteKeysAreDeleted) {
    auto d = std::make_shared<sim::MemoryPreferencesDomain>(PrefDictionary{
        {"unlockEnabled", false},
        {"requireAttention", false},
        {"requireBlink", true},
        {"strictness", 2},
        {"hudStyle", "notch"},
    });
    Prefs prefs(d);
    EXPECT_FALSE(prefs.unlockEnabled());
    EXPECT_FALSE(prefs.requireAttention());
    EXPECT_TRUE(prefs.requireBlink());
    EXPECT_FALSE(d->stored().contains("strictness"));
    EXPECT_FALSE(d->stored().contains("hudStyle"));
}

TEST(PrefsTest, AssignmentNotifiesThenStoresUnderThePropertysKey) {
    auto d = std::make_shared<sim::MemoryPreferencesDomain>();
    Prefs prefs(d);
    std::vector<std::string> order;
    Connection c = prefs.changed.connect([&] {
        order.push_back(d->stored().contains("requireBlink") ? "after-write" : "before-write");
    });
    prefs.setRequireBlink(true);
    prefs.setUnlockEnabled(false);
    prefs.setRequireAttention(false);
    EXPECT_EQ(order, (std::vector<std::string>{"before-write", "after-write", "after-write"}));
    EXPECT_EQ(d->stored(),
              (PrefDictionary{
                  {"requireBlink", true}, {"unlockEnabled", false}, {"requireAttention", false}}));
    // The next Prefs (the next launch) reads them back.
    Prefs again(d);
    EXPECT_TRUE(again.requireBlink());
    EXPECT_FALSE(again.unlockEnabled());
}

TEST(PrefsTest, TheLockCameraIsANameStoredOnlyWhileOneIsPicked) {
    auto d = std::make_shared<sim::MemoryPreferencesDomain>(PrefDictionary{{"lockCamera", 3}});
    Prefs prefs(d);
    EXPECT_EQ(prefs.lockCamera(), "") << "a value of the wrong type is not a name";
    prefs.setLockCamera("Dummy video device (0x0000)");
    EXPECT_EQ(Prefs(d).lockCamera(), "Dummy video device (0x0000)");
    prefs.setLockCamera("");
    EXPECT_FALSE(d->stored().contains("lockCamera"));
}

}  // namespace
}  // namespace ojovela
