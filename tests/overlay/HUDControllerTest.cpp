#include "overlay/HUDController.h"

#include <gtest/gtest.h>

#include "platform/sim/SimOverlay.h"
#include "platform/sim/VirtualDispatcher.h"

namespace ojovela {
namespace {

ScreenInfo notchedScreen() {
    ScreenInfo screen;
    screen.frame = {0, 0, 1512, 982};
    screen.safeAreaTopInset = 37;
    screen.auxiliaryTopLeftArea = Rect{0, 945, 655, 37};
    screen.auxiliaryTopRightArea = Rect{857, 945, 655, 37};
    return screen;
}

ScreenInfo plainScreen(double x = 0) {
    ScreenInfo screen;
    screen.frame = {x, 0, 1920, 1080};
    return screen;
}

TEST(NotchGeometryTest, MeasuresTheNotchOrFallsBack) {
    struct Case {
        const char* name;
        std::vector<ScreenInfo> screens;
        NotchGeometry geometry;
        Size panel;
        std::optional<double> screenX;
    };
    ScreenInfo insetOnly = plainScreen(100);
    insetOnly.safeAreaTopInset = 24;
    const Case cases[] = {
        {"notch", {notchedScreen()}, {{202, 37}, true}, {340, 37}, 0},
        {"external only", {plainScreen()}, {{180, 32}, false}, {308, 32}, 0},
        {"notched second", {plainScreen(-1920), notchedScreen()}, {{202, 37}, true}, {340, 37}, 0},
        {"inset without areas",
         {plainScreen(-1920), insetOnly},
         {{180, 32}, false},
         {308, 32},
         100},
        {"no screens", {}, {{180, 32}, false}, {308, 32}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto measured = NotchGeometry::measure(c.screens);
        EXPECT_EQ(measured.geometry, c.geometry) << c.name;
        EXPECT_EQ(measured.geometry.panelSize(), c.panel) << c.name;
        ASSERT_EQ(measured.screen.has_value(), c.screenX.has_value()) << c.name;
        if (c.screenX) {
            EXPECT_EQ(measured.screen->frame.x, *c.screenX) << c.name;
        }
    }
}

class HUDControllerTest : public ::testing::Test {
  protected:
    sim::VirtualDispatcher dispatcher;
    sim::SimOverlayPlatform platform;
    sim::SimLockScreenOverlay lockScreen;
    HUDController hud{dispatcher.main(), platform, lockScreen};

    sim::SimPanel& panel(std::size_t index) { return *platform.panels().at(index); }
};

TEST_F(HUDControllerTest, ShowPlacesAFreshPanelAtTheTopCentreAndExpandsOnTheNextTurn) {
    platform.setScreens({notchedScreen()});
    hud.model().state = GlyphState::failure;
    hud.model().label = "Parpadea";
    hud.model().failed = true;
    hud.model().shakes = 3;
    hud.model().expanded = true;

    hud.show(false);
    EXPECT_FALSE(panel(0).expandedAtCreation());
    EXPECT_EQ(panel(0).frame(), (Rect{756 - 170, 982 - 37, 340, 37}));
    EXPECT_TRUE(panel(0).visible());
    EXPECT_EQ(hud.model().state.get(), GlyphState::scanning);
    EXPECT_EQ(hud.model().label.get(), "");
    EXPECT_FALSE(hud.model().failed.get());
    EXPECT_EQ(hud.model().shakes.get(), 3);  // the shake counter is never reset
    EXPECT_FALSE(hud.model().expanded.get());
    EXPECT_TRUE(lockScreen.calls.empty());  // not on the lock screen
    dispatcher.runUntilIdle();
    EXPECT_TRUE(hud.model().expanded.get());
}

TEST_F(HUDControllerTest, NoPanelWhileTheCompanionAppRuns) {
    platform.setRunning("brasquel.lumbrel", true);
    hud.show(true);
    EXPECT_TRUE(platform.panels().empty());
    EXPECT_EQ(hud.panel(), nullptr);
}

TEST_F(HUDControllerTest, HideAfterCollapsesThenRemovesThePanel) {
    hud.show(false);
    dispatcher.runUntilIdle();
    hud.hideAfter(2.0);
    dispatcher.advance(1.99);
    EXPECT_TRUE(hud.model().expanded.get());
    dispatcher.advance(0.01);
    EXPECT_FALSE(hud.model().expanded.get());
    EXPECT_TRUE(panel(0).visible());
    dispatcher.advance(0.4);
    EXPECT_FALSE(panel(0).visible());
    EXPECT_EQ(hud.panel(), nullptr);
}

TEST_F(HUDControllerTest, ASecondShowReplacesTheFirstAndItsPendingHideLeavesTheNewOneAlone) {
    hud.show(false);
    hud.hideAfter(0.3);
    dispatcher.advance(0.2);
    hud.show(false);
    EXPECT_FALSE(panel(0).visible());  // ordered out at once
    EXPECT_FALSE(panel(1).expandedAtCreation()) << "the new view grows out of the notch";
    dispatcher.advance(3.0);
    EXPECT_TRUE(panel(1).visible());
    EXPECT_TRUE(hud.model().expanded.get());
    EXPECT_EQ(hud.panel().get(), &panel(1));
}

TEST_F(HUDControllerTest, APanelCollapsingWhenReplacedIsStillRemovedButNotTheNewOne) {
    hud.show(false);
    hud.hideAfter(1.0);
    dispatcher.advance(1.2);  // collapsing: removal due at 1.4
    hud.show(false);
    dispatcher.advance(1.0);
    EXPECT_FALSE(panel(0).visible());
    EXPECT_TRUE(panel(1).visible());
    EXPECT_EQ(hud.panel().get(), &panel(1));
}

TEST_F(HUDControllerTest, OnlyPanelsShownOnTheLockScreenAreLiftedAboveIt) {
    hud.show(true);
    hud.show(false);
    hud.show(true);
    EXPECT_EQ(lockScreen.calls, (std::vector<std::string>{"attach 1", "attach 3"}));
    EXPECT_TRUE(panel(2).visible());
}

TEST(HUDModelTest, FailingShakesOnceWithTheLinearAnimation) {
    HUDModel model;
    std::vector<Animation> seen;
    Connection c = model.shakes.changed.connect(
        [&](double, const Animation& animation) { seen.push_back(animation); });
    model.fail();
    EXPECT_EQ(model.state.get(), GlyphState::failure);
    EXPECT_TRUE(model.failed.get());
    EXPECT_EQ(model.shakes.get(), 1);
    EXPECT_EQ(seen, (std::vector<Animation>{Animation::linear(0.55)}));
}

}  // namespace
}  // namespace ojovela
