/*
 * Runs migratePreferences() on in-memory preferences and checks which keys reach the standard
 * domain and how often the former one is opened. stored() shows the result, and suitesOpened()
 * shows whether a launch looked at the former domain at all.
 */
#include "shell/PreferencesMigration.h"

#include <gtest/gtest.h>

#include "platform/sim/MemoryPreferences.h"

namespace ojovela {
namespace {

TEST(PreferencesMigrationTest, CopiesTheFormerDomainOnceWithoutOverwritingOrPlatformKeys) {
    sim::MemoryPreferencesSystem system;
    // Set before the migration so that the copy meets a key already in use: this true must survive
    // the former domain's false.
    system.standardDomain()->set("requireBlink", true);
    system.addSuite(formerDomainName, {
                                          {"requireBlink", false},
                                          {"unlockEnabled", false},
                                          {"didGuide", true},
                                          {"cuenta", 3},
                                          {"lista", {1.5, "dos"}},
                                          {"NSWindow Frame", "0 0 10 10"},
                                          {"AppleLanguages", {"es"}},
                                          {"com.apple.trackpad", 1},
                                      });
    migratePreferences(system);
    // The keys beginning with NS, Apple and com.apple. are missing here, and the flag that marks
    // the migration as done has been added.
    const PrefDictionary expected = {
        {"requireBlink", true}, {"unlockEnabled", false}, {"didGuide", true},
        {"cuenta", 3},          {"lista", {1.5, "dos"}},  {"migradoDesdeVizorin", true},
    };
    EXPECT_EQ(system.standardDomain()->stored(), expected);
    // Equality of JSON numbers does not tell 3 from 3.0, so the integer type is checked by itself.
    EXPECT_TRUE(system.standardDomain()->stored().at("cuenta").is_number_integer());
}

TEST(PreferencesMigrationTest, ASecondLaunchDoesNotReadTheFormerDomain) {
    sim::MemoryPreferencesSystem system;
    system.addSuite(formerDomainName, {{"unlockEnabled", false}});
    migratePreferences(system);
    system.standardDomain()->set("unlockEnabled", true);
    migratePreferences(system);
    // The count is the real proof: a second copy would not overwrite the existing key, so the
    // value alone could not reveal it.
    EXPECT_EQ(system.suitesOpened().size(), 1u);
    EXPECT_TRUE(system.standardDomain()->boolForKey("unlockEnabled"));
}

TEST(PreferencesMigrationTest, WithoutAFormerDomainNothingChangesAndTheFlagStaysUnset) {
    sim::MemoryPreferencesSystem system;
    system.standardDomain()->set("requireAttention", false);
    migratePreferences(system);
    EXPECT_EQ(system.standardDomain()->stored(), (PrefDictionary{{"requireAttention", false}}));
    migratePreferences(system);  // tried again at the next launch
    EXPECT_EQ(system.suitesOpened().size(), 2u);
}

}  // namespace
}  // namespace ojovela
