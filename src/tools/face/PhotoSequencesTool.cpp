// Writes liveness sequences as folders of JPEG frames, for `ojovela-face watch --camera-file`.
//
//   ojovela-photo-sequences OUT PHOTO_FOLDER
//
// PHOTO_FOLDER holds face-api's demo photos. OUT receives:
//   ataques/NN-name/     the owner's photo (sample2.jpg) held up in the ways of the photo table
//   dueño/NN-name/       the owner blinking
//   genuinas/FILE-I/     a held-out face (sample3 to sample5) that blinks
//   impostoras/A-B/      one frame of held-out face A, which `watch` enrolls, then face B blinking
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/linux/face/DlibFaceEngine.h"
#include "platform/linux/face/ImageFrames.h"
#include "platform/linux/face/OpenCvFrames.h"
#include "tools/face/PhotoSequences.h"

using namespace ojovela;
using namespace ojovela::linux_platform;

namespace {

constexpr int frames = 36;

class StderrLog final : public Log {
  public:
    void log(std::string_view message) override { std::cerr << message << "\n"; }
};

void write(const std::filesystem::path& folder, const std::function<Frame(int)>& picture) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < frames; ++i) {
        cv::Mat bgr;
        cv::cvtColor(viewOf(picture(i)), bgr, cv::COLOR_BGRA2BGR);
        char name[16];
        std::snprintf(name, sizeof name, "%03d.jpg", i);
        cv::imwrite((folder / name).string(), bgr, {cv::IMWRITE_JPEG_QUALITY, 95});
    }
}

std::string numbered(std::size_t n, const std::string& name) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02zu-", n);
    std::string plain;
    for (char c : name) plain += (c == ' ' || c == ',') ? '_' : c;
    return prefix + plain;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uso: ojovela-photo-sequences SALIDA CARPETA_DE_FOTOS\n";
        return 2;
    }
    const std::filesystem::path out = argv[1], photos = argv[2];
    StderrLog log;
    DlibFaceEngine engine(FaceModels::defaults(), log);
    auto face = [&](const std::string& file, int index) -> std::optional<PhotoFace> {
        std::string error;
        auto image = readImageFrame(photos / file, error);
        if (!image) return std::nullopt;
        auto found = photoFace(engine, coverFrame(*image, 1280, 720), index, error);
        if (!found) std::cerr << file << " " << index << ": " << error << "\n";
        return found;
    };
    const auto owner = face("sample2.jpg", 0), other = face("sample1.jpg", 0);
    if (!owner || !other) return 1;
    std::size_t n = 0;
    for (const auto& s : photoAttacks(*owner, *other))
        write(out / "ataques" / numbered(++n, s.name), s.picture);
    n = 0;
    for (const auto& s : ownerBlinks(*owner))
        write(out / "dueño" / numbered(++n, s.name), s.picture);

    struct HeldOut {
        std::string name;
        PhotoFace face;
    };
    std::vector<HeldOut> heldOut;
    const std::vector<std::pair<std::string, int>> sources = {
        {"sample3.jpg", 3}, {"sample4.jpg", 3}, {"sample5.jpg", 5}};
    for (const auto& [file, count] : sources) {
        for (int i = 0; i < count; ++i) {
            if (auto f = face(file, i))
                heldOut.push_back({file.substr(0, 7) + "-" + std::to_string(i), *f});
        }
    }
    for (std::size_t i = 0; i < heldOut.size(); ++i) {
        const auto& b = heldOut[i];
        const auto& a = heldOut[(i + 1) % heldOut.size()];
        auto blinking = [&b](int k) {
            return degrade(blinkingFace(b.face, k, sequenceBlinkStart), 3, 85,
                           static_cast<std::uint32_t>(k));
        };
        write(out / "genuinas" / b.name, blinking);
        write(out / "impostoras" / (a.name + "-" + b.name),
              [&](int k) { return k == 0 ? a.face.scene : blinking(k); });
    }
    std::cout << heldOut.size() << " caras apartadas\n";
    return 0;
}
