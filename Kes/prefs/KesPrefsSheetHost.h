#pragma once

// What a controller that presents settings sheets keeps: the sheets it has open, so that it can close
// them all when any settings controller is about to present one ("dismiss all"), innermost first, since a
// sheet may present a sheet of its own. Sheets are window-modal and opened with open(), never exec().

#include "Platform/notification/NotificationCenter.h"

#include <QList>
#include <QPointer>

class KesPrefsSheet;
class QWidget;

class KesPrefsSheetHost {
public:
    /// Posted (with the poster as object) before a settings controller presents a sheet.
    static QString dismissAllSheetsNotificationName();

    KesPrefsSheetHost() = default;
    KesPrefsSheetHost(const KesPrefsSheetHost &) = delete;
    KesPrefsSheetHost &operator=(const KesPrefsSheetHost &) = delete;

    /// Opens the sheet window-modal over the window and keeps it until it is dismissed.
    void presentSheet(KesPrefsSheet *sheet, QWidget *window);
    /// The open sheets, innermost first: the sheets a sheet presents come before it.
    QList<KesPrefsSheet *> presentedSheets() const;

    /// From now on, the notification from any sender closes this host's sheets.
    void observeDismissAllSheets();
    void stopObservingDismissAllSheets();
    /// Each presented sheet first closes its own sheets, then itself.
    void dismissPresentedSheets();
    /// Posts the notification; a host that observes it closes its own sheets too.
    void dismissAllPreferenceSheets();

private:
    QList<QPointer<KesPrefsSheet>> m_presented;
    platform::NotificationObservation m_observation;
};
