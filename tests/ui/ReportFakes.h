#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "report/ReportPorts.h"

namespace ojovela::test {

// Pictures by path, converted to a token JPEG; the thumbnail is the picture itself.
class FakeReportCodec final : public ReportImageCodec {
  public:
    std::map<std::string, RgbaImage> files;
    std::optional<RgbaImage> load(const std::string& path) override {
        const auto it = files.find(path);
        return it == files.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::vector<std::uint8_t>> reportJPEG(const RgbaImage&) override {
        return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9};
    }
    RgbaImage thumbnail(const RgbaImage& image, int) override { return image; }
};

// Answers every upload with `status` one second later on the main queue.
class FakeReportUploader final : public ReportUploader {
  public:
    explicit FakeReportUploader(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
    std::optional<int> status = 200;
    void upload(UploadRequest, UploadCompletion completion) override {
        dispatcher_.main().after(1, [completion, answer = status] { completion(answer); });
    }

  private:
    Dispatcher& dispatcher_;
};

class FakeSystemInfo final : public SystemInfo {
  public:
    std::vector<ReportField> systemFields() override {
        return {
            {"version", "0.1 (1)"}, {"sistema", "Debian GNU/Linux 12 (bookworm)"}, {"modelo", "?"}};
    }
    std::string systemName() override { return "Debian GNU/Linux"; }
};

// A picture of two colours, split down the middle.
inline RgbaImage twoColours(int width, int height, std::uint32_t left, std::uint32_t right) {
    RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = x < width / 2 ? left : right;
            image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(c >> 16),
                                                     static_cast<std::uint8_t>(c >> 8),
                                                     static_cast<std::uint8_t>(c), 255});
        }
    }
    return image;
}

}  // namespace ojovela::test
