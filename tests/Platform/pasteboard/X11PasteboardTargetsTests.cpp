/*
 * Checks the two static mappings of X11Pasteboard, from a selection target to a pasteboard type
 * and from a type to the targets it is offered under. Neither test creates a pasteboard; they
 * compare strings only. The second test also sends its plain-text targets back through the first
 * mapping, so the two directions have to agree.
 */
#include "Platform/pasteboard/linux/X11Pasteboard.h"

#include <gtest/gtest.h>

namespace {

using platform::X11Pasteboard;

// The tables hold UTF-8 C strings, while the mappings take and return QString.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(X11PasteboardTargets, TargetsReadAsTypesThroughTheTypeTable)
{
    // Several targets fold into one type: text/rtf and application/rtf both read as public.rtf. An
    // empty type marks a target that stands for no contents.
    const struct {
        const char *target;
        const char *type;
    } cases[] = {
        {"UTF8_STRING", "public.utf8-plain-text"},
        {"text/plain;charset=utf-8", "public.utf8-plain-text"},
        {"text/plain", "public.plain-text"},
        {"STRING", "public.plain-text"},
        {"text/html", "public.html"},
        {"text/rtf", "public.rtf"},
        {"application/rtf", "public.rtf"},
        {"image/png", "public.png"},
        {"text/uri-list", "public.url"},
        // Formats the table does not know, and the markers, keep their target names.
        {"application/x-kestrix-transient", "application/x-kestrix-transient"},
        {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint"},
        {"x-special/gnome-copied-files", "x-special/gnome-copied-files"},
        // The selection protocol's own targets are no contents.
        {"TARGETS", ""},
        {"MULTIPLE", ""},
        {"TIMESTAMP", ""},
        {"SAVE_TARGETS", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(X11Pasteboard::typeForTarget(s(c.target)), s(c.type)) << c.target;
}

TEST(X11PasteboardTargets, TypesGoOutUnderEveryTargetThatStandsForThem)
{
    // Plain text is checked by containment, so order and further targets are left open; the lists
    // below are compared whole, order included.
    const QStringList plain = X11Pasteboard::targetsForType(s("public.utf8-plain-text"));
    for (const char *target : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"})
        EXPECT_TRUE(plain.contains(s(target))) << target;
    EXPECT_EQ(X11Pasteboard::targetsForType(s("public.rtf")),
              QStringList({s("text/rtf"), s("application/rtf")}));
    EXPECT_EQ(X11Pasteboard::targetsForType(s("public.html")), QStringList{s("text/html")});
    // A marker type goes out under its own name and nothing else.
    EXPECT_EQ(X11Pasteboard::targetsForType(s("application/x-kestrix-concealed")),
              QStringList{s("application/x-kestrix-concealed")});
    // Every target a type goes out under reads back as that type or its plain-text parent.
    for (const QString &target : plain)
        EXPECT_TRUE(X11Pasteboard::typeForTarget(target).endsWith(s("plain-text"))) << target.toStdString();
}

} // namespace
