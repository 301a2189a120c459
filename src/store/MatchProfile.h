#pragma once

namespace ojovela {

// The distance constants tuned for one face-print model. The store, the enrollment model and
// the lock controller all read them from here, so another model brings its own profile.
struct MatchProfile {
    // Names the print model. The store writes it into its file and never compares prints
    // saved under another name with this model's.
    const char* name;
    // Match threshold: `thresholdFloor` while the base distance is at most `baseFloor`, else
    // `baseMultiplier` times the base distance, kept within [thresholdFloor, thresholdCap].
    float thresholdFloor;
    float thresholdCap;
    float baseMultiplier;
    float baseFloor;
    // An enrollment's second scan must agree with the first below this scan distance.
    float enrollmentAgreement;
    // A glasses scan must differ from the face below this.
    float glassesLimit;
    // A near miss is learned after a hand unlock only below this distance.
    float learnLimit;
    // The number of floats in every print of the model; 0 when the model does not fix it (all
    // prints of one store still share one length).
    unsigned printLength;

    // The profile of the platform face-print model the constants were first tuned for.
    static constexpr MatchProfile original() {
        return {"original", 0.1f, 0.12f, 2.75f, 0.015f, 0.096f, 0.15f, 0.12f, 0};
    }

    // dlib's ResNet face recogniser (128 floats), the print model on Linux. Its cosine
    // distances are about half the original model's: one sitting stays below 0.015 (99 %),
    // other photos of one person reach 0.096, and the closest two different people measured
    // were 0.067 apart. So the original constants are halved, the match threshold is capped
    // below that closest pair, and glasses sets and learned views must stay below it too.
    static constexpr MatchProfile resnet128() {
        return {"resnet128", 0.05f, 0.06f, 2.75f, 0.0075f, 0.048f, 0.065f, 0.06f, 128};
    }
};

}  // namespace ojovela
