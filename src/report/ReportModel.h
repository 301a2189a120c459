#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Animation.h"
#include "base/Dispatch.h"
#include "base/WeakPtr.h"
#include "report/ReportPorts.h"
#include "report/ReportSender.h"

namespace ojovela {

// The problem-report form: what the user wrote, the attached pictures and the state of the
// upload. A failed upload leaves everything in place for another try. Main thread only.
class ReportModel {
  public:
    static constexpr int thumbnailSide = 128;  // pixels; shown at 64 points

    // With `dispatcher`, files are read and converted on a queue of their own, never on the
    // main thread (a picture may take long to decode); without, at once.
    ReportModel(ReportImageCodec& codec, ReportSender& sender,
                std::function<std::string()> newId = {}, Dispatcher* dispatcher = nullptr);
    ReportModel(const ReportModel&) = delete;
    ReportModel& operator=(const ReportModel&) = delete;

    Animated<std::string> message;
    Animated<std::string> contact;
    Animated<std::vector<ReportImage>> images;
    Animated<bool> sending{false};
    Animated<std::string> status;
    Animated<bool> failed{false};
    Animated<bool> sent{false};

    bool contactIsValid() const;
    // Whether "Enviar" is enabled.
    bool canSend() const;

    // Loads and attaches picture files in order while fewer than the maximum are attached;
    // files that do not load are skipped. Ending at the maximum shows the limit text.
    void addFiles(const std::vector<std::string>& paths);
    // Attaches dropped picture data as "imagen-N.jpg"; ignored at the maximum.
    void addImage(const RgbaImage& image);
    void removeImage(const std::string& id);
    // Uploads when `canSend`; the outcome lands in `status`, `failed` and `sent`.
    void send();

    // Texts of the form that depend on the model.
    std::string disclosure() const { return sender_.disclosure(); }
    std::string thanks() const;
    static std::string limitText();

  private:
    // A file read and converted, ready to attach.
    struct Prepared {
        std::string name;
        std::shared_ptr<const std::vector<std::uint8_t>> data;
        std::shared_ptr<const RgbaImage> thumb;
    };
    static std::vector<Prepared> prepare(ReportImageCodec& codec,
                                         const std::vector<std::string>& paths, std::size_t room);
    void attachFiles(const std::vector<Prepared>& files, bool asked);
    bool append(const RgbaImage& image, std::string name);
    void finish(bool success, std::string text);

    ReportImageCodec& codec_;
    ReportSender& sender_;
    std::function<std::string()> newId_;
    Dispatcher* dispatcher_;
    std::shared_ptr<Queue> loading_;
    WeakPtrFactory<ReportModel> weak_{this};
};

}  // namespace ojovela
