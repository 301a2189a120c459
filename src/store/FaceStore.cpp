/*
 * Keeps the enrolled prints in an immutable snapshot and measures new prints against it. Readers
 * copy the snapshot pointer under a lock and compute without it. A change copies the contents,
 * edits the copy and hands it to commit, which writes the file first, then publishes a new
 * snapshot and emits `changed`; reset instead publishes an empty state and removes the file. Norms
 * and thresholds are worked out while a snapshot is built, which leaves one dot product per
 * candidate for each distance.
 */
#include "store/FaceStore.h"

#include <algorithm>
#include <cmath>

#include "base/Format.h"
#include "store/PrintMaths.h"

namespace ojovela {

namespace {

float nearest(const FacePrint& print, const FaceScan& candidates) {
    float best = FaceStore::noDistance;
    for (const auto& candidate : candidates) {
        best = std::min(best, FaceStore::printDistance(print, candidate));
    }
    return best;
}

// Why `print` cannot go into a file that loading accepts back; empty when it can.
std::string printProblem(const FacePrint& print, std::size_t length) {
    // Tested before the length, so an empty print is refused even when the expected length is 0.
    if (print.empty()) return "una huella está vacía";
    if (!std::all_of(print.begin(), print.end(), [](float v) { return std::isfinite(v); })) {
        return "una huella tiene valores no finitos";
    }
    if (print.size() != length) {
        return "una huella tiene " + std::to_string(print.size()) + " valores en lugar de " +
               std::to_string(length);
    }
    return {};
}

// Log lines name the infrared kind; colour, the usual one, goes unsaid.
std::string kindSuffix(CameraKind kind) {
    return kind == CameraKind::infrared ? " infrarrojas" : "";
}

}  // namespace

// What readers on any thread see: the contents plus, per camera kind, every candidate print of
// `distance` with its squared norm, computed once per change rather than once per frame.
struct FaceStore::Snapshot {
    // Holds pointers into the enrolment it was built from, so it must not outlive or be separated
    // from it. prints[i] and norms[i] belong together.
    struct Candidates {
        std::vector<const FacePrint*> prints;
        std::vector<float> norms;
        float threshold = 0;

        Candidates(const Enrolment& enrolment, const MatchProfile& profile) {
            for (const auto& print : enrolment.prints) prints.push_back(&print);
            for (const auto& set : enrolment.glasses) {
                for (const auto& print : set) prints.push_back(&print);
            }
            for (const auto* print : prints) {
                // A print's dot product with itself is its squared norm.
                norms.push_back(printmaths::dot(print->data(), print->data(), print->size()));
            }
            threshold = thresholdFor(enrolment.baseDistance, profile);
        }
    };
    // Must stay declared before the candidates: members are initialised in this order, and the
    // candidates point into `contents`. A copied Snapshot would still point into the one it came
    // from, so snapshots are built in place and shared by pointer.
    Contents contents;
    Candidates colour;
    Candidates infrared;

    Snapshot(Contents c, const MatchProfile& profile)
        : contents(std::move(c)), colour(contents, profile), infrared(contents.infrared, profile) {}

    const Candidates& of(CameraKind kind) const {
        return kind == CameraKind::infrared ? infrared : colour;
    }
};

FaceStore::FaceStore(std::filesystem::path folder, Log& log, MatchProfile profile)
    : folder_(std::move(folder)),
      url_(folder_ / "faceprints.json"),
      legacyURL_(folder_ / "face.dat"),
      log_(log),
      profile_(profile) {
    load();
}

float FaceStore::printDistance(const FacePrint& a, const FacePrint& b) {
    if (a.size() != b.size() || a.empty()) return noDistance;
    return printmaths::cosineDistance(printmaths::sums(a.data(), b.data(), a.size()));
}

// Not symmetric: each print of `second` looks for its nearest in `first`. The index counts from 0,
// so 10 prints give 3 * 10 / 4 = 7, the eighth smallest, and a single print gives index 0. The
// index stays below the size for any non-empty scan.
float FaceStore::scanDistance(const FaceScan& first, const FaceScan& second) {
    if (second.empty()) return noDistance;
    std::vector<float> nearestDistances;
    nearestDistances.reserve(second.size());
    for (const auto& print : second) nearestDistances.push_back(nearest(print, first));
    std::sort(nearestDistances.begin(), nearestDistances.end());
    return nearestDistances[3 * nearestDistances.size() / 4];
}

float FaceStore::thresholdFor(float baseDistance, const MatchProfile& profile) {
    if (baseDistance <= profile.baseFloor) return profile.thresholdFloor;
    return std::min(std::max(profile.thresholdFloor, profile.baseMultiplier * baseDistance),
                    profile.thresholdCap);
}

std::shared_ptr<const FaceStore::Snapshot> FaceStore::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

std::shared_ptr<const FaceStore::Contents> FaceStore::contents() const {
    auto current = snapshot();
    // Shares ownership of the whole snapshot while pointing at its contents, so they stay alive
    // after a newer snapshot replaces this one.
    return std::shared_ptr<const Contents>(current, &current->contents);
}

float FaceStore::distance(const FacePrint& print, CameraKind kind) const {
    const auto current = snapshot();
    if (print.empty()) return noDistance;
    const auto& candidates = current->of(kind);
    const float printNorm = printmaths::dot(print.data(), print.data(), print.size());
    float best = noDistance;
    for (std::size_t i = 0; i < candidates.prints.size(); ++i) {
        const FacePrint& candidate = *candidates.prints[i];
        // The dot product below reads print.size() floats from both sides, so a shorter candidate
        // would be read past its end.
        if (candidate.size() != print.size()) continue;
        const printmaths::Sums s{printmaths::dot(print.data(), candidate.data(), print.size()),
                                 printNorm, candidates.norms[i]};
        best = std::min(best, printmaths::cosineDistance(s));
    }
    return best;
}

float FaceStore::enrolledDistance(const FacePrint& print, CameraKind kind) const {
    const auto current = snapshot();
    const Enrolment& enrolment = current->contents.of(kind);
    // Relies on enrolled prints coming first in the list; the count is clamped to the list's size
    // before it bounds the loop.
    const auto& prints = enrolment.prints;
    const auto enrolled =
        std::min(prints.size(), static_cast<std::size_t>(std::max(0, enrolment.enrolledCount)));
    float best = noDistance;
    for (std::size_t i = 0; i < enrolled; ++i)
        best = std::min(best, printDistance(print, prints[i]));
    return best;
}

float FaceStore::threshold(CameraKind kind) const {
    return snapshot()->of(kind).threshold;
}

FaceStore::GlassesCheck FaceStore::glassesMatch(const FaceScan& set, CameraKind kind) const {
    if (set.empty()) return {noDistance, false};
    const auto current = snapshot();
    std::vector<float> differences;
    differences.reserve(set.size());
    for (const auto& print : set) {
        // Compares with enrolled and learned prints, not with glasses sets already stored.
        differences.push_back(nearest(print, current->contents.of(kind).prints));
    }
    std::sort(differences.begin(), differences.end());
    // The median, or the upper of the two middle values: index 2 for both 4 and 5 prints. A few
    // odd prints therefore don't decide the result.
    const float difference = differences[differences.size() / 2];
    return {difference, difference < profile_.glassesLimit};
}

void FaceStore::publish(Contents contents) {
    contents.model = profile_.name;
    // Built before taking the lock, so readers don't wait while the norms are computed.
    auto next = std::make_shared<const Snapshot>(std::move(contents), profile_);
    {
        std::lock_guard lock(mutex_);
        snapshot_ = std::move(next);
    }
    // Emitted after the lock is released: a handler that reads the store locks the same mutex,
    // which is not recursive.
    changed.emit();
}

// 0 means that no length is fixed yet: the profile names none and the store holds no prints.
std::size_t FaceStore::storedLength() const {
    if (profile_.printLength != 0) return profile_.printLength;
    return lengthOf(*contents());
}

bool FaceStore::admits(const FaceScan& prints, std::size_t length, const char* what) {
    for (const auto& print : prints) {
        const auto problem = printProblem(print, length);
        if (problem.empty()) continue;
        log_.log(std::string(what) + " rechazado: " + problem);
        return false;
    }
    return true;
}

bool FaceStore::enroll(const FaceScan& first, const FaceScan& second, CameraKind kind) {
    // Cleared first, so that after a false return lastWriteFailed tells a failed write from
    // refused prints.
    lastWriteFailed_ = false;
    FaceScan all = first;
    all.insert(all.end(), second.begin(), second.end());
    // The other kind's prints stay, and every print of a store shares one length.
    const auto current = contents();
    const CameraKind other =
        kind == CameraKind::infrared ? CameraKind::colour : CameraKind::infrared;
    // The length comes from the profile, else from the other kind's prints, else from the first
    // new print. This kind's old prints don't count, since they are about to be replaced.
    std::size_t length = profile_.printLength;
    if (length == 0) length = lengthOf(current->of(other));
    if (length == 0 && !all.empty()) length = all.front().size();
    if (!admits(all, length, "registro")) return false;

    Contents next = *current;
    Enrolment& fresh = next.of(kind);
    // Also drops this kind's learned views and glasses, which belonged to the old enrolment.
    fresh = Enrolment{};
    fresh.baseDistance = scanDistance(first, second);
    fresh.prints = std::move(all);
    fresh.enrolledCount = static_cast<int>(fresh.prints.size());
    // Copied out for the log line because `fresh` refers into `next`, which is moved away below.
    const auto count = fresh.prints.size();
    const float base = fresh.baseDistance;
    if (!commit(std::move(next))) return false;
    log_.log("cara registrada con " + std::to_string(count) + " huellas" + kindSuffix(kind) +
             ", distancia base " + shortest(base) + ", umbral " + shortest(threshold(kind)));
    return true;
}

bool FaceStore::appendGlasses(const FaceScan& set, CameraKind kind) {
    lastWriteFailed_ = false;
    std::size_t length = storedLength();
    if (length == 0 && !set.empty()) length = set.front().size();
    if (!admits(set, length, "escaneo con gafas")) return false;
    Contents next = *contents();
    auto& glasses = next.of(kind).glasses;
    // Comes after the check of the prints, so a bad set is refused even when the places are taken.
    // Nothing is written and `changed` is not emitted.
    if (glasses.size() >= maxGlassesSets) return true;
    glasses.push_back(set);
    const auto sets = glasses.size();
    if (!commit(std::move(next))) return false;
    log_.log("gafas añadidas: " + std::to_string(set.size()) + " huellas" + kindSuffix(kind) +
             " (" + std::to_string(sets) + " par(es))");
    return true;
}

void FaceStore::clearGlasses() {
    Contents next = *contents();
    next.glasses.clear();
    next.infrared.glasses.clear();
    // One commit covers both kinds; if the write fails, both keep their glasses and
    // lastWriteFailed says so.
    commit(std::move(next));
}

bool FaceStore::learnView(const FacePrint& print, CameraKind kind) {
    const std::size_t length = storedLength();
    // With no length fixed yet, the print is measured against its own, which leaves only the empty
    // and finite checks.
    if (!admits({print}, length != 0 ? length : print.size(), "aprendizaje")) return false;
    Contents next = *contents();
    auto& prints = next.of(kind).prints;
    prints.push_back(print);
    const auto enrolled = static_cast<std::size_t>(next.of(kind).enrolledCount);
    // The oldest learned view sits right after the enrolled prints. With 20 enrolled, a 41st
    // learned view makes 61 prints, and index 20 is erased; enrolled prints are never dropped. One
    // print comes in per call, so one erase is enough.
    if (prints.size() - enrolled > maxLearned) {
        prints.erase(prints.begin() + static_cast<std::ptrdiff_t>(enrolled));
    }
    return commit(std::move(next));
}

void FaceStore::reset() {
    // Goes round commit, since a cleared store has no file rather than an empty one. Handlers of
    // `changed` run before the file is removed.
    publish(Contents{});
    std::error_code error;
    std::filesystem::remove(url_, error);
}

// Writing comes first, so a failed write leaves memory and file in the old state. The model is set
// here as well as in publish because the file is encoded before publish runs.
bool FaceStore::commit(Contents next) {
    next.model = profile_.name;
    if (!write(next)) return false;
    publish(std::move(next));
    return true;
}

// Sets the snapshot without emitting `changed`: it runs inside the constructor, before anyone can
// be connected.
void FaceStore::load() {
    Contents loaded = readFile();
    loaded.model = profile_.name;
    std::lock_guard lock(mutex_);
    snapshot_ = std::make_shared<const Snapshot>(std::move(loaded), profile_);
}

std::size_t FaceStore::lengthOf(const Enrolment& enrolment) {
    if (!enrolment.prints.empty()) return enrolment.prints.front().size();
    for (const auto& set : enrolment.glasses) {
        if (!set.empty()) return set.front().size();
    }
    return 0;
}

std::size_t FaceStore::lengthOf(const Contents& contents) {
    // The cast picks the Enrolment overload; without it this function would call itself without
    // end.
    const std::size_t colour = lengthOf(static_cast<const Enrolment&>(contents));
    return colour != 0 ? colour : lengthOf(contents.infrared);
}

}  // namespace ojovela
