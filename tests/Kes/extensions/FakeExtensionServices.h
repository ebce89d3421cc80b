/*
 * Builds action flags from option dictionaries, matches events against them, and answers the
 * requests for icons, runtime hosts, menu nodes and implementations that extension code makes.
 * ScopedFakeServices puts one FakeExtensionServices in the shared slot, and the test holds the
 * same object to set the host or an error and to read what was recorded. Flags made from a base
 * start as its copy, and a match returns a further copy, so flags already handed out do not
 * change.
 */
#pragma once

// What the layers above extensions would give them, played by a test: action flags that know the
// requirement "text", string and script regular expressions and the two display wishes; real icons; one
// runtime host for every item; menu nodes recorded instead of made; and config-declared implementations
// that offer nothing.

#include "Kes/capture/KesEvent.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionServices.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/popup/KesIcon.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/javascript/JSContext.h"

#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace extensiontest {

class FakeFlags : public KesActionProviderFlags {
public:
    // An unset optional means the dictionaries did not state the value. Flags derived from a base
    // therefore keep the base's value unless their own dictionary gives a new one.
    std::optional<QStringList> requirements;
    std::optional<QString> regexText;
    std::shared_ptr<KesJSRef> regexRef;
    std::optional<bool> primary;
    std::optional<bool> initial;
    /// The text this event matched, for flags returned by flagsMatchingEvent.
    QString matchedText;

    bool wantsPrimaryDisplay() const override { return primary.value_or(false); }
    bool wantsInitialDisplay() const override { return initial.value_or(false); }
    QStringList effectiveRequirements() const
    {
        // The default applies only when no list was given. A list that was given and is empty
        // requires nothing, so even an event without text can match.
        return requirements.value_or(QStringList{QStringLiteral("text")});
    }

    KesActionProviderFlagsPtr flagsMatchingEvent(const std::shared_ptr<KesEvent> &event,
                                                 const std::shared_ptr<KesResolvedActionItem> &,
                                                 const QVariantMap &options) const override
    {
        // A missing event counts as empty text and so fails the default requirement.
        const QString text = event ? event->selectedText() : QString();
        for (const QString &requirement : effectiveRequirements()) {
            if (requirement == u"text" && text.isEmpty())
                return nullptr;
            if (requirement.startsWith(u"option-")) {
                // For "option-mode=on", mid(7) leaves "mode=on", which splits into "mode" and
                // "on"; the options must then hold "on" under "mode". A requirement without
                // exactly one equals sign never matches.
                const QStringList parts = requirement.mid(7).split(u'=');
                if (parts.size() != 2 || options.value(parts[0]).toString() != parts[1])
                    return nullptr;
            }
        }
        // The matched text goes into a copy, because this object is const here and may be matched
        // against many events.
        auto matched = std::make_shared<FakeFlags>(*this);
        if (regexRef) {
            // Off the runtime queue a script expression counts as no match, so the script value is
            // touched only on that queue.
            if (!KesIsOnJSQueue())
                return nullptr;
            const platform::JSValue regex = regexRef->value();
            const platform::JSValue found =
                regex.invokeMethod(QStringLiteral("exec"), {regex.context()->makeString(text)});
            // The script's exec answers null when nothing matches; otherwise index 0 of its result
            // is the whole matched text.
            if (found.isUndefinedOrNull())
                return nullptr;
            matched->matchedText = found.propertyAtIndex(0).toString();
        } else if (regexText) {
            const QRegularExpressionMatch match = QRegularExpression(*regexText).match(text);
            if (!match.hasMatch())
                return nullptr;
            matched->matchedText = match.captured(0);
        }
        return matched;
    }
};

class FakeImplementation : public KesExtensionImplementation {
public:
    explicit FakeImplementation(std::weak_ptr<const KesExtension> owner) : m_owner(std::move(owner)) {}
    void menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &,
                                        const std::shared_ptr<KesEvent> &,
                                        KesActionProvider::MenuNodesCompletion completion) const override
    {
        // Completes before returning, with no nodes, so a caller must be ready for its completion
        // to run inside the call.
        completion({});
    }
    std::shared_ptr<const KesExtension> owningExtension() const override { return m_owner.lock(); }

private:
    // Weak, so the implementation does not keep its extension alive. Once the extension is gone,
    // owningExtension answers null.
    std::weak_ptr<const KesExtension> m_owner;
};

class FakeExtensionServices : public KesExtensionServices {
public:
    KesRuntimeHostPtr host;
    /// Set: configDeclaredImplementation fails with it.
    QString implementationError;

    KesActionProviderFlagsPtr actionFlags(const QVariantMap &dictionary,
                                          const KesActionProviderFlagsPtr &baseFlags, const KesExtension &,
                                          KesErrorPtr *error) const override
    {
        // Counted before anything is parsed, so a call that ends in an error counts too.
        ++m_flagsMade;
        // The cast is unchecked: base flags must themselves be FakeFlags, which holds as long as
        // they came from this service.
        auto flags = baseFlags ? std::make_shared<FakeFlags>(static_cast<const FakeFlags &>(*baseFlags))
                               : std::make_shared<FakeFlags>();
        const QVariant requirements = dictionary.value(KesTransform::std(QStringLiteral("Requirements")));
        if (requirements.isValid())
            flags->requirements = requirements.toStringList();
        const QVariant regex = dictionary.value(KesTransform::std(QStringLiteral("Regex")));
        if (regex.typeId() == qMetaTypeId<std::shared_ptr<KesJSRef>>()) {
            flags->regexRef = regex.value<std::shared_ptr<KesJSRef>>();
            // A new expression of one kind clears an inherited one of the other kind. Without the
            // reset in the text branch below, an inherited script expression would still win,
            // since matching looks at regexRef first.
            flags->regexText.reset();
        } else if (regex.typeId() == QMetaType::QString) {
            // A pattern that does not compile fails the whole call with an error; the half-filled
            // flags are dropped.
            if (!QRegularExpression(regex.toString()).isValid()) {
                KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("Bad regex")));
                return nullptr;
            }
            flags->regexText = regex.toString();
            flags->regexRef.reset();
        }
        const QVariant primary = dictionary.value(KesTransform::std(QStringLiteral("Wants Primary Display")));
        if (primary.isValid())
            flags->primary = primary.toBool();
        const QVariant initial = dictionary.value(KesTransform::std(QStringLiteral("Wants Initial Display")));
        if (initial.isValid())
            flags->initial = initial.toBool();
        return flags;
    }

    std::shared_ptr<const KesIcon> iconFromConfig(const QVariantMap &config, const KesExtension &,
                                                  const QString &title) const override
    {
        KesIcon::Ptr icon = KesIcon::iconFromConfig(config);
        // A null title leaves the icon with whatever title its configuration gave it, and a
        // configuration that yields no icon yields null here as well.
        if (icon && !title.isNull())
            icon->setTitle(title);
        return icon;
    }

    KesRuntimeHostPtr runtimeHostForItem(const std::shared_ptr<KesResolvedActionItem> &) const override
    {
        return host;
    }

    QList<std::shared_ptr<KesMenuNode>> menuNodes(const QList<KesProvidedMenuNodePtr> &nodes) const override
    {
        std::lock_guard lock(m_mutex);
        m_converted.append(nodes);
        // One null node for each node given: callers get a list of the right length, and tests
        // look at the recorded input through converted() instead.
        return QList<std::shared_ptr<KesMenuNode>>(nodes.size());
    }

    std::shared_ptr<KesExtensionImplementation>
    configDeclaredImplementation(const QVariantMap &, const std::shared_ptr<const KesExtension> &extension,
                                 KesErrorPtr *error) const override
    {
        if (!implementationError.isNull()) {
            KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), implementationError));
            return nullptr;
        }
        return std::make_shared<FakeImplementation>(extension);
    }

    QList<KesProvidedMenuNodePtr> converted() const
    {
        // Returns a copy made under the lock, so the test can walk it while further nodes are
        // being recorded.
        std::lock_guard lock(m_mutex);
        return m_converted;
    }
    int flagsMade() const { return m_flagsMade.load(); }

private:
    mutable std::mutex m_mutex;
    mutable QList<KesProvidedMenuNodePtr> m_converted;
    mutable std::atomic<int> m_flagsMade{0};
};

/// Installs the fake services for the scope.
class ScopedFakeServices {
public:
    ScopedFakeServices() : services(std::make_shared<FakeExtensionServices>())
    {
        // There is a single shared slot, and the destructor empties it instead of putting back an
        // earlier value, so two of these scopes must not be nested.
        KesExtensionServices::setShared(services);
    }
    ~ScopedFakeServices() { KesExtensionServices::setShared(nullptr); }
    std::shared_ptr<FakeExtensionServices> services;
};

} // namespace extensiontest
