#include "unlock/LockStateCombiner.h"

namespace ojovela {

namespace {

using Standing = LockStateSource::Standing;

bool witnessed(const StandingReading& r, LockAnswer answer) {
    return r.standing == Standing::witness && r.reading.answer == answer;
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
        if (r.standing == Standing::hint && r.reading.answer != LockAnswer::unknown) {
            return {r.reading.answer, r.reading.info};
        }
    }
    return {};
}

LockStateCombiner::LockStateCombiner(std::vector<std::shared_ptr<LockStateSource>> sources)
    : sources_(std::move(sources)) {
    // Settled before the first change can be told, on whatever thread runs the main queue.
    delivered_ = current().answer == LockAnswer::locked;
    for (const auto& source : sources_) {
        watches_.push_back(source->observe([this] { sourceChanged(); }));
    }
}

CombinedLock LockStateCombiner::current() const {
    std::vector<StandingReading> readings;
    readings.reserve(sources_.size());
    for (const auto& source : sources_) {
        readings.push_back({source->standing(), source->reading()});
    }
    CombinedLock combined = combineLockReadings(readings);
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

std::vector<std::string> LockStateCombiner::labels() const {
    std::vector<std::string> labels;
    for (const auto& source : sources_) labels.push_back(source->label());
    return labels;
}

Connection LockStateCombiner::observe(std::function<void(bool locked)> handler) {
    return changed_.connect(std::move(handler));
}

void LockStateCombiner::sourceChanged() {
    const bool locked = current().answer == LockAnswer::locked;
    if (locked == delivered_) return;
    delivered_ = locked;
    changed_.emit(locked);
}

}  // namespace ojovela
