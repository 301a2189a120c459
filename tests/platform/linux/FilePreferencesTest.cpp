#include "platform/linux/FilePreferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "shell/PreferencesMigration.h"
#include "store/Prefs.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

using test::readFile;
using test::writeFile;

class FilePreferencesTest : public ::testing::Test {
  protected:
    test::TempDir home;
    std::filesystem::path folder = home / "config/ojovela";
    std::filesystem::path standardFile = folder / "brasquel.ojovela.json";
};

TEST_F(FilePreferencesTest, ValuesKeepTheirTypesAcrossLaunches) {
    {
        FilePreferencesSystem system(folder);
        auto d = system.standard();
        d->set("flag", true);
        d->set("count", 3);
        d->set("ratio", 0.25);
        d->set("name", "Ana Núñez");
        d->set("list", {1, "dos", false});
        d->set("dict", {{"a", 1}, {"b", {2.5}}});
        d->set("gone", 1);
        d->remove("gone");
    }
    FilePreferencesSystem system(folder);
    auto d = system.standard();
    EXPECT_EQ(d->object("flag"), PrefValue(true));
    EXPECT_TRUE(d->object("count")->is_number_integer());
    EXPECT_EQ(d->object("count"), PrefValue(3));
    EXPECT_TRUE(d->object("ratio")->is_number_float());
    EXPECT_EQ(d->object("name"), PrefValue("Ana Núñez"));
    EXPECT_EQ(d->object("list"), PrefValue({1, "dos", false}));
    EXPECT_EQ(d->object("dict")->at("b"), PrefValue({2.5}));
    EXPECT_FALSE(d->object("gone"));
    struct stat info {};
    ASSERT_EQ(stat(standardFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FilePreferencesTest, RegisteredDefaultsAreReadButNeverWritten) {
    FilePreferencesSystem system(folder);
    auto d = system.standard();
    d->registerDefaults({{"unlockEnabled", true}});
    EXPECT_TRUE(d->boolForKey("unlockEnabled"));
    d->set("requireBlink", true);
    EXPECT_EQ(readFile(standardFile).find("unlockEnabled"), std::string::npos);
    EXPECT_EQ(d->dictionaryRepresentation().size(), 2u);
}

TEST_F(FilePreferencesTest, ADamagedFileReadsAsEmptyAndIsMovedAsideBeforeTheFirstWrite) {
    writeFile(standardFile, "{\"unlockEnabled\": fal");
    FilePreferencesSystem system(folder);
    auto d = system.standard();
    EXPECT_TRUE(d->dictionaryRepresentation().empty());
    EXPECT_EQ(readFile(standardFile), "{\"unlockEnabled\": fal");  // reading changes nothing
    d->set("requireBlink", true);
    EXPECT_EQ(readFile(standardFile.string() + ".damaged"), "{\"unlockEnabled\": fal");
    EXPECT_EQ(FilePreferencesDomain::read(standardFile).values,
              (PrefDictionary{{"requireBlink", true}}));
}

TEST_F(FilePreferencesTest, ASuiteOpensOnlyWhenItsFileExistsAndItsNameStaysInTheFolder) {
    FilePreferencesSystem system(folder);
    EXPECT_EQ(system.suite("local.orvello.vizorin"), nullptr);
    writeFile(home / "config/secret.json", "{\"a\":1}");
    EXPECT_EQ(system.suite("../secret"), nullptr);
    writeFile(folder / "local.orvello.vizorin.json", "{\"didGuide\":true}");
    auto suite = system.suite("local.orvello.vizorin");
    ASSERT_NE(suite, nullptr);
    EXPECT_TRUE(suite->boolForKey("didGuide"));
}

TEST_F(FilePreferencesTest, MigrationFromFilesLeavesTheFormerDomainUntouched) {
    const std::string former = R"({"didGuide": true, "NSWindow Frame": "x", "requireBlink": 1})";
    writeFile(folder / "local.orvello.vizorin.json", former);
    FilePreferencesSystem system(folder);
    migratePreferences(system);
    EXPECT_EQ(
        FilePreferencesDomain::read(standardFile).values,
        (PrefDictionary{{"didGuide", true}, {"requireBlink", 1}, {"migradoDesdeVizorin", true}}));
    EXPECT_EQ(readFile(folder / "local.orvello.vizorin.json"), former);
}

// Defaults that favour unlocking must not fill in for choices a damaged file lost.
TEST_F(FilePreferencesTest, ADamagedFileTakesTheSafeSideOfEveryChoiceUntilTheUserChooses) {
    {
        FilePreferencesSystem system(folder);
        Prefs prefs(system.standard());
        prefs.setUnlockEnabled(false);
        prefs.setRequireAttention(false);
        prefs.setRequireBlink(true);
    }
    std::string bytes = readFile(standardFile);
    bytes.resize(bytes.size() - 3);
    writeFile(standardFile, bytes);
    {
        FilePreferencesSystem system(folder);
        Prefs prefs(system.standard());
        EXPECT_TRUE(prefs.recoveredFromDamage());
        EXPECT_FALSE(prefs.unlockEnabled());
        EXPECT_TRUE(prefs.requireAttention());
        EXPECT_TRUE(prefs.requireBlink());
        EXPECT_EQ(readFile(standardFile.string() + ".damaged"), bytes);
    }
    FilePreferencesSystem system(folder);
    Prefs prefs(system.standard());
    EXPECT_FALSE(prefs.recoveredFromDamage());  // the safe values are stored choices now
    EXPECT_FALSE(prefs.unlockEnabled());
    EXPECT_TRUE(prefs.requireBlink());
}

TEST_F(FilePreferencesTest, AFormerDomainThatCannotBeReadLeavesTheMigrationForLater) {
    const auto formerFile = folder / "local.orvello.vizorin.json";
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"cut short", [&] { writeFile(formerFile, R"({"requireBlink": tr)"); }},
        {"not a file", [&] { std::filesystem::create_directories(formerFile); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        c.spoil();
        FilePreferencesSystem system(folder);
        migratePreferences(system);
        EXPECT_FALSE(system.standard()->object(migratedKey));
        EXPECT_EQ(system.suite("local.orvello.vizorin"), nullptr);
    }
    std::filesystem::remove_all(folder);
    writeFile(formerFile, R"({"requireBlink": true})");
    FilePreferencesSystem system(folder);
    migratePreferences(system);
    EXPECT_TRUE(system.standard()->boolForKey(migratedKey));
    EXPECT_TRUE(system.standard()->boolForKey("requireBlink"));
}

}  // namespace
}  // namespace ojovela::linux_platform
