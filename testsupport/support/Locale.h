#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace ojovela::test {

// Switches the whole process to a locale, as a toolkit does at start-up (both the C library's
// and the C++ global one), and back at the end of the scope. `active` is false when the locale
// is not installed.
class ScopedLocale {
  public:
    explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
        if (active_) previous_ = std::locale::global(std::locale(name));
    }
    ~ScopedLocale() {
        std::setlocale(LC_ALL, saved_.c_str());
        if (active_) std::locale::global(previous_);
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool active() const { return active_; }

  private:
    std::string saved_;
    std::locale previous_;
    bool active_ = false;
};

// The locale that writes a decimal comma, which the tests of number formatting run under.
inline constexpr const char* commaLocale = "es_ES.UTF-8";
inline constexpr const char* commaLocaleMissing =
    "es_ES.UTF-8 is not installed (scripts/install-deps.sh generates it)";

}  // namespace ojovela::test
