#pragma once

// KesAlerts through QMessageBox.

#include "Kes/shell/KesAlerts.h"

class KesQtAlerts : public KesAlerts {
public:
    void showAlert(const QString &message, const QString &informativeText) override;
    bool confirm(const QString &message, const QString &informativeText,
                 const QString &confirmButtonTitle) override;
    bool confirm(const QString &message, const QString &informativeText, const QString &confirmButtonTitle,
                 const QString &cancelButtonTitle) override;
};
