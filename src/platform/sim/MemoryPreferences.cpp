#include "platform/sim/MemoryPreferences.h"

namespace ojovela::sim {

std::optional<PrefValue> MemoryPreferencesDomain::object(const std::string& key) const {
    ++reads_;
    if (auto it = stored_.find(key); it != stored_.end()) return it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

void MemoryPreferencesDomain::set(const std::string& key, PrefValue value) {
    stored_[key] = std::move(value);
}

void MemoryPreferencesDomain::remove(const std::string& key) {
    stored_.erase(key);
}

void MemoryPreferencesDomain::registerDefaults(const PrefDictionary& defaults) {
    for (const auto& [key, value] : defaults) defaults_[key] = value;
}

PrefDictionary MemoryPreferencesDomain::dictionaryRepresentation() const {
    ++reads_;
    PrefDictionary all = defaults_;
    for (const auto& [key, value] : stored_) all[key] = value;
    return all;
}

MemoryPreferencesSystem::MemoryPreferencesSystem()
    : standard_(std::make_shared<MemoryPreferencesDomain>()) {}

std::shared_ptr<PreferencesDomain> MemoryPreferencesSystem::suite(const std::string& name) {
    opened_.push_back(name);
    auto it = suites_.find(name);
    return it == suites_.end() ? nullptr : it->second;
}

std::shared_ptr<MemoryPreferencesDomain> MemoryPreferencesSystem::addSuite(const std::string& name,
                                                                           PrefDictionary stored) {
    auto domain = std::make_shared<MemoryPreferencesDomain>(std::move(stored));
    suites_[name] = domain;
    return domain;
}

}  // namespace ojovela::sim
