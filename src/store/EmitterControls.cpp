/*
 * Turns emitter controls typed as text into checked values and keeps them as one list in a
 * preferences domain. Typed words go through parseEmitterControl, and stored entries are turned
 * back into text and sent through it too, so both sources obey one set of rules. Storing and
 * removing read the list, change it in memory and write it back whole, so entries that reading
 * leaves out vanish at the next write. The camera name is the key.
 */
#include "store/EmitterControls.h"

#include <algorithm>
#include <charconv>

namespace ojovela {

namespace {

// std::from_chars takes no "0x" prefix, so the prefix is skipped by hand and only picks the base:
// "0x1f" and "31" both give 31. A sign, a space or trailing characters leave `stop` short of
// `end`, and a lone "0x" leaves nothing to read; these give nullopt, as do 0 and 256.
std::optional<unsigned> byteNumber(const std::string& text) {
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    unsigned value = 0;
    const auto [stop, ec] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (begin == end || ec != std::errc() || stop != end || value < 1 || value > 255) {
        return std::nullopt;
    }
    return value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<std::uint8_t>> hexData(const std::string& text) {
    // The even length checked here is what lets the loop read text[i + 1] without a bounds check.
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > EmitterControl::maxData) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "a5" gives 10 * 16 + 5 = 165.
        data.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return data;
}

PrefValue toPref(const EmitterControl& control) {
    return {{"camera", control.camera},
            {"unit", control.unit},
            {"selector", control.selector},
            {"data", hexBytes(control.data)}};
}

std::optional<EmitterControl> fromPref(const PrefValue& value) {
    if (!value.is_object()) return std::nullopt;
    const auto camera = value.find("camera");
    const auto unit = value.find("unit");
    const auto selector = value.find("selector");
    const auto data = value.find("data");
    if (camera == value.end() || !camera->is_string() || unit == value.end() ||
        !unit->is_number_integer() || selector == value.end() || !selector->is_number_integer() ||
        data == value.end() || !data->is_string()) {
        return std::nullopt;
    }
    // The numbers become text again so that byteNumber's range check applies to them: a stored -1
    // turns into "-1", which an unsigned from_chars refuses, and 300 is over 255. The error text
    // is dropped here; a bad entry is simply nullopt.
    return parseEmitterControl(
               camera->get<std::string>(), std::to_string(unit->get<std::int64_t>()),
               std::to_string(selector->get<std::int64_t>()), data->get<std::string>())
        .control;
}

void write(PreferencesDomain& domain, const std::vector<EmitterControl>& controls) {
    // An empty list is kept as no key at all rather than as an empty array.
    if (controls.empty()) {
        domain.remove(emitterControlsKey);
        return;
    }
    PrefValue list = PrefValue::array();
    for (const auto& control : controls) list.push_back(toPref(control));
    domain.set(emitterControlsKey, std::move(list));
}

}  // namespace

EmitterParse parseEmitterControl(const std::string& camera, const std::string& unit,
                                 const std::string& selector, const std::string& hex) {
    if (camera.empty() || camera.size() > EmitterControl::maxCameraName) {
        return {std::nullopt, "el nombre de la cámara debe tener entre 1 y 255 bytes"};
    }
    const auto unitNumber = byteNumber(unit);
    if (!unitNumber) return {std::nullopt, "la unidad debe ser un número de 1 a 255"};
    const auto selectorNumber = byteNumber(selector);
    if (!selectorNumber) return {std::nullopt, "el selector debe ser un número de 1 a 255"};
    auto data = hexData(hex);
    if (!data) {
        return {std::nullopt, "los bytes van en hexadecimal, dos cifras cada uno, de 1 a " +
                                  std::to_string(EmitterControl::maxData) + " bytes"};
    }
    return {EmitterControl{camera, *unitNumber, *selectorNumber, std::move(*data)}, {}};
}

std::string hexBytes(const std::vector<std::uint8_t>& data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : data) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0f];
    }
    return out;
}

std::vector<EmitterControl> emitterControls(const PreferencesDomain& domain) {
    std::vector<EmitterControl> controls;
    const auto value = domain.object(emitterControlsKey);
    if (!value || !value->is_array()) return controls;
    for (const auto& item : *value) {
        // Counts accepted controls only: entries that fromPref refuses take none of the
        // maxControls places.
        if (controls.size() >= EmitterControl::maxControls) break;
        if (auto control = fromPref(item)) controls.push_back(std::move(*control));
    }
    return controls;
}

// `control` is written as given. One that breaks parseEmitterControl's rules would be left out by
// the next read, so callers pass a parsed one.
bool storeEmitterControl(PreferencesDomain& domain, const EmitterControl& control) {
    auto controls = emitterControls(domain);
    const auto same = std::find_if(controls.begin(), controls.end(),
                                   [&](const auto& c) { return c.camera == control.camera; });
    // Looking for the camera comes before the size check, so a full list still takes a new value
    // for a camera it holds.
    if (same != controls.end()) {
        *same = control;
    } else if (controls.size() >= EmitterControl::maxControls) {
        return false;
    } else {
        controls.push_back(control);
    }
    write(domain, controls);
    return true;
}

bool removeEmitterControl(PreferencesDomain& domain, const std::string& camera) {
    auto controls = emitterControls(domain);
    const auto before = controls.size();
    std::erase_if(controls, [&](const auto& c) { return c.camera == camera; });
    // Without a match nothing is written, so the stored list stays as it was, even the entries
    // that reading leaves out.
    if (controls.size() == before) return false;
    write(domain, controls);
    return true;
}

}  // namespace ojovela
