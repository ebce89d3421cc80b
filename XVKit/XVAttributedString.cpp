#include "XVKit/XVAttributedString.h"

XVAttributedString::XVAttributedString(const QString &text, const QTextCharFormat &format)
{
    append(text, format);
}

QString XVAttributedString::string() const
{
    QString text;
    text.reserve(m_length);
    for (const Run &run : m_runs)
        text += run.text;
    return text;
}

void XVAttributedString::append(const QString &text, const QTextCharFormat &format)
{
    if (text.isEmpty())
        return;
    if (!m_runs.isEmpty() && m_runs.last().format == format)
        m_runs.last().text += text;
    else
        m_runs.append(Run{text, format});
    m_length += text.size();
}

void XVAttributedString::append(const XVAttributedString &other)
{
    for (const Run &run : other.m_runs)
        append(run.text, run.format);
}

QTextCharFormat XVAttributedString::formatAt(qsizetype index) const
{
    if (index < 0)
        return QTextCharFormat();
    for (const Run &run : m_runs) {
        if (index < run.text.size())
            return run.format;
        index -= run.text.size();
    }
    return QTextCharFormat();
}
