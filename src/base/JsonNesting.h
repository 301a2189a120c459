#pragma once

#include <string_view>

namespace ojovela {

// Whether JSON text nests arrays and objects at most `limit` deep (brackets inside strings do
// not count). Checked before parsing files from outside: copying or printing a parsed value
// recurses once per level, and a file of a million "[" would overflow the stack.
bool jsonNestingAtMost(std::string_view json, int limit);

}  // namespace ojovela
