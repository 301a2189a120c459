#pragma once

#include <string>

namespace ojovela {

// printf-style fixed decimals, always with a point whatever the process locale:
// fixed(0.26, 1) == "0.3" as "%.1f" prints it in the "C" locale. `decimals` is kept to 0...100.
std::string fixed(double value, int decimals);
inline std::string fixed1(double value) {
    return fixed(value, 1);
}
inline std::string fixed2(double value) {
    return fixed(value, 2);
}
inline std::string fixed3(double value) {
    return fixed(value, 3);
}

// The shortest decimal that reads back to the same 32-bit float ("0.1", "3.4028235e+38").
std::string shortest(float value);

// Booleans as the log writes them.
inline const char* boolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace ojovela
