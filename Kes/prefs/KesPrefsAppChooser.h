#pragma once

// The list of installed applications the app rules sheet offers under "Other…": one row per desktop entry
// a user may pick (name and icon; hidden and NoDisplay entries left out), sorted by name, several rows
// selectable. It opens window-modal and answers through its completion, never through a nested loop.

#include "Platform/workspace/Workspace.h"

#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QPushButton;

class KesPrefsAppChooser : public QDialog {
    Q_OBJECT
public:
    /// Called once with the identifiers of the chosen applications when the user presses "Select".
    using Completion = std::function<void(const QStringList &bundleIdentifiers)>;

    /// The applications to list; the installed workspace's when none are given.
    explicit KesPrefsAppChooser(QWidget *parent = nullptr,
                                std::optional<QList<platform::InstalledApplication>> apps = std::nullopt);

    /// Opens window-modal over the parent's window; the completion runs only for "Select".
    void openWithCompletion(Completion completion);

    QListWidget *listView() const { return m_list; }
    QPushButton *selectButton() const { return m_select; }
    /// The identifiers of the listed applications, in the order shown.
    QStringList listedBundleIdentifiers() const;

private:
    void selectChosen();

    QPointer<QListWidget> m_list;
    QPointer<QPushButton> m_select;
    Completion m_completion;
};
