#pragma once

#include <filesystem>
#include <memory>

#include "platform/sim/MemoryPreferences.h"
#include "platform/sim/MemorySecretStore.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/ScriptedFaceEngine.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimOverlay.h"
#include "platform/sim/SimSession.h"
#include "platform/sim/SimSystemState.h"
#include "shell/Platform.h"

namespace ojovela::sim {

// Every port as a scripted stand-in, on the caller's dispatcher and log (a virtual dispatcher
// in tests and benchmarks, real threads where a test needs them). The stand-ins keep their
// own defaults; the caller steers them directly and hands `platform()` to the core.
class SimPlatform {
  public:
    // Every place on disk lies under `home`.
    SimPlatform(Dispatcher& dispatcher, Log& log, std::filesystem::path home,
                MatchProfile profile = MatchProfile::original());
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    Platform platform();

    Dispatcher& dispatcher;
    Log& log;
    const Paths paths;
    MemoryPreferencesSystem preferences;
    ScriptedCaptureSystem capture;
    ScriptedFaceEngine engine;
    SimSystemState state;
    SimInputTaps taps;
    SimTrackpad trackpad;
    SimDesktop desktop;
    SimKeyboardLayouts layouts;
    RecordingKeyPoster poster;
    // Also the typing's clock, so that a typing run sees the pauses it asked for.
    RecordingSleeper sleeper;
    SimSessionEvents session;
    SimControlNotifications control;
    RecordingProcessActivity activity;
    MemorySecretStore secrets;
    SimAccount account;
    SimOverlayPlatform overlay;
    SimLockScreenOverlay lockScreen;
};

// The scripted platform, with the engine's prints judged by `profile`.
std::unique_ptr<SimPlatform> makePlatform(Dispatcher& dispatcher, Log& log,
                                          std::filesystem::path home,
                                          MatchProfile profile = MatchProfile::original());

}  // namespace ojovela::sim
