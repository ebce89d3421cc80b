/*
 * Opened sheets are kept as guarded pointers, and visibility, not membership in the list, decides
 * whether one counts as open. Listing recurses through the host of each visible sheet, which puts
 * nested sheets before the sheet that opened them, and dismissal walks that order. The shared
 * notification leads to the same dismissal in hosts that observe it.
 */
#include "Kes/prefs/KesPrefsSheetHost.h"

#include "Kes/prefs/KesPrefsSheet.h"

QString KesPrefsSheetHost::dismissAllSheetsNotificationName()
{
    return QStringLiteral("KesPrefsDismissAllSheetsNotification");
}

void KesPrefsSheetHost::presentSheet(KesPrefsSheet *sheet, QWidget *window)
{
    if (!sheet)
        return;
    // Reparenting without passing the flags would clear them and embed the dialog in the window as
    // a plain child.
    if (window && sheet->parentWidget() != window)
        sheet->setParent(window, sheet->windowFlags());
    sheet->setWindowModality(Qt::WindowModal);
    m_presented.removeAll(nullptr);
    if (!m_presented.contains(sheet))
        m_presented.append(sheet);
    sheet->open();
}

QList<KesPrefsSheet *> KesPrefsSheetHost::presentedSheets() const
{
    QList<KesPrefsSheet *> open;
    for (const QPointer<KesPrefsSheet> &sheet : m_presented) {
        if (sheet && sheet->isVisible()) {
            // If sheet A presents B and B presents C, the result is C, B, A.
            open.append(sheet->sheetHost().presentedSheets());
            open.append(sheet);
        }
    }
    return open;
}

void KesPrefsSheetHost::observeDismissAllSheets()
{
    m_observation = platform::NotificationObservation(
        dismissAllSheetsNotificationName(), nullptr,
        [this](const platform::Notification &) { dismissPresentedSheets(); });
}

void KesPrefsSheetHost::stopObservingDismissAllSheets()
{
    m_observation.reset();
}

void KesPrefsSheetHost::dismissPresentedSheets()
{
    QList<QPointer<KesPrefsSheet>> sheets;
    for (KesPrefsSheet *sheet : presentedSheets())
        sheets.append(sheet);
    // A dismissal may close or delete others (an on-close block runs later, but a subclass may not wait).
    for (const QPointer<KesPrefsSheet> &sheet : sheets) {
        if (sheet && sheet->isVisible())
            sheet->dismissController();
    }
    m_presented.removeAll(nullptr);
}

void KesPrefsSheetHost::dismissAllPreferenceSheets()
{
    platform::NotificationCenter::defaultCenter().post(dismissAllSheetsNotificationName(), this);
}
