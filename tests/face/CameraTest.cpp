/*
 * Checks how a Camera turns start and stop wishes, device lists, permission answers and unplugging
 * into sessions, frames and log lines. Each test scripts a simulated capture system, calls the
 * camera and then lets a virtual dispatcher run the queued work, so nothing happens until settle()
 * or advance() is called. Results are read from two places: the recorded log, compared line by
 * line in order, and the counters in capture.stats(), which add up over the whole test. Because
 * take() empties the log, each check covers only what was logged since the previous one. Tests
 * that need frames let virtual time pass with advance().
 */
#include "face/Camera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/VirtualDispatcher.h"

namespace ojovela {
namespace {

using sim::ScriptedCaptureSystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Closes the log output of every start that succeeds, whether or not that start had to configure
// anything. The tests match it exactly, accents included.
const std::string onAndConfigured = "cámara: encendida = true, configurada = true";

// Member order matters: the camera is declared last and so destroyed first, while the dispatcher,
// log and capture system it was built on still exist.
class CameraTest : public ::testing::Test {
  protected:
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    ScriptedCaptureSystem capture{dispatcher};
    std::optional<Camera> camera;

    // Builds the camera on first use, so a test can script devices, permission or presets on the
    // capture system before any Camera exists.
    Camera& cam() {
        if (!camera) camera.emplace(dispatcher, log, capture);
        return *camera;
    }
    void settle() { dispatcher.runUntilIdle(); }
};

TEST_F(CameraTest, StartConfiguresOnceAndStartsTheSession) {
    cam().start();
    EXPECT_THAT(log.lines(), IsEmpty()) << "the work waits for the camera queue";
    settle();
    // The line naming the device appears only when a start configures the session, which is why
    // the second start below logs just the state line.
    EXPECT_THAT(log.take(), ElementsAre("cámara: usando Cámara integrada", onAndConfigured));
    EXPECT_TRUE(capture.running());

    // Again while running: the line is written again, nothing is reconfigured or restarted.
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre(onAndConfigured));
    const auto stats = capture.stats();
    EXPECT_EQ(stats.inputsOpened, 1);
    EXPECT_EQ(stats.sessionsStarted, 1);
    EXPECT_EQ(stats.preset, SessionPreset::hd1280x720);
    // An explicit false, not an empty optional: the camera did set mirroring here. Where mirroring
    // is unsupported, the value stays nullopt.
    EXPECT_EQ(stats.mirrored, false);

    cam().stop();
    settle();
    EXPECT_THAT(log.take(), ElementsAre("cámara: apagada"));
    EXPECT_FALSE(capture.running());
}

TEST_F(CameraTest, TheQueueFollowsTheLatestWish) {
    // Start then stop before the queue runs: the session never starts and nothing is logged.
    cam().start();
    cam().stop();
    settle();
    EXPECT_THAT(log.take(), IsEmpty());
    EXPECT_EQ(capture.stats().sessionsStarted, 0);

    // A stop on a session that never ran logs nothing either.
    cam().stop();
    settle();
    EXPECT_THAT(log.take(), IsEmpty());

    // Stop then start again before the queue runs: it keeps running, without "apagada".
    cam().start();
    settle();
    // Throws away the lines of the first start, so the check below sees only what the stop and
    // start pair produced.
    log.take();
    cam().stop();
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre(onAndConfigured));
    EXPECT_TRUE(capture.running());
    // The stop was overtaken before the queue ran, so it must not even interrupt the session
    // briefly. The running check alone would miss a quick stop and restart.
    EXPECT_EQ(capture.stats().sessionsStopped, 0);
}

TEST_F(CameraTest, PicksTheBuiltInThenTheExternalThenTheFirstDevice) {
    const auto builtIn = ScriptedCaptureSystem::builtIn("FaceTime HD");
    const auto usb = ScriptedCaptureSystem::external("Logitech C920");
    const auto usb2 = ScriptedCaptureSystem::external("Razer Kiyo");
    const auto phone = ScriptedCaptureSystem::continuity("iPhone de Ana");
    struct Case {
        std::vector<CaptureDevice> devices;
        std::optional<std::string> chosen;
    };
    // The kind of device comes before its place in the list: the built-in wins although the USB
    // camera is listed first, and a USB camera beats the phone listed ahead of it. Place decides
    // only within a kind, so usb is taken before usb2. The phone is used when nothing better is
    // there, and an empty list gives no device.
    const std::vector<Case> cases = {
        {{usb, builtIn, phone}, "FaceTime HD"},
        {{phone, usb, usb2}, "Logitech C920"},
        {{phone}, "iPhone de Ana"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto picked = Camera::pickDevice(c.devices);
        // Reduces the pick to its name, so that a missing device and an expected nullopt compare
        // equal.
        EXPECT_EQ(picked ? std::optional(picked->localizedName) : std::nullopt, c.chosen);
    }

    // The same preference seen through a real start: the phone is listed first, yet only the USB
    // camera is added as an input.
    capture.devices({phone, usb});
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre("cámara: usando Logitech C920", onAndConfigured));
    EXPECT_THAT(capture.stats().inputsAdded, ElementsAre("Logitech C920"));
}

// A loopback device shows whatever any member of the "video" group feeds it: never picked
// unless the user names it. An infrared camera only where there is no colour one.
TEST_F(CameraTest, VirtualDevicesOnlyWhenPickedByName) {
    const auto usb = ScriptedCaptureSystem::external("Logitech C920");
    const CaptureDevice loopback{"/dev/video9", CaptureDeviceType::virtualCamera,
                                 "Dummy video device"};
    const CaptureDevice infrared{"/dev/video2", CaptureDeviceType::infrared,
                                 "Integrated IR Camera"};
    struct Case {
        std::vector<CaptureDevice> devices;
        std::string chosen;
        std::optional<std::string> picked;
    };
    // A wished device is matched by its name or by its unique ID, and the wish overrides both the
    // ban on virtual cameras and the low rank of infrared ones. A wish that matches nothing falls
    // back to the automatic order, so the last case gives the USB camera and not nullopt.
    const std::vector<Case> cases = {
        {{loopback}, "", std::nullopt},
        {{infrared, loopback}, "", "Integrated IR Camera"},
        {{loopback, infrared, usb}, "", "Logitech C920"},
        {{loopback, usb}, "Dummy video device", "Dummy video device"},
        {{loopback, usb}, "/dev/video9", "Dummy video device"},
        {{infrared, usb}, "Integrated IR Camera", "Integrated IR Camera"},
        {{loopback, usb}, "Cámara que ya no está", "Logitech C920"},
    };
    for (const auto& c : cases) {
        const auto picked = Camera::pickDevice(c.devices, c.chosen);
        EXPECT_EQ(picked ? std::optional(picked->localizedName) : std::nullopt, c.picked)
            << c.chosen;
    }

    // With only a loopback device present, the start ends exactly as if no camera were connected.
    capture.devices({loopback});
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre("cámara: no se encontró ninguna",
                                        "cámara: encendida = false, configurada = false"));

    // Picked by name: used, and said at every start.
    const std::string virtualLine =
        "cámara: usando la cámara virtual Dummy video device, elegida en Ajustes";
    cam().choose("Dummy video device");
    cam().start();
    settle();
    // The warning about the virtual camera follows the state line. It belongs to the start and not
    // to the configuration, so it comes again after the stop and start below, where the device
    // line does not.
    EXPECT_THAT(log.take(),
                ElementsAre("cámara: usando Dummy video device", onAndConfigured, virtualLine));
    cam().stop();
    settle();
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre("cámara: apagada", onAndConfigured, virtualLine));

    // The choice withdrawn: the next start leaves the device on a fresh session.
    capture.devices({loopback, usb});
    // There is no stop before this start: the session on the loopback device is still running, and
    // the changed choice alone makes the camera configure again. No "apagada" is logged for the
    // switch.
    cam().choose("");
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre("cámara: usando Logitech C920", onAndConfigured));
    // The list of inputs keeps growing across sessions, so it shows both devices in the order they
    // were used.
    EXPECT_THAT(capture.stats().inputsAdded, ElementsAre("Dummy video device", "Logitech C920"));
}

// Three starts on one camera: no device, a device that will not open, and then success. Each
// failure must leave the camera unconfigured, or the next start would skip the configuration and
// never find the device.
TEST_F(CameraTest, AFailedConfigurationIsRetriedOnTheNextStart) {
    capture.devices({});
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre("cámara: no se encontró ninguna",
                                        "cámara: encendida = false, configurada = false"));

    const auto usb = ScriptedCaptureSystem::external("Logitech C920");
    // The failure is tied to this device's unique ID, and its text must reach the log unchanged
    // after the device name.
    capture.devices({usb}).failOpening(usb.uniqueID, "El dispositivo está ocupado.");
    cam().start();
    settle();
    EXPECT_THAT(log.take(),
                ElementsAre("cámara: no se pudo abrir Logitech C920: El dispositivo está ocupado.",
                            "cámara: encendida = false, configurada = false"));

    capture.clearFailures();
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre("cámara: usando Logitech C920", onAndConfigured));
}

TEST_F(CameraTest, FallsBackToTheHighPresetAndLeavesMirroringAloneWhenUnsupported) {
    capture.offers720p(false).mirroringSupported(false);
    cam().start();
    settle();
    EXPECT_EQ(capture.stats().preset, SessionPreset::high);
    // Empty means the camera never set mirroring, which differs from setting it to false as on a
    // connection that supports it.
    EXPECT_EQ(capture.stats().mirrored, std::nullopt);
}

TEST_F(CameraTest, PermissionIsAskedForWhenNotYetGranted) {
    struct Case {
        CameraAuthorization status;
        bool answer;
        std::vector<std::string> lines;
    };
    // The answer counts only while the status is undecided: denied and restricted stay refused
    // although the scripted answer is true.
    const std::vector<Case> cases = {
        {CameraAuthorization::notDetermined,
         true,
         {"cámara: usando Cámara integrada", onAndConfigured}},
        {CameraAuthorization::notDetermined, false, {"cámara: sin permiso"}},
        {CameraAuthorization::denied, true, {"cámara: sin permiso"}},
        {CameraAuthorization::restricted, true, {"cámara: sin permiso"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own dispatcher, log and capture system, so request counts start at
        // zero. The camera comes last and goes first.
        sim::VirtualDispatcher d;
        sim::RecordingLog l;
        ScriptedCaptureSystem system(d);
        system.authorization(c.status).answerAccessWith(c.answer);
        Camera camera(d, l, system);
        camera.start();
        d.runUntilIdle();
        EXPECT_EQ(l.lines(), c.lines);
        // One request in every case, including those already refused: the camera asks for access
        // and does not decide from the status alone.
        EXPECT_EQ(system.stats().accessRequests, 1);
    }
}

TEST_F(CameraTest, AfterARefusalEveryStartAsksAgainAndIsRefusedAtOnce) {
    capture.authorization(CameraAuthorization::notDetermined).answerAccessWith(false);
    cam().start();
    settle();
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre("cámara: sin permiso", "cámara: sin permiso"));
    // The refusal is not remembered by the camera as a reason to stop asking: two starts make two
    // requests and two log lines.
    EXPECT_EQ(capture.stats().accessRequests, 2);
    EXPECT_EQ(capture.stats().sessionsStarted, 0);
}

TEST_F(CameraTest, FramesReachOnFrameOnTheCameraQueueWhileRunning) {
    std::vector<std::uint64_t> seen;
    bool onQueue = true;
    cam().setOnFrame([&](const Frame& frame) {
        // Stays false once any frame has arrived off the camera queue, so a single stray delivery
        // fails the test.
        onQueue = onQueue && cam().queue().isCurrent();
        EXPECT_EQ(frame.width, 1280);
        EXPECT_EQ(frame.height, 720);
        seen.push_back(frame.sequence);
    });
    cam().start();
    dispatcher.advance(1.0);
    // One virtual second at the simulated rate of 30 frames per second.
    EXPECT_EQ(seen.size(), 30u);
    EXPECT_TRUE(onQueue);

    cam().stop();
    dispatcher.advance(1.0);
    EXPECT_EQ(seen.size(), 30u);
}

TEST_F(CameraTest, FramesWithoutAPictureOrWithoutACallbackAreDropped) {
    int frames = 0;
    cam().start();
    dispatcher.advance(0.5);  // no callback yet
    // Proves that the source was already delivering, so the missing calls come from the camera
    // dropping frames and not from a session that never ran.
    EXPECT_GT(capture.stats().framesDelivered, 0);
    cam().setOnFrame([&](const Frame&) { ++frames; });
    capture.frameSize(0, 0);
    dispatcher.advance(0.5);
    EXPECT_EQ(frames, 0);
    capture.frameSize(640, 480);
    dispatcher.advance(0.5);
    // Half a second at 30 frames per second gives 15. A higher number would mean that frames from
    // the first two phases had been kept and handed over late.
    EXPECT_EQ(frames, 15);
}

TEST_F(CameraTest, APreviewSeesEveryPictureJustBeforeTheOwner) {
    std::vector<std::string> order;
    cam().setOnFrame(
        [&](const Frame& f) { order.push_back("owner " + std::to_string(f.sequence)); });
    cam().setPreviewSink(
        [&](const Frame& f) { order.push_back("preview " + std::to_string(f.sequence)); });
    cam().start();
    // Long enough for at least one frame, which adds two entries: one from the preview and one
    // from the owner.
    dispatcher.advance(0.05);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0].substr(0, 8), "preview ");
    // "preview " is 8 characters long, so the rest is the sequence number. Finding it in the
    // owner's entry shows that both were given the same frame.
    EXPECT_EQ(order[1], "owner " + order[0].substr(8));

    capture.frameSize(0, 0);  // deliveries without a picture reach neither
    order.clear();
    dispatcher.advance(0.5);
    EXPECT_TRUE(order.empty());
}

TEST_F(CameraTest, DestroyingARunningCameraStopsItsSessionAndItsFrames) {
    int frames = 0;
    cam().setOnFrame([&](const Frame&) { ++frames; });
    cam().start();
    dispatcher.advance(0.5);
    // Empties the log before the destruction, so the "apagada" checked at the end can only come
    // from it.
    log.take();
    const int before = frames;
    camera.reset();
    dispatcher.advance(0.5);
    EXPECT_EQ(frames, before);
    EXPECT_FALSE(capture.running());
    EXPECT_THAT(log.take(), ElementsAre("cámara: apagada"));
}

TEST_F(CameraTest, ACameraUnpluggedDuringAScanServesItAgainWhenItComesBack) {
    const auto usb = ScriptedCaptureSystem::external("Logitech C920");
    capture.devices({usb});
    int frames = 0;
    cam().setOnFrame([&](const Frame&) { ++frames; });
    cam().start();
    dispatcher.advance(0.5);
    log.take();

    capture.unplug(usb.uniqueID);
    dispatcher.advance(0.5);
    // Read after the unplugging has been processed, since the count until then includes frames
    // from the working device.
    const int whileGone = frames;
    // Losing the device makes the camera look for another straight away. It finds none and reports
    // a failed configuration, but the owner's wish to run stays in force.
    EXPECT_THAT(log.take(), ElementsAre("cámara: no se encontró ninguna",
                                        "cámara: encendida = false, configurada = false"));
    dispatcher.advance(0.5);
    EXPECT_EQ(frames, whileGone);

    // Back, with no new start from the owner.
    capture.plug(usb);
    dispatcher.advance(0.5);
    EXPECT_THAT(log.take(), ElementsAre("cámara: usando Logitech C920", onAndConfigured));
    // The stream runs for the whole half second after the plug is handled: 0.5 s at 30 frames per
    // second is 15 more frames.
    EXPECT_EQ(frames, whileGone + 15);
    EXPECT_EQ(capture.stats().inputsOpened, 2) << "the failed stream is replaced";
}

TEST_F(CameraTest, ACameraGoneBetweenScansGivesWayToAnother) {
    const auto builtIn = ScriptedCaptureSystem::builtIn("Cámara integrada");
    const auto usb = ScriptedCaptureSystem::external("Logitech C920");
    capture.devices({usb, builtIn});
    cam().start();
    settle();
    cam().stop();
    settle();
    log.take();

    capture.unplug(builtIn.uniqueID);
    settle();
    // The device was configured but the session is stopped, so its loss is silent. The next start
    // must notice that it is gone and choose again instead of reusing the old configuration.
    EXPECT_THAT(log.take(), IsEmpty()) << "nobody wants frames";
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre("cámara: usando Logitech C920", onAndConfigured));
    EXPECT_TRUE(capture.running());
}

TEST_F(CameraTest, ABrokenStreamIsRestartedOnceUntilTheNextStart) {
    cam().start();
    settle();
    log.take();

    capture.breakStreams();
    settle();
    // Only the state line: the restart keeps the device and its configuration, so no device line
    // appears.
    EXPECT_THAT(log.take(), ElementsAre(onAndConfigured));
    EXPECT_TRUE(capture.running());
    // One session start from the owner and one from the automatic restart.
    EXPECT_EQ(capture.stats().sessionsStarted, 2);

    // Breaking again at once: no loop on a device that keeps failing.
    capture.breakStreams();
    settle();
    EXPECT_THAT(log.take(), IsEmpty());
    EXPECT_FALSE(capture.running());

    // A start from the owner renews the single automatic restart that the first break used up.
    cam().start();
    settle();
    EXPECT_THAT(log.take(), ElementsAre(onAndConfigured));
    EXPECT_TRUE(capture.running());
}

TEST_F(CameraTest, CamerasComingAndGoingWakeOnlyAnOwnerWaitingWithPermission) {
    const auto usb = ScriptedCaptureSystem::external("Logitech C920");
    struct Case {
        const char* what;
        CameraAuthorization status;
        bool wanted;
        bool destroyed;
        std::vector<std::string> lines;
    };
    // Only the first case meets every condition: wanted, permitted and still alive. Each other
    // case removes exactly one of them, and plugging in the camera must then change nothing.
    const std::vector<Case> cases = {
        {"waiting for a camera",
         CameraAuthorization::authorized,
         true,
         false,
         {"cámara: usando Logitech C920", onAndConfigured}},
        {"stopped", CameraAuthorization::authorized, false, false, {}},
        {"refused", CameraAuthorization::denied, true, false, {}},
        {"gone", CameraAuthorization::authorized, true, true, {}},
    };
    for (const auto& c : cases) {
        sim::VirtualDispatcher d;
        sim::RecordingLog l;
        ScriptedCaptureSystem system(d);
        // The false answer does not hinder the authorized cases, because a status already granted
        // outranks it.
        system.devices({}).authorization(c.status).answerAccessWith(false);
        std::optional<Camera> camera;
        camera.emplace(d, l, system);
        camera->start();
        if (!c.wanted) camera->stop();
        d.runUntilIdle();
        if (c.destroyed) camera.reset();
        d.runUntilIdle();
        // Drops the lines of the failed or refused start, so only what the plugged camera causes
        // is compared.
        l.take();

        system.plug(usb);
        d.runUntilIdle();
        EXPECT_EQ(l.lines(), c.lines) << c.what;
        EXPECT_EQ(system.running(), !c.lines.empty()) << c.what;
    }
}

}  // namespace
}  // namespace ojovela
