#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ojovela {

// A decoded picture: rows of R, G, B, A bytes (alpha not premultiplied), packed.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
};

// One attachment of a report. The bytes are shared: the model's lists are copied on every
// change and the JPEGs are large.
struct ReportImage {
    std::string id;                                         // fresh for every attachment
    std::string name;                                       // always ends in ".jpg"
    std::shared_ptr<const std::vector<std::uint8_t>> data;  // the JPEG that is sent
    std::shared_ptr<const RgbaImage> thumb;                 // a small copy for the form
};

// One text field of the request.
struct ReportField {
    std::string name;
    std::string value;
    bool operator==(const ReportField&) const = default;
};

}  // namespace ojovela
