/*
 * Builds the fixed settings table once, checks it, and serves defaults and lookups from it. Every
 * public accessor reaches the table through table(), whose first call runs buildTable(), then the
 * validation, then the key index; after that nothing changes, so callers share the same immutable
 * specs. Defaults flow from a row through defaultsDictionary() into the defaults store, or
 * straight to a caller through defaultValueForKey(). The code that runs while the table is being
 * built works on the list it is handed and must not call an accessor that goes back through
 * table().
 */
#include "Kes/shell/core/KesTweaks.h"

#include "Platform/foundation/VariantKinds.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"

#include "Platform/foundation/StringFormat.h"

#include <QSet>

namespace {

using Type = KesTweakType;

// Where behaviour depends on the other system's version, the program behaves as its version 26.
constexpr int kEmulatedSystemMajorVersion = 26;
// The first system version whose settings windows use the preference toolbar style by default.
constexpr int kPreferenceToolbarFirstVersion = 26;

// These shared values are namespace objects, initialised before main. A static initialiser in
// another file that asked for the table could run before them and copy values not yet constructed,
// so the first lookup belongs in main or later.
const QVariant yes(true);
const QVariant no(false);
// An invalid QVariant means "no default": validation accepts it for a String setting, and
// defaultsDictionary() leaves the setting out. It differs from an empty string, which is valid and
// would be registered.
const QVariant none;
// The double parameter makes whole numbers such as num(40) hold a double too, so the numeric
// defaults in the table share one type.
QVariant num(double value)
{
    return QVariant(value);
}
QVariant str(const char *text)
{
    return QVariant(QString::fromUtf8(text));
}

// Each spec is created once and is const; the list, the key index and the result of listedTweaks()
// hold pointers to that same object. The typed fields parameter is what lets a row end in a braced
// list, which make_shared could not forward by itself. A row passes its choices as one string
// separated by "|", or a null pointer when it has none.
KesTweakSpecPtr tweak(const char *key, Type type, const QVariant &defaultValue, const char *choices,
                      const KesTweakSpec::Fields &fields)
{
    return std::make_shared<const KesTweakSpec>(QString::fromUtf8(key), type, defaultValue, choices, fields);
}

// Summaries keep the table's words; where the other system's feature differs on Linux they say it the
// Linux way, and settings whose mechanism Linux lacks stay registered and say so.
KesTweakList buildTable()
{
    // With both constants at 26 the comparison holds and the default is "preference"; an emulated
    // version of 25 would give "auto". Either result has to appear in the choices of the
    // PrefsToolbarStyle row, or validation stops the program.
    const QVariant toolbarStyle =
        kEmulatedSystemMajorVersion >= kPreferenceToolbarFirstVersion ? str("preference") : str("auto");
    // The order of the rows is the order of allTweaks() and listedTweaks(). Rows are found by
    // exact key, and three keys are repeated as literals in the functions at the end of the file,
    // so renaming PopupSubmenuIndicatorStyle, ExtensionUpdateInterval or KesCleanupHorizonSeconds
    // here alone would make those functions return an empty string or 0. Development builds insert
    // extra rows before the last few, so a position in the list is no stable way to name a
    // setting.
    return {
        // Off: a paste action gives the user back the clipboard they had, every type of it.
        tweak(
            "KeepPastedTextOnClipboard", Type::Bool, no, nullptr,
            {1, 0,
             "Turn this on to keep the pasted text on the clipboard after a paste action instead of putting "
             "the previous clipboard contents back. An extension can still choose for itself with the "
             "`restore` option."}),
        tweak(
            "CopyOnSearch", Type::Bool, no, nullptr,
            {1, 0,
             "Search actions also copy the selected text. An extension can still choose for itself with the "
             "`copy` option."}),
        tweak("CopyOnShow", Type::Bool, no, nullptr,
              {1, 0, "When a Kestrix action shows text, it also copies it."}),
        tweak("NewTabsAtEnd", Type::Bool, no, nullptr,
              {1, 0,
               "When a link opens in the current browser, the new tab goes at the end of the tab bar instead "
               "of to "
               "the right of the current tab. Has no effect on Linux, where browsers can't be scripted to "
               "place "
               "new tabs."}),
        tweak("AlwaysRespectPositionSetting", Type::Bool, no, nullptr,
              {1, 0,
               "The bar always appears above or below the selection as set in Appearance, whichever way you "
               "dragged to select."}),
        tweak("IgnoreAutoSelect", Type::Bool, no, nullptr,
              {1, 0,
               "Kestrix doesn't appear when a single click into a field selects its contents, such as a "
               "browser "
               "address bar."}),
        tweak("PopupDismissDistance", Type::Number, num(40), nullptr,
              {1, 0, "How far the pointer can move away from the bar before it starts to dismiss.", 0, 400,
               "pt"}),
        tweak("PopupDismissTime", Type::Number, num(0.5), nullptr,
              {1, 0, "How long the bar waits to dismiss once the pointer is beyond the dismiss distance.", 0,
               10, "s"}),
        tweak("PopupWidthFactor", Type::Number, num(0.95), nullptr,
              {1, 0, "The widest the bar can be, as a fraction of the screen width.", 0.1, 1}),
        tweak("PopupMaxWidth", Type::Number, num(1350), nullptr,
              {1, 0, "The widest the bar can be, in points. 0 means no limit.", 0, 10000, "pt"}),
        tweak("PopupRevealContextMenuOnHover", Type::Bool, no, nullptr,
              {1, 0, "Context-style submenus open when the pointer rests on them, not only on click."}),
        tweak("ClassicStatusIcon", Type::Bool, no, nullptr, {1, 1, "Use the original tray icon."}),
        tweak("DisableToolTips", Type::Bool, no, nullptr,
              {1, 0, "Don't show tooltips when hovering over the bar's buttons."}),
        tweak("ScreenshotMode", Type::Bool, no, nullptr,
              {1, 0, "Key presses don't dismiss the bar, so screenshot shortcuts can capture it."}),
        tweak("DeepCapture", Type::Bool, no, nullptr,
              {2, 0,
               "Grab the rich clipboard copy even when accessibility already returned the text. Try this if "
               "actions lose formatting in a particular app."}),
        tweak("DisableTargetedKeys", Type::Bool, no, nullptr,
              {2, 0,
               "Send synthetic key presses to the focused window instead of directly to the app being acted "
               "on. "
               "Has no effect on Linux, where synthetic key presses always go to the focused window."}),
        tweak("DisableBrowserProcessTargeting", Type::Bool, no, nullptr,
              {2, 0,
               "Address browsers by application ID only, without telling apart several running copies of the "
               "same browser by process. Has no effect on Linux, where links can't be sent to one particular "
               "browser process."}),
        tweak("DisableBrowserTabScripts", Type::Bool, no, nullptr,
              {2, 0,
               "Open links the standard way, without using a browser script to place the new tab. Has no "
               "effect "
               "on Linux, where links always open the standard way."}),
        tweak("DisableBrowserInfoCapture", Type::Bool, no, nullptr,
              {2, 0, "Don't fetch the current browser page's URL and title for actions."}),
        tweak("DisableInitialDisplay", Type::Bool, no, nullptr,
              {2, 0,
               "Always open the bar at the top level, ignoring submenus that ask to open straight away."}),
        tweak("DisableScriptRunnerXPC", Type::Bool, no, nullptr,
              {2, 0,
               "Run automation script actions inside Kestrix instead of in the separate, cancellable script "
               "runner. Has no effect on Linux, which has no automation scripting."}),
        tweak("DisableIconCache", Type::Bool, no, nullptr,
              {2, 0, "Render icons fresh every time instead of using the memory and disk caches."}),
        tweak("DisableEntitlementSniff", Type::Bool, no, nullptr,
              {2, 0,
               "Don't scan JavaScript for APIs that need an entitlement. This only affects diagnostics."}),
        tweak("NoLoginShell", Type::Bool, no, nullptr,
              {2, 0,
               "Shell script actions run in a plain shell, so profile files such as `.profile` and "
               "`.bash_profile` aren't read."}),
        tweak("DisableWebEditabilityCheck", Type::Bool, no, nullptr,
              {2, 0,
               "In web pages and web-based apps, decide whether to offer Cut and Paste from the app's Edit "
               "menu "
               "alone, without asking accessibility whether the selected text is editable."}),
        tweak("AllowDynamicNetworkExtensions", Type::Bool, no, nullptr,
              {0, 0, "Allow an extension to have both the `dynamic` and `network` entitlements."}),
        tweak("AllowDynamicScriptExtensions", Type::Bool, no, nullptr,
              {0, 0, "Allow an extension to have both the `dynamic` and `script` entitlements."}),
        tweak("EnableHttpIcons", Type::Bool, no, nullptr,
              {0, 0, "Allow `https:` icon specifiers as well as `blob:`."}),
        tweak("ArchiveConcealedContent", Type::Bool, no, nullptr,
              {0, 0,
               "Include concealed content, such as passwords from a password manager, when saving the "
               "clipboard "
               "for restore."}),
        // Off until the user agrees: a report carries an install identifier.
        tweak("EnableCrashReports", Type::Bool, no, nullptr,
              {0, 1, "Turn this off to stop Kestrix's crash reporter."}),
        tweak(
            "AllowSummonDuringAction", Type::Bool, no, nullptr,
            {0, 0, "The keyboard shortcut and the `appear` command work while an action is still running."}),
        tweak("DisableMouseStatePoll", Type::Bool, no, nullptr,
              {0, 0, "Turn off the 30Hz hover-state failsafe, to demonstrate the stuck-highlight bug."}),
        tweak("EnableColorFeatures", Type::Bool, no, nullptr,
              {0, 0, "Turns on the unreleased per-action colour feature."}),
        tweak("IconPickerMonoPosterize", Type::Bool, no, nullptr,
              {0, 0, "PNG icons imported into the Icon Picker become grayscale and posterized."}),
        tweak("IconServerOptimize", Type::Bool, no, nullptr,
              {0, 0, "The icon HTTP server optimizes the PNGs it serves."}),
        // On by default: a bar at the pointer can sit far from the selected text the keys summoned it for.
        tweak("EnableSelectionBoundsAnchor", Type::Bool, yes, nullptr,
              {0, 0, "Place a bar summoned from the keyboard at the selection, not at the pointer."}),
        tweak("PrefsToolbarStyle", Type::Choice, toolbarStyle, "auto|unified|preference",
              {0, 0,
               "The Settings window's toolbar style. `auto` picks by language. Applies when the window "
               "opens."}),
        tweak("PopupSubmenuIndicatorStyle", Type::Choice, str("triangle"), "triangle|chevron|dot|none",
              {0, 0, "The marker on buttons that open a submenu."}),
        tweak("PopupHorizontalSubmenus", Type::Bool, no, nullptr,
              {0, 0,
               "Submenus open as a row of buttons below the bar, as they used to, instead of as dropdown "
               "menus."}),
        tweak("InsetHighlight", Type::Bool, no, nullptr,
              {0, 0,
               "Button highlights are rounded and inset from the edge of the bar or menu, and the bar is "
               "taller."}),
        tweak("XVLoggerMaxEntries", Type::Number, num(5000), nullptr,
              {0, 1, "How many entries the in-memory debug log keeps. 0 means no limit.", 0, 0, "entries"}),
        tweak("AppcastOverrideURL", Type::String, none, nullptr,
              {0, 0, "Check this appcast URL for app updates instead of the live feed."}),
        tweak("ExtensionUpdateOverrideURL", Type::String, none, nullptr,
              {0, 0, "Check this manifest URL for extension updates instead of the live one."}),
        tweak("ExtensionUpdateInterval", Type::Number, num(21600), nullptr,
              {0, 0, "How often extension updates are checked automatically. Never less than an hour.", 3600,
               2592000, "s"}),
        tweak("BlobsBase", Type::String, none, nullptr, {0, 0, "Base URL for `blob:` icons."}),
        tweak("HttpServerAllInterfaces", Type::Bool, no, nullptr,
              {0, 1,
               "The internal HTTP server listens on every interface, not only loopback. For the icon-serving "
               "machines."}),
        tweak("EnableTestServer", Type::Bool, no, nullptr,
              {0, 1, "Registers the `parse_config` endpoint on the internal HTTP server."}),
        tweak(
            "KesCleanupHorizonSeconds", Type::Number, num(2592000), nullptr,
            {0, 0, "How old orphaned and deleted records must be before the sweep removes them.", 0, 0, "s"}),
        tweak("DebugRequesterDelay", Type::Number, num(0), nullptr,
              {0, 0, "Adds an artificial delay to requester responses.", 0, 0, "s"}),
        tweak("SimulateTrackingLoss", Type::Bool, no, nullptr,
              {0, 0, "Pretend pointer enter and leave events have stopped arriving."}),
        tweak("SimulateKeyPressFailure", Type::Bool, no, nullptr,
              {0, 0, "Key press sequences report failure."}),
        tweak("CrashReportServer", Type::String, str("https://crashes.harrowind.com"), nullptr,
              {0, 0, "The server crash reports are sent to: https, or http to this machine."}),
#ifdef KES_DEVELOPMENT_BUILD
        // The crash reporter's test switches: development builds only, whose reports are never sent.
        tweak("CrashTest", Type::Bool, no, nullptr, {0, 1, "Crash 10 seconds after launch."}),
        tweak("ExceptionTest", Type::Bool, no, nullptr,
              {0, 1, "Throw an exception 10 seconds after launch."}),
        tweak("ExceptionTestTimer", Type::Bool, no, nullptr,
              {0, 1, "Throw an exception from a timer 10 seconds after launch."}),
        tweak("ExceptionTestEarly", Type::Bool, no, nullptr,
              {0, 1, "Throw an exception in `main()`, before the run loop starts."}),
#endif
        tweak("RunnerCrashTest", Type::Bool, no, nullptr,
              {0, 1, "Crash the script runner 10 seconds after launch."}),
        tweak("EnableAlternateActions", Type::Bool, no, nullptr,
              {0, 0, "Holding Alt and Shift turns Paste into its alternate action."}),
        tweak("SaveCursors", Type::Bool, no, nullptr,
              {0, 0, "Save the images of cursors Kestrix sees to its data folder, for fingerprinting."}),
        tweak("MarkRestoresAutoGenerated", Type::Bool, no, nullptr,
              {0, 0,
               "When restoring the clipboard, also mark it with the older auto-generated type, for clipboard "
               "managers that only recognize that one."}),
        tweak("UseEnglishText", Type::Bool, no, nullptr,
              {0, 0,
               "Show every extension's names and descriptions in English rather than the system language. "
               "Applies "
               "as extensions load."}),
    };
}

// Two views of the same specs: the list keeps table order, the hash finds a setting by key. The
// hash has no useful order, so anything shown in sequence should walk the list.
struct Table {
    KesTweakList tweaks;
    QHash<QString, KesTweakSpecPtr> byKey;
};

// The function-local static makes the first caller build the table while other threads wait for
// it. Later calls only read a pointer.
const Table &table()
{
    static const Table *built = [] {
        // The table is never deleted, so references handed out by allTweaks() and tweaksByKey()
        // stay valid even while static objects are being destroyed at exit. The index starts empty
        // and is filled only after the list has passed its checks.
        auto *t = new Table{buildTable(), {}}; // read from any thread until exit
        // This must be the overload that takes a list. The one without arguments goes through
        // allTweaks() back into table(), and re-entering the initialisation of the static from the
        // same thread is undefined behaviour, typically a deadlock.
        const QStringList errors = KesTweaks::validationErrors(t->tweaks);
        if (!errors.isEmpty()) {
            // An editing mistake in the table above, never a run-time condition: stop at once.
            const QString message =
                platform::format(QStringLiteral("Invalid Tweak list: %@"), QVariant(errors));
            // Logging comes first because qFatal ends the program and does not return. The message
            // goes through "%s" so that a percent sign in a key or default isn't read as a format
            // directive.
            XVLogError(message);
            qFatal("%s", qPrintable(message));
        }
        // Indexing has to follow validation: dictionaryByKey() silently keeps the later of two
        // rows with one key, so a duplicate would no longer be visible in the hash.
        t->byKey = KesTweaks::dictionaryByKey(t->tweaks);
        return t;
    }();
    return *built;
}

} // namespace

// The reference can be kept for the life of the program. The first call may be the one that builds
// the table, and so the one that stops the program if a row is inconsistent.
const KesTweakList &KesTweaks::allTweaks()
{
    return table().tweaks;
}

const QHash<QString, KesTweakSpecPtr> &KesTweaks::tweaksByKey()
{
    return table().byKey;
}

KesTweakSpecPtr KesTweaks::tweakWithKey(const QString &key)
{
    // QHash::value gives a default-constructed, hence null, pointer for an absent key and adds
    // nothing to the hash. The comparison is case-sensitive, so "copyonshow" doesn't find
    // CopyOnShow.
    return tweaksByKey().value(key);
}

// Makes a new list on each call but copies only the pointers, so the specs are the same objects
// that allTweaks() returns.
KesTweakList KesTweaks::listedTweaks()
{
    KesTweakList listed;
    for (const KesTweakSpecPtr &setting : allTweaks()) {
        if (setting->isListed())
            listed.append(setting);
    }
    return listed;
}

QVariantMap KesTweaks::defaultsDictionary()
{
    QVariantMap defaults;
    for (const KesTweakSpecPtr &setting : allTweaks()) {
        // Only a missing default is skipped, not a false or zero one. DebugRequesterDelay with 0
        // gets an entry, while BlobsBase with no default gets none. The resulting map is sorted by
        // key and no longer follows table order.
        if (setting->defaultValue().isValid())
            defaults.insert(setting->key(), setting->defaultValue());
    }
    return defaults;
}

// When nothing has asked for the table yet, this call builds and validates it, so an inconsistent
// row stops the program here, before any default is registered.
void KesTweaks::registerDefaults()
{
    XVDefaults::defaults().registerDefaults(defaultsDictionary());
}

QVariant KesTweaks::defaultValueForKey(const QString &key)
{
    const KesTweakSpecPtr setting = tweakWithKey(key);
    // An unknown key and a setting without a default look the same to the caller: both give an
    // invalid QVariant, which converts to an empty string or to 0. A caller that must tell them
    // apart can test tweakWithKey() for null.
    return setting ? setting->defaultValue() : QVariant();
}

// Since allTweaks() returns only after the table has passed the same checks, the result here is
// empty; a failing table has already ended the program.
QStringList KesTweaks::validationErrors()
{
    return validationErrors(allTweaks());
}

// Collects the messages for the whole list instead of stopping at the first, so one run shows each
// mistake, and one setting can add several messages. It reads nothing but its argument, which is
// why table() can use it during the build. The pointers in the list must not be null.
QStringList KesTweaks::validationErrors(const KesTweakList &tweaks)
{
    QStringList errors;
    QSet<QString> seen;
    for (const KesTweakSpecPtr &setting : tweaks) {
        const QString &key = setting->key();
        // The test has to come before the insert, or every key would count as its own duplicate. A
        // key used three times gives two messages, one for each repeat.
        if (seen.contains(key))
            errors.append(platform::format(QStringLiteral("%@: duplicate key"), key));
        seen.insert(key);
        if (setting->summary().isEmpty())
            errors.append(platform::format(QStringLiteral("%@: empty summary"), key));
        // Equal bounds pass, which rows with 0 for both rely on.
        if (setting->max() < setting->min())
            errors.append(platform::format(QStringLiteral("%@: min is greater than max"), key));

        const QVariant &defaultValue = setting->defaultValue();
        // The checks above apply to every setting; those below depend on its type. Without a
        // default label, a compiler can warn when a new type is added and not handled here.
        switch (setting->type()) {
        case KesTweakType::Choice: {
            // A Choice setting without choices gets two messages, this one and the one about its
            // default, because the membership test below fails as well.
            if (!setting->choices())
                errors.append(platform::format(QStringLiteral("%@: no choices"), key));
            // The choices are tested first because the last operand dereferences them. The type
            // test keeps out a value that only matches after conversion to text, and also an
            // invalid one, so unlike a String setting a Choice setting must have a default.
            const bool among = setting->choices() && defaultValue.typeId() == QMetaType::QString &&
                               setting->choices()->contains(defaultValue.toString());
            if (!among)
                errors.append(platform::format(QStringLiteral("%@: default %@ isn't one of its choices"), key,
                                               defaultValue));
            break;
        }
        case KesTweakType::String:
            // A missing default is allowed here, as for AppcastOverrideURL; only a default of
            // another type is reported.
            if (defaultValue.isValid() && defaultValue.typeId() != QMetaType::QString)
                errors.append(platform::format(QStringLiteral("%@: default isn't a string"), key));
            break;
        case KesTweakType::Number:
            // Settings without bounds skip the comparison. XVLoggerMaxEntries has 0 for both
            // bounds and a default of 5000, so it passes only because it doesn't count as bounded.
            if (setting->isBounded() && platform::isNumberOrBoolValue(defaultValue)) {
                const double value = defaultValue.toDouble();
                // Both ends belong to the range. PopupDismissDistance runs from 0 to 400 with a
                // default of 40, which passes; a default of 400 would pass too, while 401 would be
                // reported as outside 0–400.
                if (value < setting->min() || value > setting->max())
                    errors.append(platform::format(QStringLiteral("%@: default %@ is outside %g\u2013%g"),
                                                   key, defaultValue, setting->min(), setting->max()));
            }
            break;
        // No check is made on the default of a Bool setting, so a row with a wrong value type
        // there has to be caught by whoever edits the table.
        case KesTweakType::Bool:
            break;
        }
    }
    return errors;
}

// Like validationErrors(), it works only on the list it is given, so table() can call it before
// the static is ready. The hash shares the specs with the list and keeps them alive by itself.
QHash<QString, KesTweakSpecPtr> KesTweaks::dictionaryByKey(const KesTweakList &tweaks)
{
    QHash<QString, KesTweakSpecPtr> byKey;
    for (const KesTweakSpecPtr &setting : tweaks)
        byKey.insert(setting->key(), setting);
    return byKey;
}

// Gives the default from the table, not the value the user may have set; the current value has to
// be read from the defaults store.
QString KesTweakDefaultSubmenuIndicatorStyle()
{
    return KesTweaks::defaultValueForKey(QStringLiteral("PopupSubmenuIndicatorStyle")).toString();
}

// The table holds 21600 seconds, which is 6 hours, inside its range of 3600 to 2592000. A key that
// no longer matched a row would give 0, an interval below that minimum.
double KesTweakDefaultExtensionUpdateInterval()
{
    return KesTweaks::defaultValueForKey(QStringLiteral("ExtensionUpdateInterval")).toDouble();
}

// The row has no bounds, so validation wouldn't notice a changed default that is unreasonably
// small or even negative.
double KesTweakDefaultCleanupHorizon()
{
    return KesTweaks::defaultValueForKey(QStringLiteral("KesCleanupHorizonSeconds")).toDouble();
}
