#include "Kes/extensions/KesConfigText.h"

#include <QStringDecoder>

QString KesDecodeConfigText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QLatin1String("");
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes))
        encoding = *marked;
    QStringDecoder decoder(encoding);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return QString();
    // A leading byte-order mark that the decoder kept is not part of the text.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text.isNull() ? QLatin1String("") : text;
}
