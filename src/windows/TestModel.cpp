#include "windows/TestModel.h"

#include <string>

#include "base/Format.h"

namespace ojovela {

TestModel::TestModel(AppCore& core)
    : core_(core),
      auth_(core.platform().dispatcher, core.platform().log, core.platform().capture,
            core.platform().faceEngine, core.faceTiming(), core.store()) {}

TestModel::~TestModel() {
    auth_.stop();
}

void TestModel::start() {
    auth_.onReading = weakFactory_.bind(
        [](TestModel& self, const Reading& latest) { self.handleReading(latest); });
    auth_.start();
}

void TestModel::stop() {
    auth_.stop();
}

float TestModel::threshold() const {
    return core_.store().threshold();
}

void TestModel::handleReading(const Reading& r) {
    reading = r;
    if (!r.distance) return;
    const Date now = core_.platform().dispatcher.now();
    if (now - lastLog_ <= logInterval) return;
    lastLog_ = now;
    core_.platform().log.log("prueba: diferencia " + fixed3(*r.distance) + " / umbral " +
                             fixed3(threshold()) + " → " + (r.match ? "coincide" : "no coincide"));
}

void TestModel::playUnlockAnimation() {
    LockController* controller = core_.lockController();
    if (!controller) return;
    auth_.stop();
    controller->didFinishScan = weakFactory_.bind([](TestModel& self) { self.resume(); });
    core_.platform().dispatcher.main().after(handOverDelay, [&core = core_] {
        // A scan already running ends with the callback set above; `simulate` starts none then.
        if (LockController* c = core.lockController()) c->simulate();
    });
}

void TestModel::resume() {
    if (LockController* controller = core_.lockController()) controller->didFinishScan = [] {};
    core_.platform().dispatcher.main().after(
        resumeDelay, weakFactory_.bind([](TestModel& self) { self.start(); }));
}

}  // namespace ojovela
