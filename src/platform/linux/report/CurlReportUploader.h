#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/Dispatch.h"
#include "base/Log.h"
#include "report/ReportPorts.h"

namespace ojovela::linux_platform {

// Posts reports with libcurl on a serial queue of its own. Only HTTPS, the certificate and the
// host name always verified, no redirects, no cookies and nothing cached. The completion is
// posted to the main queue.
class CurlReportUploader final : public ReportUploader {
  public:
    struct Options {
        // Certificate authorities to trust instead of the system's (tests bring their own).
        std::optional<std::filesystem::path> caFile;
    };
    static constexpr const char* queueLabel = "brasquel.ojovela.report";

    CurlReportUploader(Dispatcher& dispatcher, Log& log, Options options = {});
    // Aborts a transfer under way (its completion reports no response) and waits for it.
    ~CurlReportUploader() override;

    void upload(UploadRequest request, UploadCompletion completion) override;

  private:
    static std::optional<int> perform(const UploadRequest& request,
                                      const std::optional<std::filesystem::path>& caFile,
                                      std::atomic<bool>& stopping, Log& log);

    Dispatcher& dispatcher_;
    Log& log_;
    Options options_;
    std::shared_ptr<std::atomic<bool>> stopping_;
    std::shared_ptr<Queue> queue_;
};

}  // namespace ojovela::linux_platform
