#pragma once

// The program's defaults store and its controller, made together on first use (from any thread).
//
// The store's name comes from the main bundle's information property list: "XVDefaultsSuiteName" when
// it is a non-empty string different from "CFBundleIdentifier", else the bundle identifier's own domain
// (com.harrowind.kestrix for the program itself).

#include "XVKit/XVDefaultsController.h"

#include "Platform/defaults/UserDefaults.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class XVDefaults {
public:
    XVDefaults() = delete;

    static platform::UserDefaults &defaults();
    static XVDefaultsController &defaultsController();

    /// The suite named by the information property list, or a null string when the store is the bundle
    /// identifier's own domain.
    static QString suiteNameForInfoDictionary(const QVariantMap &info);
    /// The name the store is opened under: the suite name, else the bundle identifier, else the program's
    /// own identifier.
    static QString storeNameForInfoDictionary(const QVariantMap &info);

    /// Replaces the store (and makes a new controller over it) for tests, so that they never touch the
    /// user's configuration folder. nullptr goes back to the real store on next use. References handed out
    /// earlier stay valid: replaced instances are kept until exit.
    static void setDefaultsForTesting(std::shared_ptr<platform::UserDefaults> defaults);
};
