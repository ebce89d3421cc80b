#pragma once

// A vertical stack of settings rows, left aligned. Each row is a horizontal stack of leading, centre and
// trailing views, optionally with a small description under it. The space after an item is the stack's
// spacing unless the item was given its own (setCustomSpacing), so a description hugs its row.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

class KesPrefsStackView : public QWidget {
    Q_OBJECT
public:
    explicit KesPrefsStackView(QWidget *parent = nullptr);

    /// The default space between items: innerMargin.
    int spacing() const { return m_spacing; }
    /// Adds the view below the others, as wide as the stack.
    void addArrangedWidget(QWidget *view);
    /// The space after the view, in place of the stack's spacing.
    void setCustomSpacing(int spacing, QWidget *afterView);
    int customSpacingAfter(QWidget *view) const;

    /// A new row (a widget holding a horizontal stack) of the views in their groups' order, the centre
    /// group centred and the trailing group at the end; with a description, the description follows it
    /// tightMargin - 1 below and spacingAfter follows the description.
    QWidget *addRow(const QList<QWidget *> &leadingViews, const QList<QWidget *> &centerViews,
                    const QList<QWidget *> &trailingViews, int spacingAfter, const QString &description = {});
    /// The same with the stack's spacing after it.
    QWidget *addRow(const QList<QWidget *> &leadingViews, const QString &description = {});

private:
    void rebuildSpacing();

    QVBoxLayout *m_layout;
    int m_spacing;
    struct Arranged {
        QPointer<QWidget> view;
        int spacingAfter; // < 0: the stack's spacing
    };

    QList<Arranged> m_views;
};
