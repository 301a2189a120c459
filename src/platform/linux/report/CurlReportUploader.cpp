#include "platform/linux/report/CurlReportUploader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/linux/report/CurlLibrary.h"

namespace ojovela::linux_platform {
namespace {

// The response body is not needed.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Called by curl during the transfer; a non-zero result aborts it.
int abortWhenStopping(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

struct Easy {
    explicit Easy(const CurlLibrary& library) : curl(library), handle(curl.easyInit()) {}
    ~Easy() {
        curl.slistFreeAll(headers);
        if (handle) curl.easyCleanup(handle);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;

    const CurlLibrary& curl;
    CURL* handle;
    curl_slist* headers = nullptr;
};

}  // namespace

CurlReportUploader::CurlReportUploader(Dispatcher& dispatcher, Log& log, Options options)
    : dispatcher_(dispatcher),
      log_(log),
      options_(std::move(options)),
      stopping_(std::make_shared<std::atomic<bool>>(false)) {
    queue_ = dispatcher_.serialQueue(queueLabel, QoS::userInitiated);
}

CurlReportUploader::~CurlReportUploader() {
    stopping_->store(true);
    queue_.reset();  // waits for the transfer, which the flag cuts short
}

void CurlReportUploader::upload(UploadRequest request, UploadCompletion completion) {
    // The task holds what it needs by value: it may outlive this object on a queue that does.
    queue_->async([request = std::move(request), completion = std::move(completion),
                   caFile = options_.caFile, stopping = stopping_, &log = log_,
                   &main = dispatcher_.main()]() mutable {
        const std::optional<int> status = perform(request, caFile, *stopping, log);
        main.post([completion = std::move(completion), status] { completion(status); });
    });
}

std::optional<int> CurlReportUploader::perform(const UploadRequest& request,
                                               const std::optional<std::filesystem::path>& caFile,
                                               std::atomic<bool>& stopping, Log& log) {
    if (stopping.load()) return std::nullopt;
    std::string error;
    const CurlLibrary* curl = curlLibrary(error);
    if (!curl) {
        log.log("reporte: no se pudo cargar libcurl (" + error + ")");
        return std::nullopt;
    }
    Easy easy(*curl);
    if (!easy.handle) return std::nullopt;
    CURL* h = easy.handle;
    for (const auto& [name, value] : request.headers)
        easy.headers = curl->slistAppend(easy.headers, (name + ": " + value).c_str());
    // The body goes at once, without waiting for "100 Continue".
    easy.headers = curl->slistAppend(easy.headers, "Expect:");
    const long timeoutMs = static_cast<long>(request.timeout * 1000);
    // The limit is on silence, not on the whole transfer: a report with pictures on a slow
    // line may take longer and still be flowing. Below one byte a second for that long is
    // silence.
    const long silenceSeconds = std::max(1L, static_cast<long>(std::ceil(request.timeout)));

    curl->easySetopt(h, CURLOPT_URL, request.url.c_str());
    curl->easySetopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl->easySetopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl->easySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (caFile) curl->easySetopt(h, CURLOPT_CAINFO, caFile->c_str());
    curl->easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    curl->easySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl->easySetopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->easySetopt(h, CURLOPT_LOW_SPEED_TIME, silenceSeconds);
    curl->easySetopt(h, CURLOPT_POST, 1L);
    curl->easySetopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl->easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl->easySetopt(h, CURLOPT_HTTPHEADER, easy.headers);
    curl->easySetopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl->easySetopt(h, CURLOPT_NOPROGRESS, 0L);
    curl->easySetopt(h, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    curl->easySetopt(h, CURLOPT_XFERINFODATA, &stopping);

    const CURLcode result = curl->easyPerform(h);
    long status = 0;
    curl->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK || status == 0) {
        log.log("reporte: sin respuesta del servicio (código de libcurl " +
                std::to_string(static_cast<int>(result)) + ")");
        return std::nullopt;
    }
    log.log("reporte: el servicio respondió " + std::to_string(status));
    return static_cast<int>(status);
}

}  // namespace ojovela::linux_platform
