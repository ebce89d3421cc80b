// Kestrix: a status-bar utility that offers actions for the text the user selects.

#include "Kes/shell/KesAppInfo.h"
#include "Kes/shell/KesConfig.h"
#include "Kes/shell/KesTweaks.h"
#include "XVKit/HVFolders.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVDefaults.h"

#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/dispatch/linux/QtMainThreadExecutor.h"
#include "Platform/plist/PropertyList.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

// Hidden options for diagnosis and the end-to-end tests; each prints an XML property list and exits.
// --print-config [SECTION...]: the merged configuration's sections (by default the shipped ones).
// --print-defaults KEY...: what the defaults store gives for the keys, registered defaults included.
int printDiagnosis(const QStringList &arguments)
{
    const QString option = arguments.value(1);
    QStringList names = arguments.mid(2);
    QVariantMap printed;
    if (option == QLatin1String("--print-config")) {
        if (names.isEmpty())
            names = {QStringLiteral("Constants"), QStringLiteral("KeyCombos"), QStringLiteral("Macros"),
                     QStringLiteral("Policy"), QStringLiteral("Cursors")};
        const QVariantMap config = XVCurrentConfig();
        for (const QString &name : names) {
            if (config.contains(name))
                printed.insert(name, config.value(name));
        }
    } else {
        for (const QString &name : names) {
            const QVariant value = XVDefaults::defaults().objectForKey(name);
            if (value.isValid())
                printed.insert(name, value);
        }
    }
    const QByteArray data = platform::PropertyList::toData(printed, platform::PropertyList::Format::Xml);
    std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), stdout);
    return data.isEmpty() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A status-bar program has no main window: closing the last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Kestrix"));
    platform::setMainThreadExecutor(std::make_shared<platform::QtMainThreadExecutor>());

    // The advanced settings' defaults come before anything reads a setting; opening the defaults store
    // here also makes a broken settings file show up at start, not on first use.
    KesTweaks::registerDefaults();

    KesAppInfo::registerProviderClass();
    HVFolders::appSupportSubDirWithPathComponents({});
    HVFolders::cachesSubDirWithPathComponents({});
    KesConfig::initialize();

    const QStringList arguments = QApplication::arguments();
    const QString option = arguments.value(1);
    if (option == QLatin1String("--print-config") || option == QLatin1String("--print-defaults")) {
        const int status = printDiagnosis(arguments);
        XVDefaults::defaults().synchronize();
        return status;
    }

    const int status = QApplication::exec();
    XVDefaults::defaults().synchronize();
    return status;
}
