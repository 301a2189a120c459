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
    if (d_->damagedOnLoad()) {
        // The defaults would turn a lost "off" into "on": every choice takes its safe side.
        recovered_ = true;
        unlockEnabled_ = false;
        requireAttention_ = true;
        requireBlink_ = true;
        d_->set("unlockEnabled", false);
        d_->set("requireAttention", true);
        d_->set("requireBlink", true);
    }
    if (const auto camera = d_->object(lockCameraKey); camera && camera->is_string()) {
        lockCamera_ = camera->get<std::string>();
    }
    // Keys of earlier versions; their values are never read.
    d_->remove("strictness");
    d_->remove("hudStyle");
}

void Prefs::assign(bool& field, const char* key, bool value) {
    field = value;
    recovered_ = false;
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

std::vector<std::string> extraLockScreens(const PreferencesDomain& domain) {
    std::vector<std::string> paths;
    const std::optional<PrefValue> value = domain.object(extraLockScreensKey);
    if (!value || !value->is_array()) return paths;
    for (const PrefValue& item : *value) {
        if (item.is_string() && item.get<std::string>().starts_with('/')) {
            paths.push_back(item.get<std::string>());
        }
    }
    return paths;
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
