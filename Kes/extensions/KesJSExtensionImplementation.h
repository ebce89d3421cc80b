#pragma once

// The behaviour of an extension whose actions live in a script module. While the package is parsed, it
// checks the module's entitlement needs, loads the module, checks its action definitions and merges the
// configuration keys the module exports into the extension's configuration. Once the extension exists,
// it turns the definitions into menu nodes for each event: exported statically as `action` or `actions`,
// or returned per event by an `actions` function; submenus given inline or returned by a submenu
// function. A pressed action node runs the definition's function in the action phase.
//
// Threads: loading runs on the parsing thread and waits for the runtime queue. Menu building enters on
// the main thread; script values are read only on the runtime queue; nodes are built and completions
// called on the main queue. Whatever lives on the main thread (the extension, the item's host) is handed
// back there before the runtime queue lets go of it.

#include "Kes/actions/provider/KesProvidedMenuNode.h"
#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/extensions/KesExtensionImplementation.h"
#include "Kes/extensions/KesJSActionSpec.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesRuntimeHost.h"
#include "Platform/foundation/KesError.h"
#include "Platform/javascript/JSValue.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesEvent;
class KesExtension;
class KesResolvedActionItem;

class KesJSExtensionImplementation : public KesExtensionImplementation,
                                     public std::enable_shared_from_this<KesJSExtensionImplementation> {
public:
    using ProvidedCompletion = std::function<void(const QList<KesProvidedMenuNodePtr> &nodes)>;

    /// Static submenus nested deeper than this are left out (a definition may contain itself).
    static constexpr int kMaxSubmenuDepth = 64;
    /// Elements of one array of definitions read at most (a sparse array may claim billions).
    static constexpr quint32 kMaxDefinitionsPerArray = 10000;

    /// The parser's module step, for every extension: with a module path (null for none), checks its
    /// entitlement needs, loads it under the host in the configuration-loading phase, checks its
    /// definitions, gives the descriptor the module object (with the host) and its auth flag, and merges
    /// the keys the module exports into `config` (standardized keys), which is changed only on success.
    static bool processDescriptor(const KesExtensionDescriptorPtr &descriptor,
                                  const QString &modulePathToLoad, QVariantMap &config,
                                  const KesRuntimeHostPtr &host, KesErrorPtr *error);
    /// Whether the module object's definitions are acceptable for the 'dynamic' entitlement. Runtime queue.
    static bool validateActionDefinitionsInExtensionObject(const platform::JSValue &object,
                                                           bool hasDynamicEntitlement, KesErrorPtr *error);

    /// The implementation over the module object, or null (no error) when there is none.
    static std::shared_ptr<KesJSExtensionImplementation>
    withJSObjectRef(std::shared_ptr<KesJSRef> objectRef, QVariantMap config,
                    std::weak_ptr<const KesExtension> owningExtension);

    /// Asks the installed services for the item's host and turns the provided nodes into the menu
    /// model's.
    void menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                        const std::shared_ptr<KesEvent> &event,
                                        KesActionProvider::MenuNodesCompletion completion) const override;
    /// The nodes for the event before the menu model makes them its own, for the item whose action runs
    /// under `host`. Main thread; the completion runs on the main queue, once.
    void providedMenuNodes(const KesRuntimeHostPtr &host, const std::shared_ptr<KesResolvedActionItem> &item,
                           const std::shared_ptr<KesEvent> &event, ProvidedCompletion completion) const;

    std::shared_ptr<const KesExtension> owningExtension() const override { return m_owningExtension.lock(); }
    const std::shared_ptr<KesJSRef> &extensionObjectRef() const { return m_extensionObjectRef; }
    /// The fallback dictionary for titles and icons of top-level nodes.
    const QVariantMap &extensionConfig() const { return m_extensionConfig; }

private:
    struct Request;
    using RequestPtr = std::shared_ptr<const Request>;
    struct Properties {
        QString title;
        std::shared_ptr<const KesIcon> icon;
    };

    KesJSExtensionImplementation(std::shared_ptr<KesJSRef> objectRef, QVariantMap config,
                                 std::weak_ptr<const KesExtension> owningExtension);
    static RequestPtr makeRequest(Request request);

    void menuNodesWithActionFactory(const std::shared_ptr<KesJSRef> &factory, const QString &debugName,
                                    const RequestPtr &request, ProvidedCompletion completion) const;
    void menuNodesWithResultRef(const std::shared_ptr<KesJSRef> &resultRef, const RequestPtr &request,
                                bool dynamicActions, const std::optional<QVariantMap> &fallback,
                                ProvidedCompletion completion) const;
    QList<KesJSActionSpecPtr> actionSpecsFromValue(const platform::JSValue &value, const Request &request,
                                                   bool dynamicActions, const QVariantMap &conditionOptions,
                                                   int depth) const;
    KesJSActionSpecPtr actionSpecWithContainer(const platform::JSValue &definition, const Request &request,
                                               bool dynamicActions, const QVariantMap &conditionOptions,
                                               int depth) const;
    QList<KesProvidedMenuNodePtr> menuNodesWithSpecs(const QList<KesJSActionSpecPtr> &specs,
                                                     const RequestPtr &request,
                                                     const std::optional<QVariantMap> &fallback) const;
    KesProvidedMenuNodePtr menuNodeWithSpec(const KesJSActionSpec &spec, const RequestPtr &request,
                                            const std::optional<QVariantMap> &fallback) const;
    Properties menuNodePropertiesWithDict(const QVariantMap &dict, const std::optional<QVariantMap> &fallback,
                                          const KesExtension &owner) const;
    KesProvidedMenuNodePtr menuActionWithSpec(const KesJSActionSpec &spec,
                                              const std::optional<QVariantMap> &fallback,
                                              QList<KesProvidedMenuNodePtr> children,
                                              KesProvidedMenuNode::LazyChildren lazyChildren,
                                              const RequestPtr &request) const;
    KesProvidedMenuNode::LazyChildren lazyChildrenBlock(const std::shared_ptr<KesJSRef> &factory,
                                                        const RequestPtr &request) const;

    std::shared_ptr<KesJSRef> m_extensionObjectRef;
    QVariantMap m_extensionConfig;
    std::weak_ptr<const KesExtension> m_owningExtension;
};
