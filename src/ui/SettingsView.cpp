#include "ui/SettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/DeviceWords.h"
#include "ui/FaceGlyph.h"
#include "ui/Symbols.h"

namespace ojovela::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

const QString computer = QString::fromUtf8(device::computer);

QLabel* secondary(const QString& text, int pointDelta = -1) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + pointDelta);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// "✔ Permitido", in green.
QLabel* grantedLabel(const QString& text) {
    auto* label = new QLabel(QStringLiteral("✔ ") + text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, accentGreen().darker(115));
    label->setPalette(palette);
    return label;
}

// A row with a title, a description under it, and `content` on the right.
QWidget* titledRow(const QString& title, const QString& description, QList<QWidget*> content) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new QLabel(title));
    texts->addWidget(secondary(description));
    layout->addLayout(texts, 1);
    for (QWidget* widget : content) layout->addWidget(widget, 0, Qt::AlignVCenter);
    return row;
}

// The form is of fixed size: sections keep tight margins so that every state fits it.
QGroupBox* section(const QString& title) {
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 4, 10, 6);
    layout->setSpacing(4);
    return box;
}

QPushButton* destructive(const QString& title) {
    auto* button = new QPushButton(title);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(0xc0, 0x1c, 0x28));
    button->setPalette(palette);
    return button;
}

}  // namespace

SettingsView::SettingsView(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("SettingsView");
    setFixedSize(520, 700);
    build();
    changes_ = model_.changed.connect([this] { showModel(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive && isVisible()) model_.refresh();
    });
    showModel();
}

SettingsView::~SettingsView() = default;

void SettingsView::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(6);
    notice_ = new QLabel;
    notice_->setWordWrap(true);
    notice_->setStyleSheet("color: #d70015;");
    layout->addWidget(notice_);
    layout->addWidget(buildStatusSection());
    layout->addWidget(buildUnlockSection());
    layout->addWidget(buildSafetySection());
    layout->addWidget(buildHelpSection());
    layout->addWidget(buildAgentSection());
    layout->addStretch(1);
}

QWidget* SettingsView::buildStatusSection() {
    QGroupBox* box = section({});
    auto* status = new QWidget;
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(14);
    glyph_ = new FaceGlyph(34);
    glyph_->setState(GlyphState::idle);
    // Idle, it never shakes: no room for that at its sides.
    glyph_->setFixedSize(38, 38);
    statusTitle_ = new QLabel;
    QFont bold = statusTitle_->font();
    bold.setBold(true);
    statusTitle_->setFont(bold);
    statusDetail_ = secondary({});
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(statusTitle_);
    texts->addWidget(statusDetail_);
    enroll_ = new QPushButton;
    connect(enroll_, &QPushButton::clicked, this, [this] { model_.enroll(); });
    row->addWidget(glyph_);
    row->addLayout(texts, 1);
    row->addWidget(enroll_);

    removeGlasses_ = destructive("Quitar");
    addGlasses_ = new QPushButton;
    connect(removeGlasses_, &QPushButton::clicked, this, [this] { model_.clearGlasses(); });
    connect(addGlasses_, &QPushButton::clicked, this, [this] { model_.addGlasses(); });
    glassesRow_ = titledRow("Gafas", {}, {removeGlasses_, addGlasses_});
    glassesText_ = glassesRow_->findChildren<QLabel*>().last();

    testRow_ = new QWidget;
    auto* tests = new QHBoxLayout(testRow_);
    tests->setContentsMargins(0, 0, 0, 0);
    auto* test = new QPushButton("Probar Ojovela…");
    auto* reset = destructive("Restablecer Ojovela");
    connect(test, &QPushButton::clicked, this, [this] { model_.test(); });
    connect(reset, &QPushButton::clicked, this, [this] { model_.reset(); });
    tests->addWidget(test);
    tests->addStretch(1);
    tests->addWidget(reset);

    box->layout()->addWidget(status);
    box->layout()->addWidget(glassesRow_);
    box->layout()->addWidget(testRow_);
    return box;
}

QWidget* SettingsView::buildUnlockSection() {
    QGroupBox* box = section("Desbloqueo");
    unlock_ = new QCheckBox("Desbloquear el " + computer + " con Ojovela");
    connect(unlock_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != model_.unlockEnabled()) model_.setUnlockEnabled(on);
    });

    auto* remove = new QPushButton("Quitar");
    connect(remove, &QPushButton::clicked, this, [this] { model_.removePassword(); });
    savedRow_ = new QWidget;
    auto* saved = new QHBoxLayout(savedRow_);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->addWidget(new QLabel("Contraseña del " + computer), 1);
    saved->addWidget(grantedLabel("Guardada en el llavero"));
    saved->addWidget(remove);

    entry_ = new QWidget;
    auto* entry = new QVBoxLayout(entry_);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(6);
    auto* fieldRow = new QHBoxLayout;
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText("Contraseña del " + computer);
    // Nothing of the field may leave it: no drag, no context menu, no input method.
    password_->setContextMenuPolicy(Qt::NoContextMenu);
    password_->setDragEnabled(false);
    password_->setAttribute(Qt::WA_InputMethodEnabled, false);
    save_ = new QPushButton("Guardar");
    connect(password_, &QLineEdit::textEdited, this, &SettingsView::passwordEdited);
    connect(password_, &QLineEdit::returnPressed, this, [this] { model_.savePassword(); });
    connect(save_, &QPushButton::clicked, this, [this] { model_.savePassword(); });
    fieldRow->addWidget(password_, 1);
    fieldRow->addWidget(save_);
    passwordLine_ = secondary({}, -2);
    entry->addLayout(fieldRow);
    entry->addWidget(passwordLine_);

    accessibilityAllowed_ = grantedLabel("Permitido");
    accessibilityButton_ = new QPushButton("Permitir…");
    connect(accessibilityButton_, &QPushButton::clicked, this,
            [this] { showHelp(model_.accessibilityHelp()); });
    cameraAllowed_ = grantedLabel("Permitido");
    cameraButton_ = new QPushButton("Permitir…");
    connect(cameraButton_, &QPushButton::clicked, this, [this] { showHelp(model_.cameraHelp()); });

    for (QWidget* widget :
         {static_cast<QWidget*>(unlock_), savedRow_, entry_,
          titledRow("Accesibilidad", "Necesaria para escribir la contraseña.",
                    {accessibilityAllowed_, accessibilityButton_}),
          titledRow("Cámara", "Para verte la cara.", {cameraAllowed_, cameraButton_}),
          buildLockCameraRow(), buildLockScreenRow()}) {
        box->layout()->addWidget(widget);
    }
    return box;
}

// Which lock screen Ojovela sees and how it types into it; both texts change while it runs.
QWidget* SettingsView::buildLockScreenRow() {
    lockScreenRow_ = new QWidget;
    auto* layout = new QHBoxLayout(lockScreenRow_);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new QLabel("Pantalla de bloqueo"));
    lockScreenDetail_ = secondary({});
    lockScreenDetail_->setWordWrap(true);
    texts->addWidget(lockScreenDetail_);
    layout->addLayout(texts, 1);
    lockScreen_ = new QLabel;
    layout->addWidget(lockScreen_, 0, Qt::AlignVCenter);
    return lockScreenRow_;
}

QWidget* SettingsView::buildLockCameraRow() {
    lockCamera_ = new QComboBox;
    lockCamera_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lockCamera_->setMaximumWidth(250);
    connect(lockCamera_, &QComboBox::activated, this,
            [this](int index) { model_.chooseCamera(static_cast<std::size_t>(index)); });
    lockCameraRow_ =
        titledRow("Cámara de la pantalla de bloqueo",
                  "También registra tu cara. Una cámara virtual solo se usa si la eliges aquí.",
                  {lockCamera_});
    return lockCameraRow_;
}

// Rebuilt only when the entries change, so that an open list is not disturbed by a refresh.
void SettingsView::showCameraChoice() {
    lockCameraRow_->setVisible(model_.showsCameraChoice());
    QStringList titles;
    for (const auto& option : model_.cameraOptions()) titles << qs(option.title);
    const QSignalBlocker block(lockCamera_);
    QStringList shown;
    for (int i = 0; i < lockCamera_->count(); ++i) shown << lockCamera_->itemText(i);
    if (shown != titles) {
        lockCamera_->clear();
        lockCamera_->addItems(titles);
    }
    lockCamera_->setCurrentIndex(static_cast<int>(model_.chosenCamera()));
}

QWidget* SettingsView::buildSafetySection() {
    QGroupBox* box = section("Seguridad");
    attention_ = new QCheckBox("Requerir atención");
    blink_ = new QCheckBox("Requerir parpadeo");
    connect(attention_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != model_.requireAttention()) model_.setRequireAttention(on);
    });
    connect(blink_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != model_.requireBlink()) model_.setRequireBlink(on);
    });
    box->layout()->addWidget(attention_);
    box->layout()->addWidget(
        secondary("Solo desbloquea si miras a la pantalla con los ojos abiertos."));
    box->layout()->addWidget(blink_);
    box->layout()->addWidget(secondary("Más seguridad: una foto no parpadea. Un poco más lento."));
    return box;
}

QWidget* SettingsView::buildHelpSection() {
    QGroupBox* box = section("Ayuda");
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel("¿Algo no funciona? Cuéntanoslo y adjunta capturas.");
    text->setWordWrap(true);
    auto* report = new QPushButton("Reportar un problema…");
    connect(report, &QPushButton::clicked, this, [this] { model_.report(); });
    layout->addWidget(text, 1);
    layout->addWidget(report);
    box->layout()->addWidget(row);
    return box;
}

QWidget* SettingsView::buildAgentSection() {
    QGroupBox* box = section({});
    agentActive_ = grantedLabel("Activo");
    activate_ = new QPushButton("Activar");
    connect(activate_, &QPushButton::clicked, this, [this] { model_.activateAgent(); });
    agentSettings_ = new QPushButton("Ajustes…");
    connect(agentSettings_, &QPushButton::clicked, this, [this] { showHelp(model_.agentHelp()); });
    box->layout()->addWidget(
        titledRow("Siempre en marcha",
                  "Se abre al iniciar sesión y, si se cierra por un error, se vuelve a abrir sola.",
                  {agentActive_, activate_, agentSettings_}));
    box->layout()->addWidget(secondary(qs(SettingsModel::cameraFooterText), -2));
    return box;
}

void SettingsView::showModel() {
    const auto notice = model_.prefsNotice();
    notice_->setVisible(notice.has_value());
    notice_->setText(notice ? qs(*notice) : QString());
    const bool enrolled = model_.enrolled();
    glyph_->setColor(enrolled ? accentGreen() : palette().color(QPalette::PlaceholderText));
    statusTitle_->setText(qs(model_.statusTitle()));
    statusDetail_->setText(qs(model_.statusDetail()));
    enroll_->setText(enrolled ? "Volver a configurar" : "Configurar");
    glassesRow_->setVisible(enrolled);
    glassesText_->setText(qs(model_.glassesDescription()));
    removeGlasses_->setVisible(model_.glassesCount() > 0);
    addGlasses_->setVisible(model_.canAddGlasses());
    addGlasses_->setText(qs(model_.addGlassesTitle()));
    testRow_->setVisible(enrolled);

    const QSignalBlocker blockUnlock(unlock_), blockAttention(attention_), blockBlink(blink_);
    unlock_->setChecked(model_.unlockEnabled());
    attention_->setChecked(model_.requireAttention());
    blink_->setChecked(model_.requireBlink());

    savedRow_->setVisible(model_.passwordSaved());
    entry_->setVisible(!model_.passwordSaved());
    if (model_.password().empty() && !password_->text().isEmpty()) password_->clear();
    save_->setEnabled(model_.canSave());
    passwordLine_->setText(qs(model_.passwordLineText()));
    QPalette line = passwordLine_->palette();
    line.setColor(QPalette::WindowText, model_.passwordLineIsError()
                                            ? QColor(0xc0, 0x1c, 0x28)
                                            : palette().color(QPalette::PlaceholderText));
    passwordLine_->setForegroundRole(QPalette::WindowText);
    passwordLine_->setPalette(line);

    accessibilityAllowed_->setVisible(model_.accessibility());
    accessibilityButton_->setVisible(!model_.accessibility());
    cameraAllowed_->setVisible(model_.camera());
    cameraButton_->setVisible(!model_.camera());
    agentActive_->setVisible(model_.agentActive());
    activate_->setVisible(!model_.agentActive());
    agentSettings_->setVisible(!model_.agentActive());
    lockScreenRow_->setVisible(model_.showsLockScreen());
    lockScreen_->setText(qs(model_.lockScreenText()));
    lockScreenDetail_->setText(qs(model_.lockScreenDetail()));
    showCameraChoice();
}

void SettingsView::passwordEdited(const QString& text) {
    QByteArray bytes = text.toUtf8();
    model_.setPassword(SecureString(std::string_view(bytes.constData(), bytes.size())));
    secureWipe(bytes.data(), bytes.size());
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.refresh();
}

void SettingsView::showHelp(const PermissionHelp& help) {
    makeHelpDialog(help, this)->show();
}

QDialog* SettingsView::makeHelpDialog(const PermissionHelp& help, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(qs(help.title));
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(qs(help.text));
    text->setWordWrap(true);
    layout->addWidget(text);
    if (!help.command.empty()) {
        auto* row = new QHBoxLayout;
        auto* command = new QLineEdit(qs(help.command));
        command->setReadOnly(true);
        auto* copy = new QPushButton("Copiar");
        QObject::connect(copy, &QPushButton::clicked, command,
                         [command] { QGuiApplication::clipboard()->setText(command->text()); });
        row->addWidget(command, 1);
        row->addWidget(copy);
        layout->addLayout(row);
    }
    auto* close = new QPushButton("Cerrar");
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->setMinimumWidth(380);
    return dialog;
}

}  // namespace ojovela::ui
