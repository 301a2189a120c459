// "faceprints.json": whatever decodes must encode back to the same contents.
#include <cstdint>
#include <string_view>

#include "store/FaceStore.h"

// Input that does not decode ends the run quietly. Otherwise the contents go through encode and
// decode once more, and any field that differs traps. The distances are computed for their side
// effects on a crash alone; with no prints the loop never reaches `front()`.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ojovela::FaceStore;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto contents = FaceStore::decode(text);
    if (!contents) return 0;
    const auto again = FaceStore::decode(FaceStore::encode(*contents));
    if (!again || again->prints != contents->prints || again->glasses != contents->glasses ||
        again->enrolledCount != contents->enrolledCount ||
        again->baseDistance != contents->baseDistance) {
        __builtin_trap();
    }
    for (const auto& print : contents->prints) {
        (void)FaceStore::printDistance(print, contents->prints.front());
    }
    return 0;
}
