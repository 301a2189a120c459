#include "store/FaceStore.h"

#include <cerrno>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/AtomicFile.h"
#include "base/Format.h"
#include "base/JsonNesting.h"

// The store's file: how it is written and read back, and what is kept aside.
namespace ojovela {

namespace {

void appendScan(std::string& out, const FaceScan& scan) {
    out += '[';
    for (std::size_t p = 0; p < scan.size(); ++p) {
        if (p > 0) out += ',';
        out += '[';
        for (std::size_t i = 0; i < scan[p].size(); ++i) {
            if (i > 0) out += ',';
            out += shortest(scan[p][i]);
        }
        out += ']';
    }
    out += ']';
}

std::optional<FacePrint> decodePrint(const nlohmann::json& value) {
    if (!value.is_array()) return std::nullopt;
    FacePrint print;
    print.reserve(value.size());
    for (const auto& number : value) {
        if (!number.is_number()) return std::nullopt;
        const float element = static_cast<float>(number.get<double>());
        if (!std::isfinite(element)) return std::nullopt;
        print.push_back(element);
    }
    return print;
}

std::optional<FaceScan> decodeScan(const nlohmann::json& value) {
    if (!value.is_array()) return std::nullopt;
    FaceScan scan;
    scan.reserve(value.size());
    for (const auto& element : value) {
        auto print = decodePrint(element);
        if (!print) return std::nullopt;
        scan.push_back(std::move(*print));
    }
    return scan;
}

// All prints of a store come from one model, so they must share one length.
bool sameLengths(const FaceStore::Contents& contents) {
    std::optional<std::size_t> length;
    auto check = [&](const FacePrint& print) {
        if (!length) length = print.size();
        return print.size() == *length;
    };
    for (const FaceStore::Enrolment* enrolment :
         {&contents.of(CameraKind::colour), &contents.of(CameraKind::infrared)}) {
        for (const auto& print : enrolment->prints) {
            if (!check(print)) return false;
        }
        for (const auto& set : enrolment->glasses) {
            for (const auto& print : set) {
                if (!check(print)) return false;
            }
        }
    }
    return true;
}

// The fields of one camera kind's enrolment, after an opening brace.
void appendEnrolment(std::string& out, const FaceStore::Enrolment& enrolment) {
    out += "\"prints\":";
    appendScan(out, enrolment.prints);
    out += ",\"base\":" + shortest(enrolment.baseDistance);
    out += ",\"enrolled\":" + std::to_string(enrolment.enrolledCount);
    out += ",\"glasses\":[";
    for (std::size_t s = 0; s < enrolment.glasses.size(); ++s) {
        if (s > 0) out += ',';
        appendScan(out, enrolment.glasses[s]);
    }
    out += "]";
}

// One kind's enrolment from an object holding its fields; false when they break the rules.
bool decodeEnrolment(const nlohmann::json& root, FaceStore::Enrolment& into) {
    const auto prints = root.find("prints");
    const auto base = root.find("base");
    const auto enrolled = root.find("enrolled");
    if (prints == root.end() || base == root.end() || enrolled == root.end()) return false;
    if (!base->is_number() || !enrolled->is_number_integer()) return false;

    auto decodedPrints = decodeScan(*prints);
    if (!decodedPrints) return false;
    into.prints = std::move(*decodedPrints);
    into.baseDistance = static_cast<float>(base->get<double>());
    if (!std::isfinite(into.baseDistance)) return false;

    const auto count = enrolled->get<std::int64_t>();
    if (count < 0 || static_cast<std::uint64_t>(count) > into.prints.size()) return false;
    into.enrolledCount = static_cast<int>(count);
    if (into.prints.size() - static_cast<std::size_t>(count) > FaceStore::maxLearned) {
        return false;
    }
    if (const auto glasses = root.find("glasses"); glasses != root.end()) {
        if (!glasses->is_array() || glasses->size() > FaceStore::maxGlassesSets) return false;
        for (const auto& set : *glasses) {
            auto scan = decodeScan(set);
            if (!scan) return false;
            into.glasses.push_back(std::move(*scan));
        }
    }
    return true;
}

// A model name from the file, fit for a file name and a log line.
std::string fileTag(const std::string& model) {
    if (model.empty()) return MatchProfile::original().name;
    std::string tag;
    for (char c : model) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain || tag.size() >= 32) return "desconocido";
        tag += c;
    }
    return tag;
}

// Why a write failed, in the log's language.
std::string writeProblem(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "el disco está lleno";
        case EACCES:
        case EPERM:
            return "permiso denegado";
        case EROFS:
            return "el disco es de solo lectura";
        default:
            return "error " + std::to_string(error);
    }
}

}  // namespace

FaceStore::Contents FaceStore::readFile() {
    std::error_code error;
    if (!std::filesystem::exists(folder_, error)) {
        if (std::filesystem::create_directories(folder_, error)) {
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
        }
    }
    // An earlier format; never read, only removed.
    std::filesystem::remove(legacyURL_, error);
    removeLeftoverTemporaries(url_);

    // A file that cannot be used is kept beside the store rather than overwritten by the next
    // enrollment.
    Contents loaded;
    if (const auto bytes = readWholeFile(url_)) {
        auto decoded = decode(*bytes);
        if (!decoded) {
            setAside("damaged");
        } else if (const auto length = lengthOf(*decoded);
                   fileTag(decoded->model) != profile_.name ||
                   (profile_.printLength != 0 && length != 0 && length != profile_.printLength)) {
            const auto tag = fileTag(decoded->model);
            setAside(tag);
            log_.log("huellas de otro modelo (" + tag + ", " + std::to_string(length) +
                     " valores; este usa " + profile_.name + "): guardadas aparte en " +
                     asideURL_.filename().string() + "; hay que registrar la cara de nuevo");
        } else {
            loaded = std::move(*decoded);
        }
    }
    return loaded;
}

bool FaceStore::save() {
    return write(*contents());
}

bool FaceStore::write(const Contents& contents) {
    const std::string bytes = encode(contents);
    lastWriteFailed_ = !writeFileAtomically(
        url_, bytes, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (lastWriteFailed_) {
        // The file on disk is the previous one, whole; memory keeps matching it.
        log_.log("no se pudo guardar faceprints.json: " + writeProblem(errno));
        return false;
    }
    std::error_code error;
    std::filesystem::permissions(
        url_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, error);
    return true;
}

// A hard link never replaces an existing file, so an earlier kept copy survives even a race;
// where the file system has no hard links, the name is tested first.
void FaceStore::setAside(const std::string& tag) {
    std::error_code error;
    for (int n = 1; n <= 1000; ++n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        const auto candidate = folder_ / ("faceprints." + tag + suffix + ".json");
        std::filesystem::create_hard_link(url_, candidate, error);
        if (!error) {
            std::filesystem::remove(url_, error);
            asideURL_ = candidate;
            return;
        }
        if (error == std::errc::file_exists || std::filesystem::exists(candidate, error)) {
            continue;
        }
        std::filesystem::rename(url_, candidate, error);
        if (!error) asideURL_ = candidate;
        return;
    }
}

// The colour enrolment's fields are the file's own (files from before infrared cameras hold
// only those); the infrared enrolment, when there is one, is an object of the same fields.
std::string FaceStore::encode(const Contents& contents) {
    std::string out = "{";
    if (!contents.model.empty()) {
        out += "\"model\":" + nlohmann::json(contents.model).dump() + ",";
    }
    appendEnrolment(out, contents);
    if (!contents.infrared.empty()) {
        out += ",\"infrared\":{";
        appendEnrolment(out, contents.infrared);
        out += "}";
    }
    out += "}";
    return out;
}

std::optional<FaceStore::Contents> FaceStore::decode(std::string_view json) {
    // The deepest a store file goes: infrared, glasses, sets, prints.
    if (!jsonNestingAtMost(json, 5)) return std::nullopt;
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;

    Contents contents;
    if (!decodeEnrolment(root, contents)) return std::nullopt;
    if (const auto model = root.find("model"); model != root.end()) {
        if (!model->is_string()) return std::nullopt;
        contents.model = model->get<std::string>();
    }
    if (const auto infrared = root.find("infrared"); infrared != root.end()) {
        if (!infrared->is_object() || !decodeEnrolment(*infrared, contents.infrared)) {
            return std::nullopt;
        }
    }
    if (!sameLengths(contents)) return std::nullopt;
    return contents;
}

}  // namespace ojovela
