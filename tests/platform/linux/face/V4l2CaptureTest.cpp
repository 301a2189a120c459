/*
 * Tests camera capture on three levels. Tables check the plain decisions: what kind a device is,
 * which mode to use, and whether a node is infrared. Temporary folders standing in for the device
 * and system trees check how nodes are found and why opening fails. Simulated nodes then run the
 * camera from discovery to stop. Discovery and camera work are queued on a virtual dispatcher, so
 * a test runs it until idle before reading the log, and taking the log empties it, so the next
 * check sees new lines only.
 */
#include "platform/linux/face/V4l2Capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <thread>

#include "face/Camera.h"
#include "platform/linux/face/FakeV4l2.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

using Mode = V4l2CaptureSystem::Mode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
constexpr auto yuyv = V4L2_PIX_FMT_YUYV;
constexpr auto mjpeg = V4L2_PIX_FMT_MJPEG;
constexpr auto grey = V4L2_PIX_FMT_GREY;
constexpr auto y16 = V4L2_PIX_FMT_Y16;
// The log line for a camera that is both running and set up; several tests expect it last after a
// start.
const std::string onAndConfigured = "cámara: encendida = true, configurada = true";

TEST(V4l2CaptureTest, ClassifiesDevicesSoThePreferenceHolds) {
    struct Case {
        const char* bus;
        const char* driver;
        const char* removable;
        CaptureDeviceType type;
    };
    // The two USB ports show that the removable attribute decides: only "fixed" counts as built
    // in, while "unknown" or an empty value means external. A virtual driver outweighs the bus,
    // since a platform bus otherwise means built in. With nothing known at all the type is
    // continuity.
    const std::vector<Case> cases = {
        {"usb-0000:00:14.0-5", "uvcvideo", "fixed", CaptureDeviceType::builtInWideAngle},
        {"usb-0000:00:14.0-2", "uvcvideo", "removable", CaptureDeviceType::external},
        {"usb-0000:00:14.0-2", "uvcvideo", "unknown", CaptureDeviceType::external},
        {"usb-0000:00:14.0-2", "uvcvideo", "", CaptureDeviceType::external},
        {"platform:fe801000.csi", "unicam", "", CaptureDeviceType::builtInWideAngle},
        {"PCI:0000:00:05.0", "ipu6", "", CaptureDeviceType::builtInWideAngle},
        {"platform:v4l2loopback-000", "v4l2 loopback", "", CaptureDeviceType::virtualCamera},
        {"platform:vivid-000", "vivid", "", CaptureDeviceType::virtualCamera},
        {"akvcam", "akvcam", "", CaptureDeviceType::virtualCamera},
        {"", "", "", CaptureDeviceType::continuity},
    };
    for (const auto& c : cases)
        EXPECT_EQ(V4l2CaptureSystem::classify(c.bus, c.driver, c.removable), c.type)
            << c.bus << " " << c.removable;
}

TEST(V4l2CaptureTest, ChoosesHdElseTheNearestHighSize) {
    struct Case {
        const char* what;
        std::vector<Mode> modes;
        bool want720p;
        Mode expected;
    };
    // Each mode is format, width, height and rate. Rates count up to 30, so 60 fps MJPEG does not
    // beat 30 fps YUYV, which needs no decoding. Small sizes lose to large ones even when closer:
    // 640×360 has a quarter of the pixels of 720p and 2560×1440 has four times as many, yet the
    // latter is chosen.
    const std::vector<Case> cases = {
        {"720p in both formats at full rate: YUYV needs no decoding",
         {{mjpeg, 1280, 720, 30}, {yuyv, 1280, 720, 30}, {yuyv, 640, 480, 30}},
         true,
         {yuyv, 1280, 720, 30}},
        {"slow YUYV at 720p: MJPEG",
         {{yuyv, 1280, 720, 10}, {mjpeg, 1280, 720, 30}, {yuyv, 1920, 1080, 5}},
         true,
         {mjpeg, 1280, 720, 30}},
        {"rates above 30 are worth no more",
         {{mjpeg, 1280, 720, 60}, {yuyv, 1280, 720, 30}},
         true,
         {yuyv, 1280, 720, 30}},
        {"no 720p: the nearest size",
         {{yuyv, 640, 480, 30},
          {mjpeg, 1920, 1080, 30},
          {mjpeg, 1024, 768, 30},
          {yuyv, 320, 240, 30}},
         true,
         {mjpeg, 1024, 768, 30}},
        {"only small sizes: the largest",
         {{yuyv, 320, 240, 30}, {yuyv, 160, 120, 30}},
         true,
         {yuyv, 320, 240, 30}},
        {"near sizes beat small ones even when farther",
         {{yuyv, 640, 360, 30}, {mjpeg, 2560, 1440, 30}},
         true,
         {mjpeg, 2560, 1440, 30}},
        {"the high preset takes the nearest size, even with 720p offered",
         {{yuyv, 1280, 720, 10}, {mjpeg, 1280, 720, 30}, {mjpeg, 1920, 1080, 30}},
         false,
         {mjpeg, 1280, 720, 30}},
    };
    for (const auto& c : cases) {
        const auto chosen = V4l2CaptureSystem::chooseMode(c.modes, c.want720p);
        ASSERT_TRUE(chosen) << c.what;
        EXPECT_EQ(chosen->fourcc, c.expected.fourcc) << c.what;
        EXPECT_EQ(chosen->width, c.expected.width) << c.what;
        EXPECT_EQ(chosen->height, c.expected.height) << c.what;
    }
    // Without modes there is no choice, not a default one.
    EXPECT_FALSE(V4l2CaptureSystem::chooseMode({}, true));
}

class V4l2DevicesTest : public ::testing::Test {
  protected:
    test::TempDir dev, sys;
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    // Looks for nodes in the two temporary folders instead of the machine's own, so real cameras
    // do not affect these tests.
    V4l2CaptureSystem capture{dispatcher, log, dev.path(), sys.path()};
};

TEST_F(V4l2DevicesTest, NoCameraMeansNothingToRefuseAndNothingToUse) {
    dispatcher.runUntilIdle();  // the first discovery
    EXPECT_TRUE(capture.devices().empty());
    EXPECT_EQ(capture.authorizationStatus(), CameraAuthorization::authorized);
    // Starts empty so that a callback that never ran differs from one that refused. Discovery is
    // already done, so the answer must arrive inside the call.
    std::optional<bool> answer;
    capture.requestAccess([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, true);

    // The camera reports it as it would on a machine without one.
    Camera camera(dispatcher, log, capture);
    // With no device, starting ends in two log lines and a camera that is neither on nor
    // configured.
    camera.start();
    dispatcher.runUntilIdle();
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"cámara: no se encontró ninguna",
                                        "cámara: encendida = false, configurada = false"}));
}

TEST_F(V4l2DevicesTest, NodesThatAreNotCamerasAreLeftOut) {
    // A described node whose device file is missing, and one that is a plain file.
    test::writeFile(sys / "video0/name", "Integrated Camera\n");
    // This one has both a description and a device file, but a plain file does not answer video
    // requests. The media0 entry fails already by its name.
    test::writeFile(sys / "video1/name", "Other\n");
    test::writeFile(dev / "video1", "not a device");
    test::writeFile(sys / "media0/name", "not video\n");
    // The dispatcher has not run since the files were written, so this call has to look at the
    // folders itself.
    EXPECT_TRUE(capture.devices().empty());
}

// Names that are not "video" and a number are no nodes; asking about them must answer, not
// throw (the camera's answers are declared not to).
TEST_F(V4l2DevicesTest, NodeNamesWithoutANumberAreSkipped) {
    // No digits, a letter where the number belongs, and twenty nines, which is more than a 64-bit
    // integer can hold.
    for (const char* name : {"video", "videox", "video99999999999999999999"}) {
        test::writeFile(sys / name / "name", "Odd\n");
    }
    EXPECT_TRUE(capture.devices().empty());
    // Known without running the dispatcher: the listing just above counts as a discovery, and one
    // that finds no nodes leaves nothing to refuse.
    EXPECT_EQ(capture.authorizationStatus(), CameraAuthorization::authorized);
}

TEST_F(V4l2DevicesTest, OpeningExplainsWhyItFailed) {
    test::writeFile(dev / "video3", "not a device");
    struct Case {
        std::string node;
        std::string description;
    };
    // video9 does not exist, video3 exists but is a plain file; the two failures must be told
    // apart.
    const std::vector<Case> cases = {
        {(dev / "video9").string(), "la cámara ya no está conectada"},
        {(dev / "video3").string(), "no es una cámara que dé vídeo"},
    };
    for (const auto& c : cases) {
        const auto result = capture.open({c.node, CaptureDeviceType::external, "Cámara"}, {});
        EXPECT_EQ(result.stream, nullptr) << c.node;
        EXPECT_EQ(result.errorDescription, c.description) << c.node;
    }
}

TEST(V4l2CaptureTest, TellsInfraredNodesByTheirFormatsOrTheirName) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> formats;
        bool infrared;
    };
    // By format, a node is infrared when it offers nothing but grey; one colour format beside it
    // is enough to make it a colour camera. By name, IR counts only as a word of its own, so
    // MIRROR and Irwin do not match, and a matching name wins even over colour formats. An empty
    // format list proves nothing and must not count as all grey.
    const std::vector<Case> cases = {
        {"Integrated Camera", {grey}, true},
        {"Integrated Camera", {grey, y16}, true},
        {"Integrated Camera", {grey, yuyv}, false},
        {"Integrated IR Camera", {yuyv}, true},
        {"IR", {yuyv, mjpeg}, true},
        {"Cámara infrarroja", {yuyv}, true},
        {"MIRROR Cam", {yuyv}, false},
        {"Irwin HD", {yuyv}, false},
        {"USB Camera", {}, false},  // formats unknown without access
    };
    for (const auto& c : cases)
        EXPECT_EQ(V4l2CaptureSystem::isInfrared(c.name, c.formats), c.infrared) << c.name;
}

// The camera layer on simulated nodes, with virtual time for the queues. The nodes and the log
// outlive the dispatcher, whose dropped tasks may still own a camera's stream.
struct FakeRig {
    test::TempDir dev, sys;
    // Built on the two folders' paths, so it has to come after them.
    FakeV4l2 io{dev.path(), sys.path()};
    sim::RecordingLog log;
    sim::VirtualDispatcher dispatcher;
    // Declared last because it uses all the members above; it is therefore also the first to be
    // destroyed.
    V4l2CaptureSystem capture{dispatcher, log, dev.path(), sys.path(), io};
};

using Node = FakeV4l2::Node;
const std::string fixedPort = "usb-0000:00:14.0-5";
const std::string removablePort = "usb-0000:00:14.0-2";

// A plain external colour camera unless told otherwise: removable port, YUYV, and no stable link.
Node node(std::string card, std::string bus = removablePort,
          std::vector<std::uint32_t> formats = {yuyv}, std::string byId = "") {
    Node n;
    n.card = std::move(card);
    n.bus = std::move(bus);
    n.formats = std::move(formats);
    n.byId = std::move(byId);
    return n;
}

TEST(V4l2FakeDevicesTest, AColourCameraWinsOverAnInfraredNodeListedFirst) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Node>> nodes;
        std::string chosen;  // node
    };
    // In the first case name and port are equal, so the grey format alone separates the nodes. The
    // third sets the two preferences against each other: being infrared weighs more than being
    // built in. The last makes sure that a colour camera listed first is not moved.
    const std::vector<Case> cases = {
        {"infrared by format first, same name",
         {{"video0", node("Integrated Camera", fixedPort, {grey})},
          {"video2", node("Integrated Camera", fixedPort)}},
         "video2"},
        {"infrared by name, offering YUYV",
         {{"video0", node("Integrated IR Camera", fixedPort)},
          {"video2", node("Integrated RGB Camera", fixedPort)}},
         "video2"},
        {"a colour external camera beats a built-in infrared one",
         {{"video0", node("IR Camera", "platform:ir")}, {"video2", node("C920")}},
         "video2"},
        {"an infrared node alone is still used",
         {{"video0", node("IR Camera", "platform:ir")}},
         "video0"},
        {"colour listed first stays first",
         {{"video0", node("Integrated Camera", fixedPort)},
          {"video2", node("Integrated Camera", fixedPort, {y16})}},
         "video0"},
    };
    for (const auto& c : cases) {
        FakeRig rig;
        for (const auto& [node, desc] : c.nodes) rig.io.plug(node, desc);
        // Goes through the real listing and the real choice together, so the order of the list and
        // the ranking have to fit each other.
        const auto picked = Camera::pickDevice(rig.capture.devices());
        ASSERT_TRUE(picked) << c.what;
        // A node without a stable link is identified by its device path.
        EXPECT_EQ(picked->uniqueID, (rig.dev / c.chosen).string()) << c.what;
    }
}

TEST(V4l2FakeDevicesTest, AuthorisationComesFromTheLatestDiscovery) {
    struct Case {
        const char* what;
        std::vector<bool> accessible;  // one node each
        CameraAuthorization status;
    };
    // A single node that opens is enough for authorized; denied needs nodes that exist and all
    // refuse.
    const std::vector<Case> cases = {
        {"no camera: nothing to refuse", {}, CameraAuthorization::authorized},
        {"no node opens", {false, false}, CameraAuthorization::denied},
        {"one node opens", {false, true}, CameraAuthorization::authorized},
    };
    for (const auto& c : cases) {
        FakeRig rig;
        for (std::size_t i = 0; i < c.accessible.size(); ++i) {
            auto desc = node("Cámara USB");
            // The node stays listed but cannot be opened, as for a user without rights to the
            // device.
            desc.accessible = c.accessible[i];
            rig.io.plug("video" + std::to_string(i), desc);
        }
        // Asked before the first discovery has run: not known yet, and the answer waits.
        EXPECT_EQ(rig.capture.authorizationStatus(), CameraAuthorization::notDetermined) << c.what;
        std::vector<bool> answers;
        // The callback is kept until discovery ends. Answering now would mean guessing, or
        // touching the devices on the caller's thread.
        rig.capture.requestAccess([&](bool granted) { answers.push_back(granted); });
        EXPECT_THAT(answers, IsEmpty()) << c.what;
        rig.dispatcher.runUntilIdle();
        const bool granted = c.status == CameraAuthorization::authorized;
        EXPECT_THAT(answers, ElementsAre(granted)) << c.what;
        EXPECT_EQ(rig.capture.authorizationStatus(), c.status) << c.what;
        // Once known, the answer comes at once.
        rig.capture.requestAccess([&](bool granted) { answers.push_back(granted); });
        // The dispatcher has not run since the second request, so the second answer can only have
        // come from within the call.
        EXPECT_THAT(answers, ElementsAre(granted, granted)) << c.what;
    }
}

TEST(V4l2FakeDevicesTest, StartDoesNoDeviceWorkOnTheCallingThread) {
    FakeRig rig;
    rig.io.plug("video0", node("Logitech C920"));
    const auto here = std::this_thread::get_id();
    // Optional, so that the test can destroy the camera itself while the dispatcher is still there
    // to run what that leaves queued.
    std::optional<Camera> camera;
    camera.emplace(rig.dispatcher, rig.log, rig.capture);
    camera->start();
    // Counted from the moment the rig was built, so a device call in the layer's constructor would
    // show up too.
    EXPECT_EQ(rig.io.callsOn(here), 0) << "creating the layer and the camera and starting it";
    EXPECT_THAT(rig.log.lines(), IsEmpty());

    // The queues (run here by the virtual dispatcher) do the work.
    rig.dispatcher.runUntilIdle();
    EXPECT_THAT(rig.log.take(), ElementsAre("cámara: usando Logitech C920", onAndConfigured));
    camera->stop();
    rig.dispatcher.runUntilIdle();
    // Drops the lines written by stopping, so that the next check sees only the second start.
    rig.log.take();

    // Later starts answer from the kept discovery.
    const int before = rig.io.callsOn(here);
    camera->start();
    // Must be checked before the dispatcher runs, as the queued start may well use the device.
    EXPECT_EQ(rig.io.callsOn(here), before);
    rig.dispatcher.runUntilIdle();
    // No "usando" line this time: the device chosen by the first start is kept.
    EXPECT_THAT(rig.log.take(), ElementsAre(onAndConfigured));
    camera.reset();
    rig.dispatcher.runUntilIdle();
}

TEST(V4l2FakeDevicesTest, ACameraReplugguedBetweenScansIsFoundAgain) {
    // Unplugged while stopped and back under another node number, as after a suspend.
    struct Case {
        const char* what;
        std::string byId;
        std::vector<std::string> lines;
    };
    const std::string link = "usb-Logitech_C920_8A3B-video-index0";
    // The link stays the same across node numbers, so the camera is opened again under its old
    // identity. Without one the identity is video0, which no longer exists: the start fails first,
    // then a new listing finds video2. Both ways must end with the camera running.
    const std::vector<Case> cases = {
        {"a stable link: the same device is opened afresh",
         link,
         {"cámara: se volvió a abrir Logitech C920", onAndConfigured}},
        {"only a node number: the old one is gone, so the devices are listed again",
         "",
         {"cámara: no se pudo encender Logitech C920: la cámara ya no está conectada",
          "cámara: usando Logitech C920", onAndConfigured}},
    };
    for (const auto& c : cases) {
        FakeRig rig;
        rig.io.plug("video0", node("Logitech C920", removablePort, {yuyv}, c.byId));
        Camera camera(rig.dispatcher, rig.log, rig.capture);
        camera.start();
        rig.dispatcher.runUntilIdle();
        camera.stop();
        rig.dispatcher.runUntilIdle();
        EXPECT_THAT(rig.log.take(),
                    ElementsAre("cámara: usando Logitech C920", onAndConfigured, "cámara: apagada"))
            << c.what;

        rig.io.unplug("video0");
        // The same card, port and link come back as video2; only the node number differs.
        rig.io.plug("video2", node("Logitech C920", removablePort, {yuyv}, c.byId));
        camera.start();
        rig.dispatcher.runUntilIdle();
        // Compares the whole log in order, so an extra attempt or a repeated line would fail as
        // well.
        EXPECT_EQ(rig.log.take(), c.lines) << c.what;
        // The log names only the card, so this confirms that the new node was really opened.
        EXPECT_EQ(rig.io.opensOf("video2") > 0, true) << c.what;
        camera.stop();
        rig.dispatcher.runUntilIdle();
    }
}

}  // namespace
}  // namespace ojovela::linux_platform
