#pragma once

// The button of one instance row of the extension info sheet: the action it stands for.

#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <QToolButton>

class KesPrefsProviderInfoActionButton : public QToolButton {
    Q_OBJECT
public:
    explicit KesPrefsProviderInfoActionButton(QWidget *parent = nullptr) : QToolButton(parent) {}

    const KesPrefsItemInfoPtr &itemInfo() const { return m_itemInfo; }
    void setItemInfo(KesPrefsItemInfoPtr item) { m_itemInfo = std::move(item); }

private:
    KesPrefsItemInfoPtr m_itemInfo;
};
