#include "ui/GuideView.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/FaceGlyph.h"
#include "ui/SettingsView.h"
#include "ui/Symbols.h"
#include "ui/WindowParts.h"

namespace ojovela::ui {

namespace {

// The badge grows from almost nothing.
constexpr double badgeSmallest = 0.01;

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

QRectF square(QPointF c, double side) {
    return {c.x() - side / 2, c.y() - side / 2, side, side};
}

}  // namespace

// The page's picture in its 130-point frame: the face glyph, a step icon on its disc with the
// check badge, or the open padlock.
class GuideView::Picture final : public QWidget {
  public:
    Picture(int page, const QColor& green, const ViewClock& clock) : page_(page), green_(green) {
        setFixedHeight(130);
        if (page == 0 || page == 1 || page == 6) {
            glyph_ = new FaceGlyph(96, this);
            glyph_->setColor(page == 0 ? QColor(Qt::white) : green);
            glyph_->setState(page == 0 ? GlyphState::idle : GlyphState::success);
            glyph_->setClock(clock);  // at rest in its state from the start
        }
    }
    FaceGlyph* glyph() const { return glyph_; }
    // 0 no badge, 1 full badge; in between it is scaled and faded by that much.
    void setBadge(double amount) {
        if (amount == badge_) return;
        badge_ = amount;
        update();
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        if (!glyph_) return;
        const QSize hint = glyph_->sizeHint();
        glyph_->setGeometry(
            QRect(rect().center() - QPoint(hint.width() / 2, hint.height() / 2), hint));
    }
    void paintEvent(QPaintEvent*) override {
        if (glyph_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        switch (page_) {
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
    void step(QPainter& p, QPointF c, Symbol symbol) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.07f));
        p.drawEllipse(square(c, 120));
        drawSymbol(p, symbol, square(c, 58), Qt::white);
        if (badge_ <= 0) return;
        const QPointF corner(c.x() + 42, c.y() + 42);
        const double scale = badgeSmallest + (1 - badgeSmallest) * badge_;
        p.save();
        p.setOpacity(std::clamp(badge_, 0.0, 1.0));
        p.translate(corner);
        p.scale(scale, scale);
        p.translate(-corner);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(square(corner, 38));
        drawCheckBadge(p, square(corner, 34), green_, Qt::white);
        p.restore();
    }

    int page_;
    QColor green_;
    FaceGlyph* glyph_ = nullptr;
    double badge_ = 0;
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

// One page: picture, step line, title, text and the page's own button, top-aligned.
class GuideView::Page final : public QWidget {
  public:
    Page(GuideModel& model, const QColor& green, const ViewClock& clock)
        : number_(model.index), green_(green) {
        const GuideModel::Page page = model.current();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        picture_ = new Picture(number_, green, clock);
        layout->addSpacing(30);
        layout->addWidget(picture_);
        if (page.step > 0) {
            auto* stepLine = label(13, QFont::DemiBold, 0.5);
            stepLine->setText(QString("Paso %1 de 3").arg(page.step));
            layout->addSpacing(22);
            layout->addWidget(stepLine);
        }
        title_ = label(26, QFont::Bold, 1.0);
        layout->addSpacing(page.step > 0 ? 4 : 26);
        layout->addWidget(title_);
        text_ = label(15, QFont::Normal, 0.75);
        layout->addSpacing(12);
        layout->addWidget(text_);
        button_ = new QPushButton;
        button_->setCursor(Qt::PointingHandCursor);
        button_->setFocusPolicy(Qt::TabFocus);
        layout->addSpacing(22);
        layout->addWidget(button_, 0, Qt::AlignHCenter);
        connect(button_, &QPushButton::clicked, this, [&model] { model.pageButton(); });
        layout->addStretch(1);
        badge_.reset(page.done ? 1 : 0);
        present(page);
    }

    int number() const { return number_; }
    Picture* picture() const { return picture_; }
    double badge(double now) const { return badge_.value(now); }

    // Shows the page's texts and done state; a change of the step's state moves the badge.
    void present(const GuideModel::Page& page, const Animation& animation = Animation::none(),
                 double now = 0) {
        title_->setText(qs(page.title));
        text_->setText(qs(page.text));
        button_->setVisible(!page.buttonTitle.empty());
        button_->setText(qs(page.buttonTitle));
        const QColor colour = page.step > 0 && page.done ? green_ : QColor(Qt::white);
        button_->setStyleSheet(
            "QPushButton { color: " + rgba(colour, 1.0) +
            "; font-size: 14px; font-weight: 600; border: none; border-radius: 17px;"
            " padding: 9px 18px; background: rgba(255,255,255,0.12); }");
        if (page.step > 0 && badge_.target() != (page.done ? 1 : 0)) {
            badge_.set(page.done ? 1 : 0, animation, now);
        }
        paint(now);
    }
    // Moves the badge to `now`; whether it still moves.
    bool paint(double now) {
        picture_->setBadge(std::max(0.0, badge_.value(now)));
        return badge_.animating(now);
    }

  private:
    int number_;
    QColor green_;
    Picture* picture_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* button_ = nullptr;
    Tween badge_;
};

// Where the pages sit; each fills it, moved sideways while they change.
class GuideView::PageArea final : public QWidget {
  public:
    PageArea() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); }

  protected:
    void resizeEvent(QResizeEvent*) override {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->resize(size());
        }
    }
};

GuideView::GuideView(GuideModel& model, QColor green, QWidget* parent)
    : QWidget(parent), model_(model), green_(green) {
    setObjectName("GuideView");
    setFixedSize(420, 600);
    setFocusPolicy(Qt::StrongFocus);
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

    area_ = new PageArea;
    layout->addWidget(area_, 1);

    dots_ = new Dots;
    layout->addWidget(dots_, 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    primary_ = new PrimaryButton({});
    primary_->setFocusPolicy(Qt::TabFocus);
    connect(primary_, &QPushButton::clicked, this, [this] { model_.primary(); });
    layout->addWidget(primary_);
    layout->addSpacing(14);
    secondary_ = secondaryButton({});
    secondary_->setFocusPolicy(Qt::TabFocus);
    connect(secondary_, &QPushButton::clicked, this, [this] { model_.secondary(); });
    layout->addWidget(secondary_, 0, Qt::AlignHCenter);

    // Return presses the primary button wherever the focus is in the window.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { primary_->click(); });
    }

    frames_.setInterval(frameMilliseconds);
    connect(&frames_, &QTimer::timeout, this, [this] { refresh(); });

    connections_.push_back(model_.index.changed.connect(
        [this](int, const Animation& animation) { showPage(animation); }));
    auto step = [this](bool, const Animation& animation) { stepChanged(animation); };
    connections_.push_back(model_.enrolled.changed.connect(step));
    connections_.push_back(model_.password.changed.connect(step));
    connections_.push_back(model_.accessibility.changed.connect(step));
    model_.showHelp = [this](const PermissionHelp& help) {
        SettingsView::makeHelpDialog(help, this)->show();
    };
    showPage(Animation::none());
}

GuideView::~GuideView() {
    model_.showHelp = nullptr;
    model_.stopPolling();
}

void GuideView::setClock(ViewClock clock) {
    clock_ = std::move(clock);
    primary_->setClock(clock_);
}

QWidget* GuideView::page() const {
    return page_;
}

QWidget* GuideView::leavingPage() const {
    return leaving_;
}

double GuideView::badgeAmount() const {
    return page_ ? page_->badge(clock_()) : 0;
}

void GuideView::showPage(const Animation& animation) {
    if (leaving_) delete leaving_;
    leaving_ = page_;
    page_ = new Page(model_, green_, clock_);
    page_->setParent(area_);
    page_->setGeometry(area_->rect());
    page_->show();
    transition_.reset(0);
    transition_.set(1, leaving_ ? animation : Animation::none(), clock_());
    if (leaving_) {
        for (QWidget* w : {static_cast<QWidget*>(page_.data()), static_cast<QWidget*>(leaving_)}) {
            w->setGraphicsEffect(new QGraphicsOpacityEffect(w));
        }
    }
    showChrome();
    refresh();
    frames_.start();
}

void GuideView::stepChanged(const Animation& animation) {
    if (page_) page_->present(model_.current(), animation, clock_());
    showChrome();
    frames_.start();
}

void GuideView::showChrome() {
    counter_->setText(qs(model_.counter()));
    dots_->setCurrent(model_.index);
    primary_->setText(qs(model_.primaryTitle()));
    secondary_->setText(qs(model_.secondaryTitle()));
}

void GuideView::refresh() {
    const double now = clock_();
    const double p = transition_.value(now);
    auto place = [](QWidget* page, double x, double opacity) {
        page->move(static_cast<int>(std::lround(x)), 0);
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect())) {
            effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
        }
    };
    if (page_) place(page_, slide * (1 - p), p);
    if (leaving_) place(leaving_, -slide * p, 1 - p);
    const bool moving = transition_.animating(now);
    if (!moving && leaving_) {
        delete leaving_;
        if (page_) page_->setGraphicsEffect(nullptr);
    }
    const bool badge = page_ && page_->paint(now);
    if (!moving && !badge) frames_.stop();
}

void GuideView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        primary_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GuideView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.refresh();
    model_.startPolling();
    setFocus();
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
