#include "store/FaceStore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/AtomicFile.h"
#include "base/Format.h"
#include "base/JsonNesting.h"

namespace ojovela {

namespace {

constexpr float minimumDenominator = 1.1920929e-7f;  // 2^-23

struct Sums {
    float dot = 0;
    float normA = 0;
    float normB = 0;
};

// Eight independent lanes let the compiler vectorise the loop. Every dot product and norm
// goes through here, so a precomputed norm is bit for bit the one computed on the fly.
float dot(const float* a, const float* b, std::size_t n) {
    constexpr std::size_t lanes = 8;
    float lane[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        for (std::size_t l = 0; l < lanes; ++l) lane[l] += a[i + l] * b[i + l];
    }
    float sum = 0;
    for (std::size_t l = 0; l < lanes; ++l) sum += lane[l];
    for (; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

Sums sums(const float* a, const float* b, std::size_t n) {
    return {dot(a, b, n), dot(a, a, n), dot(b, b, n)};
}

float cosineDistance(const Sums& s) {
    const float denominator = std::max(std::sqrt(s.normA * s.normB), minimumDenominator);
    return 1.0f - s.dot / denominator;
}

float nearest(const FacePrint& print, const FaceScan& candidates) {
    float best = FaceStore::noDistance;
    for (const auto& candidate : candidates) {
        best = std::min(best, FaceStore::printDistance(print, candidate));
    }
    return best;
}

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

// All prints of a store are compared with each other, so they must share one length.
bool sameLengths(const FaceStore::Contents& contents) {
    std::optional<std::size_t> length;
    auto check = [&](const FacePrint& print) {
        if (!length) length = print.size();
        return print.size() == *length;
    };
    for (const auto& print : contents.prints) {
        if (!check(print)) return false;
    }
    for (const auto& set : contents.glasses) {
        for (const auto& print : set) {
            if (!check(print)) return false;
        }
    }
    return true;
}

std::size_t lengthOf(const FaceStore::Contents& contents) {
    if (!contents.prints.empty()) return contents.prints.front().size();
    for (const auto& set : contents.glasses) {
        if (!set.empty()) return set.front().size();
    }
    return 0;
}

// Why `print` cannot go into a file that loading accepts back; empty when it can.
std::string printProblem(const FacePrint& print, std::size_t length) {
    if (print.empty()) return "una huella está vacía";
    if (!std::all_of(print.begin(), print.end(), [](float v) { return std::isfinite(v); })) {
        return "una huella tiene valores no finitos";
    }
    if (print.size() != length) {
        return "una huella tiene " + std::to_string(print.size()) + " valores en lugar de " +
               std::to_string(length);
    }
    return {};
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

// What readers on any thread see: the contents plus every candidate print of `distance` with
// its squared norm, computed once per change rather than once per frame.
struct FaceStore::Snapshot {
    Contents contents;
    std::vector<const FacePrint*> candidates;
    std::vector<float> candidateNorms;
    float threshold = 0;

    Snapshot(Contents c, const MatchProfile& profile) : contents(std::move(c)) {
        for (const auto& print : contents.prints) candidates.push_back(&print);
        for (const auto& set : contents.glasses) {
            for (const auto& print : set) candidates.push_back(&print);
        }
        for (const auto* print : candidates) {
            candidateNorms.push_back(dot(print->data(), print->data(), print->size()));
        }
        threshold = thresholdFor(contents.baseDistance, profile);
    }
};

FaceStore::FaceStore(std::filesystem::path folder, Log& log, MatchProfile profile)
    : folder_(std::move(folder)),
      url_(folder_ / "faceprints.json"),
      legacyURL_(folder_ / "face.dat"),
      log_(log),
      profile_(profile) {
    load();
}

float FaceStore::printDistance(const FacePrint& a, const FacePrint& b) {
    if (a.size() != b.size() || a.empty()) return noDistance;
    return cosineDistance(sums(a.data(), b.data(), a.size()));
}

float FaceStore::scanDistance(const FaceScan& first, const FaceScan& second) {
    if (second.empty()) return noDistance;
    std::vector<float> nearestDistances;
    nearestDistances.reserve(second.size());
    for (const auto& print : second) nearestDistances.push_back(nearest(print, first));
    std::sort(nearestDistances.begin(), nearestDistances.end());
    return nearestDistances[3 * nearestDistances.size() / 4];
}

float FaceStore::thresholdFor(float baseDistance, const MatchProfile& profile) {
    if (baseDistance <= profile.baseFloor) return profile.thresholdFloor;
    return std::min(std::max(profile.thresholdFloor, profile.baseMultiplier * baseDistance),
                    profile.thresholdCap);
}

std::shared_ptr<const FaceStore::Snapshot> FaceStore::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

std::shared_ptr<const FaceStore::Contents> FaceStore::contents() const {
    auto current = snapshot();
    return std::shared_ptr<const Contents>(current, &current->contents);
}

float FaceStore::distance(const FacePrint& print) const {
    const auto current = snapshot();
    if (print.empty()) return noDistance;
    const float printNorm = dot(print.data(), print.data(), print.size());
    float best = noDistance;
    for (std::size_t i = 0; i < current->candidates.size(); ++i) {
        const FacePrint& candidate = *current->candidates[i];
        if (candidate.size() != print.size()) continue;
        const Sums s{dot(print.data(), candidate.data(), print.size()), printNorm,
                     current->candidateNorms[i]};
        best = std::min(best, cosineDistance(s));
    }
    return best;
}

float FaceStore::enrolledDistance(const FacePrint& print) const {
    const auto current = snapshot();
    const auto& prints = current->contents.prints;
    const auto enrolled = std::min(
        prints.size(), static_cast<std::size_t>(std::max(0, current->contents.enrolledCount)));
    float best = noDistance;
    for (std::size_t i = 0; i < enrolled; ++i)
        best = std::min(best, printDistance(print, prints[i]));
    return best;
}

float FaceStore::threshold() const {
    return snapshot()->threshold;
}

FaceStore::GlassesCheck FaceStore::glassesMatch(const FaceScan& set) const {
    if (set.empty()) return {noDistance, false};
    const auto current = snapshot();
    std::vector<float> differences;
    differences.reserve(set.size());
    for (const auto& print : set) {
        differences.push_back(nearest(print, current->contents.prints));
    }
    std::sort(differences.begin(), differences.end());
    const float difference = differences[differences.size() / 2];
    return {difference, difference < profile_.glassesLimit};
}

void FaceStore::publish(Contents contents) {
    contents.model = profile_.name;
    auto next = std::make_shared<const Snapshot>(std::move(contents), profile_);
    {
        std::lock_guard lock(mutex_);
        snapshot_ = std::move(next);
    }
    changed.emit();
}

std::size_t FaceStore::storedLength() const {
    if (profile_.printLength != 0) return profile_.printLength;
    return lengthOf(*contents());
}

bool FaceStore::admits(const FaceScan& prints, std::size_t length, const char* what) {
    for (const auto& print : prints) {
        const auto problem = printProblem(print, length);
        if (problem.empty()) continue;
        log_.log(std::string(what) + " rechazado: " + problem);
        return false;
    }
    return true;
}

bool FaceStore::enroll(const FaceScan& first, const FaceScan& second) {
    lastWriteFailed_ = false;
    FaceScan all = first;
    all.insert(all.end(), second.begin(), second.end());
    std::size_t length = profile_.printLength;
    if (length == 0 && !all.empty()) length = all.front().size();
    if (!admits(all, length, "registro")) return false;

    Contents next;
    next.baseDistance = scanDistance(first, second);
    next.prints = first;
    next.prints.insert(next.prints.end(), second.begin(), second.end());
    next.enrolledCount = static_cast<int>(next.prints.size());
    const auto count = next.prints.size();
    const float base = next.baseDistance;
    if (!commit(std::move(next))) return false;
    log_.log("cara registrada con " + std::to_string(count) + " huellas, distancia base " +
             shortest(base) + ", umbral " + shortest(threshold()));
    return true;
}

bool FaceStore::appendGlasses(const FaceScan& set) {
    lastWriteFailed_ = false;
    std::size_t length = storedLength();
    if (length == 0 && !set.empty()) length = set.front().size();
    if (!admits(set, length, "escaneo con gafas")) return false;
    Contents next = *contents();
    if (next.glasses.size() >= maxGlassesSets) return true;
    next.glasses.push_back(set);
    const auto sets = next.glasses.size();
    if (!commit(std::move(next))) return false;
    log_.log("gafas añadidas: " + std::to_string(set.size()) + " huellas (" + std::to_string(sets) +
             " par(es))");
    return true;
}

void FaceStore::clearGlasses() {
    Contents next = *contents();
    next.glasses.clear();
    commit(std::move(next));
}

bool FaceStore::learnView(const FacePrint& print) {
    const std::size_t length = storedLength();
    if (!admits({print}, length != 0 ? length : print.size(), "aprendizaje")) return false;
    Contents next = *contents();
    next.prints.push_back(print);
    const auto enrolled = static_cast<std::size_t>(next.enrolledCount);
    if (next.prints.size() - enrolled > maxLearned) {
        next.prints.erase(next.prints.begin() + static_cast<std::ptrdiff_t>(enrolled));
    }
    return commit(std::move(next));
}

void FaceStore::reset() {
    publish(Contents{});
    std::error_code error;
    std::filesystem::remove(url_, error);
}

bool FaceStore::commit(Contents next) {
    next.model = profile_.name;
    if (!write(next)) return false;
    publish(std::move(next));
    return true;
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

void FaceStore::load() {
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
    loaded.model = profile_.name;
    std::lock_guard lock(mutex_);
    snapshot_ = std::make_shared<const Snapshot>(std::move(loaded), profile_);
}

std::string FaceStore::encode(const Contents& contents) {
    std::string out = "{";
    if (!contents.model.empty()) {
        out += "\"model\":" + nlohmann::json(contents.model).dump() + ",";
    }
    out += "\"prints\":";
    appendScan(out, contents.prints);
    out += ",\"base\":" + shortest(contents.baseDistance);
    out += ",\"enrolled\":" + std::to_string(contents.enrolledCount);
    out += ",\"glasses\":[";
    for (std::size_t s = 0; s < contents.glasses.size(); ++s) {
        if (s > 0) out += ',';
        appendScan(out, contents.glasses[s]);
    }
    out += "]}";
    return out;
}

std::optional<FaceStore::Contents> FaceStore::decode(std::string_view json) {
    // The deepest a store file goes: glasses, sets, prints.
    if (!jsonNestingAtMost(json, 4)) return std::nullopt;
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    const auto prints = root.find("prints");
    const auto base = root.find("base");
    const auto enrolled = root.find("enrolled");
    if (prints == root.end() || base == root.end() || enrolled == root.end()) return std::nullopt;
    if (!base->is_number() || !enrolled->is_number_integer()) return std::nullopt;

    Contents contents;
    auto decodedPrints = decodeScan(*prints);
    if (!decodedPrints) return std::nullopt;
    contents.prints = std::move(*decodedPrints);
    contents.baseDistance = static_cast<float>(base->get<double>());
    if (!std::isfinite(contents.baseDistance)) return std::nullopt;

    const auto count = enrolled->get<std::int64_t>();
    if (count < 0 || static_cast<std::uint64_t>(count) > contents.prints.size()) {
        return std::nullopt;
    }
    contents.enrolledCount = static_cast<int>(count);
    if (contents.prints.size() - static_cast<std::size_t>(count) > maxLearned) return std::nullopt;

    if (const auto model = root.find("model"); model != root.end()) {
        if (!model->is_string()) return std::nullopt;
        contents.model = model->get<std::string>();
    }
    if (const auto glasses = root.find("glasses"); glasses != root.end()) {
        if (!glasses->is_array() || glasses->size() > maxGlassesSets) return std::nullopt;
        for (const auto& set : *glasses) {
            auto scan = decodeScan(set);
            if (!scan) return std::nullopt;
            contents.glasses.push_back(std::move(*scan));
        }
    }
    if (!sameLengths(contents)) return std::nullopt;
    return contents;
}

}  // namespace ojovela
