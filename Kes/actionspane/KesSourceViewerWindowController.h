#pragma once

// A small floating window that lists an extension's package files and shows the chosen one: text in a
// monospaced read-only view, an image on a checkerboard, anything else as a note. It copies a one-file
// snippet's text and exports the package as a package folder. One window per extension at a time.
//
// The export asks for the folder to put the package in and its name, rather than for the package path
// itself, because the system's folder dialog walks into an existing folder whose name is typed; the
// name must end in ".kestrixext", and an existing package folder is replaced only after the user agreed.
// Dialogs open with a completion, never in a nested loop. Main thread.

#include "Kes/actionspane/KesSourceViewerImageView.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/model/KesPackageFile.h"
#include "Platform/foundation/KesError.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

class KesSourceViewerWindowController : public QWidget {
    Q_OBJECT
public:
    /// Opens (or brings forward) the window of the extension; none without viewable files (logged).
    static KesSourceViewerWindowController *
    showSourceForExtension(const std::shared_ptr<const KesExtension> &extension);
    /// The open window of an extension, or null.
    static KesSourceViewerWindowController *windowForIdentifier(const QString &identifier);

    KesSourceViewerWindowController(const QString &identifier, const QString &name,
                                    const QList<KesPackageFilePtr> &files);
    ~KesSourceViewerWindowController() override;

    const QString &extensionIdentifier() const { return m_identifier; }
    const QString &extensionName() const { return m_name; }
    const QList<KesPackageFilePtr> &files() const { return m_files; }
    /// The text of a one-file snippet package; null otherwise.
    const QString &snippetText() const { return m_snippetText; }

    QListWidget *fileList() const { return m_fileList; }
    QPlainTextEdit *textView() const { return m_textView; }
    KesSourceViewerImageView *imageView() const { return m_imageView; }
    QLabel *placeholderLabel() const { return m_placeholderLabel; }
    QPushButton *snippetCopyButton() const { return m_snippetCopyButton; }
    QPushButton *exportButton() const { return m_exportButton; }

    void showFileAtIndex(int index);
    void copySnippetCommand();
    /// Opens the export dialog (window-modal, with a completion).
    void exportCommand();
    /// The name with "/" and ":" as "-", trimmed, "Extension" when empty, with ".kestrixext".
    static QString suggestedExportName(const QString &extensionName);
    /// Exports to the folder; false with the error, leaving what was there.
    bool writeFilesToURL(const QString &destinationPath, KesErrorPtr *error) const;
    /// Used by the export once the place is chosen (and replacing agreed); shows failures in an alert.
    void exportToFolder(const QString &parentFolder, const QString &name, bool replaceConfirmed);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildContent();
    void setContentMode(QWidget *shown);

    QString m_identifier;
    QString m_name;
    QList<KesPackageFilePtr> m_files;
    QString m_snippetText;
    QPointer<QListWidget> m_fileList;
    QPointer<QPlainTextEdit> m_textView;
    QPointer<KesSourceViewerImageView> m_imageView;
    QPointer<QLabel> m_placeholderLabel;
    QPointer<QPushButton> m_snippetCopyButton;
    QPointer<QPushButton> m_exportButton;
};
