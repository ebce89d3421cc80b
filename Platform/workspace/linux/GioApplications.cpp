/*
 * Launches an application by its desktop-file id with one URL, and looks up which application
 * handles a scheme. Both functions deal in ids without the ".desktop" suffix: one appends it
 * before asking GIO, the other strips it from GIO's answer. Failures come back as false with a
 * message, or as an empty string.
 */
#include "Platform/workspace/linux/GioApplications.h"

// GLib names a struct member "signals", which Qt's keywords would turn into an access specifier.
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace platform {

namespace {

QString idWithoutSuffix(const char *id)
{
    QString text = QString::fromUtf8(id ? id : "");
    // "firefox.desktop" gives "firefox"; the suffix is 8 characters long. An id without it passes
    // unchanged, and null becomes an empty string.
    if (text.endsWith(QLatin1String(".desktop")))
        text.chop(8);
    return text;
}

} // namespace

bool gioOpenUrlWithApplication(const QUrl &url, const QString &bundleIdentifier, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!url.isValid() || url.isRelative())
        return fail(QStringLiteral("The URL is not valid"));
    if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(QLatin1Char('/')))
        return fail(QStringLiteral("No application to open the URL with"));
    const QByteArray desktopId = (bundleIdentifier + QStringLiteral(".desktop")).toUtf8();
    GDesktopAppInfo *info = g_desktop_app_info_new(desktopId.constData());
    if (!info)
        return fail(QStringLiteral("No app with bundle identifier '%1'").arg(bundleIdentifier));
    // The list below borrows this buffer's pointer, so the array has to outlive the launch;
    // g_list_free releases the list nodes and not the text.
    const QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
    GList *uris = g_list_append(nullptr, const_cast<char *>(uri.constData()));
    GError *gerror = nullptr;
    const gboolean ok = g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &gerror);
    g_list_free(uris);
    g_object_unref(info);
    if (!ok) {
        const QString message = QString::fromUtf8(gerror ? gerror->message : "The application did not start");
        if (gerror)
            g_error_free(gerror);
        return fail(message);
    }
    return true;
}

QString gioDefaultApplicationForScheme(const QString &scheme)
{
    if (scheme.isEmpty())
        return {};
    const QByteArray name = scheme.toUtf8();
    GAppInfo *info = g_app_info_get_default_for_uri_scheme(name.constData());
    if (!info)
        return {};
    // The id belongs to info, so it is copied into a QString before the reference is dropped.
    const QString id = idWithoutSuffix(g_app_info_get_id(info));
    g_object_unref(info);
    return id;
}

} // namespace platform
