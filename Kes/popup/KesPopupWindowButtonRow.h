#pragma once

// One row the display wants shown in the popup window: its buttons (left to right, or top to bottom for a
// dropdown menu), an identifier under which the window remembers the row's frame and scroll offset across
// rebuilds, and the rectangle it lines up with. A plain value made for one layout.
//
// The row does not own its buttons: while arranged they are children of the window's backdrops, and a
// button the window takes out again is parentless and belongs to whoever made it. Main thread only.

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <memory>

class KesPopupWindowButton;

class KesPopupWindowButtonRow {
public:
    using Ptr = std::shared_ptr<KesPopupWindowButtonRow>;

    /// How the row lines up with its source anchor.
    enum AnchorKind : qint64 { AnchorMiddle = 0, AnchorLeftEdge = 1, AnchorRightEdge = 2 };

    KesPopupWindowButtonRow(const QList<KesPopupWindowButton *> &buttons, const QString &identifier,
                            const QRectF &sourceAnchor, qint64 anchorKind, bool preservesExistingFrame,
                            KesPopupWindowButton *sourceButton);
    KesPopupWindowButtonRow(const QList<KesPopupWindowButton *> &buttons, const QString &identifier,
                            const QRectF &sourceAnchor, qint64 anchorKind, bool preservesExistingFrame);
    /// Identifier "row", anchored in the middle, preserving its frame.
    KesPopupWindowButtonRow(const QList<KesPopupWindowButton *> &buttons, const QRectF &sourceAnchor);

    static Ptr buttonRowWithButtons(const QList<KesPopupWindowButton *> &buttons, const QRectF &sourceAnchor);
    static Ptr buttonRowWithButtons(const QList<KesPopupWindowButton *> &buttons, const QString &identifier,
                                    const QRectF &sourceAnchor, qint64 anchorKind,
                                    bool preservesExistingFrame);
    static Ptr buttonRowWithButtons(const QList<KesPopupWindowButton *> &buttons, const QString &identifier,
                                    const QRectF &sourceAnchor, qint64 anchorKind,
                                    bool preservesExistingFrame, KesPopupWindowButton *sourceButton);

    /// The buttons still alive, in order.
    QList<KesPopupWindowButton *> buttons() const;
    QString identifier() const { return m_identifier; }
    /// Screen coordinates of the popup (points, y up).
    QRectF sourceAnchor() const { return m_sourceAnchor; }
    qint64 anchorKind() const { return m_anchorKind; }
    bool preservesExistingFrame() const { return m_preservesExistingFrame; }
    KesPopupWindowButton *sourceButton() const;
    bool vertical() const { return m_vertical; }
    void setVertical(bool vertical) { m_vertical = vertical; }

private:
    QList<QPointer<KesPopupWindowButton>> m_buttons;
    QString m_identifier;
    QRectF m_sourceAnchor;
    qint64 m_anchorKind = AnchorMiddle;
    bool m_preservesExistingFrame = false;
    QPointer<KesPopupWindowButton> m_sourceButton;
    bool m_vertical = false;
};
