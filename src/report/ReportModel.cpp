#include "report/ReportModel.h"

#include <algorithm>
#include <filesystem>

#include "report/ReportText.h"

namespace ojovela {

ReportModel::ReportModel(ReportImageCodec& codec, ReportSender& sender,
                         std::function<std::string()> newId)
    : codec_(codec), sender_(sender), newId_(newId ? std::move(newId) : report::newUuid) {}

bool ReportModel::contactIsValid() const {
    return report::contactIsValid(contact.get());
}

bool ReportModel::canSend() const {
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

void ReportModel::addFiles(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        if (images.get().size() >= static_cast<std::size_t>(report::maxImages)) break;
        const auto image = codec_.load(path);
        if (!image) continue;
        append(*image, std::filesystem::path(path).stem().string() + ".jpg");
    }
    if (!paths.empty() && images.get().size() == static_cast<std::size_t>(report::maxImages)) {
        status = limitText();
        failed = true;
    }
}

void ReportModel::addImage(const RgbaImage& image) {
    const std::size_t count = images.get().size();
    if (count >= static_cast<std::size_t>(report::maxImages)) return;
    append(image, "imagen-" + std::to_string(count + 1) + ".jpg");
}

void ReportModel::removeImage(const std::string& id) {
    auto list = images.get();
    std::erase_if(list, [&](const ReportImage& image) { return image.id == id; });
    if (list.size() != images.get().size()) images = std::move(list);
}

void ReportModel::send() {
    if (!canSend()) return;
    sending = true;
    failed = false;
    status = std::string("Enviando…");
    sender_.uploadReport(message, contact, images,
                         weak_.bind([](ReportModel& model, bool success, std::string text) {
                             model.finish(success, std::move(text));
                         }));
}

void ReportModel::finish(bool success, std::string text) {
    sending = false;
    failed = !success;
    status = std::move(text);
    if (success) sent = true;
}

}  // namespace ojovela
