// Google Test and the project's headers come before the X11 ones, whose macros (None, Bool,
// Status) clash with names in them.
#include <gtest/gtest.h>

#include "base/ThreadDispatch.h"
#include "fixtures/PrivateXServer.h"
#include "fixtures/Waiting.h"
#include "platform/linux/session/x11/X11KeyboardLayouts.h"
#include "platform/linux/session/x11/X11Session.h"
#include "platform/sim/RecordingLog.h"
#include "unlock/typing/KeyMap.h"

#include <X11/XKBlib.h>

namespace ojovela::linux_platform {
namespace {

using test::Awaited;
using test::MainLoopThread;
using test::PrivateXServer;

class KeyboardLayouts : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!x_.running()) GTEST_SKIP() << PrivateXServer::missing();
        ASSERT_TRUE(x_.setLayout("us"));
        session_ = X11Session::open(main_.queue(), x_.display());
        ASSERT_TRUE(session_);
        layouts_ = std::make_unique<X11KeyboardLayouts>(session_);
    }

    std::optional<Stroke> strokeOf(char16_t character) {
        const auto layout = layouts_->currentLayout();
        if (!layout) return std::nullopt;
        return KeyMap::build(*layout).stroke(character);
    }

    PrivateXServer x_;
    MainLoopThread main_;
    std::shared_ptr<X11Session> session_;
    std::unique_ptr<X11KeyboardLayouts> layouts_;
};

TEST_F(KeyboardLayouts, ReadsTheServersCurrentLayout) {
    EXPECT_EQ(strokeOf(u'a'), (Stroke{0, false, false}));
    EXPECT_EQ(strokeOf(u'A'), (Stroke{0, true, false}));
    EXPECT_EQ(strokeOf(u'1'), (Stroke{18, false, false}));
    EXPECT_EQ(strokeOf(u'!'), (Stroke{18, true, false}));
    EXPECT_EQ(strokeOf(u'ñ'), std::nullopt);
}

// Selecting another layout drops the cached key map, and the next one is the new layout's.
TEST_F(KeyboardLayouts, ALayoutChangeRebuildsTheKeyMap) {
    sim::RecordingLog log;
    ThreadDispatcher dispatcher(main_.queue());
    KeyMapCache cache(dispatcher, log, *layouts_);
    Awaited<bool> changes;
    Connection watch = layouts_->observeLayoutChanges([&] { changes.set(true); });
    main_.sync([&] { cache.startWatching(); });

    ASSERT_TRUE(x_.setLayout("es"));
    ASSERT_TRUE(changes.waitFor(1));

    std::optional<Stroke> enye, at;
    main_.sync([&] {
        const KeyMap map = cache.current();
        enye = map.stroke(u'ñ');
        at = map.stroke(u'@');
    });
    EXPECT_EQ(enye, (Stroke{41, false, false}));
    EXPECT_EQ(at, (Stroke{12, false, true}));  // AltGr
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_TRUE(line.starts_with("teclado: ") && line.ends_with(" caracteres con tecla"))
            << line;
    }
}

// Two layouts loaded at once: switching the group switches the key map.
TEST_F(KeyboardLayouts, AGroupSwitchIsALayoutChange) {
    test::Condition changed;
    Connection watch = layouts_->observeLayoutChanges([&] { changed.notify(); });
    const auto zIsOn = [&](std::uint16_t code) {
        return changed.waitUntil([&] { return strokeOf(u'z') == Stroke{code, false, false}; });
    };
    ASSERT_TRUE(x_.setLayout("us,de"));
    ASSERT_TRUE(zIsOn(6));
    Display* d = XOpenDisplay(x_.display().c_str());
    ASSERT_TRUE(d);

    XkbLockGroup(d, XkbUseCoreKbd, 1);
    XSync(d, False);
    EXPECT_TRUE(zIsOn(16));  // QWERTZ

    XkbLockGroup(d, XkbUseCoreKbd, 0);
    XSync(d, False);
    EXPECT_TRUE(zIsOn(6));
    XCloseDisplay(d);
}

TEST(KeyboardLayoutsWithoutDisplay, HaveNoLayout) {
    X11KeyboardLayouts layouts(nullptr);
    EXPECT_EQ(layouts.currentLayout(), nullptr);
}

}  // namespace
}  // namespace ojovela::linux_platform
