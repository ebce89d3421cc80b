/*
 * Folds a menu through a list of transformers, feeding each one's result to the next, so their
 * order in the list matters.
 */
#include "Kes/actions/KesMenuTransformer.h"

KesMenuTransformer::~KesMenuTransformer() = default;

KesResolvedMenuNodeList KesApplyMenuTransformers(const QList<KesMenuTransformerPtr> &transformers,
                                                 const KesResolvedMenuNodeList &nodes,
                                                 const std::shared_ptr<KesEvent> &event)
{
    KesResolvedMenuNodeList current = nodes;
    for (const KesMenuTransformerPtr &transformer : transformers) {
        // Null entries are skipped and pass the nodes on as they are.
        if (transformer)
            current = transformer->transformResolvedMenuNodes(current, event);
    }
    return current;
}
