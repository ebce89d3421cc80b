#pragma once

// The Custom tab's specifier text: plain text that also takes one dropped SVG or PNG file, which the drop
// handler turns into a specifier. Every other drop is handled as text as usual.

#include <QPlainTextEdit>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;

class KesIconPickerSpecifierTextView : public QPlainTextEdit {
public:
    /// Given the dropped file's URL; answers whether it was taken.
    using ImageFileDropHandler = std::function<bool(const QUrl &url)>;

    explicit KesIconPickerSpecifierTextView(QWidget *parent = nullptr);

    void setImageFileDropHandler(ImageFileDropHandler handler)
    {
        m_imageFileDropHandler = std::move(handler);
    }
    /// The URL of a drag of exactly one local SVG or PNG file, none for any other drag.
    static std::optional<QUrl> imageFileURLFromDrag(const QMimeData *data);
    bool dragIsSingleImageFile(const QMimeData *data) const;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    ImageFileDropHandler m_imageFileDropHandler;
};
