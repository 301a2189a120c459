#include "unlock/LockScreen.h"

namespace ojovela {

LockScreenProfile lockScreenProfile(const std::string& /*name*/) {
    return {};
}

}  // namespace ojovela
