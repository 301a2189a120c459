#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "store/PreferencesDomain.h"

namespace ojovela::sim {

// A preferences domain held in memory.
class MemoryPreferencesDomain final : public PreferencesDomain {
  public:
    MemoryPreferencesDomain() = default;
    explicit MemoryPreferencesDomain(PrefDictionary stored) : stored_(std::move(stored)) {}

    std::optional<PrefValue> object(const std::string& key) const override;
    void set(const std::string& key, PrefValue value) override;
    void remove(const std::string& key) override;
    void registerDefaults(const PrefDictionary& defaults) override;
    PrefDictionary dictionaryRepresentation() const override;

    // Only what was stored, without registered defaults.
    const PrefDictionary& stored() const { return stored_; }
    // How many times `dictionaryRepresentation` or `object` was asked.
    int reads() const { return reads_; }

  private:
    PrefDictionary stored_;
    PrefDictionary defaults_;
    mutable int reads_ = 0;
};

// Domains by name; a suite that was never added cannot be opened.
class MemoryPreferencesSystem final : public PreferencesSystem {
  public:
    MemoryPreferencesSystem();

    std::shared_ptr<PreferencesDomain> standard() override { return standard_; }
    std::shared_ptr<PreferencesDomain> suite(const std::string& name) override;

    std::shared_ptr<MemoryPreferencesDomain> standardDomain() { return standard_; }
    std::shared_ptr<MemoryPreferencesDomain> addSuite(const std::string& name,
                                                      PrefDictionary stored = {});
    // Names of the suites that were asked for, in order.
    const std::vector<std::string>& suitesOpened() const { return opened_; }

  private:
    std::shared_ptr<MemoryPreferencesDomain> standard_;
    std::map<std::string, std::shared_ptr<MemoryPreferencesDomain>> suites_;
    std::vector<std::string> opened_;
};

}  // namespace ojovela::sim
