/*
 * Pins down how type identifiers, MIME types and filename extensions map to one another and which
 * type conforms to which. Every call is static and the tests share no state, so they can run in
 * any order. Three of them compare fixed examples, while the consistency test walks the whole
 * table and so also covers rows that no example names.
 */
#include "Platform/uti/UniformTypeTable.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using platform::UniformTypeTable;

// Conformance runs from the narrow type to the wide one: plain text is text and, further up, data,
// but it is not UTF-8 text.
TEST(UniformTypeTable, Conformance)
{
    struct Case {
        const char *identifier;
        const char *parent;
        bool expected;
    };
    // The first argument may be an identifier or a MIME type, and case is ignored in both. A
    // charset parameter can select a narrower type: text/plain with utf-8 conforms to the UTF-8
    // identifier. A known type conforms to itself, but an unknown one does not, even when both
    // arguments are equal.
    const Case cases[] = {
        {"public.plain-text", "public.plain-text", true},
        {"public.utf8-plain-text", "public.plain-text", true},
        {"public.utf16-plain-text", "public.plain-text", true},
        {"public.plain-text", "public.text", true},
        {"public.plain-text", "public.data", true},
        {"public.plain-text", "public.utf8-plain-text", false},
        {"public.html", "public.text", true},
        {"public.html", "public.plain-text", false},
        {"public.rtf", "public.text", true},
        {"public.json", "public.text", true},
        {"public.json", "public.plain-text", false},
        {"public.url", "public.data", true},
        {"public.url", "public.text", false},
        {"public.file-url", "public.url", true},
        {"public.png", "public.image", true},
        {"public.png", "public.text", false},
        {"com.adobe.pdf", "public.data", true},
        {"public.shell-script", "public.plain-text", true},
        {"com.netscape.javascript-source", "public.source-code", true},
        {"PUBLIC.Plain-Text", "public.TEXT", true},
        // MIME types: the table's columns first, then the system's MIME database.
        {"text/plain", "public.plain-text", true},
        {"text/plain;charset=utf-8", "public.utf8-plain-text", true},
        {"Text/Plain; charset=UTF-8", "public.utf8-plain-text", true},
        {"text/html", "public.plain-text", false},
        {"text/markdown", "public.plain-text", true},
        {"application/x-perl", "public.plain-text", true},
        {"image/x-xcf", "public.plain-text", false},
        {"image/x-xcf", "public.data", true}, // every MIME type but text/* descends from octet-stream
        {"no/such-type", "public.plain-text", false},
        {"com.example.unknown", "public.plain-text", false},
        {"com.example.unknown", "com.example.unknown", false},
        {"", "public.plain-text", false},
    };
    for (const Case &c : cases) {
        // The first operand has to be a std::string, as two C strings cannot be joined with a
        // plus.
        SCOPED_TRACE(std::string(c.identifier) + " -> " + c.parent);
        EXPECT_EQ(UniformTypeTable::conformsTo(c.identifier, c.parent), c.expected);
    }
}

TEST(UniformTypeTable, LooksUpMimeTypesTargetsAndExtensions)
{
    // Selection target names of X11 go through the same lookup as MIME types.
    EXPECT_EQ(UniformTypeTable::identifierForMimeType("UTF8_STRING"), "public.utf8-plain-text");
    EXPECT_EQ(UniformTypeTable::identifierForMimeType("text/plain"), "public.plain-text");
    EXPECT_EQ(UniformTypeTable::identifierForMimeType("text/plain;charset=utf-16"),
              "public.utf16-plain-text");
    // A parameter without an entry of its own is dropped and the bare type decides, unlike the
    // utf-16 charset just above.
    EXPECT_EQ(UniformTypeTable::identifierForMimeType("text/plain;format=flowed"), "public.plain-text");
    EXPECT_EQ(UniformTypeTable::identifierForMimeType("application/rtf"), "public.rtf");
    // The mapping is not one to one: public.file-url also offers text/uri-list, yet the way back
    // leads to public.url.
    EXPECT_EQ(UniformTypeTable::identifierForMimeType("text/uri-list"), "public.url");
    EXPECT_TRUE(UniformTypeTable::identifierForMimeType("application/x-unknown").isNull());
    // The order counts in this comparison: text/rtf has to come first.
    EXPECT_EQ(UniformTypeTable::mimeTypes("public.rtf"), QStringList({"text/rtf", "application/rtf"}));
    EXPECT_EQ(UniformTypeTable::mimeTypes("public.file-url"), QStringList({"text/uri-list"}));
    EXPECT_TRUE(UniformTypeTable::mimeTypes("public.unknown").isEmpty());
    // A leading dot and upper case are both accepted in an extension.
    EXPECT_EQ(UniformTypeTable::identifierForFilenameExtension(".JPG"), "public.jpeg");
    EXPECT_EQ(UniformTypeTable::identifierForFilenameExtension("txt"), "public.plain-text");
    EXPECT_TRUE(UniformTypeTable::identifierForFilenameExtension("nope").isNull());
}

// Guards the table as later work adds rows: parents must exist and every type must reach a root.
TEST(UniformTypeTable, TableIsConsistent)
{
    const QList<platform::UniformType> types = UniformTypeTable::allTypes();
    // All identifiers are collected before any parent is checked, so a type may be listed ahead of
    // its parents.
    QSet<QString> identifiers;
    for (const platform::UniformType &type : types) {
        EXPECT_FALSE(identifiers.contains(type.identifier)) << "duplicate " << type.identifier.toStdString();
        identifiers.insert(type.identifier);
    }
    for (const platform::UniformType &type : types) {
        SCOPED_TRACE(type.identifier.toStdString());
        for (const QString &parent : type.parents)
            EXPECT_TRUE(identifiers.contains(parent)) << "unknown parent " << parent.toStdString();
        // There are two accepted roots. A root itself passes because a known type conforms to
        // itself; a type whose parent chain stops elsewhere fails.
        EXPECT_TRUE(UniformTypeTable::conformsTo(type.identifier, "public.item") ||
                    UniformTypeTable::conformsTo(type.identifier, "public.content"));
        // conformsTo accepts identifiers and MIME types in the same argument, so an entry in this
        // column has to be recognisable as a MIME type by its form.
        for (const QString &mime : type.mimeTypes)
            EXPECT_TRUE(UniformTypeTable::looksLikeMimeType(mime)) << mime.toStdString();
    }
}

// The check is on form only: one slash with text on both sides, and parameters may follow. An
// identifier such as public.plain-text must be rejected, or it could be taken for a MIME type.
TEST(UniformTypeTable, LooksLikeMimeType)
{
    EXPECT_TRUE(UniformTypeTable::looksLikeMimeType("text/plain"));
    EXPECT_TRUE(UniformTypeTable::looksLikeMimeType("image/svg+xml"));
    EXPECT_TRUE(UniformTypeTable::looksLikeMimeType("text/plain; charset=utf-8"));
    EXPECT_FALSE(UniformTypeTable::looksLikeMimeType("public.plain-text"));
    EXPECT_FALSE(UniformTypeTable::looksLikeMimeType("text/"));
    EXPECT_FALSE(UniformTypeTable::looksLikeMimeType("/plain"));
    EXPECT_FALSE(UniformTypeTable::looksLikeMimeType("a/b/c"));
    EXPECT_FALSE(UniformTypeTable::looksLikeMimeType(""));
}

} // namespace
