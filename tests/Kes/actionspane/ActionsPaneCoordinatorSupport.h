#pragma once

// The Actions pane over the real actions coordinator and a temporary layout store: settings services
// that answer from the coordinator, a layout seeded row by row, and text forms of what the user sees in
// the outline (rows, open folders, the selection, the scroll offset).
//
//   Item folder = addFolder("F1", "1000");
//   addAction("A1", kCopy, "1000", folder);
//   save();
//   auto pane = makePane();

#include "../layout/KesFakeProviders.h"
#include "../layout/KesLayoutEditTestSupport.h"

#include "Kes/actionspane/KesActionsOutlineView.h"
#include "Kes/actionspane/KesPrefsActionsViewController.h"
#include "Kes/actionspane/KesPrefsLayoutOutlineModel.h"
#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/shell/KesPrefsServices.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QUndoStack>

namespace kestest {

inline const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");
inline const QString kSearch = QStringLiteral("app.kestrix.builtin.search");
inline const QString kSpell = QStringLiteral("app.kestrix.builtin.spell");

class CoordinatorPrefsServices : public KesPrefsServices {
public:
    explicit CoordinatorPrefsServices(std::shared_ptr<KesActionsCoordinator> coordinator)
        : coordinator(std::move(coordinator))
    {}

    QString prefsAccessibilityInfoText() const override { return QString(); }
    QString prefsAccessibilityInfoSymbol() const override { return QString(); }
    QAction *prefsDebugConsoleMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsDeveloperSettingsMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsIconPickerMenuItem(QObject *parent) override { return new QAction(parent); }
    QAction *prefsQuitMenuItem(QObject *parent) override { return new QAction(parent); }
    void prefsOpenSoftwareUpdate() override {}
    std::shared_ptr<const KesLayoutSnapshot> prefsLayoutSnapshot() const override
    {
        return coordinator->layoutSnapshot();
    }
    QList<KesActionProviderPtr> prefsActionProviders() const override { return coordinator->allProviders(); }
    KesActionProviderPtr prefsActionProviderWithIdentifier(const QString &identifier) const override
    {
        return coordinator->providerWithIdentifier(identifier);
    }
    /// As the application delegate applies them: trashed rows older than the horizon stay trashed.
    KesLayoutEditResultPtr prefsApplyLayoutEdit(const KesLayoutEditConstPtr &edit,
                                                KesErrorPtr *error) override
    {
        ++appliedEdits;
        const QDateTime cutoff =
            QDateTime::currentDateTimeUtc().addMSecs(-qint64(prefsCleanupHorizonSeconds() * 1000));
        return coordinator->applyLayoutEdit(edit, cutoff, error);
    }
    KesResolvedActionItemPtr prefsResolvedActionItemWithLayoutItemIdentifier(const QString &) const override
    {
        return nullptr;
    }
    std::shared_ptr<KesExtensionUpdating> prefsExtensionUpdater() const override { return nullptr; }
    bool prefsICloudSyncEnabled() const override { return false; }
    void prefsSetICloudSyncEnabled(bool) override {}
    std::optional<QString> prefsICloudUnavailableMessage() const override { return std::nullopt; }
    double prefsCleanupHorizonSeconds() const override { return horizonSeconds; }
    std::shared_ptr<KesUpdatesController> prefsUpdatesController() const override { return nullptr; }

    std::shared_ptr<KesActionsCoordinator> coordinator;
    /// Below 0 puts the cutoff in the future, so no trashed row can come back.
    double horizonSeconds = 2592000;
    int appliedEdits = 0;
};

class ActionsPaneStoreTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        m_registry = std::make_shared<FakeRegistry>(QList<KesActionProviderPtr>{
            std::make_shared<FakeProvider>(kCopy, "Copy"), std::make_shared<FakeProvider>(kSearch, "Search"),
            std::make_shared<FakeProvider>(kSpell, "Spell")});
        m_coordinator =
            std::make_shared<KesActionsCoordinator>(m_store, QList<KesActionProviderRegistryPtr>{m_registry});
        m_services = std::make_unique<CoordinatorPrefsServices>(m_coordinator);
        m_undoStack = std::make_unique<QUndoStack>();
        m_undoStack->setUndoLimit(50);
    }
    void TearDown() override
    {
        m_pane.reset();
        m_undoStack.reset();
        m_services.reset();
        m_coordinator.reset();
        KesLayoutStoreTest::TearDown();
    }

    /// The pane shown in a small window, so that its rows scroll.
    KesPrefsActionsViewController &makePane(QSize size = QSize(320, 180))
    {
        m_pane = KesPrefsActionsViewController::create(*m_services, m_undoStack.get());
        m_pane->view()->resize(size);
        m_pane->view()->show();
        return *m_pane;
    }

    QString snapshotText() const { return describe(*m_coordinator->layoutSnapshot()); }

    /// "A1 F1+{A2 A3*}": each row's identifier, "+" for an open folder, "*" for the selection, the
    /// children of a folder in braces; then " @" and the scroll offset when it is not 0.
    QString outlineText() const
    {
        QString text = rowsText(QModelIndex());
        if (const int scroll = m_pane->outlineView()->verticalScrollBar()->value())
            text += QStringLiteral(" @%1").arg(scroll);
        return text;
    }
    QString rowsText(const QModelIndex &parent) const
    {
        const KesPrefsLayoutOutlineModel *model = m_pane->outlineModel();
        QStringList parts;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            QString part = model->itemForIndex(index)->layoutItemIdentifier();
            if (m_pane->outlineView()->isExpanded(index))
                part += "+";
            if (m_pane->outlineView()->selectionModel()->isRowSelected(row, parent))
                part += "*";
            if (model->rowCount(index) > 0)
                part += "{" + rowsText(index) + "}";
            parts.append(part);
        }
        return parts.join(" ");
    }
    void select(const QString &identifier)
    {
        m_pane->selectLayoutItemIfVisible(m_pane->itemWithLayoutItemIdentifier(identifier));
    }
    void expand(const QString &identifier)
    {
        m_pane->outlineView()->expand(m_pane->outlineModel()->indexForIdentifier(identifier));
    }
    /// Applies an edit through the pane and updates the outline as the pane's commands do.
    KesLayoutEditResultPtr edit(const KesLayoutEditPtr &edit)
    {
        KesErrorPtr error;
        KesLayoutEditResultPtr result = m_pane->applyLayoutEdit(edit, &error);
        EXPECT_TRUE(result) << errorText(error) << " for " << edit->debugDescription().toStdString();
        if (result)
            m_pane->applyAnimatedUpdateToSnapshot(result->snapshot());
        return result;
    }

    std::shared_ptr<FakeRegistry> m_registry;
    std::shared_ptr<KesActionsCoordinator> m_coordinator;
    std::unique_ptr<CoordinatorPrefsServices> m_services;
    std::unique_ptr<QUndoStack> m_undoStack;
    std::shared_ptr<KesPrefsActionsViewController> m_pane;
};

} // namespace kestest
