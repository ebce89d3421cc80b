/*
 * Views go in as guarded pointers and come out through a filter that leaves out those destroyed in
 * the meantime. A section therefore never owns or deletes a widget, and it may outlive the ones it
 * was given. Each getter call builds a new list, so two calls can differ if a view was deleted
 * between them.
 */
#include "Kes/prefs/KesPrefsSheetContentSection.h"

namespace {

QList<QPointer<QWidget>> guarded(const QList<QWidget *> &views)
{
    QList<QPointer<QWidget>> result;
    for (QWidget *view : views)
        result.append(view);
    return result;
}

QList<QWidget *> living(const QList<QPointer<QWidget>> &views)
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &view : views) {
        // The pointer reads null once its widget is destroyed, so three views with the second
        // deleted come back as two, in their old order.
        if (view)
            result.append(view);
    }
    return result;
}

} // namespace

KesPrefsSheetContentSection::KesPrefsSheetContentSection(const QList<QWidget *> &leadingContentViews,
                                                         const QList<KesPrefsOptionPtr> &options,
                                                         const QList<QWidget *> &trailingContentViews,
                                                         bool drawsTopBorder)
    : m_leading(guarded(leadingContentViews)), m_options(options), m_trailing(guarded(trailingContentViews)),
      m_drawsTopBorder(drawsTopBorder)
{}

KesPrefsSheetContentSection KesPrefsSheetContentSection::withOptions(const QList<KesPrefsOptionPtr> &options,
                                                                     const QList<QWidget *> &contentViews,
                                                                     bool drawsTopBorder)
{
    return KesPrefsSheetContentSection({}, options, contentViews, drawsTopBorder);
}

QList<QWidget *> KesPrefsSheetContentSection::leadingContentViews() const
{
    return living(m_leading);
}

QList<QWidget *> KesPrefsSheetContentSection::trailingContentViews() const
{
    return living(m_trailing);
}
