#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/ReportTypes.h"

namespace ojovela {

// Reads pictures and turns them into what a report sends.
class ReportImageCodec {
  public:
    virtual ~ReportImageCodec() = default;
    // The picture in a file, or nothing when the file is not a picture that can be read.
    virtual std::optional<RgbaImage> load(const std::string& path) = 0;
    // The JPEG that is sent: larger side at most 2000 px (never enlarged), drawn on white,
    // quality 0.82; nothing when the conversion fails.
    virtual std::optional<std::vector<std::uint8_t>> reportJPEG(const RgbaImage& image) = 0;
    // A copy whose larger side is at most `side` pixels, for the form's thumbnail.
    virtual RgbaImage thumbnail(const RgbaImage& image, int side) = 0;
};

// One POST over HTTPS.
struct UploadRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Seconds without a byte either way before the exchange is given up; a slow transfer that
    // keeps flowing may take longer.
    double timeout = 60;
};

// The HTTP status code, or nothing when no HTTP response came (no network, refused, TLS
// failure, time-out).
using UploadCompletion = std::function<void(std::optional<int> status)>;

// Sends requests off the main thread; the completion runs on the main queue.
class ReportUploader {
  public:
    virtual ~ReportUploader() = default;
    virtual void upload(UploadRequest request, UploadCompletion completion) = 0;
};

// What a report says about the program and the machine.
class SystemInfo {
  public:
    virtual ~SystemInfo() = default;
    // "version", "sistema" and "modelo", in this order.
    virtual std::vector<ReportField> systemFields() = 0;
    // The system's name as the form names it ("Debian GNU/Linux").
    virtual std::string systemName() = 0;
};

}  // namespace ojovela
