#pragma once

// What a menu action runs when its button is pressed. The base runs one block; the runtime performers
// (script actions with their frames and results) override both operations.

#include <functional>
#include <memory>

class KesActionPerformer {
public:
    using Block = std::function<void()>;

    explicit KesActionPerformer(Block block = Block());
    virtual ~KesActionPerformer();
    KesActionPerformer(const KesActionPerformer &) = delete;
    KesActionPerformer &operator=(const KesActionPerformer &) = delete;

    const Block &block() const { return m_block; }
    void setBlock(Block block) { m_block = std::move(block); }

    /// True when there is a block to run.
    virtual bool isPerformable() const;
    /// Runs the block when there is one.
    virtual void perform();

private:
    Block m_block;
};

using KesActionPerformerPtr = std::shared_ptr<KesActionPerformer>;
