/*
 * Keeps the state of the report form and moves pictures and text towards the sender. Files pass
 * through `prepare`, on a serial queue when there is a dispatcher, and come back to the main
 * queue, where `attachFiles` adds them; a dropped picture goes through `append` at once. `send`
 * marks the form as busy and `finish` records the outcome. Both late callbacks are bound through
 * `weak_` instead of a plain `this`, as either may arrive after the form has closed.
 */
#include "report/ReportModel.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "report/ReportText.h"

namespace ojovela {

// An empty `newId` selects `report::newUuid`. Without a dispatcher `loading_` stays null, which
// `addFiles` takes as the sign to work at once.
ReportModel::ReportModel(ReportImageCodec& codec, ReportSender& sender,
                         std::function<std::string()> newId, Dispatcher* dispatcher)
    : codec_(codec),
      sender_(sender),
      newId_(newId ? std::move(newId) : report::newUuid),
      dispatcher_(dispatcher),
      loading_(dispatcher
                   ? dispatcher->serialQueue("brasquel.ojovela.report.images", QoS::userInitiated)
                   : nullptr) {}

bool ReportModel::contactIsValid() const {
    return report::contactIsValid(contact.get());
}

bool ReportModel::canSend() const {
    // Blocks a second upload while one is under way.
    if (sending) return false;
    return report::characterCount(report::trimmed(message.get())) >=
               static_cast<std::size_t>(report::minMessageLength) &&
           contactIsValid();
}

std::string ReportModel::limitText() {
    return "Puedes adjuntar hasta " + std::to_string(report::maxImages) + " imágenes.";
}

std::string ReportModel::thanks() const {
    return "Recibimos tu reporte. Te escribiremos a " + report::trimmed(contact.get()) +
           " lo antes posible.";
}

bool ReportModel::append(const RgbaImage& image, std::string name) {
    // Converted before anything else, so a failure leaves the attached list untouched.
    auto jpeg = codec_.reportJPEG(image);
    if (!jpeg) return false;
    ReportImage attachment;
    attachment.id = newId_();
    attachment.name = std::move(name);
    attachment.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(*jpeg));
    attachment.thumb = std::make_shared<const RgbaImage>(codec_.thumbnail(image, thumbnailSide));
    auto list = images.get();
    list.push_back(std::move(attachment));
    images = std::move(list);
    return true;
}

// Static and given the codec, so it touches no model state and can run off the main thread. `room`
// counts converted files only: with room for 2 and a first path that fails, the second and third
// are taken and the fourth is not read.
std::vector<ReportModel::Prepared> ReportModel::prepare(ReportImageCodec& codec,
                                                        const std::vector<std::string>& paths,
                                                        std::size_t room) {
    std::vector<Prepared> files;
    for (const auto& path : paths) {
        if (room == 0) break;
        // A file that does not load or convert is skipped without a word.
        const auto image = codec.load(path);
        if (!image) continue;
        auto jpeg = codec.reportJPEG(*image);
        if (!jpeg) continue;
        // The data is JPEG whatever the source was, so "playa.png" is attached as "playa.jpg".
        files.push_back(
            {std::filesystem::path(path).stem().string() + ".jpg",
             std::make_shared<const std::vector<std::uint8_t>>(std::move(*jpeg)),
             std::make_shared<const RgbaImage>(codec.thumbnail(*image, thumbnailSide))});
        --room;
    }
    return files;
}

void ReportModel::addFiles(const std::vector<std::string>& paths) {
    const std::size_t attached = images.get().size();
    const std::size_t max = static_cast<std::size_t>(report::maxImages);
    // The sizes are unsigned; subtracting without the test would wrap to a huge number if the list
    // were ever over the maximum.
    const std::size_t room = attached < max ? max - attached : 0;
    const bool asked = !paths.empty();
    if (!loading_) return attachFiles(prepare(codec_, paths, room), asked);
    auto attach = weak_.bind([asked](ReportModel& model, const std::vector<Prepared>& files) {
        model.attachFiles(files, asked);
    });
    // Captures no pointer to the model, which may go away while files are read; the codec must
    // outlive this work. The bound callback is only moved here and is called on the main queue.
    loading_->async([&codec = codec_, paths, room, attach = std::move(attach),
                     &main = dispatcher_->main()]() mutable {
        auto files = std::make_shared<std::vector<Prepared>>(prepare(codec, paths, room));
        main.post([attach = std::move(attach), files]() mutable { attach(*files); });
    });
}

void ReportModel::attachFiles(const std::vector<Prepared>& files, bool asked) {
    const std::size_t max = static_cast<std::size_t>(report::maxImages);
    for (const Prepared& file : files) {
        // Checked again for each file, because `room` was measured before the conversion and other
        // pictures may have been attached since.
        if (images.get().size() >= max) break;
        auto list = images.get();
        list.push_back(ReportImage{newId_(), file.name, file.data, file.thumb});
        images = std::move(list);
    }
    // An empty list of paths shows no limit text, even when the form is already full.
    if (asked && images.get().size() == max) {
        status = limitText();
        failed = true;
    }
}

void ReportModel::addImage(const RgbaImage& image) {
    const std::size_t count = images.get().size();
    if (count >= static_cast<std::size_t>(report::maxImages)) return;
    // Names can repeat: after removing the first of three, the next is "imagen-3.jpg" again.
    // Pictures are told apart by `id`.
    append(image, "imagen-" + std::to_string(count + 1) + ".jpg");
}

void ReportModel::removeImage(const std::string& id) {
    auto list = images.get();
    std::erase_if(list, [&](const ReportImage& image) { return image.id == id; });
    // An unknown id assigns nothing, so `images` does not change for no reason.
    if (list.size() != images.get().size()) images = std::move(list);
}

void ReportModel::send() {
    if (!canSend()) return;
    // The busy state is set before the call, so a completion that ran immediately would not have
    // its result overwritten.
    sending = true;
    failed = false;
    status = std::string("Enviando…");
    sender_.uploadReport(message, contact, images,
                         weak_.bind([](ReportModel& model, bool success, std::string text) {
                             model.finish(success, std::move(text));
                         }));
}

// Message, contact and pictures are left alone, so after a failure `canSend` can be true again at
// once.
void ReportModel::finish(bool success, std::string text) {
    sending = false;
    failed = !success;
    status = std::move(text);
    if (success) sent = true;
}

}  // namespace ojovela
