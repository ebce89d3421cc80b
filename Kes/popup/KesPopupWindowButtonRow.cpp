/*
 * Builds the description of one popup row and hands it out as a shared pointer. The factory
 * functions each call the matching constructor, and the shorter constructors delegate to the one
 * with six parameters, so fields are filled in a single place. Buttons are held through QPointer,
 * which turns null when a button is destroyed, so a row can outlive its buttons and readers get
 * only those still alive.
 */
#include "Kes/popup/KesPopupWindowButtonRow.h"

#include "Kes/popup/KesPopupWindowButton.h"

KesPopupWindowButtonRow::KesPopupWindowButtonRow(const QList<KesPopupWindowButton *> &buttons,
                                                 const QString &identifier, const QRectF &sourceAnchor,
                                                 qint64 anchorKind, bool preservesExistingFrame,
                                                 KesPopupWindowButton *sourceButton)
    : m_identifier(identifier), m_sourceAnchor(sourceAnchor), m_anchorKind(anchorKind),
      m_preservesExistingFrame(preservesExistingFrame), m_sourceButton(sourceButton)
{
    // Each raw pointer becomes a QPointer here. The order is kept, and a null entry is stored as
    // it is and left out later by buttons().
    m_buttons.reserve(buttons.size());
    for (KesPopupWindowButton *button : buttons)
        m_buttons.append(button);
}

KesPopupWindowButtonRow::KesPopupWindowButtonRow(const QList<KesPopupWindowButton *> &buttons,
                                                 const QString &identifier, const QRectF &sourceAnchor,
                                                 qint64 anchorKind, bool preservesExistingFrame)
    : KesPopupWindowButtonRow(buttons, identifier, sourceAnchor, anchorKind, preservesExistingFrame, nullptr)
{}

// Rows made this way all carry the same identifier, so a caller that must tell rows apart passes
// its own.
KesPopupWindowButtonRow::KesPopupWindowButtonRow(const QList<KesPopupWindowButton *> &buttons,
                                                 const QRectF &sourceAnchor)
    : KesPopupWindowButtonRow(buttons, QStringLiteral("row"), sourceAnchor, AnchorMiddle, true, nullptr)
{}

KesPopupWindowButtonRow::Ptr
KesPopupWindowButtonRow::buttonRowWithButtons(const QList<KesPopupWindowButton *> &buttons,
                                              const QRectF &sourceAnchor)
{
    return std::make_shared<KesPopupWindowButtonRow>(buttons, sourceAnchor);
}

KesPopupWindowButtonRow::Ptr
KesPopupWindowButtonRow::buttonRowWithButtons(const QList<KesPopupWindowButton *> &buttons,
                                              const QString &identifier, const QRectF &sourceAnchor,
                                              qint64 anchorKind, bool preservesExistingFrame)
{
    return std::make_shared<KesPopupWindowButtonRow>(buttons, identifier, sourceAnchor, anchorKind,
                                                     preservesExistingFrame);
}

KesPopupWindowButtonRow::Ptr KesPopupWindowButtonRow::buttonRowWithButtons(
    const QList<KesPopupWindowButton *> &buttons, const QString &identifier, const QRectF &sourceAnchor,
    qint64 anchorKind, bool preservesExistingFrame, KesPopupWindowButton *sourceButton)
{
    return std::make_shared<KesPopupWindowButtonRow>(buttons, identifier, sourceAnchor, anchorKind,
                                                     preservesExistingFrame, sourceButton);
}

// Builds a new list on each call. With buttons A, B, C and B destroyed, it returns A, C, so an
// index here need not match the position the row was made with.
QList<KesPopupWindowButton *> KesPopupWindowButtonRow::buttons() const
{
    QList<KesPopupWindowButton *> live;
    live.reserve(m_buttons.size());
    for (const QPointer<KesPopupWindowButton> &button : m_buttons) {
        if (button)
            live.append(button);
    }
    return live;
}

// Null when no source button was given, and also once that button has been destroyed.
KesPopupWindowButton *KesPopupWindowButtonRow::sourceButton() const
{
    return m_sourceButton;
}
