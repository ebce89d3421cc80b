// The icon picker's frame, offscreen: how it opens for a specifier, the per-tab modifier stores, when a
// composition may be applied (ready icon, at most 10,000 characters), the copy-mode rules, the search
// tab against a loopback service, clearing, and a Tab walk through every control with its names.

#include "Kes/iconpicker/KesIconPickerGridModel.h"
#include "Kes/iconpicker/KesIconPickerGridView.h"
#include "Kes/iconpicker/KesIconPickerModifiersPanel.h"
#include "Kes/iconpicker/KesIconPickerPreviewView.h"
#include "Kes/iconpicker/KesIconPickerViewController.h"
#include "Kes/popup/IconTestSupport.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

using runtimetest::LoopbackHttpServer;
using runtimetest::LoopbackResponse;

namespace {

// Decodes as UTF-8, which the ellipsis, the combining accent and the emoji in the expectations
// below depend on.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QList<std::pair<QByteArray, QByteArray>> kJson{{"Content-Type", "application/json"}};

// Delivers the press straight to the widget, whether or not it has the focus, and returns once the
// handlers have run. No key release follows. A Tab sent this way still moves the focus, which the
// two Tab walks rely on.
void pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
}

// Sends one press per UTF-16 unit with key code 0, so only the text of the event counts. A
// character outside the basic plane would arrive as two halves; the test with an emoji uses
// setText instead.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
    }
}

// An SVG specifier of exactly the length, drawn at once.
QString svgSpecifierOfLength(qsizetype length)
{
    // The padding sits inside an XML comment, so the length can change by a single character
    // without changing what is drawn. The length must be at least head plus tail; below that no
    // padding is added and the result comes out too long.
    const QString head = s("svg:<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><!--");
    const QString tail = s("--><rect width=\"10\" height=\"10\"/></svg>");
    return head + QString(length - head.size() - tail.size(), QLatin1Char('x')) + tail;
}

// Gives each test its own loopback server and fake pasteboard, and pickers whose callbacks only
// record: applied specifiers are appended to m_applied, and cancel or close calls are counted in
// m_cancels.
class KesIconPickerViewControllerTest : public icontest::IconFixture {
protected:
    void SetUp() override
    {
        IconFixture::SetUp();
        runtimetest::trustTestCertificate();
        // The catalogue is shared by all pickers in the process. Without this reset a test could
        // see the sets loaded by an earlier one and never ask this test's server for /collections.
        KesIconifySearch::resetCatalogForTesting();
        icontest::serveIconSets(m_server);
        icontest::useIconSetService(m_server);
        // The markup in the set's name and the ampersand in the author's show whether a text is
        // escaped or plain. The total of 1234 is the number the search test waits for to know that
        // the catalogue has arrived.
        m_server.route("/collections", LoopbackResponse{200, "OK", kJson,
                                                        R"({"test":{"name":"Test <b>Set</b>","total":1234,
                                            "author":{"name":"A & B"},"license":{"title":"MIT","spdx":"MIT"}}})"});
        platform::Pasteboard::setShared(m_pasteboard);
        m_helper = KesPasteboardHelper::create(m_pasteboard);
    }
    void TearDown() override
    {
        // Lets late replies and posted events run while the fake pasteboard is still installed.
        kestest::pumpFor(50);
        platform::Pasteboard::setShared(nullptr);
        KesIconifySearch::resetCatalogForTesting();
        IconFixture::TearDown();
    }

    // Builds a picker in apply mode; std::nullopt opens it blank. The callbacks hold this fixture,
    // so the picker must not outlive the test body.
    std::unique_ptr<KesIconPickerViewController> applyPicker(const std::optional<QString> &specifier)
    {
        auto picker = std::make_unique<KesIconPickerViewController>(
            specifier, nullptr, [this](const QString &applied) { m_applied << applied; },
            [this] { ++m_cancels; });
        picker->setPasteboardHelper(m_helper);
        return picker;
    }
    // Builds a picker in copy mode, which takes only a close handler. With no apply callback to
    // call, its result can be seen only on the pasteboard.
    std::unique_ptr<KesIconPickerViewController> copyPicker()
    {
        auto picker = std::make_unique<KesIconPickerViewController>([this] { ++m_cancels; });
        picker->setPasteboardHelper(m_helper);
        return picker;
    }
    QStringList clipboardTexts()
    {
        // An item without plain text adds an empty string instead of being skipped, so the list
        // has one entry per item and a comparison also catches surplus items.
        QStringList texts;
        for (const platform::PasteboardItem &item : m_pasteboard->items())
            texts << QString::fromUtf8(item.data(platform::kPasteboardPlainTextType).value_or(QByteArray()));
        return texts;
    }

    LoopbackHttpServer m_server{true};
    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
    KesPasteboardHelperPtr m_helper;
    QStringList m_applied;
    int m_cancels = 0;
};

TEST_F(KesIconPickerViewControllerTest, OpensOnTheTabOfItsSpecifier)
{
    const auto blank = applyPicker(std::nullopt);
    EXPECT_EQ(blank->selectedTab(), 0);
    EXPECT_TRUE(blank->searchResults().isEmpty());
    EXPECT_TRUE(blank->previewView()->image().isNull());
    EXPECT_FALSE(blank->primaryButton()->isEnabled());
    for (QPushButton *clear : blank->clearButtons())
        EXPECT_FALSE(clear->isEnabled());
    // Proves that the loop above did look at three buttons, one for each tab, and did not pass on
    // an empty list.
    EXPECT_EQ(blank->clearButtons().size(), 3);

    // Only transforms open the Text tab's overlay; any modifier opens the Search tab's.
    const auto text = applyPicker(s("scale=80 text:AB"));
    EXPECT_EQ(text->selectedTab(), 1);
    EXPECT_TRUE(text->optionsShown(1));
    EXPECT_EQ(text->textPayloadField()->text(), s("AB"));
    EXPECT_TRUE(text->canApply());
    const auto shapedText = applyPicker(s("circle text:AB"));
    // A circle is a shape, which the Text tab edits in its inline panel, so there is nothing in
    // the overlay to reveal.
    EXPECT_FALSE(shapedText->optionsShown(1));
    const auto icon = applyPicker(s("square iconify:test:star"));
    EXPECT_EQ(icon->selectedTab(), 0);
    EXPECT_TRUE(icon->optionsShown(0));
    // Before any search the grid lists just the icon the picker was opened with.
    EXPECT_EQ(icon->searchResults(), QStringList{s("test:star")});
    // A specifier that is neither an iconify name nor a text goes to the Custom tab, which shows
    // it verbatim.
    const auto custom = applyPicker(s("symbol:star"));
    EXPECT_EQ(custom->selectedTab(), 2);
    EXPECT_EQ(custom->customTextView()->toPlainText(), s("symbol:star"));
}

TEST_F(KesIconPickerViewControllerTest, TabsKeepTheirOwnModifiers)
{
    const auto picker = applyPicker(s("rotate=90 iconify:test:star"));
    // Panel 0 belongs to the Search tab, panel 1 is the Text tab's inline panel, and panel 2 is
    // the Text tab's overlay with the transforms.
    KesIconPickerModifiersPanel *browse = picker->allModifierPanels()[0];
    EXPECT_EQ(browse->rotateField()->text(), s("90"));
    picker->selectTabFromUser(1);
    // The state holds the modifiers of the tab in front. Leaving the Search tab puts its rotation
    // of 90 into the browse store, and the Text tab loads its own store, which is still at the
    // defaults.
    EXPECT_EQ(picker->state()->rotate, 0);
    EXPECT_EQ(picker->browseModifierStore()->rotate, 90);
    typeInto(picker->textPayloadField(), s("Q"));
    // One step is 5, so the default of 100 becomes 95. The rotation, being 0 here, is left out of
    // the composed specifier.
    picker->allModifierPanels()[2]->scaleStepper()->stepDown();
    EXPECT_EQ(picker->state()->scale, 95);
    EXPECT_EQ(picker->state()->composedSpecifier(), std::optional<QString>(s("scale=95 text:Q")));
    picker->selectTabFromUser(0);
    EXPECT_EQ(picker->state()->rotate, 90);
    EXPECT_EQ(picker->state()->scale, 100);
    // The panel's field must follow the state too; a stale 95 here would be the Text tab's value
    // shown on the Search tab.
    EXPECT_EQ(browse->scaleField()->text(), s("100"));
    EXPECT_EQ(picker->textModifierStore()->scale, 95);
    EXPECT_EQ(picker->state()->composedSpecifier(), std::optional<QString>(s("rotate=90 iconify:test:star")));
    picker->selectTabFromUser(1);
    EXPECT_EQ(picker->state()->scale, 95);
    EXPECT_EQ(picker->state()->rotate, 0);
}

TEST_F(KesIconPickerViewControllerTest, AppliesAtMostTenThousandCharacters)
{
    // The two lengths lie on either side of the limit: 10,000 is still accepted, and one more is
    // refused with a reason in the preview's tool tip.
    const struct {
        qsizetype length;
        bool appliable;
        const char *toolTip;
    } cases[] = {{10'000, true, ""}, {10'001, false, "Icon specifier is too long."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        const auto picker = applyPicker(std::nullopt);
        picker->selectTabFromUser(2);
        const QString specifier = svgSpecifierOfLength(c.length);
        picker->customTextView()->setPlainText(specifier);
        // The icon has to be ready in both cases. Otherwise the refusal of the longer one could
        // come from an unfinished icon and not from its length.
        ASSERT_TRUE(settled(picker->currentPreviewIcon()));
        EXPECT_EQ(picker->currentPreviewIcon()->status(), KesIconStatus::Ready);
        EXPECT_EQ(picker->canApply(), c.appliable);
        EXPECT_EQ(picker->primaryButton()->isEnabled(), c.appliable);
        EXPECT_EQ(picker->previewView()->toolTip(), s(c.toolTip));
        // Return applies from the multi-line field instead of breaking the line. For the specifier
        // that is too long it does neither.
        pressKey(picker->customTextView(), Qt::Key_Return);
        EXPECT_EQ(picker->customTextView()->toPlainText(), specifier); // no line break
        EXPECT_EQ(m_applied, c.appliable ? QStringList{specifier} : QStringList());
        // The record belongs to the fixture and not to the picker, so it is emptied before the
        // next case.
        m_applied.clear();
    }
}

TEST_F(KesIconPickerViewControllerTest, CopyModeHasNoCancelAndNoReturnKey)
{
    const auto picker = copyPicker();
    // In copy mode the accessor returns null, so callers must check it before use.
    EXPECT_EQ(picker->cancelButton(), nullptr);
    EXPECT_EQ(picker->primaryButton()->text(), s("Copy Specifier"));
    picker->show();
    picker->selectTabFromUser(1);
    typeInto(picker->textPayloadField(), s("Kx"));
    ASSERT_TRUE(picker->canApply());
    // The button is enabled at this point, so the missing Return key comes from the mode and not
    // from an empty composition.
    EXPECT_FALSE(picker->primaryHasReturnKey());
    // Return in the search field searches; it never copies.
    picker->selectTabFromUser(0);
    picker->selectTabFromUser(1);
    picker->selectTabFromUser(0);
    pressKey(picker->searchField(), Qt::Key_Return);
    EXPECT_TRUE(m_pasteboard->items().isEmpty());
    // The button copies and the picker stays.
    picker->selectTabFromUser(1);
    picker->primaryButton()->click();
    EXPECT_EQ(clipboardTexts(), QStringList{s("text:Kx")});
    // Copying must not go through the close handler; that is what keeps the picker open.
    EXPECT_EQ(m_cancels, 0);
    // Escape in the characters field is the close handler.
    pressKey(picker->textPayloadField(), Qt::Key_Escape);
    EXPECT_EQ(m_cancels, 1);
}

TEST_F(KesIconPickerViewControllerTest, ReturnFollowsTheDefaultButtonRuleInApplyMode)
{
    const auto picker = applyPicker(s("text:AB"));
    picker->show();
    // A widget gets the keyboard focus only in the active window, and the default button rule
    // looks at the focus.
    QApplication::setActiveWindow(picker.get());
    picker->textPayloadField()->setFocus();
    EXPECT_TRUE(picker->primaryHasReturnKey());
    pressKey(picker->textPayloadField(), Qt::Key_Return);
    EXPECT_EQ(m_applied, QStringList{s("text:AB")});
    // While the search field is edited, Return is the search's.
    picker->selectTabFromUser(0);
    picker->searchField()->setFocus();
    // If the button kept the key here, pressing Return after typing a query would apply the icon
    // instead of searching.
    EXPECT_FALSE(picker->primaryHasReturnKey());
}

TEST_F(KesIconPickerViewControllerTest, CharactersFieldKeepsThreeCharacters)
{
    const auto picker = applyPicker(std::nullopt);
    picker->selectTabFromUser(1);
    typeInto(picker->textPayloadField(), s("abcd"));
    EXPECT_EQ(picker->textPayloadField()->text(), s("abc"));
    EXPECT_EQ(picker->state()->textPayload, s("abc"));
    // The limit counts characters as a reader sees them, not UTF-16 units. The accented e takes
    // two units, the emoji two and the x one, so the three characters kept are five units long,
    // and only y and z are dropped.
    picker->textPayloadField()->setText(s("e\u0301\U0001F600xyz"));
    EXPECT_EQ(picker->state()->textPayload, s("e\u0301\U0001F600x"));
    picker->textPayloadField()->clear();
    // With no characters there is nothing to modify, so both Text panels are disabled along with
    // Apply.
    EXPECT_FALSE(picker->canApply());
    EXPECT_FALSE(picker->allModifierPanels()[1]->fillCheckbox()->isEnabled());
    EXPECT_FALSE(picker->allModifierPanels()[2]->scaleField()->isEnabled());
}

TEST_F(KesIconPickerViewControllerTest, SearchesFillsTheGridAndNamesCellsByAttribution)
{
    m_server.route("/search",
                   LoopbackResponse{200, "OK", kJson, R"({"icons":["test:star","test:palette"]})"});
    // The picker opens on the icon that the service lists second, so that finding it again in the
    // results gives row 1 and not the first row by default.
    const auto picker = applyPicker(s("iconify:test:palette"));
    picker->show();
    // Waits until the catalogue from /collections has been read; 1234 is the total of its one set.
    ASSERT_TRUE(kestest::pumpUntil([&] { return KesIconifySearch::searchableIconCount() == 1234; }));
    picker->searchField()->setText(s("st"));
    // Typing alone never searches.
    EXPECT_EQ(picker->searchResults(), QStringList{s("test:palette")});
    // The search starts with this key press, and its reply needs the event loop, hence the wait on
    // the next line.
    pressKey(picker->searchField(), Qt::Key_Return);
    ASSERT_TRUE(kestest::pumpUntil([&] { return picker->searchResults().size() == 2; }));
    // The state's icon is selected again in the first page.
    const QModelIndexList selected = picker->gridView()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 1);
    const QModelIndex star = picker->gridModel()->index(0);
    // The accessible text is plain, so the service's markup and ampersand stay as they came.
    EXPECT_EQ(star.data(Qt::AccessibleTextRole).toString(), s("star\nTest <b>Set</b>\nby A & B\nMIT"));
    // Qt shows a tool tip of this form as rich text. The values are therefore escaped, or the
    // set's name would turn bold and its tags would vanish.
    EXPECT_EQ(star.data(Qt::ToolTipRole).toString(),
              s("<p>star<br>\nTest &lt;b&gt;Set&lt;/b&gt;<br>\nby A &amp; B<br>\nMIT</p>"));
    // Escape with text clears the field and shows the idle content; a second one does nothing.
    pressKey(picker->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(picker->searchField()->text().isEmpty());
    // The idle content is the icon of the state, not an empty grid.
    EXPECT_EQ(picker->searchResults(), QStringList{s("test:palette")});
    pressKey(picker->searchField(), Qt::Key_Escape);
    // Unlike in the characters field, Escape in the search field never closes the picker, not even
    // when the field is already empty.
    EXPECT_EQ(m_cancels, 0);
}

TEST_F(KesIconPickerViewControllerTest, ScrollingNearTheEndLoadsTheNextPageOnce)
{
    QByteArray names;
    // Sixty-four names fill the first page exactly, matching the limit=64 of the first request.
    for (int i = 0; i < 64; ++i)
        names += (i ? "," : "") + QByteArray("\"test:icon-") + QByteArray::number(i) + "\"";
    m_server.route("/search", LoopbackResponse{200, "OK", kJson, "{\"icons\":[" + names + "]}"});
    const auto picker = applyPicker(std::nullopt);
    // At its natural size the grid has more rows than it can show, so its end is reached only by
    // scrolling.
    picker->resize(picker->sizeHint());
    picker->show();
    picker->searchField()->setText(s("icon"));
    pressKey(picker->searchField(), Qt::Key_Return);
    ASSERT_TRUE(kestest::pumpUntil([&] { return picker->searchResults().size() == 64; }));
    // Collects the search requests without their protocol part, leaving out those for the
    // catalogue and the icons that reach the same server.
    auto searches = [&] {
        QList<QByteArray> lines;
        for (const QByteArray &request : m_server.requests())
            if (request.startsWith("GET /search"))
                lines << request.left(request.indexOf(" HTTP/"));
        return lines;
    };
    // Gives an unwanted second request time to arrive before the count is checked.
    kestest::pumpFor(100);
    EXPECT_EQ(searches().size(), 1); // the first rows shown ask for nothing more
    // The new answer has to be in place before the scroll, since the scroll sends the request.
    m_server.route("/search", LoopbackResponse{200, "OK", kJson, R"({"icons":["test:last"]})"});
    picker->gridView()->scrollToBottom();
    ASSERT_TRUE(kestest::pumpUntil([&] { return picker->searchResults().size() == 65; }));
    kestest::pumpFor(100);
    // The second page brought one name, far fewer than asked for, so reaching the end again must
    // not start a third request.
    picker->gridView()->scrollToBottom();
    kestest::pumpFor(100);
    // The second request starts after the 64 icons already held and asks for up to 128. The prefix
    // is the one set in the catalogue.
    EXPECT_EQ(searches(), (QList<QByteArray>{"GET /search?query=icon&start=0&limit=64&prefixes=test",
                                             "GET /search?query=icon&start=64&limit=128&prefixes=test"}));
    EXPECT_EQ(picker->searchResults().last(), s("test:last"));
}

TEST_F(KesIconPickerViewControllerTest, FailedCatalogueShowsTheFailureAndSearchesNothing)
{
    // Replaces the good catalogue that SetUp installed. The search route stays able to answer, so
    // an empty grid shows that it was not asked.
    m_server.route("/collections", LoopbackResponse{503, "Busy", kJson, "{}"});
    m_server.route("/search", LoopbackResponse{200, "OK", kJson, R"({"icons":["test:star"]})"});
    const auto picker = applyPicker(std::nullopt);
    picker->show();
    picker->searchField()->setText(s("star"));
    pressKey(picker->searchField(), Qt::Key_Return);
    ASSERT_TRUE(kestest::pumpUntil([&] {
        return picker->gridStatusLabel()->text() == s("Icon search failed. Check internet connection.");
    }));
    EXPECT_TRUE(picker->searchResults().isEmpty());
    for (const QByteArray &request : m_server.requests())
        EXPECT_FALSE(request.startsWith("GET /search"));
}

TEST_F(KesIconPickerViewControllerTest, ClearEmptiesEveryTabAndBothStores)
{
    const auto picker = applyPicker(s("rotate=45 iconify:test:star"));
    picker->searchField()->setText(s("x"));
    picker->clearPicker();
    EXPECT_EQ(picker->state()->source, 0);
    EXPECT_TRUE(picker->state()->iconifyPayload.isEmpty());
    EXPECT_EQ(picker->state()->rotate, 0);
    // The store has to be cleared together with the state; a rotation of 45 left in it would come
    // back at the next change of tabs.
    EXPECT_EQ(picker->browseModifierStore()->rotate, 0);
    EXPECT_TRUE(picker->searchField()->text().isEmpty());
    EXPECT_TRUE(picker->customTextView()->toPlainText().isEmpty());
    EXPECT_TRUE(picker->searchResults().isEmpty());
    EXPECT_EQ(picker->allModifierPanels()[0]->rotateField()->text(), s("0"));
    EXPECT_FALSE(picker->canApply());
    for (QPushButton *clear : picker->clearButtons())
        EXPECT_FALSE(clear->isEnabled());
}

TEST_F(KesIconPickerViewControllerTest, SpecifierLabelDragNameAndCopies)
{
    EXPECT_EQ(KesIconPickerViewController::labelToolTipForSpecifier(s("text:A")), s("text:A"));
    // Five characters of prefix and 245 letters make 250, so the tool tip keeps the first 200 and
    // states the full length.
    const QString long250 = s("text:") + QString(245, QLatin1Char('a'));
    EXPECT_EQ(KesIconPickerViewController::labelToolTipForSpecifier(long250),
              long250.left(200) + s("… (250 characters)"));
    // A character that spans index 200 is not split.
    const QString pair = QString(199, QLatin1Char('a')) + s("\U0001F600") + QString(100, QLatin1Char('b'));
    // The letters fill indexes 0 to 198 and the emoji takes 199 and 200. A cut at 200 would leave
    // half a surrogate pair, so it moves back to 199. The length given counts UTF-16 units: 199 +
    // 2 + 100 = 301.
    EXPECT_EQ(KesIconPickerViewController::labelToolTipForSpecifier(pair),
              QString(199, QLatin1Char('a')) + s("… (301 characters)"));

    const auto empty = applyPicker(std::nullopt);
    const auto other = applyPicker(std::nullopt);
    // Two blank pickers agree on the name, so it does not depend on the instance. It is "Icon_"
    // and eight more characters, 13 in all.
    EXPECT_EQ(empty->dragFilename(), other->dragFilename());
    EXPECT_TRUE(empty->dragFilename().startsWith(s("Icon_")));
    EXPECT_EQ(empty->dragFilename().size(), 13);
    EXPECT_FALSE(empty->previewView()->makeDragMimeData()); // nothing ready: no drag

    const auto picker = applyPicker(s("text:AB"));
    // This picker is never shown, so isVisible would be false in any case. isVisibleTo tells
    // whether the label itself is hidden.
    EXPECT_FALSE(picker->specifierLabel()->isVisibleTo(picker.get()));
    EXPECT_TRUE(picker->specifierLabel()->text().isEmpty());
    picker->toggleShowSpecifier();
    EXPECT_EQ(picker->specifierLabel()->text(), s("text:AB"));
    picker->copySpecifier();
    EXPECT_EQ(clipboardTexts(), QStringList{s("text:AB")});
    picker->copyPNGImage();
    // The image replaces the text copied before it, and the last check on the types shows that no
    // text form goes with it.
    ASSERT_EQ(m_pasteboard->items().size(), 1);
    const std::optional<QByteArray> png = m_pasteboard->items().first().data(s("public.png"));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    EXPECT_EQ(m_pasteboard->items().first().types(), QStringList{s("public.png")});

    // A drag carries the PNG bytes and a file of them in a private folder, replaced at the next drag.
    std::unique_ptr<QMimeData> drag = picker->previewView()->makeDragMimeData();
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->data(s("image/png")), *png);
    ASSERT_EQ(drag->urls().size(), 1);
    const QFileInfo file(drag->urls().first().toLocalFile());
    EXPECT_EQ(file.fileName(), picker->dragFilename());
    EXPECT_EQ(file.size(), png->size());
    const QString folder = picker->previewView()->dragFolderPath();
    // The mask must come out as zero: neither the group nor others may read the folder, and others
    // may not write to it.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    // The path was read beforehand because this call makes a new drag and removes the previous
    // folder. A file dragged earlier is therefore gone once the next drag begins.
    picker->previewView()->makeDragMimeData();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(KesIconPickerViewControllerTest, TabWalkReachesEveryControlWithItsName)
{
    const auto picker = applyPicker(s("text:AB"));
    picker->show();
    QApplication::setActiveWindow(picker.get());
    // This specifier has no transforms, so the overlay starts closed, and hidden controls take no
    // Tab stop.
    picker->toggleOptions(1);
    picker->tabControl()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> walked;
    // The walk ends when the focus comes back to a widget already visited. The bound of 80 stops
    // it if that never happens.
    for (int i = 0; i < 80 && !walked.contains(QApplication::focusWidget()); ++i) {
        walked << QApplication::focusWidget();
        pressKey(QApplication::focusWidget(), Qt::Key_Tab);
    }
    KesIconPickerModifiersPanel *inlinePanel = picker->allModifierPanels()[1];
    KesIconPickerModifiersPanel *transforms = picker->allModifierPanels()[2];
    // Only membership is checked, not the order, and the walk may pass other controls too. For the
    // shapes, the first segment stands for the group.
    const QList<QWidget *> expected{
        picker->tabControl(),         picker->textPayloadField(),  inlinePanel->regularFontRadio(),
        inlinePanel->shapeSegment(0), inlinePanel->fillCheckbox(), inlinePanel->strikeCheckbox(),
        picker->optionsButton(1),     transforms->scaleField(),    transforms->scaleStepper(),
        transforms->rotateField(),    transforms->moveXField(),    transforms->moveYStepper(),
        transforms->flipXButton(),    transforms->flipYButton(),   picker->clearButtons()[1],
        picker->previewView(),        picker->cancelButton(),      picker->primaryButton()};
    for (QWidget *widget : expected) {
        SCOPED_TRACE(widget->accessibleName().toStdString() + " " + widget->metaObject()->className());
        EXPECT_TRUE(walked.contains(widget));
    }
    const struct {
        QObject *object;
        const char *name;
    } names[] = {
        {picker->previewView(), "Icon preview"},
        {inlinePanel->shapeControl(), "Shape"},
        {transforms->scaleField(), "Scale"},
        {transforms->rotateField(), "Rotate"},
        {transforms->moveXField(), "Move X"},
        {transforms->moveYField(), "Move Y"},
        {transforms->flipXButton(), "Flip Horizontal"},
    };
    for (const auto &n : names) {
        // Asks the accessibility interface instead of the widget's property, so the name compared
        // is the one a screen reader receives.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(n.object);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), s(n.name));
    }
}

TEST_F(KesIconPickerViewControllerTest, TabWalkOnTheSearchTabReachesTheGridAndThePanel)
{
    // Colour features are switched on before the picker is built; the walk below expects the
    // palette toggle among its stops.
    XVDefaults::defaults().setBool(true, s("EnableColorFeatures"));
    const auto picker = applyPicker(s("circle iconify:test:star"));
    picker->show();
    QApplication::setActiveWindow(picker.get());
    ASSERT_TRUE(picker->optionsShown(0));
    // Apply takes a Tab stop once the icon from the service is ready.
    ASSERT_TRUE(settled(picker->currentPreviewIcon()));
    // The button is enabled through the event loop after the icon has settled, and a disabled
    // button would be passed over by Tab.
    ASSERT_TRUE(kestest::pumpUntil([&] { return picker->primaryButton()->isEnabled(); }));
    picker->tabControl()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> walked;
    for (int i = 0; i < 80 && !walked.contains(QApplication::focusWidget()); ++i) {
        walked << QApplication::focusWidget();
        pressKey(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The Search tab has shapes, fill and transforms in this one panel, where the Text tab splits
    // them over two.
    KesIconPickerModifiersPanel *browse = picker->allModifierPanels()[0];
    const QList<QWidget *> expected{
        picker->searchField(),     picker->paletteToggleButton(), picker->gridView(),
        picker->optionsButton(0),  browse->shapeSegment(0),       browse->fillCheckbox(),
        browse->strikeCheckbox(),  browse->scaleField(),          browse->rotateStepper(),
        browse->moveYField(),      browse->flipXButton(),         browse->flipYButton(),
        picker->clearButtons()[0], picker->previewView(),         picker->primaryButton()};
    for (QWidget *widget : expected) {
        SCOPED_TRACE(widget->accessibleName().toStdString() + " " + widget->metaObject()->className());
        EXPECT_TRUE(walked.contains(widget));
    }
}

TEST(KesIconPickerGridViewTest, CellsStretchToFillEachRow)
{
    // Four cells of the minimum width 42 fit into 198, and 198 / 4 rounds down to 49; the height
    // stays 42. A width of 84 holds exactly two, while 83 has room for only one, which then takes
    // the whole row.
    EXPECT_EQ(KesIconPickerGridView::cellSizeForWidth(198), QSize(49, 42));
    EXPECT_EQ(KesIconPickerGridView::cellSizeForWidth(42), QSize(42, 42));
    EXPECT_EQ(KesIconPickerGridView::cellSizeForWidth(84), QSize(42, 42));
    EXPECT_EQ(KesIconPickerGridView::cellSizeForWidth(83), QSize(83, 42));
}

} // namespace
