#pragma once

// The icon kind table: in search order, the prefixes each kind answers for and how to make one.

#include "Kes/popup/KesIcon.h"

#include <QList>
#include <QStringList>

#include <functional>

struct KesIconKind {
    /// Read on every lookup (a kind may answer a prefix only while a setting is on).
    std::function<QStringList()> prefixes;
    std::function<KesIcon::Ptr()> make;
};

class KesIconKinds {
public:
    KesIconKinds() = delete;

    static const QList<KesIconKind> &table();
};
