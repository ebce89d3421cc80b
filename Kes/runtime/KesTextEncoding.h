#pragma once

// Text encodings named by IANA charset names, as HTTP answers declare them. Qt decodes UTF-8, UTF-16,
// UTF-32 and Latin-1 itself; every other charset iconv knows (windows-1252, Shift_JIS, GB2312, ...)
// goes through iconv.

#include <QByteArray>
#include <QString>

#include <optional>

class KesTextEncoding {
public:
    /// UTF-8.
    KesTextEncoding();

    /// The encoding of the charset name (without regard to case); UTF-8 for an empty or null name and
    /// for a name no decoder knows.
    static KesTextEncoding forCharset(const QString &charset);
    static KesTextEncoding utf8();
    static KesTextEncoding latin1();

    /// The canonical name ("UTF-8", "ISO-8859-1", or the name iconv accepted).
    QString name() const { return m_name; }
    /// The text, or nothing when the bytes are not valid in the encoding.
    std::optional<QString> decode(const QByteArray &data) const;

    bool operator==(const KesTextEncoding &other) const { return m_name == other.m_name; }

private:
    explicit KesTextEncoding(QString name, bool viaIconv);

    QString m_name;
    bool m_viaIconv = false;
};
