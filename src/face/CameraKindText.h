#pragma once

#include "face/CaptureSystem.h"

namespace ojovela {

// A device kind as the windows and the terminal name it, in one word.
inline const char* cameraKindText(CaptureDeviceType type) {
    switch (type) {
        case CaptureDeviceType::builtInWideAngle:
            return "integrada";
        case CaptureDeviceType::external:
            return "externa";
        case CaptureDeviceType::continuity:
            return "otra";
        case CaptureDeviceType::infrared:
            return "infrarroja";
        case CaptureDeviceType::virtualCamera:
            return "virtual";
    }
    return "otra";
}

}  // namespace ojovela
