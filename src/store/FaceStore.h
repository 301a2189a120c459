#pragma once

#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "base/Signal.h"
#include "store/FacePrint.h"
#include "store/MatchProfile.h"

namespace ojovela {

// Everything known about the enrolled face, kept in "faceprints.json". Changes happen on the
// main thread; `distance`, `threshold` and `contents` may be read from any thread and always
// see one whole state.
class FaceStore {
  public:
    // The distance of prints that cannot be compared, and of a print to an empty store.
    static constexpr float noDistance = std::numeric_limits<float>::max();
    static constexpr std::size_t maxLearned = 40;
    static constexpr std::size_t maxGlassesSets = 4;

    // The prints of one camera kind.
    struct Enrolment {
        std::vector<FacePrint> prints;  // enrolled first, then learned, oldest learned first
        std::vector<FaceScan> glasses;
        float baseDistance = 0;
        int enrolledCount = 0;
        bool empty() const { return prints.empty() && glasses.empty(); }
    };

    // The colour camera's enrolment (the one every file has), and the infrared camera's.
    struct Contents : Enrolment {
        // The print model named in the file; empty in a file written before models were
        // named, whose prints came from the original model.
        std::string model;
        Enrolment infrared;

        const Enrolment& of(CameraKind kind) const {
            return kind == CameraKind::infrared ? infrared : *this;
        }
        Enrolment& of(CameraKind kind) { return kind == CameraKind::infrared ? infrared : *this; }
    };

    struct GlassesCheck {
        float difference;
        bool accepted;
    };

    // Loads the store from "faceprints.json" in `folder`, creating the folder when missing.
    // `profile` is the one of the engine whose prints the store will be given: there is no
    // default, because another model's constants can accept strangers. A file whose prints
    // another model made (or of another length) is set aside unread, and the user enrolls again.
    FaceStore(std::filesystem::path folder, Log& log, MatchProfile profile);

    // Cosine distance in 32-bit floats; `noDistance` for different lengths or two empty prints.
    static float printDistance(const FacePrint& a, const FacePrint& b);
    // The spread between two scans: the ⌊3n/4⌋-th smallest nearest distance of `second`'s
    // prints to `first`.
    static float scanDistance(const FaceScan& first, const FaceScan& second);
    static float thresholdFor(float baseDistance, const MatchProfile& profile);

    // Any thread. Each reading compares a print only with the stored prints of its camera kind.
    float distance(const FacePrint& print, CameraKind kind = CameraKind::colour) const;
    // The smallest distance to the enrolled prints alone, learned views and glasses left out:
    // what learning is measured from, so that learned views can never lead it elsewhere.
    float enrolledDistance(const FacePrint& print, CameraKind kind = CameraKind::colour) const;
    float threshold(CameraKind kind = CameraKind::colour) const;
    std::shared_ptr<const Contents> contents() const;
    // A face enrolled with either kind of camera.
    bool isEnrolled() const {
        const auto c = contents();
        return !c->prints.empty() || !c->infrared.prints.empty();
    }
    bool isEnrolled(CameraKind kind) const { return !contents()->of(kind).prints.empty(); }
    const MatchProfile& profile() const { return profile_; }
    const std::filesystem::path& url() const { return url_; }
    // Where loading set "faceprints.json" aside under a name of its own, so that nothing the
    // user had is lost: "faceprints.damaged.json" for a file that does not decode, or
    // "faceprints.<model>.json" for another model's prints, with "-2", "-3"... when taken.
    // Empty when nothing was set aside.
    const std::filesystem::path& asideURL() const { return asideURL_; }

    // Main thread. `enroll`, `appendGlasses` and `learnView` refuse prints that loading would
    // reject (empty, not finite, or of another length than the model's or the store's): they
    // return false, change nothing and log one line. A fifth glasses set of a kind is still
    // ignored without a word (it returns true: its prints were fine). Enrolling replaces the
    // prints of its camera kind only: the other kind's stay.
    GlassesCheck glassesMatch(const FaceScan& set, CameraKind kind = CameraKind::colour) const;
    bool enroll(const FaceScan& first, const FaceScan& second,
                CameraKind kind = CameraKind::colour);
    bool appendGlasses(const FaceScan& set, CameraKind kind = CameraKind::colour);
    // Both kinds' glasses.
    void clearGlasses();
    // A change the file could not take (a full disk...) is refused as a whole: they return
    // false, log why, and the previous file and state stay.
    bool learnView(const FacePrint& print, CameraKind kind = CameraKind::colour);
    void reset();
    bool save();
    // Whether the last write of the file failed.
    bool lastWriteFailed() const { return lastWriteFailed_; }

    // Emitted on the main thread after every change.
    Signal<> changed;

    // The file format. `decode` accepts only a file whose contents keep the store's rules.
    static std::string encode(const Contents& contents);
    static std::optional<Contents> decode(std::string_view json);

  private:
    struct Snapshot;
    std::shared_ptr<const Snapshot> snapshot() const;
    void publish(Contents contents);
    bool commit(Contents next);
    bool write(const Contents& contents);
    void load();
    Contents readFile();
    static std::size_t lengthOf(const Enrolment& enrolment);
    static std::size_t lengthOf(const Contents& contents);
    bool admits(const FaceScan& prints, std::size_t length, const char* what);
    std::size_t storedLength() const;
    void setAside(const std::string& tag);

    const std::filesystem::path folder_;
    const std::filesystem::path url_;
    const std::filesystem::path legacyURL_;
    Log& log_;
    const MatchProfile profile_;
    std::filesystem::path asideURL_;
    bool lastWriteFailed_ = false;

    mutable std::mutex mutex_;  // guards snapshot_ only; snapshots are immutable
    std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace ojovela
