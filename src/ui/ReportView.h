#pragma once

#include <vector>

#include <QWidget>

#include "base/Signal.h"
#include "report/ReportModel.h"

class QLabel;
class QMimeData;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;
class QStackedLayout;

namespace ojovela::ui {

// The problem-report form, 480 x 600: message, pictures, contact, what is sent, the status
// line and the buttons; the thank-you page once the report is accepted. It shows its model
// and forwards the user's actions, nothing more. Emits `closeRequested` for "Cancelar"
// (Escape) and "Cerrar".
class ReportView final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int width = 480;
    static constexpr int height = 600;

    explicit ReportView(ReportModel& model, QWidget* parent = nullptr);
    ~ReportView() override;

    // Adds dropped or chosen files; the file dialog and drops end here.
    void addFiles(const QStringList& paths);
    // Dropped items: local files are added one by one, else picture data.
    void drop(const QMimeData& data);

  Q_SIGNALS:
    void closeRequested();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QWidget* makeForm();
    QWidget* makeThanks();
    QWidget* makeThumbnail(const ReportImage& image);
    void chooseFiles();
    void refresh();
    void refreshImages();

    ReportModel& model_;
    QStackedLayout* pages_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QLineEdit* contact_ = nullptr;
    QLabel* contactError_ = nullptr;
    QHBoxLayout* imageRow_ = nullptr;
    QPushButton* addTile_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* send_ = nullptr;
    QLabel* thanks_ = nullptr;
    std::vector<Connection> connections_;
};

}  // namespace ojovela::ui
