#pragma once

#include <cstddef>
#include <string_view>

namespace ojovela::utf8 {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValid(std::string_view bytes);

// Decodes the code point starting at `bytes[pos]` and advances `pos` past it. A malformed
// sequence yields U+FFFD and advances by one byte.
char32_t next(std::string_view bytes, std::size_t& pos);

// The first UTF-16 unit of `codePoint` (the high surrogate outside the basic plane).
char16_t firstUnit(char32_t codePoint);

// Splits text into user-perceived characters: a code point with the combining marks,
// variation selectors, skin-tone modifiers and zero-width-joined code points that follow it,
// and pairs of regional indicators. `visit(first code point, code point count)` is called once
// per character, in order. Nothing is copied, so secrets can be walked in place.
template <class Visit>
void forEachCharacter(std::string_view text, Visit visit);

bool isExtending(char32_t c);
bool isRegionalIndicator(char32_t c);

template <class Visit>
void forEachCharacter(std::string_view text, Visit visit) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t first = next(text, pos);
        std::size_t count = 1;
        bool joinNext = false;
        bool pairOpen = isRegionalIndicator(first);
        while (pos < text.size()) {
            std::size_t peek = pos;
            const char32_t c = next(text, peek);
            if (joinNext) {
                joinNext = false;
            } else if (pairOpen && isRegionalIndicator(c)) {
                pairOpen = false;
            } else if (!isExtending(c)) {
                break;
            }
            if (c == 0x200D) joinNext = true;
            pos = peek;
            ++count;
        }
        visit(first, count);
    }
}

}  // namespace ojovela::utf8
