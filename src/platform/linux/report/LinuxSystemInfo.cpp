#include "platform/linux/report/LinuxSystemInfo.h"

#include <fstream>
#include <sstream>

namespace ojovela::linux_platform {
namespace {

// A small text file's first 4 KiB; empty when it cannot be read.
std::string readSmall(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == text.npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// os-release allows one quoted or unquoted shell word; backslash escapes $ " \ ` and itself.
std::string unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        if (quote == '\'') return std::string(value);
    }
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        result += value[i];
    }
    return result;
}

}  // namespace

LinuxSystemInfo::LinuxSystemInfo(Sources sources) : sources_(std::move(sources)) {}

std::map<std::string, std::string> LinuxSystemInfo::parseOsRelease(std::string_view text) {
    std::map<std::string, std::string> values;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        line = trim(line);
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == line.npos || equals == 0) continue;
        values[line.substr(0, equals)] = unquote(std::string_view(line).substr(equals + 1));
    }
    return values;
}

std::map<std::string, std::string> LinuxSystemInfo::osRelease() const {
    for (const auto& file : sources_.osRelease) {
        const std::string text = readSmall(file);
        if (!text.empty()) return parseOsRelease(text);
    }
    return {};
}

std::string LinuxSystemInfo::systemName() {
    const auto values = osRelease();
    const auto name = values.find("NAME");
    return name != values.end() && !name->second.empty() ? name->second : "Linux";
}

std::string LinuxSystemInfo::model() const {
    const std::string vendor = trim(readSmall(sources_.dmi / "sys_vendor"));
    const std::string product = trim(readSmall(sources_.dmi / "product_name"));
    if (vendor.empty() && product.empty()) return "?";
    if (vendor.empty() || product.empty()) return vendor + product;
    // Some vendors repeat their name in the product's.
    if (product.starts_with(vendor)) return product;
    return vendor + " " + product;
}

std::vector<ReportField> LinuxSystemInfo::systemFields() {
    const auto orUnknown = [](const std::string& text) -> std::string {
        return text.empty() ? "?" : text;
    };
    const auto values = osRelease();
    const auto value = [&](const char* key) {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    // The distribution's own name with its version, as "Debian GNU/Linux 12 (bookworm)".
    std::string system = value("PRETTY_NAME");
    const std::string versionId = value("VERSION_ID");
    if (system.empty()) system = value("NAME").empty() ? "Linux" : value("NAME");
    if (!versionId.empty() && system.find(versionId) == std::string::npos)
        system += " " + versionId;
    return {{"version", orUnknown(sources_.version) + " (" + orUnknown(sources_.build) + ")"},
            {"sistema", system},
            {"modelo", model()}};
}

}  // namespace ojovela::linux_platform
