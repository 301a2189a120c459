#include "unlock/typing/KeyMap.h"

#include <cassert>
#include <string>
#include <vector>

namespace ojovela {

namespace {

struct Modifiers {
    bool shift;
    bool option;
};
constexpr Modifiers scanModifiers[] = {{false, false}, {true, false}, {false, true}, {true, true}};

bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

}  // namespace

KeyMap KeyMap::build(const KeyboardLayout& layout) {
    std::vector<std::uint16_t> mainKeys, keypad;
    for (std::uint16_t code = 0; code <= lastCode; ++code) {
        (code >= keypadFirst && code <= keypadLast ? keypad : mainKeys).push_back(code);
    }
    KeyMap map;
    for (const auto* list : {&mainKeys, &keypad}) {
        for (const Modifiers modifiers : scanModifiers) {
            const std::uint32_t state = (modifiers.shift ? modifierstate::shift : 0) |
                                        (modifiers.option ? modifierstate::option : 0);
            for (const std::uint16_t code : *list) {
                const std::optional<std::u16string> output = layout.translate(code, state);
                // A lone surrogate is no character of its own.
                if (!output || output->size() != 1 || isSurrogate(output->front())) continue;
                map.strokes_.try_emplace(output->front(),
                                         Stroke{code, modifiers.shift, modifiers.option});
            }
        }
    }
    return map;
}

std::optional<Stroke> KeyMap::stroke(char16_t character) const {
    const auto found = strokes_.find(character);
    if (found == strokes_.end()) return std::nullopt;
    return found->second;
}

KeyMapCache::KeyMapCache(Dispatcher& dispatcher, Log& log, KeyboardLayoutPort& layouts)
    : dispatcher_(dispatcher), log_(log), layouts_(layouts) {}

KeyMap KeyMapCache::current() {
    assert(dispatcher_.main().isCurrent());
    if (cached_) return *cached_;
    const std::shared_ptr<const KeyboardLayout> layout = layouts_.currentLayout();
    if (!layout) return KeyMap();
    KeyMap map = KeyMap::build(*layout);
    log_.log("teclado: " + std::to_string(map.size()) + " caracteres con tecla");
    // An empty map is not kept, so the next call tries the layout again.
    if (!map.empty()) cached_ = map;
    return map;
}

void KeyMapCache::startWatching() {
    current();
    layoutChanges_ = layouts_.observeLayoutChanges([this] { cached_.reset(); });
}

}  // namespace ojovela
