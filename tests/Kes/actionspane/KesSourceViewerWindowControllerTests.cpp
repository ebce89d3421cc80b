// The source viewer: what it shows for text, images and other bytes, when it can copy a snippet, the
// proposed export name, and the export's questions and refusals.

#include "Kes/actionspane/KesSourceViewerWindowController.h"

#include "TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

KesPackageFilePtr file(const QString &path, const QByteArray &data, bool executable = false)
{
    return std::make_shared<KesPackageFile>(path, data, executable);
}

// Encodes a plain red picture in memory, so the test knows its exact pixel size and needs no image
// file.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(KesSourceViewer, ShowsTextImagesAndANoteForOtherBytes)
{
    // The explicit length of 4 keeps the zero byte and what follows it, since a bare literal would
    // end there. The bytes 0xff and 0xfe never occur in valid UTF-8, so the blob cannot pass as
    // such text.
    KesSourceViewerWindowController viewer("x", "X",
                                           {file("Config.plist", "<plist/>"), file("icon.png", png(40, 20)),
                                            file("blob.bin", QByteArray("\xff\xfe\x00\x01", 4))});
    // The first file is shown without a selection being made. The checks use isHidden() because
    // this window is never shown, and isVisible() would be false for every child.
    EXPECT_FALSE(viewer.textView()->isHidden());
    EXPECT_EQ(viewer.textView()->toPlainText(), "<plist/>");
    viewer.fileList()->setCurrentRow(1);
    EXPECT_TRUE(viewer.textView()->isHidden());
    EXPECT_FALSE(viewer.imageView()->isHidden());
    viewer.imageView()->resize(200, 100);
    // Never larger than the image itself, centred.
    EXPECT_EQ(viewer.imageView()->fittedImageRect(), QRect(80, 40, 40, 20));
    // The widths fit 24 pixels kept free across the view: 44 - 24 leaves 20, half the image's own
    // 40, and at a width of 24 nothing is left, so the rectangle is empty.
    viewer.imageView()->resize(44, 100);
    EXPECT_EQ(viewer.imageView()->fittedImageRect().width(), 20);
    viewer.imageView()->resize(24, 100);
    EXPECT_TRUE(viewer.imageView()->fittedImageRect().isEmpty());
    viewer.fileList()->setCurrentRow(2);
    EXPECT_FALSE(viewer.placeholderLabel()->isHidden());
    EXPECT_EQ(viewer.placeholderLabel()->text(), "Binary file (4 bytes)");
    EXPECT_FALSE(viewer.snippetCopyButton()->isEnabled());
}

TEST(KesSourceViewer, ProposedExportNames)
{
    // The slash and the colon each become a hyphen and the space at the end is dropped, while the
    // inner space stays. A name of spaces alone leaves nothing, so the fallback "Extension" is
    // used.
    EXPECT_EQ(KesSourceViewerWindowController::suggestedExportName("A/B: C "), "A-B- C.kestrixext");
    EXPECT_EQ(KesSourceViewerWindowController::suggestedExportName("   "), "Extension.kestrixext");
}

// The three steps share one viewer and one folder, and none of them may write, so keep.txt has to
// survive from the first to the last.
TEST(KesSourceViewer, ExportAsksBeforeReplacingAndRefusesWhatItCannotWriteSafely)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Tool.kestrixext")));
    QFile old(dir.filePath("Tool.kestrixext/keep.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The second path climbs out of the package, so this export cannot succeed even once replacing
    // is agreed.
    KesSourceViewerWindowController viewer("x", "Tool", {file("main.js", "x"), file("../escape.js", "y")});
    viewer.show();

    // An existing folder: a question first, nothing written yet.
    viewer.exportToFolder(dir.path(), "Tool.kestrixext", false);
    // Looked up without running the event loop, so the question has to exist by the time
    // exportToFolder() returns.
    auto *question = viewer.findChild<QMessageBox *>("KesSourceViewerReplaceQuestion");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), "\u201cTool.kestrixext\u201d already exists. Do you want to replace it?");
    // Falls back to reject() when the box has no standard Cancel button.
    question->button(QMessageBox::Cancel) ? question->button(QMessageBox::Cancel)->click()
                                          : question->reject();
    kestest::pumpFor(20);
    EXPECT_TRUE(QFile::exists(dir.filePath("Tool.kestrixext/keep.txt")));

    // Agreed, but the package climbs out: refused with an alert, the old folder intact.
    viewer.exportToFolder(dir.path(), "Tool.kestrixext", true);
    // Unlike the question, the alert is waited for, so the refusal may arrive after the call has
    // returned.
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return viewer.findChild<QMessageBox *>("KesSourceViewerExportAlert"); }));
    EXPECT_EQ(viewer.findChild<QMessageBox *>("KesSourceViewerExportAlert")->text(),
              "Unsafe file path in package: ../escape.js");
    EXPECT_TRUE(QFile::exists(dir.filePath("Tool.kestrixext/keep.txt")));
    // From inside Tool.kestrixext, "../escape.js" would land here, beside the package folder.
    EXPECT_FALSE(QFile::exists(dir.filePath("escape.js")));
    // The next step looks for an alert under the same object name, so this one is closed and given
    // time to go; otherwise its old text could be found again.
    viewer.findChild<QMessageBox *>("KesSourceViewerExportAlert")->close();
    kestest::pumpFor(20);

    // A name without the ending is refused, whatever is there.
    viewer.exportToFolder(dir.path(), "Tool", true);
    // Consent to replace was passed as true, yet the name is still refused: the ending is checked
    // regardless of that answer.
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return viewer.findChild<QMessageBox *>("KesSourceViewerExportAlert"); }));
    EXPECT_EQ(viewer.findChild<QMessageBox *>("KesSourceViewerExportAlert")->text(),
              "The name must end in \".kestrixext\".");
}

} // namespace
