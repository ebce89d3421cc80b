// The option row: how it is built, what it reports and when, and its editing session.

#include "Kes/prefs/KesPrefsOption.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Keeps the two ways a row reports apart: the handler set on it, and its Qt signals, which also
// fire for changes the handler is not told of. The lambdas hold this object's address and the
// connections have no context object, so a recorder must stay where it is, and alive, for as long
// as the row can still change.
struct Recorder {
    QVariantList calls;
    // One list for all three signals, so that their order relative to each other can be checked.
    QStringList signals_;
    void attach(KesPrefsOption &option)
    {
        option.setValueChangedHandler([this](const QVariant &value) { calls.append(value); });
        QObject::connect(&option, &KesPrefsOption::currentValueChanged, [this](const QVariant &v) {
            signals_.append(QStringLiteral("value=") + v.toString());
        });
        QObject::connect(&option, &KesPrefsOption::currentIndexChanged,
                         [this](int i) { signals_.append(QStringLiteral("index=%1").arg(i)); });
        QObject::connect(&option, &KesPrefsOption::customValueModeChanged, [this](bool on) {
            signals_.append(on ? QStringLiteral("custom=on") : QStringLiteral("custom=off"));
        });
    }
};

// A pop-up built as a builder does: values, labels, the index of the stored value, the block last.
KesPrefsOptionPtr popUp(const QVariant &stored, bool customizable)
{
    // The handler is not attached yet, so nothing done while building is reported. Whether the row
    // is customizable is settled before the index, because an index equal to the number of values
    // is accepted only by a customizable row.
    auto option =
        KesPrefsOption::create(QStringLiteral("mode"), KesPrefsOptionType::PopUp, QStringLiteral("Mode"));
    option->setCurrentValue(stored);
    option->setCustomizable(customizable);
    const QVariantList values{QStringLiteral("a"), QStringLiteral("b")};
    option->setValues(values);
    option->setValueLabels({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    // With the values a and b, a stored "b" gives index 1. An unlisted "mine" gives 2, one past
    // the end, which stands for the custom entry; in a plain pop-up an unlisted "gone" falls back
    // to 0.
    const int found = int(values.indexOf(stored));
    option->setCurrentIndex(found >= 0 ? found : (customizable ? int(values.size()) : 0));
    return option;
}

} // namespace

TEST(KesPrefsOption, InitialStateFollowsTheType)
{
    const struct {
        KesPrefsOptionType type;
        QVariant value;
    } cases[] = {
        {KesPrefsOptionType::Text, QStringLiteral("")}, {KesPrefsOptionType::Secret, QStringLiteral("")},
        {KesPrefsOptionType::Checkbox, false},          {KesPrefsOptionType::PopUp, QVariant()},
        {KesPrefsOptionType::Heading, QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.type));
        KesPrefsOption option(QStringLiteral("id"), c.type, QStringLiteral("Label"));
        EXPECT_EQ(option.currentValue(), c.value);
        // Validity is checked separately to tell a row with no value at all from one that holds an
        // empty string or false.
        EXPECT_EQ(option.currentValue().isValid(), c.value.isValid());
        EXPECT_EQ(option.defaultValue(), c.value);
        EXPECT_EQ(option.currentIndex(), 0);
        EXPECT_FALSE(option.customValueMode());
        EXPECT_FALSE(option.isEditing());
    }
}

TEST(KesPrefsOption, ACheckboxBuiltOnReportsOnlyTheUsersClicks)
{
    KesPrefsOption option(QStringLiteral("on"), KesPrefsOptionType::Checkbox, QStringLiteral("On"));
    // Set before the recorder is attached, as a builder does with a stored value; only the later
    // change to false may be seen.
    option.setCurrentValue(true);
    Recorder recorder;
    recorder.attach(option);
    EXPECT_TRUE(recorder.calls.isEmpty());
    option.setCurrentValue(false);
    EXPECT_EQ(recorder.calls, QVariantList{false});
    EXPECT_EQ(recorder.signals_, QStringList{QStringLiteral("value=false")});
}

TEST(KesPrefsOption, ACustomizablePopUpEntersAndLeavesCustomMode)
{
    KesPrefsOptionPtr option = popUp(QStringLiteral("mine"), true);
    // "mine" is not listed, so the index is 2, the number of values, and the row starts out in
    // custom mode.
    EXPECT_EQ(option->currentIndex(), 2);
    EXPECT_TRUE(option->customValueMode());
    Recorder recorder;
    recorder.attach(*option);

    // Choosing a listed index takes the value from the list, leaves custom mode and reports once.
    option->setCurrentIndex(0);
    EXPECT_EQ(option->currentValue(), QStringLiteral("a"));
    EXPECT_FALSE(option->customValueMode());
    EXPECT_EQ(recorder.calls, QVariantList{QStringLiteral("a")});

    // "Other…" again: custom mode with the value kept, nothing reported.
    option->setCurrentIndex(2);
    EXPECT_TRUE(option->customValueMode());
    EXPECT_EQ(option->currentValue(), QStringLiteral("a"));
    EXPECT_EQ(recorder.calls.size(), 1);
    // A listed value typed in custom mode stays custom.
    option->setCurrentValue(QStringLiteral("b"));
    EXPECT_EQ(option->currentIndex(), 2);
    EXPECT_TRUE(option->customValueMode());
    // The mode is announced first, then the index, then the value. Going back to index 2 adds no
    // value entry, because "a" was kept, and typing "b" adds no index entry, because the row stays
    // on the custom one.
    EXPECT_EQ(recorder.signals_, (QStringList{QStringLiteral("custom=off"), QStringLiteral("index=0"),
                                              QStringLiteral("value=a"), QStringLiteral("custom=on"),
                                              QStringLiteral("index=2"), QStringLiteral("value=b")}));
}

TEST(KesPrefsOption, APlainPopUpHoldsItsFirstChoiceAndIgnoresIndexesBeyondItsValues)
{
    // The stored "gone" is not among the values, so the finished row holds "a" in its place. That
    // happens before the recorder is attached and so goes unreported.
    KesPrefsOptionPtr option = popUp(QStringLiteral("gone"), false);
    EXPECT_EQ(option->currentIndex(), 0);
    EXPECT_EQ(option->currentValue(), QStringLiteral("a"));
    Recorder recorder;
    recorder.attach(*option);
    // 2 would be the custom entry if the row were customizable, 3 lies beyond even that, and -1 is
    // what a failed lookup gives.
    for (int index : {2, 3, -1}) {
        option->setCurrentIndex(index);
        EXPECT_EQ(option->currentIndex(), 0);
        EXPECT_FALSE(option->customValueMode());
    }
    EXPECT_TRUE(recorder.calls.isEmpty());
    // A valid index still works after the ignored ones.
    option->setCurrentIndex(1);
    EXPECT_EQ(recorder.calls, QVariantList{QStringLiteral("b")});
}

// Inside a session the signals follow each keystroke while the handler waits for the commit. The
// four parts share one row and one recorder, so each starts from the value the previous one left,
// and the handler's list has to stay empty until the third.
TEST(KesPrefsOption, TheEditingSessionReportsOnceForAChangeAndNeverForACancel)
{
    KesPrefsOption option(QStringLiteral("name"), KesPrefsOptionType::Text, QStringLiteral("Name"));
    option.setCurrentValue(QStringLiteral("old"));
    Recorder recorder;
    recorder.attach(option);

    // Typing, then Escape: observers see the old text again, the block nothing.
    option.beginEditing();
    EXPECT_EQ(option.editingSnapshotValue(), QStringLiteral("old"));
    option.setCurrentValue(QStringLiteral("ol"));
    option.setCurrentValue(QStringLiteral("olx"));
    // Puts the snapshot back and signals it, so that a view showing "olx" returns to "old", then
    // clears the snapshot.
    option.cancelEditing();
    EXPECT_EQ(option.currentValue(), QStringLiteral("old"));
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(recorder.signals_.last(), QStringLiteral("value=old"));
    EXPECT_FALSE(option.editingSnapshotValue().isValid());

    // Changed and changed back: a commit that reports nothing.
    option.beginEditing();
    option.setCurrentValue(QStringLiteral("new"));
    option.setCurrentValue(QStringLiteral("old"));
    // The commit compares the value with the snapshot instead of counting edits: "old" against
    // "old" is no change.
    option.commitEditing();
    EXPECT_TRUE(recorder.calls.isEmpty());

    // A change: one report at the commit; a second begin inside the session keeps the first snapshot.
    option.beginEditing();
    option.setCurrentValue(QStringLiteral("new"));
    option.beginEditing();
    option.setCurrentValue(QStringLiteral("newer"));
    EXPECT_TRUE(recorder.calls.isEmpty());
    option.commitEditing();
    EXPECT_EQ(recorder.calls, QVariantList{QStringLiteral("newer")});

    // Out of a session, commit and cancel do nothing.
    option.commitEditing();
    // The snapshot went with the commit above, so this has nothing to restore and "newer" stays.
    option.cancelEditing();
    EXPECT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(option.currentValue(), QStringLiteral("newer"));
}

TEST(KesPrefsOption, CancellingRestoresTheIndexAndModeOfAPopUp)
{
    KesPrefsOptionPtr option = popUp(QStringLiteral("a"), true);
    option->beginEditing();
    // Enters custom mode, so the session now has a changed index and mode to undo as well as a
    // value. Restoring the value alone would leave "a" displayed as a custom entry at index 2.
    option->setCurrentIndex(2);
    option->setCurrentValue(QStringLiteral("typed"));
    option->cancelEditing();
    EXPECT_EQ(option->currentValue(), QStringLiteral("a"));
    EXPECT_EQ(option->currentIndex(), 0);
    EXPECT_FALSE(option->customValueMode());
}

TEST(KesPrefsOption, ValuesCompareByContentAndNone)
{
    EXPECT_TRUE(KesPrefsOption::valueIsEqualToValue(QVariant(), QVariant()));
    // No value and an empty string are different values, though both would look blank in a text
    // field.
    EXPECT_FALSE(KesPrefsOption::valueIsEqualToValue(QVariant(), QStringLiteral("")));
    EXPECT_TRUE(KesPrefsOption::valueIsEqualToValue(QStringLiteral("x"), QStringLiteral("x")));
    EXPECT_FALSE(KesPrefsOption::valueIsEqualToValue(QStringLiteral("x"), QStringLiteral("y")));
}

TEST(KesPrefsOption, AStoredStringIsTheRowsOwn)
{
    KesPrefsOption option(QStringLiteral("name"), KesPrefsOptionType::Text, QStringLiteral("Name"));
    QString text = QStringLiteral("abc");
    option.setCurrentValue(text);
    // QString shares its data until one copy is written to. The append detaches the local string,
    // and the row keeps "abc".
    text.append(QLatin1Char('d'));
    EXPECT_EQ(option.currentValue(), QStringLiteral("abc"));
}
