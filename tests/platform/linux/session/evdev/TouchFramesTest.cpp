/*
 * Drives a TouchFrameAssembler with hand-written evdev events and checks the contacts it reports
 * after each SYN_REPORT. Positions come out scaled to 0..1 with y growing upwards, and slot state
 * carries over from one frame to the next, so the order of frames within a test matters. The last
 * test instead starts an EvdevTrackpad on a directory that holds no real device.
 */
#include "platform/linux/session/evdev/TouchFrames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cmath>
#include <vector>

#include "platform/linux/session/evdev/EvdevTrackpad.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

// The arguments of one feed call except the time, which a whole frame shares.
struct Event {
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};

// A pad 0..1000 wide and 0..500 high, with three slots.
class TouchFrames : public ::testing::Test {
  protected:
    // Feeds `events` and a SYN_REPORT at `time`; the frame that completes.
    std::vector<TouchContact> frame(std::vector<Event> events, double time = 1.0) {
        // Only SYN_REPORT may complete a frame, so feed has to return false for everything before
        // it.
        for (const Event& e : events) EXPECT_FALSE(frames_.feed(e.type, e.code, e.value, time));
        EXPECT_TRUE(frames_.feed(EV_SYN, SYN_REPORT, 0, time));
        EXPECT_EQ(frames_.time(), time);
        const auto contacts = frames_.contacts();
        return {contacts.begin(), contacts.end()};
    }

    // GoogleTest builds a new fixture for each test, so slots and the current slot never leak
    // between tests.
    TouchFrameAssembler frames_{{0, 1000}, {0, 500}, 3};
};

// Compares with a tolerance of 1e-6, since scaled coordinates such as 0.8 have no exact float
// value.
MATCHER_P3(Contact, state, x, y, "") {
    return arg.state == state && std::abs(arg.x - x) < 1e-6f && std::abs(arg.y - y) < 1e-6f;
}

TEST_F(TouchFrames, NormaliseAndTurnYUpwards) {
    const auto contacts = frame({{EV_ABS, ABS_MT_SLOT, 0},
                                 {EV_ABS, ABS_MT_TRACKING_ID, 10},
                                 {EV_ABS, ABS_MT_POSITION_X, 250},
                                 {EV_ABS, ABS_MT_POSITION_Y, 100},
                                 {EV_KEY, BTN_TOUCH, 1},
                                 {EV_KEY, BTN_TOOL_FINGER, 1}});
    ASSERT_EQ(contacts.size(), 1u);
    // x is 250/1000 = 0.25; y is 1 - 100/500 = 0.8, because the pad counts y downwards.
    EXPECT_THAT(contacts[0], Contact(4, 0.25f, 0.8f));
}

TEST_F(TouchFrames, FollowEachSlotUntilItsFingerLifts) {
    frame({{EV_ABS, ABS_MT_SLOT, 0},
           {EV_ABS, ABS_MT_TRACKING_ID, 1},
           {EV_ABS, ABS_MT_POSITION_X, 0},
           {EV_ABS, ABS_MT_POSITION_Y, 500},
           {EV_ABS, ABS_MT_SLOT, 1},
           {EV_ABS, ABS_MT_TRACKING_ID, 2},
           {EV_ABS, ABS_MT_POSITION_X, 1000},
           {EV_ABS, ABS_MT_POSITION_Y, 0}});
    // Only what changed is sent; the first finger moves up.
    auto contacts = frame({{EV_ABS, ABS_MT_SLOT, 0}, {EV_ABS, ABS_MT_POSITION_Y, 250}}, 2.0);
    ASSERT_EQ(contacts.size(), 2u);
    // x was not sent again and keeps its 0 from the first frame; only y moves, to 1 - 250/500 =
    // 0.5.
    EXPECT_THAT(contacts[0], Contact(4, 0.0f, 0.5f));
    EXPECT_THAT(contacts[1], Contact(4, 1.0f, 1.0f));

    // No slot is named: slot 0 is still current from the frame before, and tracking id -1 lifts
    // its finger.
    contacts = frame({{EV_ABS, ABS_MT_TRACKING_ID, -1}}, 3.0);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_THAT(contacts[0], Contact(4, 1.0f, 1.0f));
    contacts = frame({{EV_ABS, ABS_MT_SLOT, 1}, {EV_ABS, ABS_MT_TRACKING_ID, -1}}, 4.0);
    EXPECT_TRUE(contacts.empty());  // all fingers lifted: the frame that ends a tap
}

TEST_F(TouchFrames, AHoveringFingerIsNotOnThePad) {
    const auto contacts = frame({{EV_ABS, ABS_MT_TRACKING_ID, 5},
                                 {EV_ABS, ABS_MT_DISTANCE, 3},
                                 {EV_ABS, ABS_MT_POSITION_X, 500},
                                 {EV_ABS, ABS_MT_POSITION_Y, 250}});
    ASSERT_EQ(contacts.size(), 1u);
    // A distance above zero gives state 1, where a touching finger has 4; the contact is still
    // reported.
    EXPECT_EQ(contacts[0].state, 1);
}

// A pad tracking two slots that counts three fingers: the third is put where the two are.
TEST_F(TouchFrames, FingersCountedButNotTrackedJoinTheOthers) {
    const auto contacts = frame({{EV_ABS, ABS_MT_SLOT, 0},
                                 {EV_ABS, ABS_MT_TRACKING_ID, 1},
                                 {EV_ABS, ABS_MT_POSITION_X, 200},
                                 {EV_ABS, ABS_MT_POSITION_Y, 500},
                                 {EV_ABS, ABS_MT_SLOT, 1},
                                 {EV_ABS, ABS_MT_TRACKING_ID, 2},
                                 {EV_ABS, ABS_MT_POSITION_X, 400},
                                 {EV_ABS, ABS_MT_POSITION_Y, 300},
                                 {EV_KEY, BTN_TOOL_TRIPLETAP, 1}});
    ASSERT_EQ(contacts.size(), 3u);
    // The third contact is the mean of the tracked two: x (0.2 + 0.4) / 2 = 0.3, y (0 + 0.4) / 2 =
    // 0.2.
    EXPECT_THAT(contacts[2], Contact(4, 0.3f, 0.2f));
    // Both tracked slots stay down; only the counted total drops from three to two, which removes
    // the added contact.
    const auto lifted = frame({{EV_KEY, BTN_TOOL_TRIPLETAP, 0}, {EV_KEY, BTN_TOOL_DOUBLETAP, 1}});
    EXPECT_EQ(lifted.size(), 2u);
}

TEST_F(TouchFrames, IgnoreSlotsTheyDoNotHave) {
    const auto contacts = frame({{EV_ABS, ABS_MT_SLOT, 7},  // stays on slot 0
                                 {EV_ABS, ABS_MT_TRACKING_ID, 1},
                                 {EV_ABS, ABS_MT_POSITION_X, 1000},
                                 {EV_ABS, ABS_MT_POSITION_Y, 0}});
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_THAT(contacts[0], Contact(4, 1.0f, 1.0f));
}

TEST(EvdevTrackpad, IsUnavailableWithoutAReadableTouchpad) {
    test::TempDir devices;
    // An ordinary text file under an event device's name: it can be opened but is no touchpad.
    test::writeFile(devices / "event0", "not a device");
    EvdevTrackpad trackpad(devices.path());
    const auto result = trackpad.start([](std::span<const TouchContact>, double) {});
    EXPECT_EQ(result.status, TrackpadPort::StartResult::Status::unavailable);
    trackpad.stop();
    // Stopping must be harmless after a failed start, and when repeated.
    trackpad.stop();
}

}  // namespace
}  // namespace ojovela::linux_platform
