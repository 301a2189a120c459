#include "shell/AppCore.h"

#include <stdexcept>

namespace ojovela {

AppCore::AppCore(const Platform& platform)
    : platform_(platform),
      store_(platform.paths.storeDirectory(), platform.log, platform.faceEngine.matchProfile()),
      prefs_(platform.preferences.standard()),
      vault_(platform.dispatcher, platform.log, platform.secrets, platform.account),
      probes_(platform.session.systemState, platform.clock()),
      input_(platform.dispatcher, platform.log, probes_, platform.session.inputTaps,
             platform.session.trackpad, platform.session.desktop),
      keyMaps_(platform.dispatcher, platform.log, platform.session.keyboardLayouts),
      typer_(std::make_shared<PasswordTyper>(probes_, platform.session.keyPoster,
                                             platform.session.typingPauses,
                                             platform.session.typingClock, platform.log)),
      faceTiming_(platform.log) {}

// The program's end: a typing run under way stops at its next key (releasing what it holds)
// and is waited for, so that no thread posts keys through a platform that is about to go.
AppCore::~AppCore() {
    typer_->cancel();
    if (!typer_->waitUntilIdle(std::chrono::seconds(2))) {
        platform_.log.log("terminación: la escritura de la contraseña no terminó a tiempo");
    }
    lockController_.reset();
}

LockController& AppCore::buildLockController(LockController::TypePassword typePassword) {
    if (lockController_) throw std::logic_error("the lock controller already exists");
    if (!typePassword) {
        typePassword = [typer = typer_](const SecureString& password, const KeyMap& map,
                                        std::int64_t extraDeletes, bool retry) {
            return typer->typePassword(password, map, extraDeletes, retry);
        };
    }
    const Platform& p = platform_;
    lockController_ = std::make_unique<LockController>(LockController::Collaborators{
        .dispatcher = p.dispatcher,
        .log = p.log,
        .store = store_,
        .prefs = prefs_,
        .vault = vault_,
        .probes = probes_,
        .input = input_,
        .keyMaps = keyMaps_,
        .typePassword = std::move(typePassword),
        .sessionEvents = p.session.events,
        .keyPoster = p.session.keyPoster,
        .processActivity = p.session.processActivity,
        .capture = p.capture,
        .faceEngine = p.faceEngine,
        .faceTiming = faceTiming_,
        .overlay = p.overlay.panels,
        .lockScreen = p.overlay.lockScreen,
    });
    return *lockController_;
}

void AppCore::destroyLockController() {
    lockController_.reset();
}

}  // namespace ojovela
