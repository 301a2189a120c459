/*
 * Compares the job's property list byte for byte with a complete expected document, for programs
 * with and without an identifier and for a path that needs escaping. expectedPlist() holds the
 * fixed text, and each PlistCase supplies the parts that vary. Further tests cover paths that are
 * not valid UTF-8 and, on PlistValue alone, empty containers and the order of keys.
 */
#include "shell/LaunchAgentJob.h"

#include <gtest/gtest.h>

#include "shell/PropertyList.h"

namespace ojovela {
namespace {

// The document macOS's serialiser writes for the job, with the bundle's path, its identifier
// and the path again as the key of the path state.
std::string expectedPlist(const std::string& path, const std::string& identifier,
                          const std::string& key) {
    // The arguments are pasted in as they are, so a caller must pass text already escaped for XML.
    // Keys stand in ascending order and each level is one tab deeper; a key added to the job must
    // be placed here in its sorted position, or the comparison fails.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n"
           "\t<key>AssociatedBundleIdentifiers</key>\n"
           "\t<array>\n"
           "\t\t<string>" +
           identifier +
           "</string>\n"
           "\t</array>\n"
           "\t<key>KeepAlive</key>\n"
           "\t<dict>\n"
           "\t\t<key>PathState</key>\n"
           "\t\t<dict>\n"
           "\t\t\t<key>" +
           key +
           "</key>\n"
           "\t\t\t<true/>\n"
           "\t\t</dict>\n"
           "\t</dict>\n"
           "\t<key>Label</key>\n"
           "\t<string>brasquel.ojovela.watch</string>\n"
           "\t<key>LimitLoadToSessionType</key>\n"
           "\t<string>Aqua</string>\n"
           "\t<key>ProcessType</key>\n"
           "\t<string>Interactive</string>\n"
           "\t<key>ProgramArguments</key>\n"
           "\t<array>\n"
           "\t\t<string>/usr/bin/open</string>\n"
           "\t\t<string>-W</string>\n"
           "\t\t<string>-g</string>\n"
           "\t\t<string>-a</string>\n"
           "\t\t<string>" +
           path +
           "</string>\n"
           "\t</array>\n"
           "\t<key>RunAtLoad</key>\n"
           "\t<true/>\n"
           "\t<key>ThrottleInterval</key>\n"
           "\t<integer>5</integer>\n"
           "</dict>\n"
           "</plist>\n";
}

// escapedPath is program.path as it must read inside the XML. identifier is the one expected in
// the document, which is filled in even when the program carries none.
struct PlistCase {
    const char* name;
    AgentProgram program;
    std::string escapedPath;
    std::string identifier;
};

class LaunchAgentJobTest : public ::testing::TestWithParam<PlistCase> {};

TEST_P(LaunchAgentJobTest, WritesTheSerialisersBytes) {
    const auto& c = GetParam();
    const LaunchAgentJob job("/Users/ana/Library/LaunchAgents");
    EXPECT_EQ(job.file(), "/Users/ana/Library/LaunchAgents/brasquel.ojovela.watch.plist");
    // The escaped path is passed twice because it appears both as a program argument and as a
    // dictionary key, and keys need the same escaping as strings.
    EXPECT_EQ(job.serialise(c.program), expectedPlist(c.escapedPath, c.identifier, c.escapedPath));
}

// Without an identifier of its own the program is listed under brasquel.ojovela. In the Moved case
// the ampersand and both angle brackets turn into entities, while the quotation marks and the ñ
// stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Bundles, LaunchAgentJobTest,
    ::testing::Values(PlistCase{"WithIdentifier",
                                {"/Applications/Ojovela.app", "brasquel.ojovela.app"},
                                "/Applications/Ojovela.app",
                                "brasquel.ojovela.app"},
                      PlistCase{"WithoutIdentifier",
                                {"/Applications/Ojovela.app", std::nullopt},
                                "/Applications/Ojovela.app",
                                "brasquel.ojovela"},
                      PlistCase{"Moved",
                                {"/Users/ana/Descargas/Ojo & <vela> \"ñ\".app", std::nullopt},
                                "/Users/ana/Descargas/Ojo &amp; &lt;vela&gt; \"ñ\".app",
                                "brasquel.ojovela"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchAgentJobTest, APathThatIsNotUtf8CannotBeSerialised) {
    const LaunchAgentJob job("/Users/ana/Library/LaunchAgents");
    // Four ways to break UTF-8: a byte that cannot occur in it, a lead byte followed by a full
    // stop instead of its continuation, an encoded surrogate (U+D800), and a slash in an overlong
    // two-byte form. Each must give no document at all, not one with a replaced character.
    for (const char* path : {"/Applications/\xff.app", "/Applications/\xc3.app",
                             "/Applications/\xed\xa0\x80.app", "/Applications/\xc0\xaf.app"}) {
        EXPECT_EQ(job.serialise({path, std::nullopt}), std::nullopt) << path;
    }
}

TEST(PropertyListTest, EmptyContainersAndKeysInUtf16Order) {
    using Dictionary = PlistValue::Dictionary;
    // U+FF21 comes before U+1F600 by code point but after it in UTF-16, whose surrogates start
    // at 0xD800; uppercase sorts before lowercase.
    const PlistValue value = Dictionary{{"\xef\xbc\xa1", PlistValue::Array{}},
                                        {"\xf0\x9f\x98\x80", Dictionary{}},
                                        {"b", false},
                                        {"B", std::int64_t{-7}}};
    // The keys' first UTF-16 units are 0x42, 0x62, 0xD83D and 0xFF21, which is the order expected
    // here. Sorting the UTF-8 bytes would swap the last two, since 0xEF comes before 0xF0. Empty
    // containers are written as a single self-closing element.
    EXPECT_EQ(value.xml(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>B</key>\n"
              "\t<integer>-7</integer>\n"
              "\t<key>b</key>\n"
              "\t<false/>\n"
              "\t<key>\xf0\x9f\x98\x80</key>\n"
              "\t<dict/>\n"
              "\t<key>\xef\xbc\xa1</key>\n"
              "\t<array/>\n"
              "</dict>\n"
              "</plist>\n");
}

}  // namespace
}  // namespace ojovela
