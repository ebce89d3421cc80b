#pragma once

// The query items that identify the program in update requests, in a fixed order; a missing value is
// written as the name alone.

#include <QList>
#include <QString>
#include <QUrlQuery>

#include <utility>

class KesUpdateCheckParams {
public:
    KesUpdateCheckParams() = delete;

    /// Name and value; a null value stands for "the name alone".
    static QList<std::pair<QString, QString>> queryItems();
    /// The leading numbers of a version text as major.minor.patch, missing ones 0 ("6.1.0-13-amd64" gives
    /// "6.1.0"); null without a leading number.
    static QString threePartVersion(const QString &version);
    /// The URL with the items appended after its own.
    static QUrl urlByAppendingQueryItems(const QUrl &url, const QList<std::pair<QString, QString>> &items);
};
