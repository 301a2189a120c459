#pragma once

#include "base/Clock.h"
#include "base/Dispatch.h"
#include "base/Log.h"
#include "base/Paths.h"
#include "face/CaptureSystem.h"
#include "face/FaceEngine.h"
#include "overlay/LockScreenOverlay.h"
#include "overlay/OverlayPlatform.h"
#include "store/PreferencesDomain.h"
#include "unlock/ProcessActivityPort.h"
#include "unlock/input/DesktopPort.h"
#include "unlock/input/InputTapPort.h"
#include "unlock/input/TrackpadPort.h"
#include "unlock/lockstate/SessionEventsPort.h"
#include "unlock/lockstate/SystemStatePort.h"
#include "unlock/typing/KeyEventPoster.h"
#include "unlock/typing/KeyboardLayoutPort.h"
#include "unlock/typing/Sleeper.h"
#include "unlock/vault/AccountVerifier.h"
#include "unlock/vault/SecretStore.h"

namespace ojovela {

// The desktop session as the unlock side sees it.
struct SessionPorts {
    SystemStatePort& systemState;
    InputTapPort& inputTaps;
    TrackpadPort& trackpad;
    DesktopPort& desktop;
    KeyboardLayoutPort& keyboardLayouts;
    KeyEventPoster& keyPoster;
    SessionEventsPort& events;
    ControlNotificationPort& controlNotifications;
    ProcessActivityPort& processActivity;
    // What paces the typed key events, and the clock the typing times itself with.
    Sleeper& typingPauses;
    const Clock& typingClock;
};

// The overlay's windows and what lifts them above the lock screen.
struct OverlayPorts {
    OverlayPlatform& panels;
    LockScreenOverlay& lockScreen;
};

// Every port the core needs, picked once per process: the real adapters in the program, the
// scripted stand-ins in tests and benchmarks. Whoever made it owns what it refers to and keeps
// it alive longer than anything built from it.
struct Platform {
    Dispatcher& dispatcher;
    Log& log;
    Paths paths;
    PreferencesSystem& preferences;
    CaptureSystem& capture;
    // Comes with its own match profile, which the face store takes from it.
    FaceEngine& faceEngine;
    SessionPorts session;
    SecretStore& secrets;
    AccountVerifier& account;
    OverlayPorts overlay;

    const Clock& clock() const { return dispatcher.clock(); }
};

}  // namespace ojovela
