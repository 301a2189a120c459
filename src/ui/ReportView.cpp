/*
 * Shows a report model as two stacked pages and writes the user's edits back into it. Most model
 * signals run refresh, which derives labels, visibility and button state anew; a change of images
 * rebuilds the thumbnail row instead. The text fields are filled from the model once, when built,
 * and from then on text flows only from field to model. Chosen and dropped files meet in addFiles.
 * Both pages must exist before the first refresh, which uses their widgets without checking them.
 */
#include "ui/ReportView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "report/ReportText.h"

namespace ojovela::ui {
namespace {

// In logical pixels; thumbnailPixmap multiplies it by the screen's ratio.
constexpr int thumbSide = 64;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The size is relative to the default font, so headings and small print follow the system's
// setting. The label has no parent until a layout places it in a page.
QLabel* label(const QString& text, int pointDelta = 0, bool bold = false,
              const char* colour = nullptr) {
    auto* l = new QLabel(text);
    QFont font = l->font();
    font.setPointSizeF(font.pointSizeF() + pointDelta);
    font.setBold(bold);
    l->setFont(font);
    if (colour) l->setStyleSheet(QString("color: %1;").arg(colour));
    l->setWordWrap(true);
    return l;
}

QLabel* headline(const QString& text) {
    return label(text, 0, true);
}

constexpr const char* secondaryGrey = "#6e6e73";
constexpr const char* red = "#d70015";

QVBoxLayout* stack(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The picture filling a rounded square, as the form shows attachments.
QPixmap thumbnailPixmap(const RgbaImage& image, qreal ratio) {
    // At a ratio of 2 the pixmap is 128 device pixels across and still shows as 64.
    const int side = static_cast<int>(thumbSide * ratio);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    if (image.empty()) return pixmap;
    // This wraps the caller's pixels without copying them, so `image` has to stay alive while
    // `source` is in use.
    const QImage source(image.pixels.data(), image.width, image.height, image.width * 4,
                        QImage::Format_RGBA8888);
    // The shorter side is fitted and the longer one spills over: at side 64, a 200 x 100 picture
    // becomes 128 x 64, is drawn at x = -32 and loses 32 pixels to the clip at each end.
    const QImage filled =
        source.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 8 * ratio, 8 * ratio);
    painter.setClipPath(clip);
    painter.drawImage(QPointF((side - filled.width()) / 2.0, (side - filled.height()) / 2.0),
                      filled);
    // Set last, because the painting above counts in device pixels; with the ratio set earlier,
    // the painter would scale those coordinates again.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

RgbaImage rgbaOf(const QImage& image) {
    // This format fixes the byte order as R, G, B, A on every platform, whatever the source image
    // used.
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage result;
    result.width = converted.width();
    result.height = converted.height();
    // The cast comes first, so that the whole product is computed in size_t and not in int.
    result.pixels.reserve(static_cast<std::size_t>(result.width) * result.height * 4);
    for (int y = 0; y < converted.height(); ++y) {
        const auto* line = converted.constScanLine(y);
        // Just width * 4 bytes are taken from each row, so the result is tightly packed whatever
        // the image's stride: a 3 x 2 picture gives 24 bytes.
        result.pixels.insert(result.pixels.end(), line, line + result.width * 4);
    }
    return result;
}

}  // namespace

ReportView::ReportView(ReportModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedSize(width, height);
    setAcceptDrops(true);
    pages_ = new QStackedLayout(this);
    // The order sets the page numbers that refresh uses: 0 for the form, 1 for the thanks.
    pages_->addWidget(makeForm());
    pages_->addWidget(makeThanks());

    // The shortcut belongs to the view and not to a page, so Escape works on both.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &ReportView::closeRequested);

    // The signals carry values of different types; the lambda accepts them all and ignores them,
    // since refresh reads the model itself.
    const auto update = [this](auto&&...) { refresh(); };
    connections_.push_back(model_.contact.changed.connect(update));
    connections_.push_back(model_.message.changed.connect(update));
    connections_.push_back(model_.sending.changed.connect(update));
    connections_.push_back(model_.status.changed.connect(update));
    connections_.push_back(model_.failed.changed.connect(update));
    connections_.push_back(model_.sent.changed.connect(update));
    connections_.push_back(model_.images.changed.connect([this](auto&&...) { refreshImages(); }));
    // The signals tell of later changes only, so the first fill is done by hand.
    refreshImages();
    refresh();
}

ReportView::~ReportView() = default;

QWidget* ReportView::makeForm() {
    auto* form = new QWidget;
    form->setObjectName("formulario");
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto* header = stack(4);
    header->addWidget(label("Reportar un problema", 6, true));
    header->addWidget(label("Cuéntanos qué pasó. Si puedes, adjunta capturas de pantalla.", 0,
                            false, secondaryGrey));
    column->addLayout(header);

    auto* what = stack(6);
    what->addWidget(headline("¿Qué pasó?"));
    message_ = new QPlainTextEdit(q(model_.message.get()));
    message_->setObjectName("mensaje");
    message_->setFixedHeight(150);
    message_->setStyleSheet(
        "QPlainTextEdit { border: 1px solid rgba(0,0,0,38); border-radius: 8px; padding: 6px; }");
    // Connected after the initial text is set, so filling the field does not write back to the
    // model. Each edit leads to refresh, which leaves the field alone; setting its text there
    // would move the cursor while the user types.
    connect(message_, &QPlainTextEdit::textChanged, this,
            [this] { model_.message = message_->toPlainText().toStdString(); });
    what->addWidget(message_);
    column->addLayout(what);

    auto* pictures = stack(6);
    pictures->addWidget(headline("Imágenes"));
    imageRow_ = new QHBoxLayout;
    imageRow_->setSpacing(10);
    addTile_ = new QPushButton("+\nAñadir");
    addTile_->setObjectName("añadir");
    addTile_->setFixedSize(thumbSide, thumbSide);
    addTile_->setCursor(Qt::PointingHandCursor);
    addTile_->setStyleSheet(QString("QPushButton { color: %1; border: 1px dashed %1; "
                                    "border-radius: 8px; font-size: 9pt; }")
                                .arg(secondaryGrey));
    connect(addTile_, &QPushButton::clicked, this, &ReportView::chooseFiles);
    // The add tile also marks where the thumbnails end: refreshImages inserts before it and clears
    // up to it. The stretch after it keeps the row to the left.
    imageRow_->addWidget(addTile_);
    imageRow_->addStretch();
    pictures->addLayout(imageRow_);
    pictures->addWidget(
        label("Hasta " + QString::number(report::maxImages) + ". También puedes arrastrarlas aquí.",
              -1, false, secondaryGrey));
    column->addLayout(pictures);

    auto* contact = stack(6);
    contact->addWidget(headline("Correo o teléfono de contacto"));
    contact_ = new QLineEdit(q(model_.contact.get()));
    contact_->setObjectName("contacto");
    contact_->setPlaceholderText("nombre@ejemplo.com o tu número de teléfono");
    connect(contact_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.contact = text.toStdString(); });
    connect(contact_, &QLineEdit::returnPressed, this, [this] { model_.send(); });
    contact->addWidget(contact_);
    // The text is fixed; refresh decides when it shows.
    contactError_ = label("Escribe un correo o un número de teléfono válido.", -1, false, red);
    contactError_->setObjectName("contactoNoValido");
    contact->addWidget(contactError_);
    column->addLayout(contact);

    column->addStretch();
    // Read once while the form is built; refresh does not renew it.
    column->addWidget(label(q(model_.disclosure()), -1, false, secondaryGrey));

    auto* buttons = new QHBoxLayout;
    // Starts empty and gets its text, colour and visibility from refresh.
    status_ = label({}, 0);
    status_->setObjectName("estado");
    buttons->addWidget(status_, 1);
    auto* cancel = new QPushButton("Cancelar");
    cancel->setObjectName("cancelar");
    connect(cancel, &QPushButton::clicked, this, &ReportView::closeRequested);
    buttons->addWidget(cancel);
    send_ = new QPushButton("Enviar");
    send_->setObjectName("enviar");
    send_->setDefault(true);
    connect(send_, &QPushButton::clicked, this, [this] { model_.send(); });
    buttons->addWidget(send_);
    column->addLayout(buttons);
    return form;
}

QWidget* ReportView::makeThanks() {
    auto* page = new QWidget;
    page->setObjectName("paginaGracias");
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->setContentsMargins(40, 24, 40, 24);
    // This stretch and the one at the end share the spare height, which centres the content
    // vertically.
    column->addStretch();
    auto* check = label("✔", 40, false, "#28a745");
    auto* title = label("¡Gracias!", 6, true);
    // Filled by refresh, as the model supplies the wording.
    thanks_ = label({}, 0, false, secondaryGrey);
    thanks_->setObjectName("gracias");
    for (auto* l : {check, title, thanks_}) {
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    }
    auto* close = new QPushButton("Cerrar");
    close->setObjectName("cerrar");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &ReportView::closeRequested);
    column->addSpacing(8);
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

QWidget* ReportView::makeThumbnail(const ReportImage& image) {
    auto* tile = new QWidget;
    // The extra 5 pixels let the remove button stand out over the picture's top right corner. The
    // picture covers x 0 to 64 and y 5 to 69; the button covers x 51 to 69 and y 0 to 18.
    tile->setFixedSize(thumbSide + 5, thumbSide + 5);
    auto* picture = new QLabel(tile);
    picture->setGeometry(0, 5, thumbSide, thumbSide);
    // Without a thumbnail the square stays blank, but the name and the remove button are still
    // there.
    if (image.thumb) picture->setPixmap(thumbnailPixmap(*image.thumb, devicePixelRatioF()));
    picture->setToolTip(q(image.name));
    auto* remove = new QToolButton(tile);
    remove->setObjectName("quitar");
    remove->setText("✕");
    remove->setToolTip("Quitar");
    remove->setAccessibleName("Quitar");
    remove->setGeometry(thumbSide - 13, 0, 18, 18);
    // A radius of 9 on an 18-pixel button makes it a circle.
    remove->setStyleSheet(
        "QToolButton { color: white; background: rgba(0,0,0,153); "
        "border: none; border-radius: 9px; font-size: 8pt; }");
    // The id is captured by value, because `image` is a reference that need not outlive this call.
    connect(remove, &QToolButton::clicked, this, [this, id = image.id] { model_.removeImage(id); });
    return tile;
}

// Rebuilds the whole row and does not work out what changed. With two images, the thumbnails end
// up at 0 and 1, the add tile at 2 and the stretch at 3.
void ReportView::refreshImages() {
    // Everything before the add tile is a thumbnail.
    while (imageRow_->count() > 0 && imageRow_->itemAt(0)->widget() != addTile_) {
        auto* item = imageRow_->takeAt(0);
        delete item->widget();
        delete item;
    }
    const auto& images = model_.images.get();
    for (std::size_t i = 0; i < images.size(); ++i)
        imageRow_->insertWidget(static_cast<int>(i), makeThumbnail(images[i]));
    // At the limit the tile is hidden but stays in the layout, since the loop above needs it to
    // know where to stop.
    addTile_->setVisible(images.size() < static_cast<std::size_t>(report::maxImages));
}

// Every value is set anew on each call, so the order in which the model changes its fields does
// not matter.
void ReportView::refresh() {
    pages_->setCurrentIndex(model_.sent ? 1 : 0);
    // An empty field shows no error, so a fresh form does not open with a complaint.
    contactError_->setVisible(!model_.contact.get().empty() && !model_.contactIsValid());
    status_->setText(q(model_.status.get()));
    status_->setVisible(!model_.status.get().empty());
    status_->setStyleSheet(QString("color: %1;").arg(model_.failed ? red : secondaryGrey));
    send_->setText(model_.sending ? "Enviando…" : "Enviar");
    // Whether a report can be sent is the model's decision; the view does not repeat the
    // conditions.
    send_->setEnabled(model_.canSend());
    thanks_->setText(q(model_.thanks()));
}

void ReportView::chooseFiles() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, "Elige las imágenes que quieres adjuntar", QString(),
        "Imágenes (*.png *.jpg *.jpeg *.webp *.bmp *.tif *.tiff *.gif)");
    // A cancelled dialog returns an empty list, and the model is then left alone.
    if (!files.isEmpty()) addFiles(files);
}

// Paths reach the model as UTF-8, which is what toStdString produces, and in a single call for the
// whole list.
void ReportView::addFiles(const QStringList& paths) {
    std::vector<std::string> list;
    for (const auto& path : paths) list.push_back(path.toStdString());
    model_.addFiles(list);
}

void ReportView::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag is accepted here; what it holds is sorted out in drop, which ignores content it
    // cannot use.
    event->acceptProposedAction();
}

void ReportView::dropEvent(QDropEvent* event) {
    if (event->mimeData()) drop(*event->mimeData());
    event->acceptProposedAction();
}

void ReportView::drop(const QMimeData& data) {
    bool handled = false;
    // A picture dragged from a web page may carry both a web address and image data. The address
    // is not a local file and is passed over, so the data gets used below.
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            addFiles({url.toLocalFile()});
            handled = true;
        }
    }
    // Once a local file has been passed on, the picture data is ignored, or the same image could
    // be added twice.
    if (!handled && data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        // The cast yields a null image when the data holds some other type.
        if (!image.isNull()) model_.addImage(rgbaOf(image));
    }
}

}  // namespace ojovela::ui
