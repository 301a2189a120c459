#include "ui/GuideView.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/SettingsView.h"
#include "ui/Symbols.h"

namespace ojovela::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString rgba(const QColor& color, double opacity) {
    return QString("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(opacity);
}

QLabel* label(int points, QFont::Weight weight, double opacity) {
    auto* label = new QLabel;
    QFont font = label->font();
    font.setPixelSize(points);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setStyleSheet("color: " + rgba(Qt::white, opacity) + "; background: transparent;");
    return label;
}

}  // namespace

// The page's picture in its 130-point frame: the face symbol, a step icon on its disc with the
// check badge when done, or the open padlock.
class GuideView::Picture final : public QWidget {
  public:
    explicit Picture(const QColor& green) : green_(green) { setFixedHeight(130); }
    void show(int page, bool done) {
        page_ = page;
        done_ = done;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        switch (page_) {
            case 0:
                face(p, c, Qt::white);
                break;
            case 1:
            case 6:
                face(p, c, green_);
                break;
            case 2:
                step(p, c, Symbol::face);
                break;
            case 3:
                step(p, c, Symbol::key);
                break;
            case 4:
                step(p, c, Symbol::hand);
                break;
            default:
                drawSymbol(p, Symbol::openLock, square(c, 64), Qt::white);
                break;
        }
    }

  private:
    static QRectF square(QPointF c, double side) {
        return {c.x() - side / 2, c.y() - side / 2, side, side};
    }
    void face(QPainter& p, QPointF c, const QColor& color) {
        drawSymbol(p, Symbol::face, square(c, 96), color);
    }
    void step(QPainter& p, QPointF c, Symbol symbol) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.07f));
        p.drawEllipse(square(c, 120));
        drawSymbol(p, symbol, square(c, 58), Qt::white);
        if (!done_) return;
        const QPointF corner(c.x() + 42, c.y() + 42);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(square(corner, 38));
        drawCheckBadge(p, square(corner, 34), green_, Qt::white);
    }

    QColor green_;
    int page_ = 0;
    bool done_ = false;
};

// Seven capsules: the current one long and bright.
class GuideView::Dots final : public QWidget {
  public:
    Dots() { setFixedSize(16 + 6 * 5 + 6 * 5, 5); }
    void setCurrent(int current) {
        current_ = current;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        double x = 0;
        for (int i = 0; i < GuideModel::pageCount; ++i) {
            const double w = i == current_ ? 16 : 5;
            p.setBrush(QColor::fromRgbF(1, 1, 1, i == current_ ? 0.9f : 0.2f));
            p.drawRoundedRect(QRectF(x, 0, w, 5), 2.5, 2.5);
            x += w + 5;
        }
    }

  private:
    int current_ = 0;
};

GuideView::GuideView(GuideModel& model, QColor green, QWidget* parent)
    : QWidget(parent), model_(model), green_(green) {
    setObjectName("GuideView");
    setFixedSize(420, 600);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 34, 36, 28);
    layout->setSpacing(0);
    counter_ = label(12, QFont::Medium, 0.45);
    counter_->setAlignment(Qt::AlignRight);
    layout->addWidget(counter_);

    picture_ = new Picture(green_);
    layout->addSpacing(30);
    layout->addWidget(picture_);
    stepLine_ = label(13, QFont::DemiBold, 0.5);
    layout->addWidget(stepLine_);
    title_ = label(26, QFont::Bold, 1.0);
    layout->addWidget(title_);
    text_ = label(15, QFont::Normal, 0.75);
    layout->addSpacing(12);
    layout->addWidget(text_);
    pageButton_ = new QPushButton;
    pageButton_->setCursor(Qt::PointingHandCursor);
    layout->addSpacing(22);
    layout->addWidget(pageButton_, 0, Qt::AlignHCenter);
    connect(pageButton_, &QPushButton::clicked, this, [this] { model_.pageButton(); });
    layout->addStretch(1);

    dots_ = new Dots;
    layout->addWidget(dots_, 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    primary_ = new QPushButton;
    primary_->setDefault(true);
    primary_->setFixedHeight(50);
    primary_->setStyleSheet(
        "QPushButton { color: white; font-size: 16px; font-weight: 600; border: none;"
        " border-radius: 14px; background: rgb(0,122,255); }"
        "QPushButton:pressed { background: rgb(0,98,204); }");
    connect(primary_, &QPushButton::clicked, this, [this] { model_.primary(); });
    layout->addWidget(primary_);
    layout->addSpacing(14);
    secondary_ = new QPushButton;
    secondary_->setFlat(true);
    secondary_->setStyleSheet(
        "QPushButton { color: rgb(64,153,255); font-size: 15px; font-weight: 500; border: none;"
        " background: transparent; }");
    connect(secondary_, &QPushButton::clicked, this, [this] { model_.secondary(); });
    layout->addWidget(secondary_, 0, Qt::AlignHCenter);

    auto redraw = [this](const auto&, Animation) { showModel(); };
    connections_.push_back(model_.index.changed.connect(redraw));
    connections_.push_back(model_.enrolled.changed.connect(redraw));
    connections_.push_back(model_.password.changed.connect(redraw));
    connections_.push_back(model_.accessibility.changed.connect(redraw));
    model_.showHelp = [this](const PermissionHelp& help) {
        SettingsView::makeHelpDialog(help, this)->show();
    };
    showModel();
}

GuideView::~GuideView() {
    model_.showHelp = nullptr;
    model_.stopPolling();
}

void GuideView::showModel() {
    const int index = model_.index;
    const GuideModel::Page page = model_.current();
    counter_->setText(qs(model_.counter()));
    picture_->show(index, page.done);
    stepLine_->setVisible(page.step > 0);
    stepLine_->setText(QString("Paso %1 de 3").arg(page.step));
    stepLine_->setContentsMargins(0, 22, 0, 0);
    title_->setContentsMargins(0, page.step > 0 ? 4 : 26, 0, 0);
    title_->setText(qs(page.title));
    text_->setText(qs(page.text));
    pageButton_->setVisible(!page.buttonTitle.empty());
    pageButton_->setText(qs(page.buttonTitle));
    const QColor labelColor = page.step > 0 && page.done ? green_ : QColor(Qt::white);
    pageButton_->setStyleSheet(
        "QPushButton { color: " + rgba(labelColor, 1.0) +
        "; font-size: 14px; font-weight: 600; border: none; border-radius: 17px;"
        " padding: 9px 18px; background: rgba(255,255,255,0.12); }");
    dots_->setCurrent(index);
    primary_->setText(qs(model_.primaryTitle()));
    secondary_->setText(qs(model_.secondaryTitle()));
}

void GuideView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.refresh();
    model_.startPolling();
}

void GuideView::hideEvent(QHideEvent* event) {
    model_.stopPolling();
    QWidget::hideEvent(event);
}

void GuideView::closeEvent(QCloseEvent* event) {
    model_.stopPolling();
    QWidget::closeEvent(event);
}

}  // namespace ojovela::ui
