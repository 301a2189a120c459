#include "shell/PropertyList.h"

#include <algorithm>

namespace ojovela {

namespace {

// Decodes valid UTF-8 (checked beforehand) into UTF-16 code units, the order the serialiser
// sorts keys in; it differs from code-point order above U+FFFF.
std::u16string utf16(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t point = length == 1   ? c
                         : length == 2 ? c & 0x1F
                         : length == 3 ? c & 0x0F
                                       : c & 0x07;
        for (int k = 1; k < length; ++k) point = (point << 6) | (text[i + k] & 0x3F);
        i += static_cast<std::size_t>(length);
        if (point >= 0x10000) {
            point -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(point));
        }
    }
    return out;
}

void escaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
}

void line(std::string& out, int indent, const std::string& element) {
    out.append(static_cast<std::size_t>(indent), '\t');
    out += element;
    out += '\n';
}

}  // namespace

bool validUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = (c & 0xE0) == 0xC0   ? 2
                                   : (c & 0xF0) == 0xE0 ? 3
                                   : (c & 0xF8) == 0xF0 ? 4
                                                        : 0;
        if (length == 0 || i + length > text.size()) return false;
        char32_t point = c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::optional<std::string> PlistValue::xml() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!append(out, 0)) return std::nullopt;
    out += "</plist>\n";
    return out;
}

bool PlistValue::append(std::string& out, int indent) const {
    if (const auto* text = std::get_if<std::string>(&value_)) {
        if (!validUtf8(*text)) return false;
        out.append(static_cast<std::size_t>(indent), '\t');
        out += "<string>";
        escaped(out, *text);
        out += "</string>\n";
    } else if (const auto* flag = std::get_if<bool>(&value_)) {
        line(out, indent, *flag ? "<true/>" : "<false/>");
    } else if (const auto* number = std::get_if<std::int64_t>(&value_)) {
        line(out, indent, "<integer>" + std::to_string(*number) + "</integer>");
    } else if (const auto* array = std::get_if<Array>(&value_)) {
        if (array->empty()) {
            line(out, indent, "<array/>");
            return true;
        }
        line(out, indent, "<array>");
        for (const auto& item : *array) {
            if (!item.append(out, indent + 1)) return false;
        }
        line(out, indent, "</array>");
    } else {
        const auto& dictionary = std::get<Dictionary>(value_);
        if (dictionary.empty()) {
            line(out, indent, "<dict/>");
            return true;
        }
        std::vector<const Dictionary::value_type*> entries;
        for (const auto& entry : dictionary) {
            if (!validUtf8(entry.first)) return false;
            entries.push_back(&entry);
        }
        std::sort(entries.begin(), entries.end(),
                  [](auto* a, auto* b) { return utf16(a->first) < utf16(b->first); });
        line(out, indent, "<dict>");
        for (const auto* entry : entries) {
            out.append(static_cast<std::size_t>(indent + 1), '\t');
            out += "<key>";
            escaped(out, entry->first);
            out += "</key>\n";
            if (!entry->second.append(out, indent + 1)) return false;
        }
        line(out, indent, "</dict>");
    }
    return true;
}

}  // namespace ojovela
