#pragma once

// The program's one wrapper of another application's accessibility element. Every read is a message to
// that application, so the wrapper keeps them few: it reads the element's attribute names once and asks
// only for attributes the element lists, keeps the role, reads the parent chain once and shares it with
// the parents, and offers the hit test and focus lookups only with a time-out (callers pass the named
// time-out "ElementTimeout").
//
// Coordinates are global screen coordinates, top-left origin (X11 pixels). Nil answers: a null QString,
// an invalid QVariant, an empty optional, nullptr, false, zero geometry, -1 for pid().
// Wrappers are used by one thread at a time; two wrappers of one element are two distinct objects.

#include "Platform/accessibility/Accessibility.h"
#include "XVKit/XVPoint.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class XVUIElement;
using XVUIElementRef = std::shared_ptr<XVUIElement>;
using XVUIElementList = QList<XVUIElementRef>;

class XVUIElement : public std::enable_shared_from_this<XVUIElement> {
    struct Private {};

public:
    /// The deepest levels walked by enumerateDescendentsToDepth and the longest parent chain.
    static constexpr unsigned kMaxWalkDepth = 10;
    static constexpr int kMaxParents = 32;

    /// Visitor of the descendant walk: the element, its depth, the index path leading to it (entries 0 to
    /// depth − 1 are valid) and the stop flag.
    using DescendantBlock = std::function<void(const XVUIElementRef &element, unsigned depth,
                                               const unsigned *indexPath, bool *stop)>;

    /// The wrapper, or nullptr for a null element. knownParents (nearest first) is kept as the parent
    /// chain when given. The role is read at once (only when "AXRole" is among the names).
    static XVUIElementRef initWithElement(const platform::AXElementRef &element,
                                          const std::optional<XVUIElementList> &knownParents,
                                          const QSet<QString> &attributeNames);
    /// Reads the element's attribute names (empty when that fails) and wraps it with no known parents.
    static XVUIElementRef initWithElement(const platform::AXElementRef &element);
    /// The application element of a process, wrapped; nullptr when there is none.
    static XVUIElementRef applicationElementForPid(qint32 pid);

    /// Lookups given up after the time-out in seconds; nullptr on failure or time-out.
    static XVUIElementRef elementAtLocation(const XVPoint &point, double timeout);
    static XVUIElementRef focusedElementWithTimeout(double timeout);
    static XVUIElementRef focusedElementForProcessIdentifier(qint32 pid, double timeout);
    /// The error code of the most recent lookup.
    static std::int32_t lastError();

    XVUIElement(Private, platform::AXElementRef element, std::optional<XVUIElementList> knownParents,
                QSet<QString> attributeNames);

    const platform::AXElementRef &elementRef() const { return m_element; }
    const QSet<QString> &attributeNames() const { return m_attributeNames; }
    const QString &role() const { return m_role; }

    // Guarded reads: nothing is asked unless the name is among attributeNames().
    QVariant genericAttributeWithName(const QString &name) const;
    QString stringAttributeWithName(const QString &name) const;
    QVariant numberAttributeWithName(const QString &name) const;
    std::optional<QVariantList> arrayAttributeWithName(const QString &name) const;
    bool boolAttributeWithName(const QString &name) const;
    XVUIElementRef elementAttributeWithName(const QString &name) const;

    /// Not guarded: parameterized attributes are listed apart.
    QVariant parameterizedAttributeWithName(const QString &name, const QVariant &parameter) const;
    bool isAttributeSettable(const QString &name) const;
    /// Read on each call; empty optional on failure.
    std::optional<QStringList> actionNames() const;
    /// Performs the action; the outcome is not reported.
    void performAction(const QString &action) const;

    QString subRole() const { return stringAttributeWithName(QStringLiteral("AXSubrole")); }
    QString title() const { return stringAttributeWithName(QStringLiteral("AXTitle")); }
    QString identifier() const { return stringAttributeWithName(QStringLiteral("AXIdentifier")); }
    QString selectedText() const { return stringAttributeWithName(QStringLiteral("AXSelectedText")); }
    QString menuCmdCharacter() const { return stringAttributeWithName(QStringLiteral("AXMenuItemCmdChar")); }
    QVariant menuCmdKeycode() const
    {
        return numberAttributeWithName(QStringLiteral("AXMenuItemCmdVirtualKey"));
    }
    QVariant menuCmdModifiers() const
    {
        return numberAttributeWithName(QStringLiteral("AXMenuItemCmdModifiers"));
    }
    QVariant menuCmdGlyph() const { return numberAttributeWithName(QStringLiteral("AXMenuItemCmdGlyph")); }
    QVariant insertionPointLineNumber() const
    {
        return numberAttributeWithName(QStringLiteral("AXInsertionPointLineNumber"));
    }
    QVariant numberOfCharacters() const
    {
        return numberAttributeWithName(QStringLiteral("AXNumberOfCharacters"));
    }
    bool selected() const { return boolAttributeWithName(QStringLiteral("AXSelected")); }
    bool enabled() const { return boolAttributeWithName(QStringLiteral("AXEnabled")); }
    bool focused() const { return boolAttributeWithName(QStringLiteral("AXFocused")); }
    bool main() const { return boolAttributeWithName(QStringLiteral("AXMain")); }
    /// "AXChildren" as the raw values (element references, not wrappers).
    std::optional<QVariantList> children() const
    {
        return arrayAttributeWithName(QStringLiteral("AXChildren"));
    }
    bool hasChildren() const;
    XVUIElementRef parentElement() const { return elementAttributeWithName(QStringLiteral("AXParent")); }
    XVUIElementRef windowElement() const { return elementAttributeWithName(QStringLiteral("AXWindow")); }
    XVUIElementRef menuBarDirect() const { return elementAttributeWithName(QStringLiteral("AXMenuBar")); }
    XVUIElementRef closeButtonElement() const
    {
        return elementAttributeWithName(QStringLiteral("AXCloseButton"));
    }
    XVUIElementRef zoomButtonElement() const
    {
        return elementAttributeWithName(QStringLiteral("AXZoomButton"));
    }
    XVUIElementRef minimizeButtonElement() const
    {
        return elementAttributeWithName(QStringLiteral("AXMinimizeButton"));
    }
    XVUIElementRef toolbarButtonElement() const
    {
        return elementAttributeWithName(QStringLiteral("AXToolbarButton"));
    }

    // Unguarded reads.
    bool hasSelectedChildren() const;
    XVUIElementRef childAtIndex(unsigned index) const;
    QPointF origin() const;
    QSizeF size() const;
    QRectF frame() const;
    qint32 pid() const;

    /// Nearest first; read once (at most kMaxParents levels) and shared with the parents.
    const XVUIElementList &parents();
    XVUIElementList parentsIncludingSelf(bool includingSelf);
    QStringList parentRolesIncludingSelf(bool includingSelf);
    XVUIElementRef findParentWithRoles(const QSet<QString> &roles,
                                       const std::optional<QSet<QString>> &subRoles, bool includingSelf);
    XVUIElementRef findParentWithRoles(const QSet<QString> &roles, bool includingSelf);
    XVUIElementRef findParentWithRole(const QString &role, bool includingSelf);
    /// The nearest "AXApplication" element including self, as a new wrapper of that element.
    XVUIElementRef appElement();
    /// The application element's "AXMenuBar", read directly.
    XVUIElementRef menuBar();
    XVUIElementRef topLevelMenuWithIndex(unsigned index);

    QString webkitSelectedText() const;
    /// Writes the selection's bounds and answers true; leaves *rect untouched and answers false otherwise.
    bool getSelectionBounds(QRectF *rect) const;
    bool getWebkitSelectionBounds(QRectF *rect) const;

    /// Depth first, the element itself at depth 0, down to min(maxDepth, kMaxWalkDepth).
    void enumerateDescendentsToDepth(unsigned maxDepth, const DescendantBlock &block);

    /// "<XVUIElement: 0x…> role" with "/subrole" when there is one.
    QString description() const;

private:
    QVariant readDirect(const QString &name) const;
    static QSet<QString> readAttributeNames(const platform::AXElementRef &element);
    static bool rectFromValue(const QVariant &value, QRectF *rect);
    void visit(const XVUIElementRef &element, unsigned depth, unsigned maxDepth, unsigned *path, bool *stop,
               const DescendantBlock &block);

    platform::AXElementRef m_element;
    QSet<QString> m_attributeNames;
    QString m_role;
    std::optional<XVUIElementList> m_parents;
};
