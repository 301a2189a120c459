#include "unlock/LockTriggers.h"
#include "base/DeviceWords.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Format.h"
#include "unlock/LockController.h"
#include "unlock/LockScan.h"

namespace ojovela {

namespace {

constexpr const char* lumbrelClickLine = ": clic en un control de Lumbrel (reconoce, no entra)";
constexpr const char* lumbrelReason = "control de Lumbrel";
constexpr const char* mediaKeyReason = "tecla de volumen, brillo o música";

}  // namespace

LockTriggers::LockTriggers(Parts p)
    : dispatcher_(p.dispatcher),
      main_(p.dispatcher.main()),
      log_(p.log),
      store_(p.store),
      prefs_(p.prefs),
      vault_(p.vault),
      probes_(p.probes),
      input_(p.input),
      scan_(p.scan),
      lockScreen_(p.lockScreen),
      onLock_(p.onLock) {
    state_.isLocked = p.probes.isScreenLocked();
    state_.lockedAt = now();
    state_.lastInputCheck = now();
}

void LockTriggers::handleScreenLocked() {
    if (state_.isLocked) return;
    log_.log(std::string(device::Computer) + " bloqueado");
    if (onLock_) onLock_();
    state_.isLocked = true;
    state_.lockedAt = now();
    scan_.lockBegan(probes_.sessionKeyDownCounter());
    state_.lastInputCheck = now();
}

void LockTriggers::handleScreenUnlocked() {
    if (!state_.isLocked) return;
    scan_.unlocked();
    state_.lidWasClosed = false;
    state_.lastUnlockAt = now();
    state_.isLocked = false;
    vault_.ensureLoaded();
    main_.after(unlockCleanupDelay, weakFactory_.bind([](LockTriggers& triggers) {
        if (!triggers.state_.isLocked) triggers.lockScreen_.release();
    }));
}

void LockTriggers::handleScreenWake() {
    log_.log(std::string("pantalla encendida (bloqueado = ") + boolText(state_.isLocked) + ")");
    if (!state_.isLocked) return;
    if (!state_.lidWasClosed || probes_.isLidClosed()) {
        watch("pantalla encendida");
        const double idle = idleSeconds();
        if (idle < wakeInputWindow) handleActivity(now() - idle, "pantalla encendida", idle);
        return;
    }
    // The lid was closed during this lock and is open now: opening it asks to get in.
    state_.lidWasClosed = false;
    requestEntry("tapa abierta", "pantalla encendida");
}

void LockTriggers::handleScreenSleep() {
    log_.log("pantalla apagada");
    if (probes_.isLidClosed()) state_.lidWasClosed = true;
    scan_.stopAndHide();
}

void LockTriggers::tick() {
    scan_.checkDeadlines();
    const bool locked = probes_.isScreenLocked();
    if (locked && !state_.isLocked) {
        handleScreenLocked();
    } else if (!locked && state_.isLocked) {
        handleScreenUnlocked();
    }
    if (!state_.isLocked) return;
    if (!state_.lidWasClosed && probes_.isDisplayAsleep() && probes_.isLidClosed())
        state_.lidWasClosed = true;

    const Point cursor = input_.pointerLocation().value_or(Point{0, 0});
    state_.cursorMoved = std::hypot(cursor.x - state_.lastCursor.x,
                                    cursor.y - state_.lastCursor.y) > cursorThreshold;
    state_.lastCursor = cursor;
    pollActivity();
}

double LockTriggers::idleSeconds() const {
    return std::min({probes_.hidIdleSeconds(),
                     probes_.secondsSinceAnyInput(EventSourceState::hidSystem),
                     probes_.secondsSinceAnyInput(EventSourceState::combinedSession)});
}

void LockTriggers::pollActivity() {
    const double idle = idleSeconds();
    const Date input = now() - idle;
    const Date previous = state_.lastInputCheck;
    state_.lastInputCheck = now();
    // An input since the last poll, and not the tail of the locking action itself.
    if (!(input > previous - pollSlack && input - state_.lockedAt > ignoreAfterLock)) return;
    // Our own typed keys are input too: none of them is the user's activity.
    if (scan_.state().typing || !(input > scan_.state().typingEndedAt)) return;
    if (probes_.isDisplayAsleep()) {
        if (now() - state_.loggedDarkWake > darkWakeLogInterval) {
            state_.loggedDarkWake = now();
            log_.log("actividad ignorada: pantalla apagada");
        }
        return;
    }
    handleActivity(input, "actividad", idle);
}

ActivityKind LockTriggers::classifyActivity(Date input, double idle) {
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
    if (state_.cursorMoved) return ActivityKind::movement;
    // A finger on the trackpad moves or rests without a recorded click.
    if (!(now() - input_.lastTouch() > touchHoldOff)) return ActivityKind::movement;
    // Input right at our own activity declaration is the system answering it, not the user.
    if (std::fabs(input - probes_.lastUserActivityDeclared()) > ownActivityWindow) {
        return ActivityKind::untrackedClick;
    }
    return ActivityKind::movement;
}

void LockTriggers::handleActivity(Date input, std::string_view label, double idle) {
    switch (classifyActivity(input, idle)) {
        case ActivityKind::movement:
            watch("movimiento");
            if (now() - state_.loggedMovement > movementLogInterval) {
                state_.loggedMovement = now();
                log_.log(std::string(label) +
                         ": movimiento del ratón o el trackpad (reconoce, no entra)");
            }
            break;
        case ActivityKind::key:
            requestEntry("tecla", label);
            break;
        case ActivityKind::click: {
            if (state_.pendingClick) break;
            const std::optional<Date> click = input_.lastClick();
            if (!click) break;
            state_.pendingClick = true;
            main_.after(clickCheckDelay,
                        weakFactory_.bind(
                            [time = *click, label = std::string(label)](LockTriggers& triggers) {
                                triggers.checkClick(time, label);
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
            if (press != state_.loggedMediaPress) {
                state_.loggedMediaPress = press;
                log_.log(std::string(label) + ": " + mediaKeyReason + " (reconoce, no entra)");
            }
            break;
        }
    }
}

// The click's target is known only once the routing tap has seen it, hence the short delay.
void LockTriggers::checkClick(Date click, const std::string& label) {
    state_.pendingClick = false;
    if (input_.clickTargetIsLumbrel(click)) {
        watch(lumbrelReason);
        log_.log(label + lumbrelClickLine);
    } else {
        requestEntry("clic", label);
    }
}

void LockTriggers::requestEntry(std::string_view what, std::string_view kind) {
    if (!state_.isLocked) return;
    if (coolingDown()) {
        // Once per cooldown, however many requests arrive.
        const Date cooldownUntil = scan_.state().cooldownUntil;
        if (state_.loggedCooldown != cooldownUntil) {
            state_.loggedCooldown = cooldownUntil;
            log_.log(std::string(kind) + " ignorada: pausa tras el último escaneo");
        }
        return;
    }
    if (scan_.state().wantsUnlock) return;
    log_.log(std::string(kind) + " con el " + device::computer +
             " bloqueado: " + std::string(what));
    if (!scan_.state().scanning) {
        scan_.startScan(false);
        if (!scan_.state().scanning) return;
    }
    scan_.wantEntry();
}

// A typing run, however long its lock screen's pace makes it, is a pause too: nothing new
// may start until it has ended.
bool LockTriggers::coolingDown() const {
    return scan_.state().typing || !(now() > scan_.state().cooldownUntil);
}

void LockTriggers::watch(std::string_view reason) {
    if (!state_.isLocked || coolingDown()) return;
    if (!store_.isEnrolled()) return;
    if (!prefs_.unlockEnabled() || probes_.isDisplayAsleep()) return;
    scan_.extendWatch();
    if (scan_.state().scanning) return;
    log_.log("reconociendo sin entrar (" + std::string(reason) + ")");
    scan_.startScan(false);
    if (reason == "movimiento") {
        dispatcher_.global(QoS::userInteractive).async([&probes = probes_] {
            probes.declareUserActivity();
        });
    }
}

void LockTriggers::handleSwipeUp() {
    if (state_.isLocked) {
        requestEntry("tres dedos hacia arriba", "gesto");
    } else {
        log_.log(std::string("gesto de tres dedos hacia arriba (") + device::Computer +
                 " desbloqueado: nada que hacer)");
    }
}

void LockTriggers::handleTrackpadTap() {
    if (!state_.isLocked) return;
    if (input_.clickHitsLumbrelWindow()) {
        watch(lumbrelReason);
        log_.log("toque sobre un control de Lumbrel (reconoce, no entra)");
    } else {
        requestEntry("toque o clic en el trackpad", "toque");
    }
}

}  // namespace ojovela
