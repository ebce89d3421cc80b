/*
 * Provides the script object `util`: encoding, query strings, random numbers, digests, locale data
 * and text lookups. extend() installs one shared object in a context, wrapped by the class that
 * nativeClass() builds once. Its script functions check the argument types, do the work directly
 * or through the static C++ functions, and report most failures through refuse(), which raises a
 * script error. Spelling, dictionary and localization calls go to the lookups object, which
 * setLookups() can replace at any time under a mutex. The instance itself is ignored by the
 * methods, so the contexts share no state through it.
 */
#include "Kes/runtime/KesExtensionUtils.h"

#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSWatchdog.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVExtensions.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cmath>
#include <mutex>

namespace {

using platform::JSCall;
using platform::JSContextPtr;
using platform::JSValue;

// Query strings are built and read behind this URL; only its query is ever looked at.
const QString kDummyURL = QStringLiteral("https://query.invalid/");

// Counts bytes, not elements, and is inclusive: a Uint32Array of 16,384 elements still fits, one
// of 16,385 does not.
constexpr qsizetype kMaxRandomBytes = 65536;

// Guards the g_lookups pointer only; calls on the object it points to run without this lock.
std::mutex g_lookupsMutex;
KesExtensionUtilsLookupsPtr g_lookups;

// Raises the script error and returns an empty value, so a native function can report and leave in
// one statement.
JSValue refuse(const QString &message)
{
    KesJSThrowErrorText(true, message);
    return {};
}

// Options that are neither booleans nor numbers count as false.
bool flagOption(const JSValue &options, const QString &name)
{
    // A call without an options argument ends here too, so each option is off by default.
    if (!options.isObject())
        return false;
    const JSValue value = options.property(name);
    // The type is checked before toBool because any non-empty string is truthy in JavaScript:
    // {urlSafe: 1} turns the option on, {urlSafe: "false"} leaves it off.
    if (value.isBoolean() || value.isNumber())
        return value.toBool();
    return false;
}

// Names match exactly and in lower case: "sha256" is found, "SHA-256" is not. An unknown name
// gives null, which hash() and hmac() turn into nullopt. The digests belong to OpenSSL and are not
// freed.
const EVP_MD *digestNamed(const QString &name)
{
    if (name == u"md5")
        return EVP_md5();
    if (name == u"sha1")
        return EVP_sha1();
    if (name == u"sha224")
        return EVP_sha224();
    if (name == u"sha256")
        return EVP_sha256();
    if (name == u"sha384")
        return EVP_sha384();
    if (name == u"sha512")
        return EVP_sha512();
    return nullptr;
}

std::optional<QByteArray> base64Bytes(const JSValue &text)
{
    return XVDataEncoding::xv_dataWithBase64String(text.toString());
}

// Strict decoding: malformed bytes give nullopt instead of replacement characters.
std::optional<QString> utf8Text(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error rather than a state kept for more
    // input: the bytes E2 82, the first two of the euro sign, are rejected.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a lazy object, and the conversion runs when it becomes a QString. The type
    // must therefore be spelled out here, and hasError() asked only afterwards.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

JSValue base64Encode(const JSCall &call)
{
    const JSValue data = call.argument(0);
    // The copies (text, bytes, the Base64 text and the script's string of it), asked of the memory
    // limit before they are made.
    const qint64 length = data.isString()
                              ? static_cast<qint64>(data.property(QStringLiteral("length")).toDouble())
                          : data.typedArrayKind() == platform::JSTypedArrayKind::Uint8
                              ? static_cast<qint64>(data.property(QStringLiteral("byteLength")).toDouble())
                              : 0;
    // A string of 1,000 units asks for 14,000. A value of another type counts as 0 here and is
    // turned away by the type check below.
    QString refusal;
    if (!KesJSWatchdog::admitsAllocation(length * 14, &refusal))
        return refuse(refusal);
    // The pointer-and-size constructor of QByteArray copies, so the encoder works on bytes of its
    // own and not on the script's buffer.
    QByteArray bytes;
    if (data.isString())
        bytes = data.toString().toUtf8();
    else if (data.typedArrayKind() == platform::JSTypedArrayKind::Uint8)
        bytes = QByteArray(data.typedArrayBytes().constData(), data.typedArrayBytes().size());
    else
        return refuse(QStringLiteral("base64Encode: Expected a string or Uint8Array param"));
    const JSValue options = call.argument(1);
    quint64 flags = 0;
    if (flagOption(options, QStringLiteral("urlSafe")))
        flags |= XVDataEncoding::Base64URLSafe;
    if (flagOption(options, QStringLiteral("trimmed")))
        flags |= XVDataEncoding::Base64NoPadding;
    return call.context()->makeString(XVDataEncoding::xv_base64StringWithOptions(bytes, flags));
}

JSValue base64Decode(const JSCall &call)
{
    const JSValue text = call.argument(0);
    if (!text.isString())
        return refuse(QStringLiteral("base64Decode: Expected a string param"));
    // Asked before toString() copies the text: 1,000 units ask for 6,000.
    QString refusal;
    if (!KesJSWatchdog::admitsAllocation(
            static_cast<qint64>(text.property(QStringLiteral("length")).toDouble()) * 6, &refusal))
        return refuse(refusal);
    const std::optional<QByteArray> bytes = base64Bytes(text);
    if (!bytes)
        return refuse(QStringLiteral("base64Decode: Not Base64-encoded"));
    // Has to come before the UTF-8 check: with the bytes option, data that is not text can be
    // decoded as well.
    if (flagOption(call.argument(1), QStringLiteral("bytes"))) {
        JSValue array = call.context()->makeUint8Array(*bytes);
        if (array.isEmpty())
            return refuse(QStringLiteral("base64Decode: Unable to allocate memory"));
        return array;
    }
    const std::optional<QString> decoded = utf8Text(*bytes);
    if (!decoded)
        return refuse(QStringLiteral("base64Decode: Not UTF-8 data"));
    return call.context()->makeString(*decoded);
}

JSValue buildQuery(const JSCall &call)
{
    const JSValue params = call.argument(0);
    if (!params.isObject())
        return refuse(QStringLiteral("buildQuery: Params must be object"));
    // The parameters are appended to a placeholder URL, which leaves the escaping and joining to
    // the URL code.
    const std::optional<QUrl> url =
        XVExtensions::URLByAppendingQueryParameters(QUrl(kDummyURL), QVariant(params.toVariantMap()));
    if (!url)
        return refuse(QStringLiteral("buildQuery: Error building query string"));
    // query() returns the part after the question mark without the mark itself, still
    // percent-encoded.
    return call.context()->makeString(url->query(QUrl::FullyEncoded));
}

JSValue parseQuery(const JSCall &call)
{
    QString text = call.argument(0).toString();
    // "?a=1" and "a=1" read the same; only one leading question mark is taken off.
    if (text.startsWith(u'?'))
        text.remove(0, 1);
    // The text is parsed as part of a URL, so a '#' in it starts the fragment and ends the query.
    const QUrl url(kDummyURL + QStringLiteral("?") + text);
    // Text that makes no valid URL gives an empty value without raising an error, unlike the
    // refusals in buildQuery.
    if (!url.isValid())
        return {};
    return call.context()->makeValue(XVExtensions::queryDictionary(url));
}

// Undoes three layers in order: the rot13-cipher function, Base64, then JSON. With ROT13, "r30="
// becomes "e30=", which is the Base64 of {} and yields an empty object.
JSValue clarify(const JSCall &call)
{
    // Each failing step raises the same message, so a script cannot tell which layer was wrong.
    const auto fail = [] {
        return refuse(QStringLiteral("clarify: Error decoding input"));
    };
    const JSValue input = call.argument(0);
    if (!input.isString())
        return fail();
    const QString rotated =
        KesJSHelper::callStringFunction(QString(), QStringLiteral("rot13-cipher"), {input.toString()});
    // Only a null string means that the call failed; an empty one goes on to the checks below.
    if (rotated.isNull())
        return fail();
    const std::optional<QByteArray> bytes = XVDataEncoding::xv_dataWithBase64String(rotated);
    if (!bytes)
        return fail();
    // Parsed here only to check that the top level is an object or an array. The document is then
    // dropped, and the script value is made from the same bytes by the engine.
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject() && !document.isArray())
        return fail();
    const JSValue value = call.context()->makeFromJSON(QString::fromUtf8(*bytes));
    if (value.isEmpty())
        return fail();
    return value;
}

JSValue getRandomValues(const JSCall &call)
{
    const JSValue array = call.argument(0);
    if (!array.isObject())
        return refuse(QStringLiteral("getRandomValues: The supplied value is not an object"));
    const platform::JSTypedArrayKind kind = array.typedArrayKind();
    // A bare ArrayBuffer has a kind of its own but is no typed view, so it is refused along with
    // ordinary objects.
    if (kind == platform::JSTypedArrayKind::None || kind == platform::JSTypedArrayKind::ArrayBuffer)
        return refuse(QStringLiteral("getRandomValues: The supplied value is not a TypedArray"));
    // Keep this const and write through constData(): a call to data() may detach the byte array,
    // and the random bytes would then land in a copy the script never sees.
    const QByteArray view = array.typedArrayBytes();
    if (view.size() > kMaxRandomBytes)
        return refuse(QStringLiteral("getRandomValues: The array's byteLength exceeds 65536"));
    // The view aliases the engine's buffer from its byte offset: filling it changes the array in place.
    if (!view.isEmpty() && RAND_bytes(reinterpret_cast<unsigned char *>(const_cast<char *>(view.constData())),
                                      static_cast<int>(view.size())) != 1)
        return refuse(QStringLiteral("getRandomValues: Error generating random bytes"));
    // The script gets undefined, not the array it passed in; the result is the array's changed
    // content.
    return call.undefinedValue();
}

// Converts the argument as JavaScript's ToUint32 does, then draws a number from 0 up to and
// including it.
JSValue randomUniformScript(const JSCall &call)
{
    const double number = call.argument(0).toDouble();
    quint32 max = 0;
    // NaN and the infinities keep max at 0, for which the only possible result is 0.
    if (std::isfinite(number)) {
        // fmod keeps the sign of its first operand, so negative remainders are moved up by 2^32:
        // -1 becomes 4294967295, while 4294967296.5 is truncated and wraps to 0. The result fits a
        // quint32, which the cast below depends on.
        double modulo = std::fmod(std::trunc(number), 4294967296.0);
        if (modulo < 0)
            modulo += 4294967296.0;
        max = static_cast<quint32>(modulo);
    }
    const std::optional<quint32> value = KesExtensionUtils::randomUniform(max);
    // The script error is raised by refuse(); the 0 only fills the return value, so this function
    // returns a number on every path.
    if (!value) {
        refuse(QStringLiteral("randomUniform: Error generating random bytes"));
        return call.context()->makeNumber(0);
    }
    return call.context()->makeNumber(*value);
}

JSValue hmacScript(const JSCall &call)
{
    const JSValue data = call.argument(0);
    const JSValue key = call.argument(1);
    // Strings are not converted: data and key both have to be Uint8Arrays, and other typed arrays
    // are refused as well.
    if (data.typedArrayKind() != platform::JSTypedArrayKind::Uint8)
        return refuse(QStringLiteral("hmac: Expected a Uint8Array for data"));
    if (key.typedArrayKind() != platform::JSTypedArrayKind::Uint8)
        return refuse(QStringLiteral("hmac: Expected a Uint8Array for key"));
    const std::optional<QByteArray> digest =
        KesExtensionUtils::hmac(data.typedArrayBytes(), key.typedArrayBytes(), call.argument(2).toString());
    if (!digest)
        return refuse(QStringLiteral("hmac: Invalid algorithm"));
    JSValue result = call.context()->makeUint8Array(*digest);
    if (result.isEmpty())
        return refuse(QStringLiteral("hmac: Unable to allocate memory"));
    return result;
}

JSValue hashScript(const JSCall &call)
{
    const JSValue data = call.argument(0);
    if (data.typedArrayKind() != platform::JSTypedArrayKind::Uint8)
        return refuse(QStringLiteral("hash: Expected a Uint8Array for data"));
    const QByteArray bytes = data.typedArrayBytes();
    // The largest accepted input is 4,294,967,295 bytes. The comparison is made in 64 bits because
    // the limit itself does not fit in 32.
    if (static_cast<quint64>(bytes.size()) >= (quint64(1) << 32))
        return refuse(QStringLiteral("hash: Data too large"));
    const std::optional<QByteArray> digest = KesExtensionUtils::hash(bytes, call.argument(1).toString());
    if (!digest)
        return refuse(QStringLiteral("hash: Invalid algorithm"));
    JSValue result = call.context()->makeUint8Array(*digest);
    if (result.isEmpty())
        return refuse(QStringLiteral("hash: Unable to allocate memory"));
    return result;
}

// The built-in module's functions take the arguments given; a missing one is left out.
JSValue htmlFunction(const QString &name, const JSCall &call)
{
    // Arguments after the second are dropped.
    QVariantList arguments;
    for (std::size_t index = 0; index < call.argumentCount() && index < 2; ++index)
        arguments.append(call.argument(index).toVariant());
    const QString result = KesJSHelper::callStringFunction(name, arguments);
    // A null result becomes an empty value with no error raised here, while an empty string is
    // passed on as a valid result.
    if (result.isNull())
        return {};
    return call.context()->makeString(result);
}

} // namespace

// The shared pointer is allocated once and never deleted, so the returned reference stays valid
// even while other statics are being destroyed.
const std::shared_ptr<KesExtensionUtils> &KesExtensionUtils::sharedInstance()
{
    static const auto *instance =
        new std::shared_ptr<KesExtensionUtils>(std::make_shared<KesExtensionUtils>());
    return *instance;
}

// Replaces the lookups for later calls. After a null pointer, the next lookups() creates the
// default object again.
void KesExtensionUtils::setLookups(KesExtensionUtilsLookupsPtr lookups)
{
    std::lock_guard lock(g_lookupsMutex);
    g_lookups = std::move(lookups);
}

// Returns an owning pointer taken under the lock. A caller keeps its object alive even if
// setLookups() swaps it meanwhile, and the lock is free again before the lookup runs.
KesExtensionUtilsLookupsPtr KesExtensionUtils::lookups()
{
    std::lock_guard lock(g_lookupsMutex);
    if (!g_lookups)
        g_lookups = std::make_shared<KesExtensionUtilsLookups>();
    return g_lookups;
}

const QVariantMap &KesExtensionUtils::constantTable()
{
    // Built on first use and then shared read-only. Each MODIFIER value is a single bit (131072 is
    // 1 << 17, 1048576 is 1 << 20), so they can be combined with a bitwise or.
    static const QVariantMap table = [] {
        QVariantMap map{
            {QStringLiteral("KEY_RETURN"), 36},
            {QStringLiteral("KEY_TAB"), 48},
            {QStringLiteral("KEY_SPACE"), 49},
            {QStringLiteral("KEY_DELETE"), 51},
            {QStringLiteral("KEY_ESCAPE"), 53},
            {QStringLiteral("KEY_COMMAND"), 55},
            {QStringLiteral("KEY_SHIFT"), 56},
            {QStringLiteral("KEY_CAPSLOCK"), 57},
            {QStringLiteral("KEY_OPTION"), 58},
            {QStringLiteral("KEY_CONTROL"), 59},
            {QStringLiteral("KEY_RIGHTSHIFT"), 60},
            {QStringLiteral("KEY_RIGHTOPTION"), 61},
            {QStringLiteral("KEY_RIGHTCONTROL"), 62},
            {QStringLiteral("KEY_FUNCTION"), 63},
            {QStringLiteral("KEY_VOLUMEUP"), 72},
            {QStringLiteral("KEY_VOLUMEDOWN"), 73},
            {QStringLiteral("KEY_MUTE"), 74},
            {QStringLiteral("KEY_HELP"), 114},
            {QStringLiteral("KEY_HOME"), 115},
            {QStringLiteral("KEY_PAGEUP"), 116},
            {QStringLiteral("KEY_FORWARDDELETE"), 117},
            {QStringLiteral("KEY_END"), 119},
            {QStringLiteral("KEY_PAGEDOWN"), 121},
            {QStringLiteral("KEY_LEFTARROW"), 123},
            {QStringLiteral("KEY_RIGHTARROW"), 124},
            {QStringLiteral("KEY_DOWNARROW"), 125},
            {QStringLiteral("KEY_UPARROW"), 126},
            {QStringLiteral("MODIFIER_SHIFT"), 131072},
            {QStringLiteral("MODIFIER_CONTROL"), 262144},
            {QStringLiteral("MODIFIER_OPTION"), 524288},
            {QStringLiteral("MODIFIER_COMMAND"), 1048576},
        };
        // F1 to F20 in the order of their virtual key codes.
        const int functionKeys[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                    103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
        // The position gives the name: index 0 makes KEY_F1 with 122, index 19 makes KEY_F20 with
        // 90. The bound has to match the length of the array.
        for (int index = 0; index < 20; ++index)
            map.insert(QStringLiteral("KEY_F%1").arg(index + 1), functionKeys[index]);
        return map;
    }();
    return table;
}

QVariantMap KesExtensionUtils::localeInfo()
{
    // Taken afresh on each call, so nothing is cached here.
    const QLocale locale = QLocale::system();
    // Without a known territory the code is an empty string, and the C locale below likewise gives
    // an empty language.
    const QString territory = locale.territory() == QLocale::AnyTerritory
                                  ? QString("")
                                  : QLocale::territoryToCode(locale.territory());
    const QString language =
        locale.language() == QLocale::C ? QString("") : QLocale::languageToCode(locale.language());
    // For a German locale named de_DE, regionCode is DE and languageCode is de; the identifier
    // joins the two with an underscore.
    return {
        {QStringLiteral("decimalSeparator"), locale.decimalPoint()},
        {QStringLiteral("groupingSeparator"), locale.groupSeparator()},
        {QStringLiteral("localeIdentifier"), locale.name()},
        {QStringLiteral("regionCode"), territory},
        {QStringLiteral("languageCode"), language},
        {QStringLiteral("currencyCode"), locale.currencySymbol(QLocale::CurrencyIsoCode)},
        {QStringLiteral("currencySymbol"), locale.currencySymbol(QLocale::CurrencySymbol)},
    };
}

QVariantMap KesExtensionUtils::timeZoneInfo()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // One instant serves the abbreviation, the offset and the daylight flag, so the three agree
    // even when a clock change falls between the calls.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Offsets are positive east of Greenwich: 3600 for UTC+1. An invalid zone reports an empty
    // abbreviation, 0 and false.
    return {
        {QStringLiteral("identifier"), QString::fromUtf8(zone.id())},
        {QStringLiteral("abbreviation"), zone.isValid() ? zone.abbreviation(now) : QString("")},
        {QStringLiteral("secondsOffset"), zone.isValid() ? zone.offsetFromUtc(now) : 0},
        {QStringLiteral("daylightSaving"), zone.isValid() && zone.isDaylightTime(now)},
    };
}

// Draws evenly from 0 to max, both included, by rejecting the words that would favour some
// remainders; nullopt means that the random source failed.
std::optional<quint32> KesExtensionUtils::randomUniform(quint32 max)
{
    // Widened before adding 1: for max 4294967295 the range is 2^32, which would wrap to 0 in 32
    // bits and make the remainder below divide by zero.
    const quint64 range = quint64(max) + 1;
    // Equals 2^32 modulo range, the number of surplus words. For max 5 the range is 6 and the
    // threshold 4: words 0 to 3 are drawn again, and the 4294967292 left give each result exactly
    // 715827882 times.
    const quint64 threshold = ((quint64(1) << 32) - range) % range;
    for (;;) {
        quint32 word = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&word), sizeof word) != 1)
            return std::nullopt;
        // Fewer than half of all words lie below the threshold for any range, so the loop rarely
        // needs more than a few draws.
        if (word >= threshold)
            return static_cast<quint32>(quint64(word) % range);
    }
}

std::optional<QByteArray> KesExtensionUtils::hash(const QByteArray &data, const QString &algorithm)
{
    const EVP_MD *digest = digestNamed(algorithm);
    if (!digest)
        return std::nullopt;
    // May stay uninitialized because OpenSSL fills it on success and the failure path discards it.
    // The size comes from the digest, 32 bytes for sha256.
    QByteArray result(EVP_MD_get_size(digest), Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), static_cast<std::size_t>(data.size()),
                   reinterpret_cast<unsigned char *>(result.data()), &length, digest, nullptr) != 1)
        return std::nullopt;
    result.resize(length);
    return result;
}

std::optional<QByteArray> KesExtensionUtils::hmac(const QByteArray &data, const QByteArray &key,
                                                  const QString &algorithm)
{
    const EVP_MD *digest = digestNamed(algorithm);
    if (!digest)
        return std::nullopt;
    // Sized for the longest digest OpenSSL has and cut to the written length afterwards: sha1
    // leaves 20 bytes.
    QByteArray result(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
    static const unsigned char emptyKey = 0;
    const void *keyBytes = key.isEmpty() ? &emptyKey : static_cast<const void *>(key.constData());
    if (!HMAC(digest, keyBytes, static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(data.constData()),
              static_cast<std::size_t>(data.size()), reinterpret_cast<unsigned char *>(result.data()),
              &length))
        return std::nullopt;
    result.resize(length);
    return result;
}

// Describes the script class once per process; the contexts passed to extend() share this
// description.
platform::JSNativeClassPtr KesExtensionUtils::nativeClass()
{
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("KesExtensionUtils"));
        using Self = KesExtensionUtils;
        // The stored lambda outlives this initializer, so it holds the function pointer by value;
        // the reference to c is used only while the methods are being added.
        const auto method = [&c](const char *name, JSValue (*function)(const JSCall &)) {
            c->addMethod<Self>(QString::fromLatin1(name),
                               [function](Self &, const JSCall &call) { return function(call); });
        };
        // The getter calls localeInfo() whenever it runs, so the values are not fixed when the
        // class is built; timeZoneInfo works the same way.
        c->addProperty<Self>(QStringLiteral("localeInfo"), [](Self &, const JSContextPtr &context) {
            return context->makeValue(localeInfo());
        });
        c->addProperty<Self>(QStringLiteral("timeZoneInfo"), [](Self &, const JSContextPtr &context) {
            return context->makeValue(timeZoneInfo());
        });
        // Scripts can use either spelling; both read the same table.
        for (const char *name : {"constant", "Constant"})
            c->addProperty<Self>(QString::fromLatin1(name), [](Self &, const JSContextPtr &context) {
                return context->makeValue(constantTable());
            });
        method("htmlToMarkdown",
               [](const JSCall &call) { return htmlFunction(QStringLiteral("htmlToMarkdown"), call); });
        method("cleanHtml",
               [](const JSCall &call) { return htmlFunction(QStringLiteral("cleanHtml"), call); });
        method("base64Encode", base64Encode);
        method("base64Decode", base64Decode);
        // lookups() is fetched inside each call, not captured here, so a later setLookups() also
        // reaches contexts that already have `util`.
        method("localize", [](const JSCall &call) {
            return call.context()->makeString(lookups()->localize(call.argument(0).toString()));
        });
        method("hasDictionaryDefinition", [](const JSCall &call) {
            return lookups()->hasDictionaryDefinition(call.context(), call.argument(0));
        });
        method("getDictionaryDefinition", [](const JSCall &call) {
            return lookups()->getDictionaryDefinition(call.context(), call.argument(0));
        });
        method("getSpellingLanguages",
               [](const JSCall &call) { return lookups()->getSpellingLanguages(call.context()); });
        method("getPreferredSpellingLanguages",
               [](const JSCall &call) { return lookups()->getPreferredSpellingLanguages(call.context()); });
        method("checkSpelling", [](const JSCall &call) {
            return lookups()->checkSpelling(call.context(), call.argument(0), call.argument(1));
        });
        method("getSpellingGuesses", [](const JSCall &call) {
            return lookups()->getSpellingGuesses(call.context(), call.argument(0), call.argument(1));
        });
        method("buildQuery", buildQuery);
        method("parseQuery", parseQuery);
        method("clarify", clarify);
        method("getRandomValues", getRandomValues);
        method("randomUniform", randomUniformScript);
        method("randomUuid", [](const JSCall &call) {
            return call.context()->makeString(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
        });
        method("hmac", hmacScript);
        method("hash", hashScript);
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}

// Scripts can neither reassign nor delete `util` because of the two attributes. The wrapper is
// made per context, around the one shared object.
void KesExtensionUtils::extend(const platform::JSContextPtr &context)
{
    context->globalObject().setProperty(
        QStringLiteral("util"), context->wrapperForObject(sharedInstance(), nativeClass()),
        platform::JSPropertyAttribute::ReadOnly | platform::JSPropertyAttribute::DontDelete);
}
