// A preferences domain file: whatever loads must be written back (as the domain writes it) and
// read again unchanged.
#include <cstdint>
#include <string_view>

#include "platform/linux/FilePreferences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ojovela::linux_platform::FilePreferencesDomain;
    const auto loaded =
        FilePreferencesDomain::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (loaded.damaged) return 0;
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [key, value] : loaded.values) root[key] = value;
    const auto again = FilePreferencesDomain::parse(root.dump(2) + "\n");
    if (again.damaged || again.values != loaded.values) __builtin_trap();
    return 0;
}
