#include "platform/macos/LockScreenSpace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimOverlay.h"

namespace ojovela::macos {
namespace {

// A window server whose space calls can each be present or missing, and the application's
// windows; both record every call in one list.
class FakeWindows final : public WindowSpaceServer, public AppWindows {
  public:
    bool create = true, add = true, hide = true, destroy = true;
    std::uint64_t nextSpace = 7;
    std::vector<std::string> calls;

    bool canCreateSpaces() override { return create; }
    bool canAddWindows() override { return add; }
    bool canHideSpaces() override { return hide; }
    bool canDestroySpaces() override { return destroy; }
    std::uint32_t mainConnection() override { return 42; }
    std::uint64_t createSpace(std::uint32_t connection) override {
        calls.push_back("create " + std::to_string(connection));
        return nextSpace;
    }
    void setAbsoluteLevel(std::uint32_t, std::uint64_t space, int level) override {
        calls.push_back("level " + std::to_string(space) + " " + std::to_string(level));
    }
    void showSpaces(std::uint32_t, const std::vector<std::uint64_t>& spaces) override {
        calls.push_back("show " + std::to_string(spaces.at(0)));
    }
    void addWindows(std::uint32_t, std::uint64_t space,
                    const std::vector<std::uint32_t>& windows) override {
        calls.push_back("add " + std::to_string(windows.at(0)) + " to " + std::to_string(space));
    }
    void hideSpaces(std::uint32_t, const std::vector<std::uint64_t>& spaces) override {
        calls.push_back("hide " + std::to_string(spaces.at(0)));
    }
    void destroySpace(std::uint32_t, std::uint64_t space) override {
        calls.push_back("destroy " + std::to_string(space));
    }
    void setCanBecomeVisibleWithoutLogin(std::uint32_t window, bool value) override {
        calls.push_back("without login " + std::to_string(window) + " " +
                        (value ? "true" : "false"));
    }
};

class LockScreenSpaceTest : public ::testing::Test {
  protected:
    FakeWindows windows;
    sim::RecordingSystemLog systemLog;
    LockScreenSpace space{windows, windows, systemLog};
    sim::SimPanel first{1, {308, 32}};
    sim::SimPanel second{2, {308, 32}};
};

TEST_F(LockScreenSpaceTest, MadeOnceAtLevel400ReusedThenDestroyedAtTheRelease) {
    space.attach(first);
    space.attach(second);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"create 42", "level 7 400", "show 7",
                                                       "without login 1 true", "add 1 to 7",
                                                       "without login 2 true", "add 2 to 7"}));
    EXPECT_TRUE(space.hasSpace());
    windows.calls.clear();
    space.release();
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"hide 7", "destroy 7"}));
    EXPECT_FALSE(space.hasSpace());

    // Nothing left to release; the next lock makes a new space.
    windows.calls.clear();
    space.release();
    EXPECT_TRUE(windows.calls.empty());
    windows.nextSpace = 9;
    space.attach(first);
    EXPECT_EQ(windows.calls.front(), "create 42");
    EXPECT_EQ(windows.calls.back(), "add 1 to 9");
    EXPECT_TRUE(systemLog.lines.empty());
}

TEST_F(LockScreenSpaceTest, WithoutAUsableSpaceEachAttachWritesOneSystemLogLine) {
    struct Case {
        const char* name;
        bool create, add;
        std::uint64_t made;
    };
    const Case cases[] = {
        {"no create call", false, true, 7},
        {"no space made", true, true, 0},
        {"no way to move the panel there", true, false, 7},
    };
    for (const auto& c : cases) {
        FakeWindows server;
        server.create = c.create;
        server.add = c.add;
        server.nextSpace = c.made;
        sim::RecordingSystemLog log;
        LockScreenSpace failing{server, server, log};
        failing.attach(first);
        failing.attach(second);
        EXPECT_EQ(log.lines, (std::vector<std::string>{"Ojovela: SkyLight no disponible",
                                                       "Ojovela: SkyLight no disponible"}))
            << c.name;
        for (const auto& call : server.calls) {
            EXPECT_EQ(call.find("without login"), std::string::npos) << c.name;
            EXPECT_EQ(call.find("add"), std::string::npos) << c.name;
        }
    }
}

TEST_F(LockScreenSpaceTest, ReleaseSkipsTheCallsTheServerLacks) {
    windows.hide = false;
    windows.destroy = false;
    space.attach(first);
    windows.calls.clear();
    space.release();
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_FALSE(space.hasSpace());
}

}  // namespace
}  // namespace ojovela::macos
