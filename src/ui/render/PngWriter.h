#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

namespace ojovela::ui {

// Writes the pictures of one render into a folder; the names written, or none if any failed.
class PngWriter {
  public:
    explicit PngWriter(QString folder) : folder_(std::move(folder)) {}
    void save(const QString& name, const QImage& image) {
        if (!image.save(QDir(folder_).filePath(name), "PNG")) failed_ = true;
        names_ << name;
    }
    QStringList result() const { return failed_ ? QStringList{} : names_; }

  private:
    QString folder_;
    QStringList names_;
    bool failed_ = false;
};

}  // namespace ojovela::ui
