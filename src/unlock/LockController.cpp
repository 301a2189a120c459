#include "unlock/LockController.h"

#include <string>
#include <utility>

#include "base/Format.h"

namespace ojovela {

LockController::LockController(Collaborators c)
    : dispatcher_(c.dispatcher),
      main_(c.dispatcher.main()),
      log_(c.log),
      store_(c.store),
      vault_(c.vault),
      input_(c.input),
      keyMaps_(c.keyMaps),
      sessionEvents_(c.sessionEvents),
      keyPoster_(c.keyPoster),
      processActivity_(c.processActivity),
      capture_(c.capture),
      lockScreen_(c.lockScreen),
      auth_(c.dispatcher, c.log, c.capture, c.faceEngine, c.faceTiming, c.store),
      hud_(c.dispatcher.main(), c.overlay, lockScreen_),
      triggers_({.dispatcher = c.dispatcher,
                 .log = c.log,
                 .store = c.store,
                 .prefs = c.prefs,
                 .vault = c.vault,
                 .probes = c.probes,
                 .input = c.input,
                 .scan = scan_,
                 .lockScreen = lockScreen_,
                 .onLock = onLock}),
      scan_({.dispatcher = c.dispatcher,
             .log = c.log,
             .store = c.store,
             .prefs = c.prefs,
             .vault = c.vault,
             .probes = c.probes,
             .keyMaps = c.keyMaps,
             .typePassword = std::move(c.typePassword),
             .keyPoster = c.keyPoster,
             .auth = auth_,
             .hud = hud_,
             .lock = triggers_.state(),
             .didFinishScan = didFinishScan}) {}

// The authenticator stops its camera as it goes; queued work finds the controller gone.
LockController::~LockController() = default;

void LockController::start() {
    sessionConnection_ = sessionEvents_.observe(
        weakFactory_.bind([](LockController& controller, SessionEvent event) {
            controller.handleSessionEvent(event);
        }));
    activity_ = processActivity_.begin(activityReason);
    stateTimer_ = main_.repeating(tickPeriod, tickTolerance,
                                  weak([](LockController& controller) { controller.tick(); }));
    if (!triggers_.state().isLocked) vault_.ensureLoaded();
    keyMaps_.startWatching();
    input_.startEventTaps();
    input_.onThreeFingerSwipeUp =
        weak([](LockController& controller) { controller.handleSwipeUp(); });
    input_.onTap = weak([](LockController& controller) { controller.handleTrackpadTap(); });
    input_.startTrackpad();

    const bool trusted = keyPoster_.isTrusted(false);
    const bool camera = capture_.authorizationStatus() == CameraAuthorization::authorized;
    log_.log(std::string("Ojovela iniciado: registrado = ") + boolText(store_.isEnrolled()) +
             ", accesibilidad = " + boolText(trusted) + ", cámara = " + boolText(camera));
}

void LockController::handleSessionEvent(SessionEvent event) {
    switch (event) {
        case SessionEvent::screenLocked:
            // A scan is likely soon: the engine gets ready before the first key press.
            auth_.prepareEngine();
            handleScreenLocked();
            break;
        case SessionEvent::screenUnlocked:
            handleScreenUnlocked();
            break;
        case SessionEvent::displayDidSleep:
            handleScreenSleep();
            break;
        case SessionEvent::displayDidWake:
            handleScreenWake();
            break;
    }
}

}  // namespace ojovela
