// Measures the face-print distances of the engine on real photos, to derive a match profile.
//
//   ojovela-face-profile [--montage FILE COLUMNS ROWS LABEL,LABEL,...] [--single FILE LABEL]
//                        [--group FILE] [--faces OUT.png]
//
// Every face found becomes a "person view": the original plus augmented variants (brightness,
// contrast, rotation, zoom, shift, noise, blur, JPEG re-encoding), each placed in a 1280 × 720
// frame and analysed by the same engine the application uses. Faces of one group photo are
// different people; montage cells and single photos carry names. It prints the distributions
// of same-view distances (one sitting), same-person distances across photos, different-person
// distances, and enrollment-style scan spreads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/linux/face/DlibFaceEngine.h"
#include "store/FaceStore.h"

using namespace ojovela;
using namespace ojovela::linux_platform;

namespace {

class StderrLog final : public Log {
  public:
    void log(std::string_view message) override { std::cerr << message << "\n"; }
};

Frame toFrame(const cv::Mat& bgr) {
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    Frame frame;
    frame.width = bgra.cols;
    frame.height = bgra.rows;
    frame.stride = static_cast<std::size_t>(bgra.cols) * 4;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(bgra.datastart, bgra.dataend);
    frame.bytes = std::move(bytes);
    return frame;
}

// A 1280 × 720 frame with the face crop (square) scaled to the frame's height, centred, and the
// sides filled by repeating the edge.
Frame placeInFrame(const cv::Mat& crop) {
    cv::Mat scaled;
    cv::resize(crop, scaled, cv::Size(720, 720), 0, 0, cv::INTER_AREA);
    cv::Mat frame;
    cv::copyMakeBorder(scaled, frame, 0, 0, 280, 280, cv::BORDER_REPLICATE);
    return toFrame(frame);
}

struct Face {
    std::string label;              // person
    std::string view;               // photo and face index
    cv::Mat crop;                   // square, face in the middle, about 45 % of the side
    int photo = -1;                 // group photos: which one; their people may recur in another
    std::vector<FacePrint> prints;  // [0] the original, then the variants that still had a face
};

std::optional<FacePrint> printOf(DlibFaceEngine& engine, const Frame& frame) {
    auto faces = engine.detectFaces(frame);
    if (!faces || faces->empty()) return std::nullopt;
    const auto widest = std::max_element(faces->begin(), faces->end(), [](auto& a, auto& b) {
        return a.boundingBox.width < b.boundingBox.width;
    });
    auto details = engine.describeFace(frame, *widest, true);
    if (!details || !details->print) return std::nullopt;
    return details->print;
}

std::vector<cv::Mat> variants(const cv::Mat& crop, std::mt19937& rng) {
    std::vector<cv::Mat> out;
    auto affine = [&](double angle, double zoom, double dx, double dy) {
        const cv::Point2f centre(crop.cols / 2.0f, crop.rows / 2.0f);
        cv::Mat m = cv::getRotationMatrix2D(centre, angle, zoom);
        m.at<double>(0, 2) += dx * crop.cols;
        m.at<double>(1, 2) += dy * crop.rows;
        cv::Mat r;
        cv::warpAffine(crop, r, m, crop.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        return r;
    };
    auto tone = [&](const cv::Mat& m, double gain, double bias) {
        cv::Mat r;
        m.convertTo(r, -1, gain, bias);
        return r;
    };
    auto noise = [&](const cv::Mat& m, double sigma) {
        cv::Mat n(m.size(), CV_16SC3);
        cv::randn(n, 0, sigma);
        cv::Mat wide, r;
        m.convertTo(wide, CV_16SC3);
        wide += n;
        wide.convertTo(r, CV_8UC3);
        return r;
    };
    auto jpeg = [&](const cv::Mat& m, int quality) {
        std::vector<uchar> buffer;
        cv::imencode(".jpg", m, buffer, {cv::IMWRITE_JPEG_QUALITY, quality});
        return cv::imdecode(buffer, cv::IMREAD_COLOR);
    };
    auto blur = [&](const cv::Mat& m, double sigma) {
        cv::Mat r;
        cv::GaussianBlur(m, r, cv::Size(0, 0), sigma);
        return r;
    };
    out.push_back(tone(crop, 1.0, 40));
    out.push_back(tone(crop, 1.0, -40));
    out.push_back(tone(crop, 1.3, -20));
    out.push_back(tone(crop, 0.7, 20));
    out.push_back(affine(5, 1.0, 0, 0));
    out.push_back(affine(-5, 1.0, 0, 0));
    out.push_back(affine(0, 1.12, 0.03, -0.02));
    out.push_back(affine(0, 0.88, -0.04, 0.03));
    out.push_back(noise(crop, 8));
    out.push_back(jpeg(crop, 25));
    out.push_back(blur(crop, 1.5));
    // A few combinations, as one sitting's frames differ in several ways at once.
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 5; ++i) {
        cv::Mat m = affine(4 * u(rng), 1 + 0.08 * u(rng), 0.03 * u(rng), 0.03 * u(rng));
        m = tone(m, 1 + 0.2 * u(rng), 25 * u(rng));
        m = noise(m, 4 + 3 * u(rng));
        out.push_back(jpeg(m, 40 + static_cast<int>(30 * (u(rng) + 1) / 2)));
    }
    return out;
}

// Faces in an image: detected on a copy at least 1600 pixels wide, cropped square around the
// box (side 2.2 box widths), from the scaled copy.
std::vector<std::pair<cv::Rect, cv::Mat>> findFaces(DlibFaceEngine& finder, const cv::Mat& image) {
    cv::Mat big = image;
    if (image.cols < 1600)
        cv::resize(image, big, cv::Size(), 1600.0 / image.cols, 1600.0 / image.cols,
                   cv::INTER_CUBIC);
    cv::Mat padded;
    const int pad = big.cols / 4;
    cv::copyMakeBorder(big, padded, pad, pad, pad, pad, cv::BORDER_REPLICATE);
    const Frame frame = toFrame(padded);
    std::vector<std::pair<cv::Rect, cv::Mat>> result;
    auto faces = finder.detectFaces(frame);
    if (!faces) return result;
    for (const auto& face : *faces) {
        const auto& b = face.boundingBox;
        const double cx = (b.x + b.width / 2) * frame.width;
        const double cy = (1 - b.y - b.height / 2) * frame.height;
        const double side = 2.2 * b.width * frame.width;
        cv::Rect r(static_cast<int>(cx - side / 2), static_cast<int>(cy - side / 2),
                   static_cast<int>(side), static_cast<int>(side));
        r &= cv::Rect(0, 0, padded.cols, padded.rows);
        const cv::Rect original(static_cast<int>((cx - pad) * image.cols / big.cols),
                                static_cast<int>((cy - pad) * image.cols / big.cols), 1, 1);
        result.emplace_back(original, padded(r).clone());
    }
    return result;
}

struct Stats {
    std::vector<float> values;
    void add(float v) { values.push_back(v); }
    float quantile(double q) {
        if (values.empty()) return NAN;
        std::sort(values.begin(), values.end());
        const auto i = static_cast<std::size_t>(std::floor(q * (values.size() - 1) + 0.5));
        return values[i];
    }
    void print(const char* name) {
        if (values.empty()) {
            std::printf("%-34s none\n", name);
            return;
        }
        std::printf("%-34s n=%-6zu min %.4f p5 %.4f p50 %.4f p95 %.4f p99 %.4f max %.4f\n", name,
                    values.size(), quantile(0), quantile(0.05), quantile(0.5), quantile(0.95),
                    quantile(0.99), quantile(1));
    }
};

// The faces the command line names: montages with labels per cell, single photos, group
// photos (one unknown person per face); and where to write the numbered sheet of them.
struct Faces {
    std::vector<Face> faces;
    std::string montagePath;
};

Faces readFaces(int argc, char** argv, DlibFaceEngine& finder) {
    Faces read;
    auto& faces = read.faces;
    auto& montagePath = read.montagePath;
    int groupIndex = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--montage" && i + 4 < argc) {
            const std::string file = argv[++i];
            const int columns = std::atoi(argv[++i]);
            const int rows = std::atoi(argv[++i]);
            std::vector<std::string> labels;
            std::stringstream list(argv[++i]);
            for (std::string s; std::getline(list, s, ',');) labels.push_back(s);
            const cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
            for (auto& [where, crop] : findFaces(finder, image)) {
                const int column = where.x * columns / image.cols;
                const int row = where.y * rows / image.rows;
                const std::size_t cell = static_cast<std::size_t>(row * columns + column);
                if (cell >= labels.size()) continue;
                faces.push_back({labels[cell], file + "#" + std::to_string(cell), crop, -1, {}});
            }
        } else if (arg == "--single" && i + 2 < argc) {
            const std::string file = argv[++i];
            const std::string label = argv[++i];
            const cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
            auto found = findFaces(finder, image);
            if (!found.empty()) faces.push_back({label, file, found.front().second, -1, {}});
        } else if (arg == "--group" && i + 1 < argc) {
            const std::string file = argv[++i];
            const cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
            int k = 0;
            for (auto& [where, crop] : findFaces(finder, image))
                faces.push_back({"group" + std::to_string(groupIndex) + "-" + std::to_string(k++),
                                 file + "#" + std::to_string(k),
                                 crop,
                                 groupIndex,
                                 {}});
            ++groupIndex;
        } else if (arg == "--faces" && i + 1 < argc) {
            montagePath = argv[++i];
        }
    }
    return read;
}

// Each face's print and those of its variants; a face the engine loses in most variants is a
// false detection of the finder and is dropped.
void addPrints(DlibFaceEngine& engine, std::vector<Face>& faces) {
    std::mt19937 rng(7);
    for (auto& face : faces) {
        if (auto p = printOf(engine, placeInFrame(face.crop))) face.prints.push_back(*p);
        if (face.prints.empty()) continue;
        for (const auto& v : variants(face.crop, rng))
            if (auto p = printOf(engine, placeInFrame(v))) face.prints.push_back(*p);
    }
    std::erase_if(faces, [](const Face& f) { return f.prints.size() < 13; });
}

void writeMontage(const std::string& montagePath, const std::vector<Face>& faces) {
    const int side = 120, columns = 10;
    const int rows = (static_cast<int>(faces.size()) + columns - 1) / columns;
    cv::Mat sheet(rows * side, columns * side, CV_8UC3, cv::Scalar(40, 40, 40));
    for (std::size_t i = 0; i < faces.size(); ++i) {
        cv::Mat cell;
        cv::resize(faces[i].crop, cell, cv::Size(side, side));
        cv::putText(cell, std::to_string(i), {4, 18}, cv::FONT_HERSHEY_SIMPLEX, 0.55,
                    cv::Scalar(0, 255, 255), 2);
        cell.copyTo(sheet(cv::Rect(static_cast<int>(i % columns) * side,
                                   static_cast<int>(i / columns) * side, side, side)));
    }
    cv::imwrite(montagePath, sheet);
}

void listFaces(const std::vector<Face>& faces) {
    std::printf("faces: %zu\n", faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i)
        std::printf("  %2zu %-14s %-60s variants %zu\n", i, faces[i].label.c_str(),
                    faces[i].view.c_str(), faces[i].prints.size() - 1);
}

// The distances the match profile is derived from, as quantiles.
void printDistances(const std::vector<Face>& faces) {
    Stats sitting, sittingToOriginal, samePerson, impostor, impostorOriginals, spread, unknown;
    std::vector<std::pair<float, std::string>> unknownClose;
    struct Worst {
        float d = 10;
        std::size_t a = 0, b = 0;
    } worstImpostor;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto& p = faces[i].prints;
        for (std::size_t a = 0; a < p.size(); ++a)
            for (std::size_t b = a + 1; b < p.size(); ++b)
                sitting.add(FaceStore::printDistance(p[a], p[b]));
        for (std::size_t b = 1; b < p.size(); ++b)
            sittingToOriginal.add(FaceStore::printDistance(p[0], p[b]));
        // Enrollment-style spread: the first half of the views against the second half.
        if (p.size() >= 6) {
            const FaceScan first(p.begin(), p.begin() + p.size() / 2);
            const FaceScan second(p.begin() + p.size() / 2, p.end());
            spread.add(FaceStore::scanDistance(first, second));
        }
        for (std::size_t j = i + 1; j < faces.size(); ++j) {
            const bool same = faces[i].label == faces[j].label;
            if (faces[i].photo >= 0 && faces[j].photo >= 0 && faces[i].photo != faces[j].photo) {
                const float d = FaceStore::printDistance(faces[i].prints[0], faces[j].prints[0]);
                unknown.add(d);
                if (d < 0.07f)
                    unknownClose.emplace_back(d, std::to_string(i) + "/" + std::to_string(j));
                continue;
            }
            for (const auto& x : faces[i].prints)
                for (const auto& y : faces[j].prints) {
                    const float d = FaceStore::printDistance(x, y);
                    (same ? samePerson : impostor).add(d);
                    if (!same && d < worstImpostor.d) worstImpostor = {d, i, j};
                }
            if (!same)
                impostorOriginals.add(
                    FaceStore::printDistance(faces[i].prints[0], faces[j].prints[0]));
        }
    }
    sitting.print("same view, one sitting (all pairs)");
    sittingToOriginal.print("same view, variant to original");
    spread.print("scan spread (half against half)");
    samePerson.print("same person, other photo");
    impostor.print("different people (all variants)");
    impostorOriginals.print("different people (originals)");
    unknown.print("group photos, across photos");
    std::sort(unknownClose.begin(), unknownClose.end());
    for (auto& [d, pair] : unknownClose)
        std::printf("  close across group photos: %s %.4f\n", pair.c_str(), d);
    std::printf("closest different people: %.4f (%s / %s)\n", worstImpostor.d,
                faces[worstImpostor.a].view.c_str(), faces[worstImpostor.b].view.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    StderrLog log;
    FaceModels models = FaceModels::defaults();
    if (const char* model = std::getenv("OJOVELA_PROFILE_MODEL")) models.recognition = model;
    DlibFaceEngine engine(models, log);
    DlibFaceEngine finder(models, log, 1);
    if (!engine.hasRecognition()) return 1;

    auto [faces, montagePath] = readFaces(argc, argv, finder);
    addPrints(engine, faces);
    if (!montagePath.empty()) writeMontage(montagePath, faces);
    listFaces(faces);
    printDistances(faces);
    return 0;
}
