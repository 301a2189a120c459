#include "unlock/LockController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Format.h"

namespace ojovela {

namespace {

constexpr const char* lumbrelClickLine = ": clic en un control de Lumbrel (reconoce, no entra)";
constexpr const char* lumbrelReason = "control de Lumbrel";
constexpr const char* mediaKeyReason = "tecla de volumen, brillo o música";

}  // namespace

LockController::LockController(Collaborators c)
    : dispatcher_(c.dispatcher),
      main_(c.dispatcher.main()),
      log_(c.log),
      store_(c.store),
      prefs_(c.prefs),
      vault_(c.vault),
      probes_(c.probes),
      input_(c.input),
      keyMaps_(c.keyMaps),
      typePassword_(std::move(c.typePassword)),
      sessionEvents_(c.sessionEvents),
      keyPoster_(c.keyPoster),
      processActivity_(c.processActivity),
      capture_(c.capture),
      space_(c.spaces, c.systemLog, [this] { return isLocked; }),
      auth(c.dispatcher, c.log, c.capture, c.faceEngine, c.faceTiming, c.store),
      hud(c.dispatcher.main(), c.overlay, space_),
      isLocked(c.probes.isScreenLocked()),
      lockedAt(c.dispatcher.now()),
      scanStartedAt(c.dispatcher.now()),
      lastInputCheck(c.dispatcher.now()) {}

// The authenticator stops its camera as it goes; queued work finds the controller gone.
LockController::~LockController() = default;

void LockController::start() {
    sessionConnection_ = sessionEvents_.observe(
        weakFactory_.bind([](LockController& controller, SessionEvent event) {
            controller.handleSessionEvent(event);
        }));
    activity = processActivity_.begin(activityReason);
    stateTimer = main_.repeating(tickPeriod, tickTolerance,
                                 weak([](LockController& controller) { controller.tick(); }));
    if (!isLocked) vault_.ensureLoaded();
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

void LockController::handleScreenLocked() {
    if (isLocked) return;
    log_.log("Mac bloqueado");
    if (onLock) onLock();
    isLocked = true;
    lockedAt = now();
    cooldownUntil = Date::distantPast();
    keyBaseline = probes_.sessionKeyDownCounter();
    typedThisLock = false;
    lastInputCheck = now();
}

void LockController::handleScreenUnlocked() {
    if (!isLocked) return;
    unlockLine();
    if (scanning) {
        stopScan();
        hud.hideAfter(0);
    }
    learnNearMiss();
    rejectedTypings = 0;
    lidWasClosed = false;
    lastUnlockAt = now();
    isLocked = false;
    vault_.ensureLoaded();
    main_.after(unlockCleanupDelay, weak([](LockController& controller) {
                    if (!controller.isLocked) controller.space_.release();
                }));
}

void LockController::handleScreenWake() {
    log_.log(std::string("pantalla encendida (bloqueado = ") + boolText(isLocked) + ")");
    if (!isLocked) return;
    if (!lidWasClosed || probes_.isLidClosed()) {
        watch("pantalla encendida");
        const double idle = idleSeconds();
        if (idle < wakeInputWindow) handleActivity(now() - idle, "pantalla encendida", idle);
        return;
    }
    // The lid was closed during this lock and is open now: opening it asks to get in.
    lidWasClosed = false;
    requestEntry("tapa abierta", "pantalla encendida");
}

void LockController::handleScreenSleep() {
    log_.log("pantalla apagada");
    if (probes_.isLidClosed()) lidWasClosed = true;
    if (scanning) {
        stopScan();
        hud.hideAfter(0);
    }
}

void LockController::tick() {
    checkScanDeadlines();
    const bool locked = probes_.isScreenLocked();
    if (locked && !isLocked) {
        handleScreenLocked();
    } else if (!locked && isLocked) {
        handleScreenUnlocked();
    }
    if (!isLocked) return;
    if (!lidWasClosed && probes_.isDisplayAsleep() && probes_.isLidClosed()) lidWasClosed = true;

    const Point cursor = input_.pointerLocation().value_or(Point{0, 0});
    cursorMoved = std::hypot(cursor.x - lastCursor.x, cursor.y - lastCursor.y) > cursorThreshold;
    lastCursor = cursor;
    pollActivity();
}

double LockController::idleSeconds() const {
    return std::min({probes_.hidIdleSeconds(),
                     probes_.secondsSinceAnyInput(EventSourceState::hidSystem),
                     probes_.secondsSinceAnyInput(EventSourceState::combinedSession)});
}

void LockController::pollActivity() {
    const double idle = idleSeconds();
    const Date input = now() - idle;
    const Date previous = lastInputCheck;
    lastInputCheck = now();
    // An input since the last poll, and not the tail of the locking action itself.
    if (!(input > previous - pollSlack && input - lockedAt > ignoreAfterLock)) return;
    if (probes_.isDisplayAsleep()) {
        if (now() - loggedDarkWake > darkWakeLogInterval) {
            loggedDarkWake = now();
            log_.log("actividad ignorada: pantalla apagada");
        }
        return;
    }
    handleActivity(input, "actividad", idle);
}

ActivityKind LockController::classifyActivity(Date input, double idle) {
    if (input_.lastActivityWasMediaKey(idle)) return ActivityKind::mediaKey;
    if (const auto click = input_.lastClick(); click && *click > input - inputMatchWindow) {
        return ActivityKind::click;
    }
    if (const auto key = input_.lastKeyDown(); key && *key > input - inputMatchWindow) {
        return ActivityKind::key;
    }
    const double keyAge = std::min(
        probes_.secondsSinceLastEvent(EventSourceState::combinedSession, InputEventType::keyDown),
        probes_.secondsSinceLastEvent(EventSourceState::hidSystem, InputEventType::keyDown));
    if (idle + inputMatchWindow > keyAge) return ActivityKind::key;
    if (cursorMoved) return ActivityKind::movement;
    // A finger on the trackpad moves or rests without a recorded click.
    if (!(now() - input_.lastTouch() > touchHoldOff)) return ActivityKind::movement;
    // Input right at our own activity declaration is the system answering it, not the user.
    if (std::fabs(input - probes_.lastUserActivityDeclared()) > ownActivityWindow) {
        return ActivityKind::untrackedClick;
    }
    return ActivityKind::movement;
}

void LockController::handleActivity(Date input, std::string_view label, double idle) {
    switch (classifyActivity(input, idle)) {
        case ActivityKind::movement:
            watch("movimiento");
            if (now() - loggedMovement > movementLogInterval) {
                loggedMovement = now();
                log_.log(std::string(label) +
                         ": movimiento del ratón o el trackpad (reconoce, no entra)");
            }
            break;
        case ActivityKind::key:
            requestEntry("tecla", label);
            break;
        case ActivityKind::click: {
            if (pendingClick) break;
            const std::optional<Date> click = input_.lastClick();
            if (!click) break;
            pendingClick = true;
            main_.after(
                clickCheckDelay,
                weak([time = *click, label = std::string(label)](LockController& controller) {
                    controller.checkClick(time, label);
                }));
            break;
        }
        case ActivityKind::untrackedClick:
            if (input_.clickHitsLumbrelWindow()) {
                watch(lumbrelReason);
                log_.log(std::string(label) + lumbrelClickLine);
            } else {
                requestEntry("clic del ratón", label);
            }
            break;
        case ActivityKind::mediaKey: {
            watch(mediaKeyReason);
            const std::optional<Date> press = input_.lastMediaKey();
            if (!press) break;
            if (press != loggedMediaPress) {
                loggedMediaPress = press;
                log_.log(std::string(label) + ": " + mediaKeyReason + " (reconoce, no entra)");
            }
            break;
        }
    }
}

// The click's target is known only once the routing tap has seen it, hence the short delay.
void LockController::checkClick(Date click, const std::string& label) {
    pendingClick = false;
    if (input_.clickTargetIsLumbrel(click)) {
        watch(lumbrelReason);
        log_.log(label + lumbrelClickLine);
    } else {
        requestEntry("clic", label);
    }
}

void LockController::requestEntry(std::string_view what, std::string_view kind) {
    if (!isLocked) return;
    if (!(now() > cooldownUntil)) {
        // Once per cooldown, however many requests arrive.
        if (loggedCooldown != cooldownUntil) {
            loggedCooldown = cooldownUntil;
            log_.log(std::string(kind) + " ignorada: pausa tras el último escaneo");
        }
        return;
    }
    if (wantsUnlock) return;
    log_.log(std::string(kind) + " con el Mac bloqueado: " + std::string(what));
    if (!scanning) {
        startScan(false);
        if (!scanning) return;
    }
    wantsUnlock = true;
    intentDeadline = now() + entryWindow;
    if (recognizedAt && now() - *recognizedAt < instantEntry) {
        log_.log("ya te había reconocido (hace " + fixed2(now() - *recognizedAt) +
                 " s): entra al instante");
        enter();
    }
}

void LockController::watch(std::string_view reason) {
    if (!isLocked || !(now() > cooldownUntil)) return;
    if (!store_.isEnrolled()) return;
    if (!prefs_.unlockEnabled() || probes_.isDisplayAsleep()) return;
    watchUntil = now() + watchWindow;
    if (scanning) return;
    log_.log("reconociendo sin entrar (" + std::string(reason) + ")");
    startScan(false);
    if (reason == "movimiento") {
        dispatcher_.global(QoS::userInteractive).async([&probes = probes_] {
            probes.declareUserActivity();
        });
    }
}

void LockController::handleSwipeUp() {
    if (isLocked) {
        requestEntry("tres dedos hacia arriba", "gesto");
    } else {
        log_.log("gesto de tres dedos hacia arriba (Mac desbloqueado: nada que hacer)");
    }
}

void LockController::handleTrackpadTap() {
    if (!isLocked) return;
    if (input_.clickHitsLumbrelWindow()) {
        watch(lumbrelReason);
        log_.log("toque sobre un control de Lumbrel (reconoce, no entra)");
    } else {
        requestEntry("toque o clic en el trackpad", "toque");
    }
}

}  // namespace ojovela
