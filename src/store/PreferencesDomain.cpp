#include "store/PreferencesDomain.h"

#include <algorithm>
#include <cctype>

namespace ojovela {

bool PreferencesDomain::boolForKey(const std::string& key) const {
    const auto value = object(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    if (value->is_string()) {
        std::string text = value->get<std::string>();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text == "yes" || text == "true" || text == "1";
    }
    return false;
}

}  // namespace ojovela
