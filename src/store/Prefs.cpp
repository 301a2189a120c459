#include "store/Prefs.h"

namespace ojovela {

namespace {
constexpr const char* lockCameraKey = "lockCamera";
}  // namespace

Prefs::Prefs(std::shared_ptr<PreferencesDomain> d) : d_(std::move(d)) {
    d_->registerDefaults(
        {{"unlockEnabled", true}, {"requireAttention", true}, {"requireBlink", false}});
    unlockEnabled_ = d_->boolForKey("unlockEnabled");
    requireAttention_ = d_->boolForKey("requireAttention");
    requireBlink_ = d_->boolForKey("requireBlink");
    if (const auto camera = d_->object(lockCameraKey); camera && camera->is_string()) {
        lockCamera_ = camera->get<std::string>();
    }
    // Keys of earlier versions; their values are never read.
    d_->remove("strictness");
    d_->remove("hudStyle");
}

void Prefs::assign(bool& field, const char* key, bool value) {
    field = value;
    changed.emit();
    d_->set(key, value);
}

void Prefs::setUnlockEnabled(bool value) {
    assign(unlockEnabled_, "unlockEnabled", value);
}
void Prefs::setRequireAttention(bool value) {
    assign(requireAttention_, "requireAttention", value);
}
void Prefs::setRequireBlink(bool value) {
    assign(requireBlink_, "requireBlink", value);
}

}  // namespace ojovela

namespace ojovela {

void Prefs::setLockCamera(std::string name) {
    lockCamera_ = std::move(name);
    changed.emit();
    if (lockCamera_.empty()) {
        d_->remove(lockCameraKey);
    } else {
        d_->set(lockCameraKey, lockCamera_);
    }
}

}  // namespace ojovela
