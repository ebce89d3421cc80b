/*
 * Shows the package files of an extension in a window, one window per extension identifier, and
 * exports them as a package folder. showSourceForExtension finds the window in a shared registry
 * or creates and registers it; closing takes it out again. Inside, the current row of the file
 * list drives showFileAtIndex, which switches between a text view, an image view and a
 * placeholder. Export runs from a dialog through exportToFolder to KesSourceViewerPackageWriter,
 * without blocking: each dialog is opened and its answer arrives in a signal handler, so the
 * handlers hold the window weakly.
 */
#include "Kes/actionspane/KesSourceViewerWindowController.h"

#include "Kes/actionspane/KesSourceViewerPackageWriter.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/extensions/KesExtensionBacking.h"
#include "Kes/extensions/KesPackage.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/pasteboard/Pasteboard.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QSplitter>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString localizedText(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

// The registry of windows by extension identifier. It doesn't own them: a QPointer turns null when
// its window is deleted, so a lookup can't return a dangling pointer.
QHash<QString, QPointer<KesSourceViewerWindowController>> &openWindows()
{
    static QHash<QString, QPointer<KesSourceViewerWindowController>> windows;
    return windows;
}

// The offset of the latest window, shared by all windows and starting at (0, 0).
QPoint &cascadePoint()
{
    static QPoint point;
    return point;
}

/// The text of bytes that are valid UTF-8; none otherwise.
std::optional<QString> utf8Text(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error too. decode() does its
    // work on conversion to QString, so hasError() means something only after the next line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// Returns null without an extension or without files to show. A window that is already open is
// brought to the front and keeps the file list it was created with; the list fetched here then
// serves only the check for emptiness.
KesSourceViewerWindowController *
KesSourceViewerWindowController::showSourceForExtension(const std::shared_ptr<const KesExtension> &extension)
{
    if (!extension)
        return nullptr;
    const QList<KesPackageFilePtr> files =
        extension->backing() ? extension->backing()->sortedExposedPackageFiles() : QList<KesPackageFilePtr>();
    if (files.isEmpty()) {
        XVLogError(QStringLiteral("No source files to view for extension %@."), extension->identifier());
        return nullptr;
    }
    KesSourceViewerWindowController *window = windowForIdentifier(extension->identifier());
    if (!window) {
        window =
            new KesSourceViewerWindowController(extension->identifier(), extension->localizedName(), files);
        openWindows().insert(extension->identifier(), window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Null when no window is registered or the registered one has been deleted.
KesSourceViewerWindowController *
KesSourceViewerWindowController::windowForIdentifier(const QString &identifier)
{
    return openWindows().value(identifier);
}

// The snippet text has to be settled before buildContent(), which enables the copy button by it,
// and the first row can be selected only after buildContent() has made the list.
KesSourceViewerWindowController::KesSourceViewerWindowController(const QString &identifier,
                                                                 const QString &name,
                                                                 const QList<KesPackageFilePtr> &files)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), m_identifier(identifier), m_name(name),
      m_files(files)
{
    setObjectName(QStringLiteral("KesSourceViewerWindow"));
    // The window deletes itself once closed, so a pointer returned by showSourceForExtension is
    // good only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    // Only a package of a single file can be offered as a snippet: its bytes must be UTF-8 and the
    // text must pass both KesPackage checks. Otherwise m_snippetText stays null, which stands for
    // "no snippet" from here on.
    if (m_files.size() == 1) {
        if (const auto text = utf8Text(m_files.first()->data());
            text && KesPackage::isCandidateSnippetText(*text) && KesPackage::loadFromText(*text))
            m_snippetText = *text;
    }
    setWindowTitle(QStringLiteral("%1 \u2014 %2").arg(m_name, localizedText("Kestrix Extension Source")));
    setMinimumSize(480, 300);
    resize(680, 440);
    buildContent();
    // Each new window steps down and right from the last one.
    cascadePoint() += QPoint(22, 22);
    // The first window gets offset 22 and opens at (122, 102), the tenth gets 220 and opens at
    // (320, 300); the eleventh would get 242 and starts over at 22.
    if (cascadePoint().x() > 220)
        cascadePoint() = QPoint(22, 22);
    move(100 + cascadePoint().x(), 80 + cascadePoint().y());
    // Selecting the row emits currentRowChanged, and that is what shows the first file.
    if (!m_files.isEmpty())
        m_fileList->setCurrentRow(0);
}

// Covers a window destroyed without being closed. After a normal close the identifier may already
// belong to a newer window, and that entry must stay, so removal is limited to this window's own
// entry or a dead one.
KesSourceViewerWindowController::~KesSourceViewerWindowController()
{
    if (openWindows().value(m_identifier) == this || !openWindows().value(m_identifier))
        openWindows().remove(m_identifier);
}

// The entry goes now and not just in the destructor, because deletion on close is deferred; a
// request arriving in between would otherwise get the closing window back.
void KesSourceViewerWindowController::closeEvent(QCloseEvent *event)
{
    // The next request makes a new window.
    openWindows().remove(m_identifier);
    QWidget::closeEvent(event);
}

// The widgets are created without a parent; the splitter and the layouts adopt them, so the window
// ends up owning them all. The three content views share one layout, and setContentMode at the end
// leaves just the text view visible.
void KesSourceViewerWindowController::buildContent()
{
    m_fileList = new QListWidget;
    m_fileList->setObjectName(QStringLiteral("KesSourceViewerFileList"));
    m_fileList->setMinimumWidth(120);
    m_fileList->setTextElideMode(Qt::ElideMiddle);
    for (const auto &file : m_files)
        m_fileList->addItem(file->path());
    connect(m_fileList, &QListWidget::currentRowChanged, this, [this](int row) { showFileAtIndex(row); });

    m_textView = new QPlainTextEdit;
    m_textView->setObjectName(QStringLiteral("KesSourceViewerText"));
    m_textView->setReadOnly(true);
    m_textView->setUndoRedoEnabled(false);
    m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_imageView = new KesSourceViewerImageView;
    m_placeholderLabel = new QLabel;
    m_placeholderLabel->setObjectName(QStringLiteral("KesSourceViewerPlaceholder"));
    m_placeholderLabel->setAlignment(Qt::AlignCenter);
    auto *content = new QWidget;
    content->setMinimumWidth(200);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(m_textView);
    contentLayout->addWidget(m_imageView);
    contentLayout->addWidget(m_placeholderLabel);

    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(m_fileList);
    split->addWidget(content);
    // Gives extra width to the content pane when the window grows, not to the file list.
    split->setStretchFactor(1, 1);
    split->setSizes({180, 500});

    m_snippetCopyButton = new QPushButton(localizedText("Copy Snippet"));
    m_snippetCopyButton->setEnabled(!m_snippetText.isNull());
    connect(m_snippetCopyButton, &QPushButton::clicked, this, [this] { copySnippetCommand(); });
    m_exportButton = new QPushButton(localizedText("Export…"));
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportCommand(); });
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 10);
    bar->setSpacing(8);
    bar->addStretch(1);
    bar->addWidget(m_snippetCopyButton);
    bar->addWidget(m_exportButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(split, 1);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    layout->addWidget(line);
    layout->addLayout(bar);
    setContentMode(m_textView);
}

// Expects one of the three content views and hides the other two, so they take turns in the same
// space.
void KesSourceViewerWindowController::setContentMode(QWidget *shown)
{
    for (QWidget *view : {static_cast<QWidget *>(m_textView), static_cast<QWidget *>(m_imageView),
                          static_cast<QWidget *>(m_placeholderLabel)})
        view->setVisible(view == shown);
}

// Tries text first, then image, then falls back to the size. Bytes that are valid UTF-8 are thus
// shown as text even if they describe an image, as an SVG file does. An empty file counts as text,
// and an index out of range, such as -1 for no current row, clears the view.
void KesSourceViewerWindowController::showFileAtIndex(int index)
{
    if (index < 0 || index >= m_files.size()) {
        m_textView->setPlainText(QString());
        setContentMode(m_textView);
        return;
    }
    const QByteArray &bytes = m_files.at(index)->data();
    if (const auto text = utf8Text(bytes)) {
        m_textView->setPlainText(*text);
        m_textView->moveCursor(QTextCursor::Start);
        setContentMode(m_textView);
        return;
    }
    // The format is detected from the bytes; the file's name plays no part.
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        m_imageView->setImage(image);
        setContentMode(m_imageView);
        return;
    }
    // SI units count in thousands: 1500 bytes read as "1.5 kB" in an English locale.
    m_placeholderLabel->setText(
        localizedText("Binary file (%1)")
            .arg(QLocale().formattedDataSize(bytes.size(), 1, QLocale::DataSizeSIFormat)));
    setContentMode(m_placeholderLabel);
}

void KesSourceViewerWindowController::copySnippetCommand()
{
    if (m_snippetText.isNull())
        return;
    KesPasteboardHelper::sharedInstance()->copyItems({{platform::kPasteboardPlainTextType, m_snippetText}});
    const QString title = m_snippetCopyButton->text();
    m_snippetCopyButton->setText(localizedText("Copied"));
    // Disabled while it reads "Copied": a second click in that time would save "Copied" as the
    // title to restore.
    m_snippetCopyButton->setEnabled(false);
    const QPointer<QPushButton> button = m_snippetCopyButton;
    // The button is also the timer's context, so the callback is dropped if the window goes away
    // within the 1.2 seconds.
    QTimer::singleShot(1200, button, [button, title] {
        if (button) {
            button->setText(title);
            button->setEnabled(true);
        }
    });
}

// Replaces the separators, since a slash would fail isPackageFolderName: "a/b" becomes
// "a-b.kestrixext". A name that is empty or only spaces becomes "Extension.kestrixext".
QString KesSourceViewerWindowController::suggestedExportName(const QString &extensionName)
{
    QString name = extensionName;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Extension");
    return name + QLatin1Char('.') + KesSourceViewerPackageWriter::kPackageExtension;
}

bool KesSourceViewerWindowController::writeFilesToURL(const QString &destinationPath,
                                                      KesErrorPtr *error) const
{
    return KesSourceViewerPackageWriter::writeFiles(m_files, destinationPath, error);
}

// Asks for folder and name in a window-modal dialog and returns at once; the export starts from
// the accepted handler. The dialog deletes itself when closed.
void KesSourceViewerWindowController::exportCommand()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("KesSourceViewerExportDialog"));
    dialog->setWindowTitle(localizedText("Export Extension"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto *form = new QFormLayout;
    auto *folder = new QLineEdit(QDir::homePath());
    folder->setObjectName(QStringLiteral("KesSourceViewerExportFolder"));
    auto *choose = new QPushButton(localizedText("Choose…"));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(choose);
    form->addRow(localizedText("Folder:"), folderRow);
    auto *name = new QLineEdit(suggestedExportName(m_name));
    name->setObjectName(QStringLiteral("KesSourceViewerExportName"));
    form->addRow(localizedText("Name:"), name);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    buttons->addButton(localizedText("Export"), QDialogButtonBox::AcceptRole);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(choose, &QPushButton::clicked, dialog, [dialog, folder] {
        auto *picker = new QFileDialog(dialog, localizedText("Choose a Folder"), folder->text());
        picker->setFileMode(QFileDialog::Directory);
        picker->setOption(QFileDialog::ShowDirsOnly);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        // The folder field is the connection's context, so a choice made after the field is gone
        // has no effect.
        QObject::connect(picker, &QFileDialog::fileSelected, folder, [folder](const QString &path) {
            if (!path.isEmpty())
                folder->setText(path);
        });
        picker->open();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    const QPointer<KesSourceViewerWindowController> self(this);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [self, dialog, folder, name] {
        if (!self)
            return;
        // Both texts are copied before accept(), which closes the dialog that owns the fields.
        const QString parent = folder->text().trimmed();
        const QString chosen = name->text().trimmed();
        dialog->accept();
        // Starts unconfirmed, so an existing destination leads to the question first.
        self->exportToFolder(parent, chosen, false);
    });
    dialog->open();
}

// Runs once or twice per export. The first pass checks the name and, if the destination exists,
// asks and returns; the Replace button then calls it again with replaceConfirmed true, which skips
// the question and goes on to write.
void KesSourceViewerWindowController::exportToFolder(const QString &parentFolder, const QString &name,
                                                     bool replaceConfirmed)
{
    const QString destination = QDir(parentFolder).absoluteFilePath(name);
    const QPointer<KesSourceViewerWindowController> self(this);
    const auto showError = [self](const KesErrorPtr &error) {
        XVLogError(QStringLiteral("Export failed: %@"), error ? error->localizedDescription() : QString());
        // Posted to the main queue, so the alert opens after the current handler has returned and
        // the dialog that led here has been closed. The window may be gone by then, hence the
        // check.
        XVDispatchMainAsync([self, error] {
            if (!self || !error)
                return;
            auto *alert = new QMessageBox(QMessageBox::Warning, localizedText("Export failed"),
                                          error->localizedDescription(), QMessageBox::Ok, self);
            alert->setObjectName(QStringLiteral("KesSourceViewerExportAlert"));
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->setWindowModality(Qt::WindowModal);
            alert->open();
        });
    };
    // The writer makes the same check, but here it comes before the question, so nobody is asked
    // to replace something under a name that would be refused anyway. It also turns down names
    // with a slash, which could point outside parentFolder.
    if (!KesSourceViewerPackageWriter::isPackageFolderName(name)) {
        showError(
            kes::detail::makeError(nullptr, -1, localizedText("The name must end in \".kestrixext\".")));
        return;
    }
    if (QFileInfo::exists(destination) && !replaceConfirmed) {
        auto *ask = new QMessageBox(
            QMessageBox::Question, localizedText("Replace?"),
            localizedText("\u201c%1\u201d already exists. Do you want to replace it?").arg(name),
            QMessageBox::Cancel, this);
        ask->setObjectName(QStringLiteral("KesSourceViewerReplaceQuestion"));
        QPushButton *replace = ask->addButton(localizedText("Replace"), QMessageBox::DestructiveRole);
        ask->setAttribute(Qt::WA_DeleteOnClose);
        ask->setWindowModality(Qt::WindowModal);
        connect(ask, &QMessageBox::buttonClicked, this,
                [self, ask, replace, parentFolder, name](QAbstractButton *b) {
                    (void)ask;
                    // Any other button, Cancel included, ends the export with nothing written.
                    if (self && b == replace)
                        self->exportToFolder(parentFolder, name, true);
                });
        ask->open();
        return;
    }
    KesErrorPtr error;
    // Confirmation doesn't override the writer's own checks: if the existing item is a plain file
    // and not a folder, the write still fails and the alert says so.
    if (!writeFilesToURL(destination, &error))
        showError(error);
}
