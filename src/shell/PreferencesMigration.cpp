#include "shell/PreferencesMigration.h"

#include <array>
#include <string_view>

namespace ojovela {

namespace {

bool isPlatformKey(std::string_view key) {
    constexpr std::array<std::string_view, 3> prefixes = {"NS", "Apple", "com.apple"};
    for (auto prefix : prefixes) {
        if (key.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace

void migratePreferences(PreferencesSystem& system) {
    auto standard = system.standard();
    if (standard->boolForKey(migratedKey)) return;
    auto former = system.suite(formerDomainName);
    if (!former) return;
    for (const auto& [key, value] : former->dictionaryRepresentation()) {
        if (standard->object(key) || isPlatformKey(key)) continue;
        standard->set(key, value);
    }
    standard->set(migratedKey, true);
}

}  // namespace ojovela
