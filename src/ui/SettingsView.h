#pragma once

#include <QWidget>

#include "base/Signal.h"
#include "windows/SettingsModel.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ojovela::ui {

class FaceGlyph;

// The settings window's content: a plain form in the standard style, one group per section.
// It shows the model and forwards the user's actions; the password field never shows the
// password and is emptied whenever the model has cleared it.
class SettingsView final : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsView(SettingsModel& model, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The non-modal dialog of a "Permitir…" button, with a button that copies the command.
    static QDialog* makeHelpDialog(const PermissionHelp& help, QWidget* parent);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    QWidget* buildStatusSection();
    QWidget* buildUnlockSection();
    QWidget* buildLockScreenRow();
    QWidget* buildLockCameraRow();
    void showCameraChoice();
    QWidget* buildSafetySection();
    QWidget* buildHelpSection();
    QWidget* buildAgentSection();
    void showModel();
    void passwordEdited(const QString& text);
    void showHelp(const PermissionHelp& help);

    SettingsModel& model_;
    Connection changes_;

    FaceGlyph* glyph_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* statusTitle_ = nullptr;
    QLabel* statusDetail_ = nullptr;
    QPushButton* enroll_ = nullptr;
    QWidget* glassesRow_ = nullptr;
    QLabel* glassesText_ = nullptr;
    QPushButton* removeGlasses_ = nullptr;
    QPushButton* addGlasses_ = nullptr;
    QWidget* testRow_ = nullptr;
    QCheckBox* unlock_ = nullptr;
    QWidget* savedRow_ = nullptr;
    QWidget* entry_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* passwordLine_ = nullptr;
    QLabel* accessibilityAllowed_ = nullptr;
    QPushButton* accessibilityButton_ = nullptr;
    QLabel* cameraAllowed_ = nullptr;
    QPushButton* cameraButton_ = nullptr;
    QCheckBox* attention_ = nullptr;
    QCheckBox* blink_ = nullptr;
    QLabel* agentActive_ = nullptr;
    QWidget* lockScreenRow_ = nullptr;
    QLabel* lockScreen_ = nullptr;
    QLabel* lockScreenDetail_ = nullptr;
    QWidget* lockCameraRow_ = nullptr;
    QComboBox* lockCamera_ = nullptr;
    QPushButton* activate_ = nullptr;
    QPushButton* agentSettings_ = nullptr;
};

}  // namespace ojovela::ui
