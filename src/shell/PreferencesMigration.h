#pragma once

#include "store/PreferencesDomain.h"

namespace ojovela {

inline constexpr const char* formerDomainName = "local.orvello.vizorin";
inline constexpr const char* migratedKey = "migradoDesdeVizorin";

// Copies the former identity's preferences into the standard domain, once per user: values
// already present are kept and platform-owned keys are skipped. When the former domain cannot
// be opened the flag stays unset, so the next launch tries again.
void migratePreferences(PreferencesSystem& system);

}  // namespace ojovela
