#include "base/Paths.h"

#include <gtest/gtest.h>

#include <map>

namespace ojovela {
namespace {

TEST(PathsTest, XdgDefaultsLiveUnderTheInjectedHome) {
    const auto paths = Paths::forHome("/home/ana");
    EXPECT_EQ(paths.logFile(), "/home/ana/.local/state/ojovela/Ojovela.log");
    EXPECT_EQ(paths.oldLogFile(), "/home/ana/.local/state/ojovela/Ojovela.old.log");
    EXPECT_EQ(paths.storeDirectory(), "/home/ana/.local/share/Vizorin");
    EXPECT_EQ(paths.preferencesFile("brasquel.ojovela"),
              "/home/ana/.config/ojovela/brasquel.ojovela.json");
    EXPECT_EQ(paths.agentDirectory(), "/home/ana/.config/systemd/user");
}

TEST(PathsTest, MacLayoutKeepsTheLibraryFolders) {
    const auto paths = Paths::forHome("/Users/ana", Paths::Layout::macos);
    EXPECT_EQ(paths.logFile(), "/Users/ana/Library/Logs/Ojovela.log");
    EXPECT_EQ(paths.storeDirectory(), "/Users/ana/Library/Application Support/Vizorin");
    EXPECT_EQ(paths.preferencesFile("local.orvello.vizorin"),
              "/Users/ana/Library/Preferences/local.orvello.vizorin.plist");
    EXPECT_EQ(paths.agentDirectory(), "/Users/ana/Library/LaunchAgents");
}

TEST(PathsTest, AbsoluteXdgVariablesWinAndRelativeOnesAreIgnored) {
    const std::map<std::string, std::string> env = {
        {"XDG_STATE_HOME", "/var/state"},
        {"XDG_DATA_HOME", "relative/data"},
        {"XDG_CONFIG_HOME", "/etc/ana"},
    };
    const auto paths =
        Paths::withEnvironment("/home/ana", Paths::Layout::xdg,
                               [&](const std::string& name) -> std::optional<std::string> {
                                   auto it = env.find(name);
                                   if (it == env.end()) return std::nullopt;
                                   return it->second;
                               });
    EXPECT_EQ(paths.logFile(), "/var/state/ojovela/Ojovela.log");
    EXPECT_EQ(paths.storeDirectory(), "/home/ana/.local/share/Vizorin");
    EXPECT_EQ(paths.preferencesDirectory(), "/etc/ana/ojovela");
}

}  // namespace
}  // namespace ojovela
