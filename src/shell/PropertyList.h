#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ojovela {

// A property-list value, and its XML form exactly as macOS's serialiser writes it with no
// options: the standard prologue, one element per line indented with tabs, dictionary keys in
// UTF-16 order, and only "<", ">" and "&" escaped.
class PlistValue {
  public:
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;

    PlistValue(std::string text) : value_(std::move(text)) {}
    PlistValue(const char* text) : value_(std::string(text)) {}
    PlistValue(bool flag) : value_(flag) {}
    PlistValue(std::int64_t number) : value_(number) {}
    PlistValue(Array array) : value_(std::move(array)) {}
    PlistValue(Dictionary dictionary) : value_(std::move(dictionary)) {}

    // The document's bytes; empty when a string is not valid UTF-8, which the format cannot
    // carry.
    std::optional<std::string> xml() const;

  private:
    bool append(std::string& out, int indent) const;

    std::variant<std::string, bool, std::int64_t, Array, Dictionary> value_;
};

// Whether `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool validUtf8(const std::string& text);

}  // namespace ojovela
