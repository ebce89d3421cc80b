/*
 * Checks that dynamic type identifiers are decoded into a map from tag names to lists of values,
 * and that results are cached. Most payloads are written as readable text and encoded by a helper
 * before they are decoded; one finished identifier is spelled out, so that the decoder is not
 * judged by the encoder alone.
 */
#include "XVKit/XVDynDecoder.h"

#include "XVKit/XVDataEncoding.h"

#include <gtest/gtest.h>

namespace {

using Tags = XVDynDecoder::Tags;

// Turns a readable payload into an identifier: the fixed prefix, then the payload in the base-32
// style used for type identifiers.
QString dynamicIdentifier(const QString &payload)
{
    return QStringLiteral("dyn.a") + Transform::stringByEncodingBase32StringWithStyle(
                                         payload, XVDataEncoding::Base32TypeIdentifierStyle);
}

TEST(XVDynDecoder, DecodesAFixedIdentifier)
{
    // Written out rather than encoded here: data with the file name extension "ps".
    const auto tags = XVDynDecoder::decodeUTI(QStringLiteral("dyn.ah62d4rv4ge81a65"));
    EXPECT_EQ(*tags, (Tags{{"UTTypeConformsTo", {"public.data"}}, {"public.filename-extension", {"ps"}}}));
}

TEST(XVDynDecoder, ExpandsAbbreviationsAndUnescapesSeparators)
{
    // After the question mark, colons separate fields, an equals sign separates key and values,
    // and commas separate values. In "?1:2=a=b:3=c::=d" the first field has one part, the second
    // three, the fourth is empty and the last has no key, so only 3=c is kept.
    const struct {
        const char *name;
        QString payload;
        Tags tags;
    } cases[] = {
        {"two extensions in order",
         "?0=6:1=tar,tgz",
         {{"UTTypeConformsTo", {"public.data"}}, {"public.filename-extension", {"tar", "tgz"}}}},
        {"escaped separators stay in their value",
         "?3=text/x-a\\,b:1=a\\:b\\=c",
         {{"public.mime-type", {"text/x-a,b"}}, {"public.filename-extension", {"a:b=c"}}}},
        {"every abbreviation",
         "?0=0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F",
         {{"UTTypeConformsTo",
           {"UTTypeConformsTo", "public.filename-extension", "com.apple.ostype", "public.mime-type",
            "com.apple.nspboard-type", "public.url-scheme", "public.data", "public.text", "public.plain-text",
            "public.utf16-plain-text", "com.apple.traditional-mac-plain-text", "public.image", "public.video",
            "public.audio", "public.directory", "public.folder"}}}},
        {"only whole values are abbreviations", "?1=11,a1", {{"public.filename-extension", {"11", "a1"}}}},
        {"unabbreviated keys", "?org.example.tag=v", {{"org.example.tag", {"v"}}}},
        {"a later field replaces an earlier one", "?1=old:1=new", {{"public.filename-extension", {"new"}}}},
        {"fields without exactly two parts are skipped", "?1:2=a=b:3=c::=d", {{"public.mime-type", {"c"}}}},
        {"no question mark", "1=abc", {}},
        {"nothing after the question mark", "?", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*XVDynDecoder::decodeUTI(dynamicIdentifier(c.payload)), c.tags);
    }
}

TEST(XVDynDecoder, OtherIdentifiersGiveAnEmptyCachedResult)
{
    // A static identifier, another letter after "dyn.", the prefix in capitals and a null string:
    // none of them is decoded, but the result is an empty map and not a null pointer.
    for (const QString &identifier : {QStringLiteral("public.plain-text"), QStringLiteral("dyn.b123"),
                                      QStringLiteral("DYN.ah62d4rv4ge81a65"), QString()}) {
        SCOPED_TRACE(identifier.toStdString());
        const auto first = XVDynDecoder::decodeUTI(identifier);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isEmpty());
        EXPECT_EQ(XVDynDecoder::decodeUTI(identifier), first); // the same object
    }
    const QString genuine = dynamicIdentifier("?1=abc");
    // The second call gets a separate QString with equal text, so the cache has to go by content.
    EXPECT_EQ(XVDynDecoder::decodeUTI(genuine), XVDynDecoder::decodeUTI(QString(genuine)));
}

} // namespace
