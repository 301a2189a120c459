#pragma once

#include <cstdint>

namespace ojovela {

// The lock controller's time windows and limits, shared by its halves.
struct LockTiming {
    // Lock state and triggers (seconds unless stated).
    static constexpr double tickPeriod = 0.1;
    static constexpr double tickTolerance = 0.02;
    static constexpr double pollSlack = 0.05;
    static constexpr double ignoreAfterLock = 0.6;
    static constexpr double darkWakeLogInterval = 60;
    static constexpr double wakeInputWindow = 1.5;
    static constexpr double inputMatchWindow = 0.4;
    static constexpr double touchHoldOff = 1.0;
    static constexpr double ownActivityWindow = 0.4;
    static constexpr double clickCheckDelay = 0.12;
    static constexpr double movementLogInterval = 10;
    static constexpr double entryWindow = 5;
    // A camera or an engine that starts slowly (the models loading on a busy machine) does not
    // eat the entry window: it runs from the scan's first reading less this allowance, when
    // that is later, and without any reading it waits at most the limit after the request.
    static constexpr double firstReadingAllowance = 1;
    static constexpr double firstReadingLimit = 10;
    static constexpr double instantEntry = 0.7;
    static constexpr double watchWindow = 8;
    static constexpr double cursorThreshold = 0.5;  // points
    static constexpr double unlockCleanupDelay = 0.5;
    // Scans and the decision.
    static constexpr double readingLogInterval = 0.5;
    static constexpr std::int64_t qualifyingReadings = 2;
    static constexpr double activityRedeclaration = 3;
    static constexpr double blinkExtension = 3;
    static constexpr double recognitionDisplay = 1.2;
    static constexpr double failureCooldown = 2.5;
    static constexpr double emptyScanCooldown = 1.0;
    static constexpr double failureIdleDelay = 0.6;
    static constexpr double failureHideDelay = 1.6;
    static constexpr double typingCooldown = 5;
    static constexpr double typingDelay = 0.02;
    static constexpr double hideAfterTyping = 1.1;
    static constexpr double typingCheckDelay = 10;
    static constexpr double testSuccessHide = 1.3;
    static constexpr double missingSetupHide = 2.0;
    static constexpr double unlockLineWindow = 15;
    static constexpr double learningWindow = 60;
    static constexpr float learningThresholdFactor = 1.35f;
    static constexpr double simulatedEntryWindow = 5;
    static constexpr double demoResultDelay = 1.6;
};

}  // namespace ojovela
