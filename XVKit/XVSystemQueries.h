#pragma once

// Small questions about the running program, other running applications and the machine, and the URL
// opener whose work the application can take over with a handler. Answers come from the installed
// workspace (Platform/workspace); nothing here keeps state except the URL handler.

#include <QIcon>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

/// The running program's identifier as the workspace reports it, else the main bundle's "CFBundleIdentifier".
QString XVOwnBundleIdentifier();
/// The identifier of the running application with this pid; null when none or it has none.
QString XVBundleIdentifierForPid(qint32 pid);
/// The name of the running application with this pid; null when none.
QString XVLocalizedNameForPid(qint32 pid);
/// A running application's name, else the installed one's, else the identifier ("?unknown" for null).
QString XVAppNameForBundleIdentifier(const QString &bundleIdentifier);
/// The installed application's icon; null when none is found.
QIcon XVAppIconForBundleIdentifier(const QString &bundleIdentifier);
/// The pid of the application that owns the menu bar (the frontmost one on X11); 0 when none.
qint32 XVMenuBarOwnerPid();
/// The frontmost application's pid; 0 when none.
qint32 XVFrontmostAppPid();
bool XVIsSelfFrontmost();
/// The machine's model name; "Unknown computer" when it cannot be read.
QString XVHardwareModel();
/// The running kernel's version as "major.minor.patch" (the patch number always present).
QString XVOSVersionString();
/// Formats a version triple as XVOSVersionString does.
QString XVFormatOSVersion(int major, int minor, int patch);
/// The leading integer of the main bundle's "CFBundleVersion"; an invalid QVariant when there is none.
QVariant XVBuildNumber();
/// "CFBundleShortVersionString" formatted with "%@" (a missing value reads "(null)").
QString XVShortVersionString();
/// True when a desktop entry exists for the identifier.
bool XVIsAppInstalled(const QString &bundleIdentifier);
/// Replaces the URL handler (an empty function removes it).
void XVSetOpenURLHandler(std::function<void(const QUrl &)> handler);
/// Opens the URL through the handler, else through the workspace; an empty URL does nothing.
void XVOpenURL(const QUrl &url);

/// Process ids carried in variants, as 32-bit signed integers.
QVariant XVNumberWithPid(qint32 pid);
qint32 XVPidValue(const QVariant &number);
