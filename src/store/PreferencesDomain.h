#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ojovela {

// A preference value: a Boolean, an integer, a float, a string, or arrays and dictionaries of
// them, with its type kept.
using PrefValue = nlohmann::json;
using PrefDictionary = std::map<std::string, PrefValue>;

// One per-user key-value domain, like the platform's preferences: registered defaults apply
// while a key has no stored value and are never written.
class PreferencesDomain {
  public:
    virtual ~PreferencesDomain() = default;

    // The stored value, else the registered default.
    virtual std::optional<PrefValue> object(const std::string& key) const = 0;
    virtual void set(const std::string& key, PrefValue value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual void registerDefaults(const PrefDictionary& defaults) = 0;
    // Registered defaults overlaid with the stored values.
    virtual PrefDictionary dictionaryRepresentation() const = 0;
    // The stored values could not be read back (a damaged file): they read as absent, and the
    // unreadable copy is kept aside before anything is written.
    virtual bool damagedOnLoad() const { return false; }

    // The platform's Boolean reading: Booleans as they are, numbers when non-zero, the strings
    // "YES", "true" and "1"; anything else, or nothing, is false.
    bool boolForKey(const std::string& key) const;
};

// Opens domains by name.
class PreferencesSystem {
  public:
    virtual ~PreferencesSystem() = default;
    // The application's own domain, "brasquel.ojovela".
    virtual std::shared_ptr<PreferencesDomain> standard() = 0;
    // Another named domain, or nothing when it cannot be opened (it does not exist).
    virtual std::shared_ptr<PreferencesDomain> suite(const std::string& name) = 0;
};

inline constexpr const char* standardDomainName = "brasquel.ojovela";

}  // namespace ojovela
