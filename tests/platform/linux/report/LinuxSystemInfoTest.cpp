/*
 * Checks the report fields and the system name that LinuxSystemInfo derives from os-release files
 * and firmware text files. Each test writes its own files in a temporary folder and passes their
 * paths through sources(), so the machine running the tests does not affect the result. Missing or
 * blank sources must give fallbacks instead of empty values.
 */
#include "platform/linux/report/LinuxSystemInfo.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

class LinuxSystemInfoTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    LinuxSystemInfo::Sources sources() {
        LinuxSystemInfo::Sources s;
        s.version = "0.1";
        s.build = "42";
        // The order is a preference, and the files are not merged: in the Ubuntu case below the
        // first file lacks NAME, yet the second one's "Otra" is not used.
        s.osRelease = {dir / "etc-os-release", dir / "lib-os-release"};
        s.dmi = dir / "dmi";
        return s;
    }
};

TEST_F(LinuxSystemInfoTest, FieldsComeFromOsReleaseAndTheFirmwareTables) {
    test::writeFile(dir / "etc-os-release",
                    "# comentario\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                    "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    test::writeFile(dir / "dmi/sys_vendor", "LENOVO\n");
    test::writeFile(dir / "dmi/product_name", "20XWCTO1WW\n");
    LinuxSystemInfo info(sources());
    EXPECT_EQ(info.systemFields(),
              (std::vector<ReportField>{{"version", "0.1 (42)"},
                                        {"sistema", "Debian GNU/Linux 12 (bookworm)"},
                                        {"modelo", "LENOVO 20XWCTO1WW"}}));
    EXPECT_EQ(info.systemName(), "Debian GNU/Linux");
}

TEST_F(LinuxSystemInfoTest, MissingSourcesGiveFallbacks) {
    struct Case {
        const char* etc;  // nullptr: no file
        const char* lib;
        const char* sistema;
        const char* name;
    };
    // The system field takes PRETTY_NAME, or else NAME followed by VERSION_ID, as in "Fedora Linux
    // 40". The system name takes NAME alone and falls back to Linux. The Arch case also covers a
    // backslash escape and single quotes.
    const Case cases[] = {
        {nullptr, nullptr, "Linux", "Linux"},
        {nullptr, "NAME=Arch\\ Linux\nPRETTY_NAME='Arch Linux'\n", "Arch Linux", "Arch Linux"},
        {"NAME=\"Fedora Linux\"\nVERSION_ID=40\n", nullptr, "Fedora Linux 40", "Fedora Linux"},
        {"PRETTY_NAME=\"Ubuntu 24.04 LTS\"\nVERSION_ID=\"24.04\"\n", "NAME=Otra",
         "Ubuntu 24.04 LTS", "Linux"},
    };
    for (const auto& c : cases) {
        // Files left by the previous case would otherwise stand in for those this case wants
        // absent.
        std::filesystem::remove(dir / "etc-os-release");
        std::filesystem::remove(dir / "lib-os-release");
        if (c.etc) test::writeFile(dir / "etc-os-release", c.etc);
        if (c.lib) test::writeFile(dir / "lib-os-release", c.lib);
        auto s = sources();
        s.version.clear();
        s.build.clear();
        LinuxSystemInfo info(s);
        const auto fields = info.systemFields();
        // Stops the test before the indexing below could run past the end.
        ASSERT_EQ(fields.size(), 3u);
        EXPECT_EQ(fields[0].value, "? (?)");
        EXPECT_EQ(fields[1].value, c.sistema);
        EXPECT_EQ(fields[2].value, "?");  // no firmware tables
        EXPECT_EQ(info.systemName(), c.name);
    }
}

TEST_F(LinuxSystemInfoTest, ModelWithOnePartOrARepeatedVendor) {
    struct Case {
        const char* vendor;
        const char* product;
        const char* model;
    };
    // A product that already starts with the vendor is not given it twice, so HP does not become
    // "HP HP EliteBook 840 G8". Values made only of blanks count as missing.
    const Case cases[] = {
        {"Dell Inc.", nullptr, "Dell Inc."},
        {nullptr, "XPS 13 9310", "XPS 13 9310"},
        {"HP", "HP EliteBook 840 G8", "HP EliteBook 840 G8"},
        {"  \n", "\n", "?"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir / "dmi");
        if (c.vendor) test::writeFile(dir / "dmi/sys_vendor", c.vendor);
        if (c.product) test::writeFile(dir / "dmi/product_name", c.product);
        LinuxSystemInfo info(sources());
        EXPECT_EQ(info.systemFields()[2].value, c.model) << c.model;
    }
}

}  // namespace
}  // namespace ojovela::linux_platform
