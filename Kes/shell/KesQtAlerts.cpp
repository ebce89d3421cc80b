#include "Kes/shell/KesQtAlerts.h"

#include <QMessageBox>
#include <QPushButton>

void KesQtAlerts::showAlert(const QString &message, const QString &informativeText)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Kestrix"));
    box.setText(message);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool KesQtAlerts::confirm(const QString &message, const QString &informativeText,
                          const QString &confirmButtonTitle)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Kestrix"));
    box.setText(message);
    box.setInformativeText(informativeText);
    QPushButton *confirmButton = box.addButton(confirmButtonTitle, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == confirmButton;
}

bool KesQtAlerts::confirm(const QString &message, const QString &informativeText,
                          const QString &confirmButtonTitle, const QString &cancelButtonTitle)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Kestrix"));
    box.setText(message);
    box.setInformativeText(informativeText);
    QPushButton *cancelButton = box.addButton(cancelButtonTitle, QMessageBox::RejectRole);
    QPushButton *confirmButton = box.addButton(confirmButtonTitle, QMessageBox::AcceptRole);
    box.setDefaultButton(cancelButton);
    box.setEscapeButton(cancelButton);
    box.exec();
    return box.clickedButton() == confirmButton;
}
