// Feeds arbitrary bytes as a suite's settings file and loads it as the program does at start. A file that
// loads must stay where it was, untouched, and what it held must save and load again (else every later
// change of the settings would be lost); a file that loads as nothing is kept aside byte for byte under a
// ".damaged-" name and the original name is free. A broken rule aborts, so the fuzzer reports it.

#include "Platform/defaults/linux/PlistFileDefaultsPersistence.h"
#include "Platform/syslog/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Names the broken rule before aborting, so that a crash report says which one.
#define require(condition) requireAt((condition), #condition)

void requireAt(bool condition, const char *rule)
{
    if (!condition) {
        std::fprintf(stderr, "broken rule: %s\n", rule);
        std::abort();
    }
}

class SilentLog final : public platform::SystemLog {
public:
    void write(const QString &) override {}
};

// Equal values, NaN equal to NaN (a real the file may hold).
bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case QMetaType::QVariantList: {
        const QVariantList l = a.toList(), m = b.toList();
        if (l.size() != m.size())
            return false;
        for (qsizetype i = 0; i < l.size(); ++i)
            if (!same(l.at(i), m.at(i)))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap l = a.toMap(), m = b.toMap();
        if (l.keys() != m.keys())
            return false;
        for (auto it = l.constBegin(); it != l.constEnd(); ++it)
            if (!same(it.value(), m.value(it.key())))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    require(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool logInstalled = [] {
        platform::SystemLog::setShared(std::make_shared<SilentLog>());
        return true;
    }();
    (void)logInstalled;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QTemporaryDir directory;
    require(directory.isValid());
    platform::PlistFileDefaultsPersistence persistence(QStringLiteral("com.example.suite"), directory.path());
    {
        QFile file(persistence.filePath());
        require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    const QVariantMap loaded = persistence.load();
    const QStringList aside =
        QDir(directory.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files | QDir::Hidden);
    if (QFile::exists(persistence.filePath())) {
        // Kept: it was a dictionary, and it is left as it was.
        require(aside.isEmpty());
        require(readAll(persistence.filePath()) == bytes);
        KesErrorPtr error;
        const bool saved = persistence.save(loaded, &error);
        if (!saved && error)
            std::fprintf(stderr, "%s\n", qPrintable(error->localizedDescription()));
        require(saved);
        const QVariantMap again = persistence.load();
        require(again.keys() == loaded.keys());
        // Saving is stable from then on (the first save may round dates to the second).
        require(persistence.save(again, &error));
        require(same(persistence.load(), again));
    } else {
        require(loaded.isEmpty());
        require(aside.size() == 1);
        require(readAll(directory.path() + QLatin1Char('/') + aside.first()) == bytes);
    }
    return 0;
}
