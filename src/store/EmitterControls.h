#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/PreferencesDomain.h"

namespace ojovela {

// A UVC extension-unit control that lights an infrared camera's emitter, set whenever that
// camera starts: some emitters stay dark until a vendor control is written.
struct EmitterControl {
    std::string camera;  // the device's name or unique id, as the lock-screen choice names it
    unsigned unit = 0;
    unsigned selector = 0;
    std::vector<std::uint8_t> data;

    static constexpr std::size_t maxCameraName = 255;
    static constexpr std::size_t maxData = 64;
    static constexpr std::size_t maxControls = 8;

    bool operator==(const EmitterControl&) const = default;
};

struct EmitterParse {
    std::optional<EmitterControl> control;
    std::string error;  // Spanish, for the terminal, when `control` is empty
};

// From the terminal's words: unit and selector 1 to 255 (decimal, or hexadecimal after "0x"),
// the bytes as an even number of hex digits (1 to maxData bytes), nothing else.
EmitterParse parseEmitterControl(const std::string& camera, const std::string& unit,
                                 const std::string& selector, const std::string& hex);
std::string hexBytes(const std::vector<std::uint8_t>& data);

// The controls live in a preferences domain of their own, which only the terminal writes and
// the camera layer reads afresh at each start: the running program never rewrites it, so a
// control stored while it runs is neither lost nor waits for a restart.
inline constexpr const char* emitterDomainName = "brasquel.ojovela.emitters";
inline constexpr const char* emitterControlsKey = "emitterControls";

// The stored controls that pass the same checks as the terminal's; others are left out.
std::vector<EmitterControl> emitterControls(const PreferencesDomain& domain);
// Replaces the camera's control (or adds it); false when maxControls are stored already.
bool storeEmitterControl(PreferencesDomain& domain, const EmitterControl& control);
// False when the camera had none.
bool removeEmitterControl(PreferencesDomain& domain, const std::string& camera);

}  // namespace ojovela
