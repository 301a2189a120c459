#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/ReportTypes.h"

namespace ojovela::report {

inline constexpr int maxImages = 5;
inline constexpr int minMessageLength = 5;  // characters after trimming
inline constexpr int minPhoneDigits = 7;
inline constexpr const char* endpointPath = "/api/reporte";
inline constexpr const char* boundaryPrefix = "reporte-";
// The name sent in the "app" field and shown in the form.
inline constexpr const char* appName = "Ojovela";

// `text` without leading and trailing white space and line breaks (Unicode's White_Space).
std::string trimmed(std::string_view text);
// Code points in `text`; malformed bytes count one each.
std::size_t characterCount(std::string_view text);

// An e-mail address (text on both sides of one at sign, a dot after it followed by at least
// two characters, no white space) or a phone number (digits, "+", blanks, "()", "-", "." with
// at least seven digits), after trimming.
bool contactIsValid(std::string_view contact);

// A random (version 4) UUID in its 36-character upper-case form.
std::string newUuid();

// The filename an attachment is sent under: its position from 1, "-", and its name without
// double quotes and control characters.
std::string uploadFilename(std::size_t position, std::string_view name);

// The multipart body: the text fields in order, one part per image, the closing line.
std::string multipartBody(const std::string& boundary, const std::vector<ReportField>& fields,
                          const std::vector<ReportImage>& images);

}  // namespace ojovela::report
