#include "Kes/crashes/KesCrashRecord.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

namespace {

struct Module {
    quint64 base = 0;
    quint64 size = 0;
    QString buildId;
    QString path;
};

QList<Module> parseModules(const QByteArray &lines)
{
    QList<Module> modules;
    for (const QByteArray &line : lines.split('\n')) {
        if (!line.startsWith("module "))
            continue;
        const QList<QByteArray> parts = line.mid(7).split(' ');
        if (parts.size() < 4)
            continue;
        Module module;
        bool baseOk = false;
        bool sizeOk = false;
        module.base = parts.at(0).mid(2).toULongLong(&baseOk, 16);
        module.size = parts.at(1).mid(2).toULongLong(&sizeOk, 16);
        if (!baseOk || !sizeOk)
            continue;
        module.buildId = parts.at(2) == "-" ? QString() : QString::fromLatin1(parts.at(2));
        module.path = QString::fromUtf8(line.mid(7).split(' ').mid(3).join(' '));
        modules.append(module);
    }
    return modules;
}

} // namespace

QJsonArray KesCrashRecord::framesForAddresses(const QList<quint64> &addresses, const QByteArray &moduleLines)
{
    const QList<Module> modules = parseModules(moduleLines);
    QJsonArray frames;
    for (const quint64 address : addresses) {
        QJsonObject frame{{QStringLiteral("address"), static_cast<qint64>(address)},
                          {QStringLiteral("sampleCount"), 1}};
        for (const Module &module : modules) {
            if (address >= module.base && address - module.base < module.size) {
                frame.insert(QStringLiteral("binaryName"), QFileInfo(module.path).fileName());
                frame.insert(QStringLiteral("binaryPath"), module.path);
                if (!module.buildId.isEmpty())
                    frame.insert(QStringLiteral("binaryUUID"), module.buildId);
                frame.insert(QStringLiteral("offsetIntoBinaryTextSegment"),
                             static_cast<qint64>(address - module.base));
                break;
            }
        }
        frames.append(frame);
    }
    return frames;
}

QJsonArray KesCrashRecord::rootFrames(const QJsonArray &frames)
{
    QJsonObject nested;
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        QJsonObject frame = frames.at(i).toObject();
        if (!nested.isEmpty())
            frame.insert(QStringLiteral("subFrames"), QJsonArray{nested});
        nested = frame;
    }
    return nested.isEmpty() ? QJsonArray() : QJsonArray{nested};
}

std::optional<QJsonObject> KesCrashRecord::payloadFromRecord(const QByteArray &record,
                                                             const QString &bundleIdentifier,
                                                             const QString &osVersion)
{
    std::optional<int> signal;
    qint64 code = 0;
    qint64 time = 0;
    QString build;
    QString version;
    QList<quint64> addresses;
    for (const QByteArray &line : record.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        bool ok = false;
        if (key == "signal") {
            const int number = value.toInt(&ok);
            if (ok && !signal)
                signal = number;
        } else if (key == "code") {
            code = value.toLongLong(&ok);
        } else if (key == "time") {
            time = value.toLongLong(&ok);
        } else if (key == "frame") {
            const quint64 address = value.mid(2).toULongLong(&ok, 16);
            if (ok && addresses.size() < 512)
                addresses.append(address);
        } else if (key == "build") {
            build = QString::fromUtf8(value);
        } else if (key == "version") {
            version = QString::fromUtf8(value);
        }
    }
    if (!signal)
        return std::nullopt;
    const QDateTime when =
        time > 0 ? QDateTime::fromSecsSinceEpoch(time, Qt::UTC) : QDateTime::currentDateTimeUtc();
    const QString stamp = when.toString(Qt::ISODate);
    const QJsonObject metadata{{QStringLiteral("appBuildVersion"), build},
                               {QStringLiteral("appVersion"), version},
                               {QStringLiteral("bundleIdentifier"), bundleIdentifier},
                               {QStringLiteral("signal"), *signal},
                               {QStringLiteral("exceptionCode"), code},
                               {QStringLiteral("osVersion"), osVersion},
                               {QStringLiteral("platformArchitecture"), QSysInfo::currentCpuArchitecture()}};
    const QJsonObject stack{
        {QStringLiteral("threadAttributed"), true},
        {QStringLiteral("callStackRootFrames"), rootFrames(framesForAddresses(addresses, record))}};
    const QJsonObject tree{{QStringLiteral("callStackPerThread"), true},
                           {QStringLiteral("callStacks"), QJsonArray{stack}}};
    const QJsonObject diagnostic{{QStringLiteral("version"), QStringLiteral("1.0.0")},
                                 {QStringLiteral("diagnosticMetaData"), metadata},
                                 {QStringLiteral("callStackTree"), tree}};
    return QJsonObject{{QStringLiteral("timeStampBegin"), stamp},
                       {QStringLiteral("timeStampEnd"), stamp},
                       {QStringLiteral("crashDiagnostics"), QJsonArray{diagnostic}}};
}
