#pragma once

// A pane that says plainly what is coming in its place. The Actions one also lists the layout's
// top-level items under a filter field, so the window's Ctrl+F and the Actions pane's vertical resizing
// have something to act on.

#include "Kes/prefs/KesPrefsPane.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QString>

class QSortFilterProxyModel;
class QStandardItemModel;

class KesPrefsPlaceholderPane : public KesPrefsPane {
public:
    /// withActionsList: the filter field and the list of the layout's items, read through the services.
    KesPrefsPlaceholderPane(KesPrefsServices &services, const QString &title, const QString &message,
                            bool withActionsList);
    ~KesPrefsPlaceholderPane() override;

    static KesPrefsPaneFactory generalFactory();
    static KesPrefsPaneFactory actionsFactory();
    static KesPrefsPaneFactory appFactory();

    QWidget *view() override { return m_view; }
    void focusActionsList() override;
    void focusFilterField() override;
    void reloadActionsFromLayout() override;
    void refreshActionsAfterRemoteImport() override { reloadActionsFromLayout(); }

    QLineEdit *filterField() const { return m_filter; }
    QListView *actionsList() const { return m_list; }

private:
    KesPrefsServices &m_services;
    QPointer<QWidget> m_view;
    QPointer<QLineEdit> m_filter;
    QPointer<QListView> m_list;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
};
