#pragma once

// One thing the popup can show, as an action provider describes it for one selection event: a title, an
// icon, and fixed children or a block that produces them later. The subclasses are the performable
// action, the submenu, the section and the separator. Immutable after construction except the two
// presentation wishes. Providers may build nodes on a script queue; once handed over they are read on the
// main thread.

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class KesIcon;
class KesMenuNode;
using KesMenuNodePtr = std::shared_ptr<KesMenuNode>;
using KesMenuNodeList = QList<KesMenuNodePtr>;

class KesMenuNode {
public:
    /// Hands over the children; an empty list counts as none. Callable from any queue.
    using ChildrenDelivery = std::function<void(const KesMenuNodeList &children)>;
    /// Must call the delivery block once, possibly later and on another queue.
    using LazyChildrenBlock = std::function<void(const ChildrenDelivery &deliver)>;

    KesMenuNode(const QString &title, std::shared_ptr<const KesIcon> icon, const KesMenuNodeList &children,
                LazyChildrenBlock lazyChildrenBlock, bool wantsInitialDisplay);
    KesMenuNode(const QString &title, std::shared_ptr<const KesIcon> icon, const KesMenuNodeList &children,
                bool wantsInitialDisplay);
    virtual ~KesMenuNode();
    KesMenuNode(const KesMenuNode &) = delete;
    KesMenuNode &operator=(const KesMenuNode &) = delete;

    /// Null for sections and separators.
    const QString &title() const { return m_title; }
    const std::shared_ptr<const KesIcon> &icon() const { return m_icon; }
    /// Fixed children; empty for leaves and for nodes with lazy children.
    const KesMenuNodeList &children() const { return m_children; }
    const LazyChildrenBlock &lazyChildrenBlock() const { return m_lazyChildrenBlock; }
    bool hasLazyChildren() const { return static_cast<bool>(m_lazyChildrenBlock); }
    /// A submenu the display opens at once when the popup appears.
    bool wantsInitialDisplay() const { return m_wantsInitialDisplay; }

    /// KesPresentationMode: 0 unset, 1 icon, 2 text, 3 icon and text.
    qint32 presentationMode() const { return m_presentationMode.load(); }
    void setPresentationMode(qint32 mode) { m_presentationMode.store(mode); }
    /// The node asks to be the popup's primary button.
    bool wantsPrimaryDisplay() const { return m_wantsPrimaryDisplay.load(); }
    void setWantsPrimaryDisplay(bool wants) { m_wantsPrimaryDisplay.store(wants); }

    /// What the node is, for logs and menu dumps: "node", "action", "submenu", "section", "separator".
    virtual QString kindName() const;

private:
    QString m_title;
    std::shared_ptr<const KesIcon> m_icon;
    KesMenuNodeList m_children;
    LazyChildrenBlock m_lazyChildrenBlock;
    bool m_wantsInitialDisplay;
    std::atomic<qint32> m_presentationMode{0};
    std::atomic<bool> m_wantsPrimaryDisplay{false};
};
