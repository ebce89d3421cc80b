#pragma once

// An action's flags, read from its configuration dictionary over the flags of its extension: when it may
// appear (requirement keywords, required and excluded applications, a regular expression the text must
// match), what the popup does around it (stay visible, primary button, submenu opened at once), what to
// capture before it runs (HTML, RTF), the applications it needs installed, and the built-in steps run
// before and after it.
//
// One flags object serves one action definition for the life of its extension and every event at once,
// so it never changes after loading: a condition check answers the event's match, and the providers keep
// it per event and item in a copy of the flags (flagsMatchingEvent), which the performer reads.
//
// Requirement keywords (a leading "!" negates): "text", "copy", "html" (copy possible), "cut", "paste",
// "formatting", "url"/"httpurl" (exactly one web URL), "urls"/"httpurls" (at least one), "isurl",
// "email", "emails", "path", "option-<id>=<value>"; any other word passes. Steps: "cut", "copy", "paste",
// "paste-plain", "copy-selection", "kestrix-appear", "show-status", and after only "copy-result",
// "paste-result", "show-result", "preview-result"; any other word does nothing.

#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/actions/provider/KesActionProviderFlags.h"
#include "Kes/extensions/KesExtensionAssociatedApp.h"
#include "Platform/foundation/KesError.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class KesEvent;
class KesExtension;
class KesJSRef;
class KesResolvedActionItem;

class KesActionFlags : public KesActionProviderFlags {
public:
    /// What a successful condition check matched for one event.
    struct Match {
        /// Never null after a successful check.
        QString matchedText;
        /// The script match array of a script RegExp.
        std::shared_ptr<KesJSRef> regexResult;
        /// The capture components of a string expression: the whole match, then each group.
        QStringList captures;
    };

    /// The flags of the dictionary (standardized keys; "regex" may hold a script RegExp, which is then
    /// read on the runtime queue), inheriting from the base flags when they are action flags. Null with
    /// the loader's or the associated application's error, or "Bad regex".
    static std::shared_ptr<const KesActionFlags>
    flagsWithDictionary(const QVariantMap &dictionary, const KesActionProviderFlagsPtr &baseFlags,
                        const KesExtension *loadingExtension, KesErrorPtr *error);

    bool stayVisible() const { return m_stayVisible; }
    bool captureHtml() const { return m_captureHtml; }
    bool captureRtf() const { return m_captureRtf; }
    bool wantsPrimaryDisplay() const override { return m_wantsPrimaryDisplay; }
    bool wantsInitialDisplay() const override { return m_wantsInitialDisplay; }
    /// Unset leaves the choice to the paste operation.
    const std::optional<bool> &restorePasteboard() const { return m_restorePasteboard; }
    const QList<KesExtensionAssociatedAppPtr> &associatedApps() const { return m_associatedApps; }
    /// {"text"} when the configuration names none; empty when it names an empty list.
    const QSet<QString> &requirements() const { return m_requirements; }
    const QSet<QString> &requiredApps() const { return m_requiredApps; }
    const QSet<QString> &excludedApps() const { return m_excludedApps; }
    const QString &before() const { return m_before; }
    const QString &after() const { return m_after; }
    const QString &nativeRegex() const { return m_nativeRegex; }
    const std::shared_ptr<KesJSRef> &jsRegexRef() const { return m_jsRegexRef; }
    /// "public.html" with captureHtml, "public.rtf" with captureRtf.
    QSet<QString> requestedContentTypes() const;

    /// The match these flags carry for one event (set only on copies made by flagsMatchingEvent).
    const std::optional<Match> &match() const { return m_match; }
    QString matchedText() const { return m_match ? m_match->matchedText : QString(); }

    /// The event's match when it passes the requirements, the application lists and the text condition,
    /// in that order; none otherwise. `options` are the item's option values as strings. Any thread; a
    /// script RegExp is matched on the runtime queue (waiting for it from elsewhere).
    std::optional<Match> checkConditions(const std::shared_ptr<KesEvent> &event,
                                         const QVariantMap &options) const;
    /// The same with the item's public option values as strings. Not on the runtime queue.
    std::optional<Match> checkConditions(const std::shared_ptr<KesEvent> &event,
                                         const std::shared_ptr<KesResolvedActionItem> &item) const;
    /// A copy of these flags carrying the event's match, or null when the event does not qualify.
    KesActionProviderFlagsPtr flagsMatchingEvent(const std::shared_ptr<KesEvent> &event,
                                                 const std::shared_ptr<KesResolvedActionItem> &item,
                                                 const QVariantMap &options) const override;
    /// True when every keyword passes for the event.
    static bool checkRequirements(const QSet<QString> &requirements, const std::shared_ptr<KesEvent> &event,
                                  const QVariantMap &options);
    /// In a non-empty required set; else not in the excluded set.
    static bool checkRequiredApps(const QSet<QString> &requiredApps, const QSet<QString> &excludedApps,
                                  const std::shared_ptr<KesEvent> &event);
    /// The regular-expression check; none when nothing could be matched.
    std::optional<Match> checkTextConditions(const std::shared_ptr<KesEvent> &event) const;

    /// True, after the alert, when an application the action must have is not installed. Main thread.
    bool missingAssociatedApp() const;
    /// The missing-application alert; its first button opens the application's http or https link.
    static void doMissingAppMessage(const KesExtensionAssociatedApp &app);

    /// The "before" step, inside the action's frame.
    void performBeforeAction(const std::shared_ptr<KesEvent> &event) const;
    /// The "after" step, inside the action's frame; *failed is set when the step needed result text and
    /// the result had none.
    void performAfterAction(const std::shared_ptr<KesEvent> &event, const KesExecutionResultPtr &result,
                            bool *failed) const;
    /// One step by name; a null result is a before step.
    void performPrepostAction(const QString &step, const std::shared_ptr<KesEvent> &event,
                              const KesExecutionResultPtr &result) const;

    /// Forgets the set of bad expressions read on first use (tests that change the setting).
    static void resetBadRegexesForTesting();

private:
    static QSet<QString> badRegexes();
    static bool passes(const QString &keyword, const std::shared_ptr<KesEvent> &event,
                       const QVariantMap &options);
    std::optional<QString> subjectForEvent(const std::shared_ptr<KesEvent> &event) const;

    bool m_stayVisible = false;
    bool m_captureHtml = false;
    bool m_captureRtf = false;
    bool m_wantsPrimaryDisplay = false;
    bool m_wantsInitialDisplay = false;
    std::optional<bool> m_restorePasteboard;
    QList<KesExtensionAssociatedAppPtr> m_associatedApps;
    QSet<QString> m_requirements;
    QSet<QString> m_requiredApps;
    QSet<QString> m_excludedApps;
    QString m_before;
    QString m_after;
    QString m_nativeRegex;
    std::shared_ptr<KesJSRef> m_jsRegexRef;
    std::optional<Match> m_match;
};

using KesActionFlagsPtr = std::shared_ptr<const KesActionFlags>;
