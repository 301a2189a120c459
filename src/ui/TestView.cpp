#include "ui/TestView.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "base/Format.h"
#include "ui/CameraPreview.h"
#include "ui/WindowParts.h"

namespace ojovela::ui {

namespace {

constexpr double matchFade = 0.2;

QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor dimWhite() {
    return QColor::fromRgbF(1, 1, 1, 0.25f);
}

// The verdict and the panel share the same green.
QString green() {
    return colours::glyphGreen.name();
}

}  // namespace

// The 232-point outline round the 220-point picture.
class TestView::Outline final : public QWidget {
  public:
    explicit Outline(CameraPreview* preview) {
        setFixedSize(232, 232);
        preview->setParent(this);
        preview->setGeometry(6, 6, 220, 220);
    }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }
    const QColor& colour() const { return colour_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour_, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }

  private:
    QColor colour_ = dimWhite();
};

TestView::TestView(TestModel& model, MainQueue& main, QWidget* parent)
    : QWidget(parent), model_(model) {
    setFixedSize(width, height);
    setFocusPolicy(Qt::StrongFocus);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 30, 0, 30);
    layout->setSpacing(22);
    preview_ = new CameraPreview(model_.authenticator().camera(), main);
    outline_ = new Outline(preview_);
    layout->addWidget(outline_, 0, Qt::AlignHCenter);

    verdict_ = textLabel({}, 22, QFont::Bold);
    layout->addWidget(verdict_);

    auto* panelMargin = new QWidget;
    auto* marginLayout = new QVBoxLayout(panelMargin);
    marginLayout->setContentsMargins(40, 0, 40, 0);
    auto* panel = new QWidget;
    panel->setObjectName("readings");
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet("#readings { background: rgba(255,255,255,0.07); border-radius: 12px; }");
    auto* rows = new QGridLayout(panel);
    rows->setContentsMargins(14, 14, 14, 14);
    rows->setVerticalSpacing(6);
    const char* labels[] = {"Diferencia", "Umbral", "Atención", "Parpadeo"};
    for (int i = 0; i < 4; ++i) {
        auto* label = textLabel(labels[i], 13, QFont::Normal, 0.6);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* value = textLabel({}, 13, QFont::Normal);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont digits = value->font();
        digits.setFamilies({digits.family(), "monospace"});
        digits.setStyleHint(QFont::Monospace);
        value->setFont(digits);
        rows->addWidget(label, i, 0);
        rows->addWidget(value, i, 1);
        values_.push_back(value);
    }
    marginLayout->addWidget(panel);
    layout->addWidget(panelMargin);
    layout->addStretch(1);

    auto* buttonMargin = new QWidget;
    auto* buttonLayout = new QVBoxLayout(buttonMargin);
    buttonLayout->setContentsMargins(36, 0, 36, 0);
    primary_ = new PrimaryButton("Probar la animación de desbloqueo");
    connect(primary_, &QPushButton::clicked, this, [this] { model_.playUnlockAnimation(); });
    buttonLayout->addWidget(primary_);
    layout->addWidget(buttonMargin);

    frames_.setInterval(frameMilliseconds);
    connect(&frames_, &QTimer::timeout, this, [this] { refresh(); });
    connection_ = model_.reading.changed.connect(
        [this](const TestModel::Reading& reading, const Animation&) { showReading(reading); });
    showReading(model_.reading);
}

TestView::~TestView() = default;

void TestView::setClock(ViewClock clock) {
    clock_ = std::move(clock);
    primary_->setClock(clock_);
}

void TestView::refresh() {
    outline_->setColour(outlineColour());
    if (!match_.animating(clock_())) frames_.stop();
}

QColor TestView::outlineColour() const {
    return blend(dimWhite(), colours::glyphGreen, match_.value(clock_()));
}

void TestView::showReading(const TestModel::Reading& r) {
    verdict_->setText(!r.face ? "No se ve ninguna cara" : r.match ? "Eres tú" : "No coincide");
    verdict_->setStyleSheet(r.match ? "color: " + green() + ";" : "color: white;");
    values_[0]->setText(r.distance ? QString::fromStdString(fixed3(*r.distance)) : "—");
    values_[1]->setText(QString::fromStdString(fixed3(model_.threshold())));
    values_[2]->setText(r.attentive ? "Sí" : "No");
    values_[3]->setText(r.blinked ? "Detectado" : "—");
    const double target = r.match ? 1 : 0;
    if (match_.target() != target) {
        match_.set(target, Animation::easeOut(matchFade), clock_());
        frames_.start();
    }
    outline_->setColour(outlineColour());
}

void TestView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        primary_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace ojovela::ui
