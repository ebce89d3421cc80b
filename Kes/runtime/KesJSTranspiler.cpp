#include "Kes/runtime/KesJSTranspiler.h"

#include "XVKit/XVDigest.h"

KesJSTranspiler &KesJSTranspiler::shared()
{
    static auto *transpiler = new KesJSTranspiler(); // used until exit, by every queue
    return *transpiler;
}

void KesJSTranspiler::setCompiler(Compiler compiler)
{
    std::lock_guard lock(m_mutex);
    m_compiler = std::move(compiler);
}

KesJSTranspiler::Compiler KesJSTranspiler::compiler() const
{
    std::lock_guard lock(m_mutex);
    return m_compiler;
}

QString KesJSTranspiler::cached(const QByteArray &key)
{
    std::lock_guard lock(m_mutex);
    return m_entries.value(key);
}

void KesJSTranspiler::remember(const QByteArray &key, const QString &text)
{
    std::lock_guard lock(m_mutex);
    if (m_units + text.size() > kMemoryCacheLimitUnits) {
        m_entries.clear();
        m_units = 0;
    }
    m_entries.insert(key, text);
    m_units += text.size();
}

QString KesJSTranspiler::transpile(const QString &text, bool typescript, QString &detail)
{
    const QByteArray key =
        XVSHA256((typescript ? QByteArrayLiteral("ts\n") : QByteArrayLiteral("js\n")) + text.toUtf8());
    QString output = cached(key);
    if (!output.isNull())
        return output;
    const Compiler installed = compiler();
    if (!installed.transpile) {
        detail = QStringLiteral("no compiler is installed");
        return QString();
    }
    QString failure;
    output = installed.transpile(text, typescript, failure);
    if (!output.isNull()) {
        remember(key, output);
        return output;
    }
    const QString diagnosis = installed.diagnose ? installed.diagnose(text, typescript) : QString();
    detail = diagnosis.isEmpty() ? failure : diagnosis;
    return QString();
}

QString KesJSTranspiler::diagnose(const QString &text, bool typescript)
{
    const Compiler installed = compiler();
    return installed.diagnose ? installed.diagnose(text, typescript) : QString();
}
