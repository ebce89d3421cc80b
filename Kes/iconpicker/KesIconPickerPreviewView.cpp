/*
 * Draws the image it is given and turns mouse moves and Ctrl+C into a drag or a callback. A press
 * records where it happened, a move far enough from there asks makeDragMimeData() for the PNG
 * bytes and a file holding them, and the drag starts with that data. The view owns the temporary
 * folder behind the file and keeps it after the drag returns, since a receiver may read the file
 * late.
 */
#include "Kes/iconpicker/KesIconPickerPreviewView.h"

#include "Kes/prefs/KesPrefsColors.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

const QString kDefaultFilename = QStringLiteral("Icon.png");

// Only a plain name: a provider's text never leads the file out of its folder.
QString safeFilename(const QString &name)
{
    // "../../a.png" gives "a.png"; "x/" gives an empty name, which falls back to the default.
    QString base = QFileInfo(name).fileName();
    // Removed before the checks, so that a name of dots and NULs cannot slip past them and become
    // "..".
    base.remove(QChar(0));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return kDefaultFilename;
    return base;
}

} // namespace

KesIconPickerPreviewView::KesIconPickerPreviewView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The file of a drag lives only as long as the program, even when no later drag replaces it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { removeDragFolder(); });
}

KesIconPickerPreviewView::~KesIconPickerPreviewView()
{
    removeDragFolder();
}

void KesIconPickerPreviewView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void KesIconPickerPreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = QRectF(rect());
    if (!m_image.isNull()) {
        // One pixel on each side is left to the frame. The image is fitted by its logical size
        // with its proportions kept, then centred.
        const QRectF target = bounds.adjusted(1, 1, -1, -1);
        QSizeF size = m_image.deviceIndependentSize();
        size.scale(target.size(), Qt::KeepAspectRatio);
        const QRectF placed(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawImage(placed, m_image);
    }
    painter.setPen(QPen(KesPrefsColors::tertiaryLabel(this), 1));
    painter.setBrush(Qt::NoBrush);
    // A line is drawn around its path: 0.5 in, a width of 1 fills the outermost pixel; 1.5 in, the
    // ring's width of 3 covers the outer three.
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    if (hasFocus()) {
        QPen ring(KesPrefsColors::focus(this), 3);
        painter.setPen(ring);
        painter.drawRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

bool KesIconPickerPreviewView::isCopyKey(const QKeyEvent *event)
{
    // Exactly Ctrl (the other system's Command): Ctrl+Shift+C and Ctrl+Alt+C are other commands.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::ControlModifier && event->key() == Qt::Key_C;
}

bool KesIconPickerPreviewView::event(QEvent *event)
{
    // Ctrl+C is ours while the preview has focus: no window shortcut may take it first.
    if (event->type() == QEvent::ShortcutOverride && m_copyHandler &&
        isCopyKey(static_cast<QKeyEvent *>(event))) {
        // An accepted override makes Qt send the key on as a plain key press, which
        // keyPressEvent() then handles.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void KesIconPickerPreviewView::keyPressEvent(QKeyEvent *event)
{
    if (m_copyHandler && hasFocus() && isCopyKey(event)) {
        m_copyHandler();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KesIconPickerPreviewView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPosition = event->position().toPoint();
    event->accept();
}

void KesIconPickerPreviewView::mouseMoveEvent(QMouseEvent *event)
{
    // The button is asked for again because a release does not clear m_pressed here.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec(), which runs its own event loop: one press starts at most one drag.
    m_pressed = false;
    std::unique_ptr<QMimeData> data = makeDragMimeData();
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data.release());
    if (!m_image.isNull())
        drag->setPixmap(QPixmap::fromImage(m_image).scaled(size() - QSize(2, 2), Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation));
    drag->setHotSpot(m_pressPosition);
    drag->exec(Qt::CopyAction);
}

std::unique_ptr<QMimeData> KesIconPickerPreviewView::makeDragMimeData()
{
    const std::optional<QByteArray> png = m_pngDataProvider ? m_pngDataProvider() : std::nullopt;
    if (!png || png->isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/png"), *png);
    // Reached only once there are bytes to offer, so a drag without PNG data leaves the last
    // folder in place.
    removeDragFolder();
    auto folder = std::make_unique<QTemporaryDir>();
    if (folder->isValid()) {
        QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString name =
            safeFilename(m_dragFilenameProvider ? m_dragFilenameProvider() : kDefaultFilename);
        QSaveFile file(folder->filePath(name));
        // The URL is offered only for a file written in full and committed. On any failure the
        // data keeps the bytes alone, and the local pointer deletes the new folder.
        if (file.open(QIODevice::WriteOnly) && file.write(*png) == png->size() && file.commit()) {
            data->setUrls({QUrl::fromLocalFile(folder->filePath(name))});
            m_dragFolder = std::move(folder);
        }
    }
    return data;
}

QString KesIconPickerPreviewView::dragFolderPath() const
{
    return m_dragFolder ? m_dragFolder->path() : QString();
}

void KesIconPickerPreviewView::removeDragFolder()
{
    // Deleting the QTemporaryDir removes the folder with its file. With no folder this does
    // nothing, so the quit signal and the destructor can both call it.
    m_dragFolder.reset();
}

void KesIconPickerPreviewView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void KesIconPickerPreviewView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
