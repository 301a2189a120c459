#include "unlock/lockstate/LockStateCombiner.h"

#include <algorithm>

namespace ojovela {

namespace {

using Standing = LockStateSource::Standing;

bool witnessed(const StandingReading& r, LockAnswer answer) {
    return r.standing == Standing::witness && r.reading.info.proven && r.reading.answer == answer;
}

// Whether a stronger witness than readings[index], about the same program, says unlocked.
bool overruled(const std::vector<StandingReading>& readings, std::size_t index) {
    const std::string& name = readings[index].reading.info.name;
    if (name.empty()) return false;
    for (std::size_t i = 0; i < index; ++i) {
        if (witnessed(readings[i], LockAnswer::unlocked) && readings[i].reading.info.name == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

CombinedLock combineLockReadings(const std::vector<StandingReading>& readings) {
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (witnessed(readings[i], LockAnswer::locked) && !overruled(readings, i)) {
            return {LockAnswer::locked, readings[i].reading.info};
        }
    }
    for (const auto& r : readings) {
        if (witnessed(r, LockAnswer::unlocked)) return {LockAnswer::unlocked, r.reading.info};
    }
    for (const auto& r : readings) {
        if (r.standing == Standing::hint && r.reading.info.proven &&
            r.reading.answer != LockAnswer::unknown) {
            return {r.reading.answer, r.reading.info};
        }
    }
    return {};
}

std::optional<LockScreenInfo> untrustedLocker(const std::vector<StandingReading>& readings) {
    for (const auto& r : readings) {
        if (r.reading.answer == LockAnswer::locked && !r.reading.info.proven) return r.reading.info;
    }
    return std::nullopt;
}

LockStateCombiner::LockStateCombiner(std::vector<std::shared_ptr<LockStateSource>> sources,
                                     Log* log)
    : sources_(std::move(sources)), log_(log) {
    // Settled before the first change can be told, on whatever thread runs the main queue.
    delivered_ = current().answer == LockAnswer::locked;
    sayUntrusted(readings());
    for (const auto& source : sources_) {
        watches_.push_back(source->observe([this] { sourceChanged(); }));
    }
}

std::vector<StandingReading> LockStateCombiner::readings() const {
    std::vector<StandingReading> readings;
    readings.reserve(sources_.size());
    for (const auto& source : sources_) {
        readings.push_back({source->standing(), source->reading()});
    }
    return readings;
}

CombinedLock LockStateCombiner::current() const {
    CombinedLock combined = combineLockReadings(readings());
    if (combined.answer == LockAnswer::locked) {
        std::lock_guard lock(mutex_);
        lastLocker_ = combined.info;
    }
    return combined;
}

std::optional<bool> LockStateCombiner::screenLocked() const {
    const LockAnswer answer = current().answer;
    if (answer == LockAnswer::unknown) return std::nullopt;
    return answer == LockAnswer::locked;
}

std::optional<LockScreenInfo> LockStateCombiner::lockScreen() const {
    current();
    std::lock_guard lock(mutex_);
    return lastLocker_;
}

std::optional<LockScreenInfo> LockStateCombiner::untrusted() const {
    return untrustedLocker(readings());
}

std::vector<std::string> LockStateCombiner::labels() const {
    std::vector<std::string> labels;
    for (const auto& source : sources_) labels.push_back(source->label());
    return labels;
}

Connection LockStateCombiner::observe(std::function<void(bool locked)> handler) {
    return changed_.connect(std::move(handler));
}

// Once per program and way of seeing it, so that a full-screen game does not fill the log.
void LockStateCombiner::sayUntrusted(const std::vector<StandingReading>& readings) {
    if (!log_) return;
    for (const auto& r : readings) {
        if (r.reading.answer != LockAnswer::locked || r.reading.info.proven) continue;
        const std::string key = r.reading.info.detectedBy + '\n' + r.reading.info.name;
        if (std::find(saidUntrusted_.begin(), saidUntrusted_.end(), key) != saidUntrusted_.end()) {
            continue;
        }
        saidUntrusted_.push_back(key);
        log_->log(r.reading.info.detectedBy + ": " + untrustedLockScreenText(r.reading.info.name) +
                  ": no se escribirá la contraseña");
    }
}

void LockStateCombiner::sourceChanged() {
    sayUntrusted(readings());
    const bool locked = current().answer == LockAnswer::locked;
    if (locked == delivered_) return;
    delivered_ = locked;
    changed_.emit(locked);
}

}  // namespace ojovela
