#pragma once

#include <memory>

#include "face/FaceAnalyzer.h"
#include "shell/Platform.h"
#include "store/FaceStore.h"
#include "store/Prefs.h"
#include "unlock/LockController.h"
#include "unlock/input/InputMonitor.h"
#include "unlock/lockstate/SystemProbes.h"
#include "unlock/typing/KeyMap.h"
#include "unlock/typing/PasswordTyper.h"
#include "unlock/vault/PasswordVault.h"

namespace ojovela {

// The one place that builds the core's object graph from a platform: the face store (judged
// with the match profile of the platform's engine), the preferences, the password vault, the
// system probes, the input monitor, the key-map cache, the password typer, the face timing
// and the lock controller with its overlay. The program, the tests and the benchmarks all
// build it here. Main thread; the platform must outlive it.
class AppCore {
  public:
    explicit AppCore(const Platform& platform);
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    const Platform& platform() const { return platform_; }
    FaceStore& store() { return store_; }
    Prefs& prefs() { return prefs_; }
    PasswordVault& vault() { return vault_; }
    SystemProbes& probes() { return probes_; }
    InputMonitor& input() { return input_; }
    KeyMapCache& keyMaps() { return keyMaps_; }
    PasswordTyper& typer() { return *typer_; }
    // Shared by every face analyzer of the process.
    FaceAnalyzer::Timing& faceTiming() { return faceTiming_; }

    // Builds the lock controller, which reads the lock state as it is built: so it comes after
    // the session is known, not with the rest. One at a time; a second call while one exists
    // throws std::logic_error. Typing goes through the typer unless `typePassword` is given
    // (a caller that watches the typing thread wraps the typer).
    LockController& buildLockController(LockController::TypePassword typePassword = {});
    // Null until built and after it is destroyed.
    LockController* lockController() { return lockController_.get(); }
    // Destroys the controller before the rest of the graph; the work it queued finds it gone.
    void destroyLockController();

  private:
    const Platform platform_;
    FaceStore store_;
    Prefs prefs_;
    PasswordVault vault_;
    SystemProbes probes_;
    InputMonitor input_;
    KeyMapCache keyMaps_;
    // Shared with the typing work still queued at the end: cancelled, it touches nothing else.
    std::shared_ptr<PasswordTyper> typer_;
    FaceAnalyzer::Timing faceTiming_;
    // Last: it uses everything above.
    std::unique_ptr<LockController> lockController_;
};

}  // namespace ojovela
