/*
 * Feeds made-up face samples to a `FaceTrack` and asks whether they amount to a blink. A sequence
 * is built by chaining runs of equal shots, then played at a fixed frame time on a made-up clock,
 * so no test waits or depends on real time. The time of the last frame comes back from the
 * playback, because whether a blink still counts depends on the moment of asking.
 */
#include "face/FaceTrack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ojovela {
namespace {

// At this rate the 30 closed frames of the "eyes shut too long" case last two seconds.
constexpr double frameTime = 1.0 / 15;  // a webcam's rate under analysis

// One frame of a sequence; the defaults are a level face with open eyes, alone in view.
struct Shot {
    double openness = 0.3;
    double faceHeight = 1.0;
    double roll = 0;
    int faces = 1;
    Rect box{0.3, 0.25, 0.4, 0.5};
    bool seen = true;  // false: no usable face in this frame
};

// Builds a sequence by repeating shots.
struct Sequence {
    std::vector<Shot> shots;
    // Returning the sequence itself lets calls chain; a case in the table copies the result before
    // the temporary it refers to is gone.
    Sequence& add(int n, Shot shot = {}) {
        shots.insert(shots.end(), static_cast<std::size_t>(n), shot);
        return *this;
    }
    Sequence& open(int n) { return add(n); }
    Sequence& closed(int n) { return add(n, Shot{.openness = 0.1}); }
    Sequence& lost(int n) { return add(n, Shot{.seen = false}); }
};

// Plays the shots one frame apart from `start`; returns the track and the last frame's time.
Date play(FaceTrack& track, const Sequence& s, Date start = Date(1000)) {
    Date t = start;
    for (const auto& shot : s.shots) {
        // Time moves on for a lost frame too, and the first frame falls one frame time after
        // `start`.
        t = t + frameTime;
        if (!shot.seen) {
            track.lose();
            continue;
        }
        FaceSample sample;
        sample.eyeOpenness = shot.openness;
        sample.faceHeight = shot.faceHeight;
        sample.roll = shot.roll;
        sample.faces = shot.faces;
        sample.box = shot.box;
        track.add(sample, t);
    }
    return t;
}

bool blinks(const Sequence& s) {
    // A new track for each sequence, so no baseline or blink carries over from the case before.
    FaceTrack track;
    const Date end = play(track, s);
    return track.blinked(end);
}

TEST(FaceTrackTest, OnlyAClosedThenOpenSequenceOfOneSteadyFaceIsABlink) {
    // The eyes are at half their open value, as in a closing, but the face height has halved with
    // them, and that must rule the blink out.
    const Shot tiltedClosed{.openness = 0.15, .faceHeight = 0.5};  // a photo tipped away
    const Shot rolledClosed{.openness = 0.1, .roll = 0.4};
    const Shot twoFacesClosed{.openness = 0.1, .faces = 2};
    // Shares no area with the default box, which begins at x 0.3 while this one ends at 0.2. The
    // eyes stay open, so only the jump can spoil the blink.
    const Shot movedAway{.box = {0.0, 0.0, 0.2, 0.25}};
    // Two thirds of the open 0.3: too open to be a closed frame, not open enough to be a reopened
    // one.
    const Shot halfOpen{.openness = 0.2};
    struct Case {
        const char* name;
        Sequence sequence;
        bool blinked;
    };
    const std::vector<Case> cases = {
        {"closed two frames, open two", Sequence().open(6).closed(2).open(2), true},
        {"a long blink with a half-open frame",
         Sequence().open(6).closed(4).add(1, halfOpen).open(2), true},
        {"a one-frame dip is noise", Sequence().open(6).closed(1).open(4), false},
        {"dips one frame apart", Sequence().open(6).closed(1).open(1).closed(1).open(4), false},
        {"reopened for one frame only", Sequence().open(6).closed(2).open(1), false},
        {"reopened frames must follow each other",
         Sequence().open(6).closed(2).open(1).add(1, halfOpen).open(1), false},
        {"eyes closed from the start", Sequence().closed(8).open(2), false},
        {"eyes shut too long", Sequence().open(6).closed(30).open(2), false},
        {"a photo tipped away and back", Sequence().open(6).add(2, tiltedClosed).open(2), false},
        {"a photo turned in its plane", Sequence().open(6).add(2, rolledClosed).open(2), false},
        {"a second face in view while closing", Sequence().open(6).add(2, twoFacesClosed).open(2),
         false},
        {"a second face while reopening",
         Sequence().open(6).closed(2).add(1, Shot{.faces = 2}).open(2), false},
        {"the face lost between closing and reopening",
         Sequence().open(6).closed(2).lost(1).open(2), false},
        {"the face jumps elsewhere", Sequence().open(6).closed(2).add(2, movedAway), false},
        {"a blink, then the face lost", Sequence().open(6).closed(2).open(2).lost(1).open(2),
         false},
        {"a blink, then a second face", Sequence().open(6).closed(2).open(2).add(1, {.faces = 2}),
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(blinks(c.sequence), c.blinked) << c.name;
}

TEST(FaceTrackTest, ABlinkCountsForTheBlinkWindowAfterItEnds) {
    FaceTrack track;
    const Date end = play(track, Sequence().open(6).closed(2).open(2));
    // The end of the window is inclusive: exactly `blinkWindow` after the reopening still counts,
    // 0.01 later does not.
    EXPECT_TRUE(track.blinked(end + FaceTrack::blinkWindow));
    EXPECT_FALSE(track.blinked(end + FaceTrack::blinkWindow + 0.01));

    // A gap longer than a face can jump over starts a new track, without the blink.
    play(track, Sequence().open(1), end + FaceTrack::longestGap + 0.1);
    // Only the new frame is left of the ten played before it and this one.
    EXPECT_EQ(track.length(), 1u);
    EXPECT_FALSE(track.blinked(end + 1.2));
}

TEST(FaceTrackTest, SmallMovesKeepTheTrack) {
    FaceTrack track;
    Sequence s;
    // A hand-held drift of 1 % of the frame per frame, across a blink.
    for (int i = 0; i < 10; ++i) {
        // Frames 6 and 7 are closed, 8 and 9 reopen, so the blink completes on the very last
        // frame.
        Shot shot{.openness = (i == 6 || i == 7) ? 0.1 : 0.3};
        // Each shot starts from the default box, so the offset does not add up: neighbouring boxes
        // differ by 0.01 and the last lies 0.09 from the first.
        shot.box.x += 0.01 * i;
        s.add(1, shot);
    }
    const Date end = play(track, s);
    EXPECT_EQ(track.length(), 10u);
    EXPECT_TRUE(track.blinked(end));
}

TEST(FaceTrackTest, OverlapOfBoxes) {
    const Rect a{0, 0, 1, 1};
    EXPECT_DOUBLE_EQ(FaceTrack::overlap(a, a), 1);
    // Shared area over the area of both together: 0.5 / (1 + 1 - 0.5) = 1/3.
    EXPECT_DOUBLE_EQ(FaceTrack::overlap(a, {0.5, 0, 1, 1}), 1.0 / 3);
    EXPECT_DOUBLE_EQ(FaceTrack::overlap(a, {2, 2, 1, 1}), 0);
    // Boxes that touch along an edge share no area.
    EXPECT_DOUBLE_EQ(FaceTrack::overlap(a, {1, 0, 1, 1}), 0);
}

}  // namespace
}  // namespace ojovela
