#pragma once

// A run of adjacent bar buttons drawn on one backdrop: the buttons of one menu section, or the back button,
// or the overflow continuation button. Made for one arrangement.

#include <QList>
#include <QString>

#include <memory>

class KesPopupWindowButton;

class KesPopupWindowSegment {
public:
    using Ptr = std::shared_ptr<KesPopupWindowSegment>;

    /// The kinds follow the button roles: 0 ordinary, 1 back, 2 continuation.
    enum Kind : qint64 { KindOrdinary = 0, KindBack = 1, KindContinuation = 2 };

    KesPopupWindowSegment(qint64 kind, const QString &layoutIdentifier)
        : m_kind(kind), m_layoutIdentifier(layoutIdentifier)
    {}

    QList<KesPopupWindowButton *> &buttons() { return m_buttons; }
    const QList<KesPopupWindowButton *> &buttons() const { return m_buttons; }
    qint64 kind() const { return m_kind; }
    QString layoutIdentifier() const { return m_layoutIdentifier; }

    /// Role 0 gives kind 0, role 2 kind 2, every other role kind 1.
    static qint64 kindForButtonRole(qint64 role);

private:
    QList<KesPopupWindowButton *> m_buttons;
    qint64 m_kind;
    QString m_layoutIdentifier;
};
