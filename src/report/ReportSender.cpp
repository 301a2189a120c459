/*
 * Turns the form's contents into one multipart POST and the answer into the text the user reads.
 * The destination is settled beforehand in a `ReportEndpoint`: a configured base address has to
 * pass `acceptableBase`, and a refused preference gives way to the default. `uploadReport` then
 * joins the user's fields, the system's fields and the pictures under one boundary, and the
 * uploader's status comes back through `reportOutcome`.
 */
#include "report/ReportSender.h"

#include <algorithm>
#include <cctype>

#include "base/DeviceWords.h"
#include "report/ReportText.h"

namespace ojovela {
namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    // The lambda takes an unsigned char because `std::tolower` is undefined for negative values,
    // which bytes above 0x7F can be in a plain char.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isLoopbackHost(std::string host) {
    host = lower(host);
    // Turns "[::1]" into "::1" for the comparisons below; the size test keeps `size() - 2` from
    // wrapping on a lone bracket.
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    // A final dot only marks a name as fully qualified, so "localhost." is the same host.
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host == "localhost" || host.ends_with(".localhost") || host.starts_with("127.") ||
           host == "::1" || host == "0.0.0.0" || host == "::" || host.starts_with("::ffff:127.");
}

// The host of an authority "host[:port]" or "[v6][:port]".
std::string hostOf(std::string_view authority) {
    // An IPv6 address contains colons itself, so it is cut at its bracket: "[::1]:8443" gives
    // "[::1]". Without a closing bracket the result is empty, which `acceptableBase` refuses.
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        return close == authority.npos ? std::string()
                                       : std::string(authority.substr(0, close + 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

}  // namespace

std::optional<std::string> acceptableBase(std::string_view base, bool allowLoopback) {
    static constexpr std::string_view scheme = "https://";
    // The scheme is matched in any letter case, but the result keeps the spelling it was given.
    if (base.size() <= scheme.size() || lower(base.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    // With an '@' the text before it would be user information and not the host, and after a '?'
    // or '#' the endpoint path added by `url` would no longer be part of the path.
    if (std::any_of(base.begin(), base.end(), [](unsigned char c) {
            return c <= 0x20 || c == 0x7F || c == '@' || c == '?' || c == '#' || c == '\\';
        }))
        return std::nullopt;
    std::string result(base);
    while (result.ends_with('/')) result.pop_back();
    const std::string_view rest = std::string_view(result).substr(scheme.size());
    // From "host:8443/api" the inner cut leaves "host:8443" and `hostOf` leaves "host"; without a
    // slash the whole rest is the authority.
    const std::string host = hostOf(rest.substr(0, rest.find('/')));
    // Empty brackets are not an empty string, so they need their own test.
    if (host.empty() || host == "[]") return std::nullopt;
    if (isLoopbackHost(host) && !allowLoopback) return std::nullopt;
    return result;
}

ReportEndpoint::ReportEndpoint(std::string base, std::string support)
    : base_(std::move(base)), support_(std::move(support)) {}

ReportEndpoint ReportEndpoint::fromPreferences(PreferencesDomain& preferences, Log& log) {
    // Registered before the reads below, so a preference that was not set yields its default.
    preferences.registerDefaults({{baseKey, defaultBase}, {supportKey, defaultSupport}});
    const auto text = [&](const char* key) {
        const auto value = preferences.object(key);
        // A value of another type reads as empty text, which then falls back like any other
        // unacceptable value.
        return value && value->is_string() ? value->get<std::string>() : std::string();
    };
    auto base = acceptableBase(text(baseKey));
    if (!base) {
        log.log("reporte: la dirección del servicio no es https o es local; se usa la de siempre");
        base = defaultBase;
    }
    std::string support = report::trimmed(text(supportKey));
    // An at sign is all that is asked of the support address, and its fallback is not logged.
    if (support.empty() || support.find('@') == support.npos) support = defaultSupport;
    return ReportEndpoint(*base, support);
}

std::optional<ReportEndpoint> ReportEndpoint::loopbackForTests(std::string base,
                                                               std::string support) {
    // The same checks as for a preference, except that `true` lets loopback hosts through.
    auto accepted = acceptableBase(base, true);
    if (!accepted) return std::nullopt;
    return ReportEndpoint(*accepted, std::move(support));
}

std::string ReportEndpoint::url() const {
    return base_ + report::endpointPath;
}

// Only 200 counts as success; another 2xx code or a redirect gets the general failure text. 413 is
// the HTTP answer for a body that is too large, hence the advice to remove a picture.
ReportOutcome reportOutcome(std::optional<int> status, const std::string& support) {
    if (!status)
        return {false, "No se pudo conectar. Revisa tu conexión a internet e inténtalo de nuevo."};
    if (*status == 200) return {true, "¡Enviado! Te responderemos lo antes posible."};
    if (*status == 413)
        return {false, "Las imágenes pesan demasiado. Quita alguna e inténtalo de nuevo."};
    return {false, "No se pudo enviar ahora. Inténtalo más tarde o escríbenos a " + support + "."};
}

// The uploader, system and redactor are kept as references and must outlive the sender. With no
// `newBoundary`, each report gets the prefix followed by a new UUID.
ReportSender::ReportSender(ReportUploader& uploader, SystemInfo& system, ReportEndpoint endpoint,
                           std::function<std::string()> newBoundary, double timeout,
                           const SecretRedactor& redactor)
    : uploader_(uploader),
      system_(system),
      endpoint_(std::move(endpoint)),
      newBoundary_(newBoundary ? std::move(newBoundary)
                               : [] { return report::boundaryPrefix + report::newUuid(); }),
      timeout_(timeout),
      redactor_(redactor) {}

void ReportSender::uploadReport(const std::string& message, const std::string& contact,
                                const std::vector<ReportImage>& images, Completion completion) {
    // Taken once, because the header and the body must carry the same boundary for the server to
    // find the parts.
    const std::string boundary = newBoundary_();
    std::vector<ReportField> fields{{"app", report::appName},
                                    {"mensaje", redactor_.redact(report::trimmed(message))},
                                    {"contacto", redactor_.redact(report::trimmed(contact))}};
    for (auto& field : system_.systemFields()) fields.push_back(std::move(field));
    UploadRequest request;
    request.url = endpoint_.url();
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary},
                       {"X-Reporte", "1"}};
    request.body = report::multipartBody(boundary, fields, images);
    request.timeout = timeout_;
    // The callback copies the support address and does not capture `this`, so it does not depend
    // on the sender still existing when the answer arrives.
    uploader_.upload(std::move(request),
                     [support = endpoint_.support(),
                      completion = std::move(completion)](std::optional<int> status) {
                         auto outcome = reportOutcome(status, support);
                         completion(outcome.success, std::move(outcome.text));
                     });
}

// This sentence must stay in step with what `systemFields` adds to the report: version, system and
// model.
std::string ReportSender::disclosure() {
    return std::string("Junto con tu mensaje se envían la versión de ") + report::appName +
           ", la de " + system_.systemName() + " y el modelo de tu " + device::computer + ".";
}

}  // namespace ojovela
