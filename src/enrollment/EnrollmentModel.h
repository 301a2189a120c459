#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/Animation.h"
#include "base/Dispatch.h"
#include "base/Log.h"
#include "base/WeakPtr.h"
#include "face/Camera.h"
#include "face/CaptureSystem.h"
#include "face/FaceAnalyzer.h"
#include "face/FaceEngine.h"
#include "store/FaceStore.h"

namespace ojovela {

// Drives one enrollment: the user turns the head in a circle while a ring of ticks lights up
// in the directions shown, and prints are collected evenly over those directions. A face
// enrollment makes two scans that must agree; a glasses enrollment one scan that must agree
// with the enrolled face. Observable fields change on the main thread only.
class EnrollmentModel {
  public:
    enum class Mode { face, glasses };
    enum class Step { intro, scanning, firstDone, finished, failed };

    static constexpr int tickCount = 120;  // 3 degrees apart
    static constexpr double tickSpacing = 3;
    static constexpr int sectorCount = 12;  // of 30 degrees, plus the centre
    static constexpr int centreSector = -1;
    static constexpr int printsPerSector = 3;
    static constexpr double printInterval = 0.15;
    static constexpr int tiltBaselineFrames = 6;
    static constexpr double frontalTurn = 0.08;
    static constexpr double tiltScale = 2.2;
    static constexpr double centreMagnitude = 0.1;
    static constexpr double focusMagnitude = 0.12;
    static constexpr double focusHysteresis = 2;
    static constexpr double tickReach = 16;
    static constexpr double earlySeconds = 20;
    static constexpr double earlyProgress = 0.75;
    static constexpr int earlyPrints = 8;
    static constexpr double finishDelay = 0.6;

    using Ticks = std::array<bool, tickCount>;

    EnrollmentModel(Mode mode, Dispatcher& dispatcher, Log& log, CaptureSystem& capture,
                    FaceEngine& engine, FaceAnalyzer::Timing& timing, FaceStore& store);
    ~EnrollmentModel();
    EnrollmentModel(const EnrollmentModel&) = delete;
    EnrollmentModel& operator=(const EnrollmentModel&) = delete;

    // Main thread.
    void start();         // from the first scan, both scans emptied
    void continueScan();  // after `firstDone`
    void stop();          // ends frame processing; `step` stays
    // For tools that report on a scan: `kept` runs on the camera queue for every print kept,
    // with the scan's index and the direction sector (centreSector for the centre).
    void observePrints(std::function<void(int scan, int sector)> kept);

    Mode mode() const { return mode_; }
    // The camera the user picked for the lock screen (empty: automatic), so that the face is
    // enrolled with the camera that will look for it. Before `start`.
    void chooseCamera(std::string name);
    // At `failed`: the scans were fine but the store could not write its file.
    bool notSaved() const { return notSaved_; }
    Animated<Step> step{Step::intro};
    Animated<int> scanIndex{0};
    Animated<Ticks> ticks{Ticks{}};
    Animated<bool> faceInFrame{false};
    // Degrees (0 up, 90 right) the head points at; absent near the centre or out of frame.
    Animated<std::optional<double>> focus;

    double progress() const;
    Camera& camera() { return camera_; }

    // What one frame tells the main thread.
    struct FrameUpdate {
        bool inFrame = false;
        bool baselineFixed = false;
        double x = 0;
        double magnitude = 0;
        double angle = 0;
        double elapsed = 0;  // seconds since the scan began
        int prints = 0;      // kept in the current scan
    };

  private:
    struct Worker;

    void beginScan();
    void applyFrame(std::uint64_t generation, const FrameUpdate& update);
    void noFace(std::uint64_t generation);
    void completeScan();
    void finishScan();
    void finishFace(const FaceScan& first, const FaceScan& second, CameraKind kind);
    void finishGlasses(const FaceScan& scan, CameraKind kind);

    const Mode mode_;
    bool notSaved_ = false;
    MainQueue& main_;
    Log& log_;
    FaceStore& store_;
    bool completing_ = false;
    // Counts scans begun, so that updates from an earlier scan are ignored.
    std::uint64_t generation_ = 0;
    std::shared_ptr<Worker> worker_;
    Camera camera_;
    // Held weakly by work posted to the main queue.
    WeakPtrFactory<EnrollmentModel> weakFactory_{this};
};

}  // namespace ojovela
