#include "ui/EnrollmentView.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "base/DeviceWords.h"
#include "ui/CameraPreview.h"
#include "ui/FaceGlyph.h"
#include "ui/WindowParts.h"

namespace ojovela::ui {

namespace {

using Step = EnrollmentModel::Step;
using Mode = EnrollmentModel::Mode;

constexpr double ringSide = 330;
constexpr double pictureSide = 236;
constexpr double tickRadius = 122;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

double mix(double from, double to, double t) {
    return from + (to - from) * t;
}

}  // namespace

// The scanning ring: the live picture, and the ticks round it; both shrink a little and the
// picture loses colour and light while no face is in frame.
class EnrollmentView::ScanRing final : public QWidget {
  public:
    ScanRing(EnrollmentModel& model, CameraPreview* preview) : model_(model), preview_(preview) {
        setFixedSize(static_cast<int>(ringSide), static_cast<int>(ringSide));
        preview_->setParent(this);
        preview_->setGeometry(
            QRectF(QPointF((ringSide - pictureSide) / 2, (ringSide - pictureSide) / 2),
                   QSizeF(pictureSide, pictureSide))
                .toRect());
    }
    void setInFrame(double t) {
        inFrame_ = t;
        preview_->setCircleScale(scale());
        preview_->setSaturation(mix(0.2, 1, t));
        preview_->setPictureOpacity(mix(0.55, 1, t));
        update();
    }
    double scale() const { return mix(0.94, 1, inFrame_); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale(), scale());
        painter.translate(-centre);
        const auto& ticks = model_.ticks.get();
        paintTicks(painter, centre, ticks, tickRadius, model_.focus.get());
    }

  private:
    EnrollmentModel& model_;
    CameraPreview* preview_;
    double inFrame_ = 0;
};

// The first scan's completed ring: the green face on a faint disc inside the lit ticks, shown
// at 0.8 in a 270-point frame.
class EnrollmentView::DoneRing final : public QWidget {
  public:
    static constexpr double scale = 0.8;

    explicit DoneRing(EnrollmentModel& model) : model_(model) {
        setFixedSize(static_cast<int>(ringSide), 270);
        auto* face = new FaceGlyph(92 * scale, this);
        face->setColor(colours::glyphGreen);
        const QSize size = face->sizeHint();
        face->setGeometry(
            QRect(QPoint(width() / 2 - size.width() / 2, height() / 2 - size.height() / 2), size));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 15));
        painter.drawEllipse(centre, pictureSide / 2, pictureSide / 2);
        paintTicks(painter, centre, model_.ticks.get(), tickRadius, std::nullopt);
    }

  private:
    EnrollmentModel& model_;
};

// A line of text that cross-fades to each new text: the old text fades out while the new one
// fades in. A change that comes mid-fade keeps the more visible of the two texts fading out
// from where it stands (a change back simply reverses the fade), so nothing jumps.
class EnrollmentView::FadingLine final : public QWidget {
  public:
    FadingLine(int points, QFont::Weight weight) {
        auto* stack = new QStackedLayout(this);
        stack->setStackingMode(QStackedLayout::StackAll);
        leaving_ = textLabel({}, points, weight);
        incoming_ = textLabel({}, points, weight);
        stack->addWidget(leaving_);
        stack->addWidget(incoming_);
        leaving_->hide();
    }

    // The first text shows at once; later ones cross-fade with `animation` from `now`.
    void setText(const QString& text, const Animation& animation, double now) {
        if (text == incoming_->text()) return;
        if (incoming_->text().isEmpty()) {
            incoming_->setText(text);
            in_.reset(1);
            out_.reset(0);
            paint(now);
            return;
        }
        const double shownIn = in_.value(now), shownOut = out_.value(now);
        if (text == leaving_->text() && !leaving_->isHidden()) {
            std::swap(leaving_, incoming_);
            in_.reset(shownOut);
            out_.reset(shownIn);
        } else {
            if (shownIn >= shownOut || leaving_->isHidden()) {
                leaving_->setText(incoming_->text());
                out_.reset(shownIn);
            } else {
                out_.reset(shownOut);
            }
            incoming_->setText(text);
            in_.reset(0);
        }
        in_.set(1, animation, now);
        out_.set(0, animation, now);
        paint(now);
    }

    // Draws the fade as it stands at `now`; true while it still moves.
    bool paint(double now) {
        const bool moving = in_.animating(now) || out_.animating(now);
        setOpacity(incoming_, in_.value(now));
        setOpacity(leaving_, out_.value(now));
        incoming_->raise();
        leaving_->setVisible(moving);
        incoming_->setVisible(true);
        return moving;
    }

  private:
    static void setOpacity(QLabel* label, double opacity) {
        QPalette palette = label->palette();
        QColor colour = palette.color(QPalette::WindowText);
        colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }

    QLabel* incoming_;
    QLabel* leaving_;
    Tween in_{1};
    Tween out_{0};
};

namespace {

// The face glyph with the glasses badge, 18 points right and 14 down from its centre.
class GlassesBadge final : public QWidget {
  public:
    explicit GlassesBadge(QWidget* parent) : QWidget(parent) { setFixedSize(46, 46); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QRectF(rect()));
        paintEyeglasses(painter, QRectF(rect()).center(), 30, Qt::white);
    }
};

}  // namespace

EnrollmentView::EnrollmentView(EnrollmentModel& model, MainQueue& main, Actions actions,
                               QWidget* parent)
    : QWidget(parent), model_(model), main_(main), actions_(std::move(actions)) {
    setFixedSize(width, height);
    setFocusPolicy(Qt::StrongFocus);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    inFrame_.reset(model_.faceInFrame ? 1 : 0);

    frames_.setInterval(frameMilliseconds);
    connect(&frames_, &QTimer::timeout, this, [this] { refresh(); });

    connections_.push_back(model_.step.changed.connect(
        [this](Step, const Animation& animation) { showStep(animation); }));
    connections_.push_back(
        model_.scanIndex.changed.connect([this](int, const Animation&) { updateScanTexts(); }));
    connections_.push_back(model_.faceInFrame.changed.connect(
        [this](bool, const Animation& animation) { faceInFrameChanged(animation); }));
    connections_.push_back(model_.ticks.changed.connect([this](const auto&, const Animation&) {
        if (ring_) ring_->update();
    }));
    connections_.push_back(model_.focus.changed.connect([this](const auto&, const Animation&) {
        if (ring_) ring_->update();
    }));
    showStep(Animation::none());
}

EnrollmentView::~EnrollmentView() = default;

void EnrollmentView::setClock(ViewClock clock) {
    clock_ = std::move(clock);
    if (primary_) primary_->setClock(clock_);
}

double EnrollmentView::ringScale() const {
    return ring_ ? ring_->scale() : 1;
}
double EnrollmentView::pictureSaturation() const {
    return preview_ ? preview_->saturation() : 1;
}
double EnrollmentView::pictureOpacity() const {
    return preview_ ? preview_->pictureOpacity() : 1;
}

void EnrollmentView::showStep(const Animation& animation) {
    if (leaving_) delete leaving_;
    leaving_ = current_;
    ring_ = nullptr;
    preview_ = nullptr;
    header_ = nullptr;
    instruction_ = nullptr;
    current_ = buildScreen();
    current_->setParent(this);
    current_->setGeometry(rect());
    current_->show();
    transition_.reset(0);
    transition_.set(1, leaving_ ? animation : Animation::none(), clock_());
    if (leaving_) {
        for (QWidget* w : {current_.data(), leaving_.data()}) {
            w->setGraphicsEffect(new QGraphicsOpacityEffect(w));
        }
    }
    refresh();
    frames_.start();
}

void EnrollmentView::faceInFrameChanged(const Animation& animation) {
    inFrame_.set(model_.faceInFrame ? 1 : 0, animation, clock_());
    updateScanTexts();
    refresh();
    frames_.start();
}

void EnrollmentView::refresh() {
    const double now = clock_();
    const double p = transition_.value(now);
    if (current_) {
        current_->move(static_cast<int>(std::lround(slide * (1 - p))), 0);
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(current_->graphicsEffect())) {
            effect->setOpacity(p);
        }
    }
    if (leaving_) {
        leaving_->move(static_cast<int>(std::lround(-slide * p)), 0);
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(leaving_->graphicsEffect())) {
            effect->setOpacity(1 - p);
        }
    }
    const bool moving = transition_.animating(now);
    if (!moving && leaving_) {
        delete leaving_;
        if (current_) current_->setGraphicsEffect(nullptr);
    }
    if (ring_) ring_->setInFrame(inFrame_.value(now));
    const bool fading = instruction_ && instruction_->paint(now);
    if (!moving && !fading && !inFrame_.animating(now)) frames_.stop();
}

void EnrollmentView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && primary_ &&
        primary_->isEnabled()) {
        primary_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* EnrollmentView::glyph(double size, const QColor& colour, bool success, bool badge) {
    auto* frame = new QWidget;
    auto* face = new FaceGlyph(size, frame);
    face->setColor(colour);
    face->setState(success ? GlyphState::success : GlyphState::idle);
    face->setClock(clock_);
    const QSize hint = face->sizeHint();
    frame->setFixedSize(hint.width() + 60, hint.height() + 40);
    const QPoint centre(frame->width() / 2, frame->height() / 2);
    face->setGeometry(QRect(centre - QPoint(hint.width() / 2, hint.height() / 2), hint));
    if (badge) {
        auto* glasses = new GlassesBadge(frame);
        glasses->move(centre + QPoint(18, 14) -
                      QPoint(glasses->width() / 2, glasses->height() / 2));
    }
    return frame;
}

QWidget* EnrollmentView::buildCommon(QWidget* picture, const QString& title, const QString& body,
                                     const QString& primary, std::function<void()> primaryAction,
                                     const QString& secondary,
                                     std::function<void()> secondaryAction) {
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(36, 0, 36, 32);
    layout->setSpacing(0);
    layout->addSpacing(40);
    layout->addStretch(1);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacing(34);
    layout->addWidget(textLabel(title, 26, QFont::Bold));
    layout->addSpacing(12);
    auto* bodyLabel = textLabel(body, 15, QFont::Normal, 0.75);
    bodyLabel->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(bodyLabel);
    layout->addStretch(1);
    primary_ = new PrimaryButton(primary);
    primary_->setClock(clock_);
    connect(primary_, &QPushButton::clicked, screen, std::move(primaryAction));
    layout->addWidget(primary_);
    secondary_ = nullptr;
    if (!secondary.isEmpty()) {
        layout->addSpacing(16);
        secondary_ = ui::secondaryButton(secondary);
        connect(secondary_, &QPushButton::clicked, screen, std::move(secondaryAction));
        layout->addWidget(secondary_, 0, Qt::AlignHCenter);
    }
    return screen;
}

QWidget* EnrollmentView::buildScanning() {
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 44, 0, 36);
    layout->setSpacing(0);
    header_ = textLabel({}, 13, QFont::DemiBold, 0.5);
    layout->addWidget(header_);
    layout->addSpacing(10);
    instruction_ = new FadingLine(19, QFont::DemiBold);
    instruction_->setFixedHeight(56);
    instruction_->setContentsMargins(40, 0, 40, 0);
    layout->addWidget(instruction_);
    layout->addStretch(1);
    preview_ = new CameraPreview(model_.camera(), main_);
    ring_ = new ScanRing(model_, preview_);
    layout->addWidget(ring_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    primary_ = nullptr;
    secondary_ = ui::secondaryButton("Cancelar");
    connect(secondary_, &QPushButton::clicked, screen, [this] {
        // The camera stops before the window goes.
        model_.stop();
        actions_.close();
    });
    layout->addWidget(secondary_, 0, Qt::AlignHCenter);
    updateScanTexts();
    return screen;
}

void EnrollmentView::updateScanTexts() {
    if (!header_ || !instruction_) return;
    header_->setText(model_.mode() == Mode::glasses ? "Con gafas"
                     : model_.scanIndex == 0        ? "Escaneo 1 de 2"
                                                    : "Escaneo 2 de 2");
    instruction_->setText(model_.faceInFrame
                              ? "Mueve la cabeza lentamente para completar el círculo."
                              : "Sitúa tu cara dentro del marco.",
                          Animation::easeInOut(instructionFade), clock_());
    frames_.start();
}

QWidget* EnrollmentView::buildScreen() {
    const bool glasses = model_.mode() == Mode::glasses;
    const auto start = [this] { model_.start(); };
    const auto close = [this] { actions_.close(); };
    switch (model_.step.get()) {
        case Step::intro:
            return glasses
                       ? buildCommon(glyph(92, Qt::white, false, true), "Añadir gafas",
                                     "Ponte tus gafas (de lunas transparentes, no de sol) y mueve "
                                     "la cabeza en círculo, como al configurar Ojovela.",
                                     "Empezar", start, "Ahora no", close)
                       : buildCommon(glyph(92, Qt::white, false, false), "Cómo configurar Ojovela",
                                     "Primero, sitúa tu cara delante de la cámara. Después, mueve "
                                     "la cabeza en círculo para mostrar todos los ángulos de tu "
                                     "cara.",
                                     "Empezar", start, "Ahora no", close);
        case Step::scanning:
            return buildScanning();
        case Step::firstDone:
            return buildCommon(new DoneRing(model_), "Primer escaneo de Ojovela completado",
                               "Ahora mueve la cabeza lentamente una vez más para completar el "
                               "círculo.",
                               "Continuar", [this] { model_.continueScan(); }, {}, {});
        case Step::finished: {
            QWidget* picture = glyph(110, colours::glyphGreen, true, false);
            if (glasses) {
                return buildCommon(picture, "Gafas añadidas",
                                   "Ojovela te reconocerá con y sin ellas. Si usas otras gafas, "
                                   "puedes añadirlas en Ajustes.",
                                   "Aceptar", close, {}, {});
            }
            const QString tail = " Si usas gafas, añádelas en Ajustes.";
            if (actions_.hasStoredPassword()) {
                return buildCommon(picture, "Ojovela está configurado",
                                   text(std::string("Ya puedes usar Ojovela para desbloquear tu ") +
                                        device::computer + ".") +
                                       tail,
                                   "Aceptar", close, {}, {});
            }
            return buildCommon(
                picture, "Ojovela está configurado",
                text(std::string("Guarda la contraseña del ") + device::computer +
                     " en Ajustes para que Ojovela pueda desbloquearlo.") +
                    tail,
                "Configurar desbloqueo",
                [actions = actions_] {
                    // Copies: closing may take this view away.
                    actions.close();
                    actions.openSettings();
                },
                "Más tarde", close);
        }
        case Step::failed:
            if (model_.notSaved()) {
                return buildCommon(glyph(92, colours::glyphRed, false, false),
                                   "No se ha podido guardar tu cara",
                                   "No se puede escribir en el disco (¿está lleno?). Libera "
                                   "espacio y vuelve a intentarlo; lo que había guardado sigue "
                                   "como estaba.",
                                   "Volver a intentarlo", start, "Cancelar", close);
            }
            return glasses
                       ? buildCommon(glyph(92, colours::glyphRed, false, false),
                                     "No se han podido añadir las gafas",
                                     "La cara no coincide con la registrada. Asegúrate de tener "
                                     "buena luz, la cara despejada y de que eres tú, y vuelve a "
                                     "intentarlo.",
                                     "Volver a intentarlo", start, "Cancelar", close)
                       : buildCommon(glyph(92, colours::glyphRed, false, false),
                                     "No se ha podido configurar Ojovela",
                                     "Los dos escaneos no coinciden. Asegúrate de que sea la misma "
                                     "persona, con buena luz y la cara despejada, y vuelve a "
                                     "intentarlo.",
                                     "Volver a intentarlo", start, "Cancelar", close);
    }
    return new QWidget;
}

}  // namespace ojovela::ui
