#pragma once

// One section of an option sheet: views before its option rows, the rows, views after them, and whether
// a separator line frames it from above.

#include "Kes/prefs/KesPrefsOption.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KesPrefsSheetContentSection {
public:
    KesPrefsSheetContentSection(const QList<QWidget *> &leadingContentViews,
                                const QList<KesPrefsOptionPtr> &options,
                                const QList<QWidget *> &trailingContentViews, bool drawsTopBorder);
    /// No leading views; the views follow the rows.
    static KesPrefsSheetContentSection withOptions(const QList<KesPrefsOptionPtr> &options,
                                                   const QList<QWidget *> &contentViews, bool drawsTopBorder);

    QList<QWidget *> leadingContentViews() const;
    const QList<KesPrefsOptionPtr> &options() const { return m_options; }
    QList<QWidget *> trailingContentViews() const;
    bool drawsTopBorder() const { return m_drawsTopBorder; }

private:
    QList<QPointer<QWidget>> m_leading;
    QList<KesPrefsOptionPtr> m_options;
    QList<QPointer<QWidget>> m_trailing;
    bool m_drawsTopBorder;
};
