#pragma once

// The icon picker's preview: the current icon in a thin frame, focusable with a ring, Ctrl+C to copy
// the specifier and a drag that carries the icon out as a PNG. It knows nothing of icons: the picker
// gives it the image and the blocks that supply the PNG bytes, the file name and the copy.
//
// A drag offers a PNG file (a uri-list) and the PNG bytes themselves ("image/png"). The file is written
// into a private folder (0700) that the next drag or the program's end removes.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QTemporaryDir;

class KesIconPickerPreviewView : public QWidget {
public:
    using PngDataProvider = std::function<std::optional<QByteArray>()>;
    using FilenameProvider = std::function<QString()>;

    explicit KesIconPickerPreviewView(QWidget *parent = nullptr);
    ~KesIconPickerPreviewView() override;

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    void setPngDataProvider(PngDataProvider provider) { m_pngDataProvider = std::move(provider); }
    void setDragFilenameProvider(FilenameProvider provider) { m_dragFilenameProvider = std::move(provider); }
    void setCopyHandler(std::function<void()> handler) { m_copyHandler = std::move(handler); }

    /// What a drag would carry now, with its file written; null without PNG data.
    std::unique_ptr<QMimeData> makeDragMimeData();
    /// The folder of the last drag's file (empty when none).
    QString dragFolderPath() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    static bool isCopyKey(const QKeyEvent *event);
    void removeDragFolder();

    QImage m_image;
    PngDataProvider m_pngDataProvider;
    FilenameProvider m_dragFilenameProvider;
    std::function<void()> m_copyHandler;
    std::unique_ptr<QTemporaryDir> m_dragFolder;
    QPoint m_pressPosition;
    bool m_pressed = false;
};
