#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "base/SecretRedactor.h"
#include "report/ReportPorts.h"
#include "store/PreferencesDomain.h"

namespace ojovela {

// Where reports go: the service's HTTPS base address and the support address named when the
// service fails. Both are preferences; a value that is not acceptable falls back to the default.
class ReportEndpoint {
  public:
    static constexpr const char* baseKey = "reporteServicio";
    static constexpr const char* supportKey = "reporteCorreo";
    static constexpr const char* defaultBase = "https://ojovela.brasquel.es";
    static constexpr const char* defaultSupport = "soporte@brasquel.es";

    // Registers the defaults and reads both preferences.
    static ReportEndpoint fromPreferences(PreferencesDomain& preferences, Log& log);
    // For tests only: a server of the test's own on the loopback address. No preference can
    // reach this.
    static std::optional<ReportEndpoint> loopbackForTests(std::string base, std::string support);

    // The base address followed by the endpoint path.
    std::string url() const;
    const std::string& support() const { return support_; }

  private:
    ReportEndpoint(std::string base, std::string support);
    std::string base_;
    std::string support_;
};

// An "https://" address with a host and nothing after the path (no user, query or fragment),
// whose host is not a loopback name or address. Trailing slashes are dropped.
std::optional<std::string> acceptableBase(std::string_view base, bool allowLoopback = false);

// The outcome of an upload as the form shows it.
struct ReportOutcome {
    bool success = false;
    std::string text;
    bool operator==(const ReportOutcome&) const = default;
};
ReportOutcome reportOutcome(std::optional<int> status, const std::string& support);

// Builds a report's request and sends it.
class ReportSender {
  public:
    using Completion = std::function<void(bool success, std::string text)>;

    // A password pasted into the message or the contact goes out as `redactor`'s mark.
    ReportSender(ReportUploader& uploader, SystemInfo& system, ReportEndpoint endpoint,
                 std::function<std::string()> newBoundary = {}, double timeout = 60,
                 const SecretRedactor& redactor = SecretRedactor::shared());

    // Trims message and contact, builds the body with a fresh boundary, posts it; the
    // completion runs on the main queue with the outcome.
    void uploadReport(const std::string& message, const std::string& contact,
                      const std::vector<ReportImage>& images, Completion completion);

    // The line under the form that says what is sent besides the message.
    std::string disclosure();

  private:
    ReportUploader& uploader_;
    SystemInfo& system_;
    ReportEndpoint endpoint_;
    std::function<std::string()> newBoundary_;
    double timeout_;
    const SecretRedactor& redactor_;
};

}  // namespace ojovela
