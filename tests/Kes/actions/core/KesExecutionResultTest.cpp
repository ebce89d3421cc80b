/*
 * Tests the result object that an action hands back: a status number, an optional failure reason
 * and an optional value, summed up in one description line. The first table goes through the
 * factories, the second varies only the value on a successful result. The rest covers a status
 * outside the known range and printing through the %@ placeholder. Null and empty strings are kept
 * apart throughout, because they stand for no text and for a text of length zero.
 */
#include "Kes/actions/core/KesExecutionResult.h"

#include "Platform/foundation/StringFormat.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(KesExecutionResult, FactoriesSetStatusReasonAndValue)
{
    const struct {
        const char *name;
        // Holds either a plain factory function or a lambda that supplies the argument, so one
        // loop can call them all alike.
        std::function<KesExecutionResultPtr()> make;
        qint64 status;
        // Left as {} this is a null QString, which differs from "" in the isNull comparisons of
        // the loop.
        QString reason;
        QString text;
        QString description;
    } cases[] = {
        {"new", [] { return std::make_shared<KesExecutionResult>(); }, 6, {}, {}, "unknown (no value)"},
        {"unknown", &KesExecutionResult::unknown, 6, {}, {}, "unknown (no value)"},
        {"success", &KesExecutionResult::success, 0, {}, {}, "success (no value)"},
        {"text",
         [] { return KesExecutionResult::successWithText("Hello world!"); },
         0,
         {},
         "Hello world!",
         "success (text[12 chars])"},
        {"null text",
         [] { return KesExecutionResult::successWithText(QString()); },
         0,
         {},
         {},
         "success (no value)"},
        {"empty text",
         [] { return KesExecutionResult::successWithText(""); },
         0,
         {},
         "",
         "success (text[0 chars])"},
        {"callback", &KesExecutionResult::callbackFollows, 4, {}, {}, "callback follows (no value)"},
        {"stopped",
         &KesExecutionResult::stopped,
         5,
         "Stopped by user",
         {},
         "stopped: Stopped by user (no value)"},
        {"general",
         [] { return KesExecutionResult::generalFailureWithReason("No network"); },
         1,
         "No network",
         {},
         "error: No network (no value)"},
        {"settings",
         [] { return KesExecutionResult::settingsFailureWithReason("No key"); },
         2,
         "No key",
         {},
         "settings error: No key (no value)"},
        {"permission",
         [] { return KesExecutionResult::permissionFailureWithReason("Denied"); },
         3,
         "Denied",
         {},
         "permission error: Denied (no value)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KesExecutionResultPtr result = c.make();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status(), c.status);
        EXPECT_EQ(result->failureReason(), c.reason);
        // QString's == treats null and empty as equal, so nullness is compared separately. Without
        // this, "null text" and "empty text" would look the same here and differ only in their
        // descriptions.
        EXPECT_EQ(result->failureReason().isNull(), c.reason.isNull());
        EXPECT_EQ(result->text(), c.text);
        EXPECT_EQ(result->text().isNull(), c.text.isNull());
        EXPECT_EQ(result->description(), c.description);
        EXPECT_FALSE(result->isNotSignedIn());
    }
}

TEST(KesExecutionResult, DescriptionSummarisesTheValue)
{
    const struct {
        const char *name;
        // The summary gives the shape of a value, not its contents. QVariantMap sorts its keys, so
        // {name, age} prints as "object{age, name}". Text is counted in QString characters: "añb"
        // is 3, though its UTF-8 form has 4 bytes. Booleans print as numbers, and a type without a
        // form of its own prints its type name.
        QVariant value;
        QString summary;
        bool isText;
    } cases[] = {
        {"text", QStringLiteral("añb"), "text[3 chars]", true},
        {"map", QVariantMap{{"name", 1}, {"age", 2}}, "object{age, name}", false},
        {"empty map", QVariantMap{}, "object{}", false},
        {"list", QVariantList{1, "two", 3.0}, "array[3]", false},
        {"string list", QStringList{"a", "b"}, "array[2]", false},
        {"integer", 42, "number(42)", false},
        {"real", 2.5, "number(2.5)", false},
        {"bool", true, "number(1)", false},
        {"other type", QByteArray("raw"), "QByteArray", false},
        {"none", QVariant(), "no value", false},
        {"null string is none", QVariant(QString()), "no value", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KesExecutionResultPtr result = KesExecutionResult::success();
        result->setValue(c.value);
        EXPECT_EQ(result->description(), "success (" + c.summary + ")");
        // Only a string value is offered as text; a number or a list is not converted, and text()
        // stays null.
        EXPECT_EQ(!result->text().isNull(), c.isText);
    }
}

TEST(KesExecutionResult, StatusesOutsideTheKnownOnesAreUnknown)
{
    const KesExecutionResultPtr result = KesExecutionResult::generalFailureWithReason("x");
    // The cast forces in 7, one past the highest known status, 6. The name falls back to "unknown"
    // while the reason "x" is kept.
    result->setStatus(static_cast<KesExecutionStatus>(7));
    EXPECT_EQ(result->description(), "unknown: x (no value)");
    EXPECT_EQ(KesExecutionResult::statusName(-1), "unknown");
    EXPECT_EQ(KesExecutionResult::statusName(KesExecutionStatusStopped), "stopped");
}

TEST(KesExecutionResult, ObjectPlaceholderPrintsTheDescription)
{
    // The percent signs test that the description is inserted as an argument and not read as a
    // format again: "50% %d missing" must come out unchanged.
    const KesExecutionResultPtr result = KesExecutionResult::settingsFailureWithReason("50% %d missing");
    result->setValue(QVariantList{1});
    EXPECT_EQ(platform::format("result: %@", result), "result: settings error: 50% %d missing (array[1])");
    // A null pointer is a permitted argument and prints as "(null)".
    EXPECT_EQ(platform::format("%@", KesExecutionResultPtr()), "(null)");
}

} // namespace
