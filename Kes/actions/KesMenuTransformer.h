#pragma once

// A step the pipeline applies to a built menu before it is shown (the offer to install a selected
// extension snippet is one). Main thread, synchronous; one with nothing to do returns its input.

#include "Kes/actions/KesResolvedMenuNode.h"

#include <QList>
#include <QString>

#include <memory>

class KesEvent;

class KesMenuTransformer {
public:
    virtual ~KesMenuTransformer();

    /// "app.kestrix.transformer." and a short name.
    virtual QString identifier() const = 0;
    virtual KesResolvedMenuNodeList transformResolvedMenuNodes(const KesResolvedMenuNodeList &nodes,
                                                               const std::shared_ptr<KesEvent> &event) = 0;
};

using KesMenuTransformerPtr = std::shared_ptr<KesMenuTransformer>;

/// The transformers in list order, each given the previous one's output; none leave the nodes unchanged.
KesResolvedMenuNodeList KesApplyMenuTransformers(const QList<KesMenuTransformerPtr> &transformers,
                                                 const KesResolvedMenuNodeList &nodes,
                                                 const std::shared_ptr<KesEvent> &event);
