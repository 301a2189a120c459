// The scan half of the lock controller: readings, the decision, typing, its check and
// learning.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/Format.h"
#include "unlock/LockController.h"

namespace ojovela {

namespace {

constexpr const char* waitingSuffix = " (esperando una acción para entrar)";

}  // namespace

float LockController::learningLimit() const {
    return std::min(store_.profile().learnLimit, learningThresholdFactor * store_.threshold());
}

void LockController::startScan(bool test) {
    if (scanning) return;
    if (!store_.isEnrolled()) {
        log_.log("escaneo omitido: no hay cara registrada");
        return;
    }
    if (!test && !(isLocked && prefs_.unlockEnabled())) {
        log_.log(std::string("escaneo omitido: bloqueado = ") + boolText(isLocked) +
                 ", desbloqueo activado = " + boolText(prefs_.unlockEnabled()));
        return;
    }
    log_.log(std::string("escaneo iniciado (prueba = ") + boolText(test) + ")");
    scanStartedAt = now();
    wantsUnlock = false;
    recognizedAt.reset();
    blinkExtended = false;
    scanBest.reset();
    sawFace = false;
    waitingForBlink = false;
    scanning = true;
    dryRun = test;
    streak = 0;
    ++scanID;
    hud.show(isLocked);
    auth.onReading = [owner = std::weak_ptr<LockController*>(self_)](const Reading& reading) {
        if (auto strong = owner.lock()) (*strong)->handleReading(reading);
    };
    auth.start();
}

void LockController::stopScan() {
    scanning = false;
    wantsUnlock = false;
    recognizedAt.reset();
    auth.stop();
    if (didFinishScan) didFinishScan();
}

void LockController::handleReading(const Reading& r) {
    if (!scanning) return;
    if (now() - lastLoggedReading > readingLogInterval) {
        lastLoggedReading = now();
        log_.log(std::string("lectura: cara = ") + boolText(r.face) +
                 ", diferencia = " + (r.distance ? fixed3(*r.distance) : std::string("—")) + " / " +
                 fixed3(store_.threshold()) + ", atención = " + boolText(r.attentive) + " [" +
                 r.detail + "]");
    }
    const bool attentionOK = !prefs_.requireAttention() || r.attentive;
    if (r.distance && r.print && attentionOK &&
        (scanBest ? *r.distance < scanBest->distance : std::isfinite(*r.distance))) {
        scanBest = View{*r.print, *r.distance};
    }
    if (r.face) {
        // The first face of a real scan wakes the display and resets the idle timer.
        if (!sawFace && isLocked && !dryRun &&
            now() - probes_.lastUserActivityDeclared() > activityRedeclaration) {
            dispatcher_.global(QoS::userInteractive).async([&probes = probes_] {
                probes.declareUserActivity();
            });
        }
        sawFace = true;
        streak = attentionOK && r.match ? streak + 1 : 0;
    }
    if (streak < qualifyingReadings) return;
    if (prefs_.requireBlink() && !r.blinked) {
        waitingForBlink = true;
        hud.model().label = "Parpadea";
        return;
    }
    if (!recognizedAt) {
        log_.log("reconocido en " + fixed2(now() - scanStartedAt) + " s" +
                 (wantsUnlock ? "" : waitingSuffix));
    }
    recognizedAt = now();
    if (wantsUnlock) {
        enter();
        return;
    }
    // A watch: the success glyph tells the user they are recognised; an entry request soon
    // after enters at once.
    HUDModel& model = hud.model();
    if (model.state.get() != GlyphState::success) {
        model.state = GlyphState::success;
        model.label = "Toca para entrar";
    }
}

void LockController::checkScanDeadlines() {
    if (!scanning) return;
    if (wantsUnlock) {
        if (!(now() > intentDeadline)) return;
        if (waitingForBlink && !blinkExtended) {
            blinkExtended = true;
            intentDeadline = now() + blinkExtension;
            log_.log("coincide, esperando el parpadeo: 3 s más");
        } else {
            failScan();
        }
        return;
    }
    if (now() > watchUntil) {
        log_.log("sin acción de entrar: cámara apagada");
        stopScan();
        hud.hideAfter(0);
    } else if (recognizedAt && now() - *recognizedAt > recognitionDisplay &&
               hud.model().state.get() == GlyphState::success) {
        recognizedAt.reset();
        hud.model().state = GlyphState::scanning;
        hud.model().label = std::string();
    }
}

void LockController::showFailure() {
    hud.model().fail();
    main_.after(failureIdleDelay, weak([](LockController& controller) {
                    controller.hud.model().state = GlyphState::idle;
                }));
    hud.hideAfter(failureHideDelay);
}

void LockController::failScan() {
    if (sawFace) {
        log_.log("no reconocido");
        failedAt = now();
        if (!dryRun) nearMiss = scanBest;
        stopScan();
        showFailure();
        cooldownUntil = now() + failureCooldown;
    } else {
        log_.log("nadie delante de la cámara: escaneo terminado");
        stopScan();
        hud.hideAfter(0);
        cooldownUntil = now() + emptyScanCooldown;
    }
}

void LockController::enter() {
    if (!dryRun) nearMiss.reset();
    stopScan();
    HUDModel& model = hud.model();
    model.state = GlyphState::success;
    model.label = std::string();
    if (dryRun) {
        hud.hideAfter(testSuccessHide);
        return;
    }
    const std::optional<SecureString>& cached = vault_.cachedPassword();
    if (!cached) {
        model.label = vault_.isStale() ? "Vuelve a guardar tu contraseña en Ajustes"
                                       : "Guarda tu contraseña en Ajustes";
        hud.hideAfter(missingSetupHide);
        return;
    }
    bool trusted = false;
    try {
        trusted = keyPoster_.isTrusted(false);
    } catch (...) {
    }
    if (!trusted) {
        // A session that keys cannot reach (Wayland) is no permission the user could give.
        const std::string reason = keyPoster_.untrustedReason();
        if (reason.empty()) {
            log_.log("sin permiso de Accesibilidad: no se puede escribir la contraseña");
            model.label = "Activa Accesibilidad en Ajustes";
        } else {
            log_.log("no se puede escribir la contraseña: " + reason);
            model.label = "No se puede escribir aquí";
        }
        hud.hideAfter(missingSetupHide);
        return;
    }
    cooldownUntil = now() + typingCooldown;
    KeyMap map = keyMaps_.current();
    // Keys the user pressed on the lock screen since the lock may have left characters in the
    // field. The counter wraps, and so does the difference.
    const std::uint32_t pressed = probes_.sessionKeyDownCounter() - keyBaseline;
    const auto extra = static_cast<std::int64_t>(pressed);
    const bool retry = typedThisLock;
    typedThisLock = true;

    typedAt = now();
    // Set on the main queue when no lock screen held the keyboard: nothing was typed, so there
    // is nothing for the later check to judge.
    auto refused = std::make_shared<bool>(false);
    // The typing thread gets its own copies and touches no controller state; the new key
    // counter and a refusal come back through the main queue.
    main_.after(typingDelay, [&global = dispatcher_.global(QoS::userInteractive), &main = main_,
                              &probes = probes_, type = typePassword_, password = *cached,
                              map = std::move(map), extra, retry, typedTime = *typedAt, refused,
                              owner = std::weak_ptr<LockController*>(self_)]() mutable {
        global.async([&main, &probes, type = std::move(type), password = std::move(password),
                      map = std::move(map), extra, retry, typedTime, refused = std::move(refused),
                      owner = std::move(owner)]() mutable {
            TypingOutcome outcome = TypingOutcome::notLocked;
            try {
                if (type) outcome = type(password, map, extra, retry);
            } catch (...) {
                // Nothing typed: the check ten seconds later finds the session still locked.
            }
            password.clear();
            const std::uint32_t counter = probes.sessionKeyDownCounter();
            main.post([owner = std::move(owner), counter, outcome, typedTime,
                       refused = std::move(refused)] {
                auto strong = owner.lock();
                if (!strong) return;
                (*strong)->keyBaseline = counter;
                if (outcome == TypingOutcome::noLockScreen) {
                    *refused = true;
                    (*strong)->typingRefused(typedTime);
                }
            });
        });
    });
    hud.hideAfter(hideAfterTyping);
    main_.after(typingCheckDelay, weak([typedTime = *typedAt, password = *cached,
                                        refused](LockController& controller) {
                    if (!*refused) controller.checkTypedPassword(typedTime, password);
                }));
}

// The password was not typed: the overlay shows the failure, and a later unlock is not
// credited to a typing that did not happen.
void LockController::typingRefused(Date typedTime) {
    if (typedAt == typedTime) typedAt.reset();
    showFailure();
}

void LockController::checkTypedPassword(Date typedTime, const SecureString& password) {
    if (!(lastUnlockAt < typedTime && probes_.isScreenLocked())) return;
    ++rejectedTypings;
    log_.log("el Mac no aceptó la contraseña (" + std::to_string(rejectedTypings) + " seguidas)");
    if (rejectedTypings <= 1) return;
    // Refused twice in a row: maybe the account's password changed since it was saved.
    dispatcher_.global(QoS::utility)
        .async([&vault = vault_, &main = main_, password = password,
                owner = std::weak_ptr<LockController*>(self_)]() mutable {
            bool stillValid = false;
            try {
                stillValid = vault.verifyAccountPassword(password);
            } catch (...) {
            }
            password.clear();
            main.post([owner = std::move(owner), stillValid] {
                if (auto strong = owner.lock()) (*strong)->accountChecked(stillValid);
            });
        });
}

void LockController::accountChecked(bool stillValid) {
    if (stillValid) {
        log_.log("la contraseña guardada sigue siendo la tuya: se sigue usando");
        rejectedTypings = 0;
    } else {
        log_.log("la contraseña guardada ya no es la de tu cuenta");
        vault_.markStale();
    }
}

void LockController::unlockLine() {
    if (typedAt && now() - *typedAt < unlockLineWindow) {
        log_.log("Mac desbloqueado (" + fixed1(now() - *typedAt) +
                 " s después de escribir la contraseña)");
    } else {
        log_.log("Mac desbloqueado");
    }
    typedAt.reset();
}

// The user got in by other means soon after a failed scan: the scan's closest view was them.
void LockController::learnNearMiss() {
    if (nearMiss && now() - failedAt < learningWindow && learningLimit() > nearMiss->distance) {
        try {
            store_.learnView(nearMiss->print);
            log_.log("aprendida una vista nueva (diferencia " + fixed3(nearMiss->distance) + ")");
        } catch (...) {
        }
    }
    nearMiss.reset();
}

void LockController::simulate() {
    if (scanning) return;
    startScan(true);
    if (!scanning) return;
    wantsUnlock = true;
    intentDeadline = now() + simulatedEntryWindow;
}

void LockController::demo(bool success) {
    if (scanning) return;
    log_.log(std::string("demostración (") + (success ? "reconocido" : "no reconocido") + ")");
    hud.show(false);
    main_.after(demoResultDelay, weak([success](LockController& controller) {
                    // A scan started meanwhile owns the overlay now.
                    if (controller.scanning) return;
                    if (success) {
                        controller.hud.model().state = GlyphState::success;
                        controller.hud.hideAfter(testSuccessHide);
                    } else {
                        controller.showFailure();
                    }
                }));
}

}  // namespace ojovela
