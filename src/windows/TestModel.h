#pragma once

#include <functional>

#include "base/Animation.h"
#include "base/Date.h"
#include "base/WeakPtr.h"
#include "face/FaceAuthenticator.h"
#include "shell/AppCore.h"

namespace ojovela {

// The live test window's model: the latest reading of the window's own authenticator, a log
// line about twice a second, and the button that lends the camera to the lock controller for
// one test scan so that the user sees the overlay. Main thread.
class TestModel {
  public:
    using Reading = FaceAuthenticator::Reading;

    static constexpr double logInterval = 0.5;
    static constexpr double handOverDelay = 0.3;
    static constexpr double resumeDelay = 1.5;

    explicit TestModel(AppCore& core);
    ~TestModel();
    TestModel(const TestModel&) = delete;
    TestModel& operator=(const TestModel&) = delete;

    // Readings go to `handleReading` (the model held weakly) and the camera starts.
    void start();
    // The camera stops; no further reading arrives.
    void stop();

    void handleReading(const Reading& reading);
    // Frees the camera, lets the lock controller run one test scan, and resumes 1.5 s after
    // that scan ends. Without a lock controller there is nobody to lend the camera to.
    void playUnlockAnimation();

    Animated<Reading> reading{Reading{}};
    // The store's match threshold now, as the readings are judged against it.
    float threshold() const;

    FaceAuthenticator& authenticator() { return auth_; }

  private:
    void resume();

    AppCore& core_;
    FaceAuthenticator auth_;
    Date lastLog_ = Date::distantPast();
    WeakPtrFactory<TestModel> weakFactory_{this};
};

}  // namespace ojovela
