#pragma once

// Symbol images by name. The bundled icon set (resources "symbols/f7.json", Iconify JSON) stands in for
// system symbols: a dotted symbol name is looked up through the committed alias table
// ("symbols/aliases.json") and otherwise with its dots as dashes. The program's own names are SVG files in
// "symbols/own". Images are 256 by 256 black artwork on transparency, aspect-fitted and centred.

#include <QHash>
#include <QImage>
#include <QString>

class KesSymbols {
public:
    KesSymbols() = delete;

    static constexpr int kSymbolSize = 256;

    /// The symbol, else its fallback, else the placeholder; never null.
    static QImage imageNamed(const QString &name);
    /// The same; the image is artwork meant to be tinted by whoever shows it.
    static QImage templateImageNamed(const QString &name);
    /// The bundled set's symbol of the name, null when it has none.
    static QImage systemImageNamed(const QString &name);
    /// The program's own symbol of the name, null when there is none.
    static QImage ownImageNamed(const QString &name);
    static const QHash<QString, QString> &fallbackSymbolNames();
    static QString fallbackNameForSymbolName(const QString &name);
    static QImage fallbackImageNamed(const QString &name);
    static QString placeholderSymbolName();
    static QImage placeholderImage();

private:
    static QImage renderSystemImageNamed(const QString &name);
};
