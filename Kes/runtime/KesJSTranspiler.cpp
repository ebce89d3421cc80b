/*
 * Compiles module text to plain script through an installed compiler and keeps the output in
 * memory and in a cache folder. transpile asks memory first, then the folder, and runs the
 * compiler last, storing what it yields in both. Throughout, a null string means no result, while
 * an empty one that is not null is valid output. One mutex guards the state and is released during
 * file access and compiler runs.
 */
#include "Kes/runtime/KesJSTranspiler.h"

#include "XVKit/XVDigest.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

Q_LOGGING_CATEGORY(logTranspiler, "kestrix.transpiler", QtWarningMsg)

// The bundle the program's own modules ask the loader for as "typescript".
const QString kCompilerModulePath = QStringLiteral("typescript.js");

} // namespace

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

void KesJSTranspiler::setCacheFolder(const QString &folder)
{
    std::lock_guard lock(m_mutex);
    m_cacheFolder = folder;
}

int KesJSTranspiler::compilerRuns() const
{
    std::lock_guard lock(m_mutex);
    return m_compilerRuns;
}

void KesJSTranspiler::noteBuiltInModuleEvaluation(const QString &modulePath)
{
    if (modulePath != kCompilerModulePath)
        return;
    int loads = 0;
    {
        std::lock_guard lock(m_mutex);
        loads = ++m_compilerLoads;
    }
    qCDebug(logTranspiler, "Loading the TypeScript compiler (load %d)", loads);
}

int KesJSTranspiler::compilerLoads() const
{
    std::lock_guard lock(m_mutex);
    return m_compilerLoads;
}

void KesJSTranspiler::forgetMemoryCache()
{
    std::lock_guard lock(m_mutex);
    // Cache files stay, so the next transpile may still be served from the folder.
    m_entries.clear();
    m_units = 0;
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
    // The whole cache is dropped, not the oldest entries. With a limit of 100, 70 units held and
    // 40 arriving, only the new 40 remain.
    if (m_units + text.size() > kMemoryCacheLimitUnits) {
        m_entries.clear();
        m_units = 0;
    }
    m_entries.insert(key, text);
    m_units += text.size();
}

// Takes the mutex, so callers must not hold it. Without a compiler version the folder is not used,
// since keys could not tell compilers apart.
QString KesJSTranspiler::cacheFile(const QByteArray &key) const
{
    std::lock_guard lock(m_mutex);
    if (m_cacheFolder.isEmpty() || m_compiler.version.isEmpty())
        return QString();
    return m_cacheFolder + QLatin1Char('/') + QString::fromLatin1(key.toHex()) + QStringLiteral(".js");
}

QString KesJSTranspiler::readCacheFile(const QByteArray &key) const
{
    const QString path = cacheFile(key);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    // A damaged entry is compiled again (and rewritten) rather than run.
    if (decoder.hasError() || file.error() != QFileDevice::NoError)
        return QString();
    // An empty file is a valid entry and must not come back null, which would read as a miss.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

void KesJSTranspiler::writeCacheFile(const QByteArray &key, const QString &text) const
{
    const QString path = cacheFile(key);
    if (path.isEmpty())
        return;
    // Written whole or not at all, so a reader never sees half an entry.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // Without commit, QSaveFile discards what was written; a failed write only costs another
    // compilation later.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

QString KesJSTranspiler::transpile(const QString &text, bool typescript, QString &detail)
{
    // A copy, so a concurrent setCompiler cannot mix one compiler's version with another's
    // functions.
    const Compiler installed = compiler();
    // Version and language are part of the key: a new compiler version misses old entries, and the
    // same text as ts and as js is stored apart.
    const QByteArray key =
        XVSHA256(installed.version.toUtf8() + '\n' +
                 (typescript ? QByteArrayLiteral("ts\n") : QByteArrayLiteral("js\n")) + text.toUtf8());
    QString output = cached(key);
    if (!output.isNull())
        return output;
    output = readCacheFile(key);
    if (!output.isNull()) {
        remember(key, output);
        return output;
    }
    // Tested after both caches, so known text is served even without a compiler.
    if (!installed.transpile) {
        detail = QStringLiteral("no compiler is installed");
        return QString();
    }
    QString failure;
    output = installed.transpile(text, typescript, failure);
    {
        std::lock_guard lock(m_mutex);
        ++m_compilerRuns;
    }
    if (!output.isNull()) {
        remember(key, output);
        writeCacheFile(key, output);
        return output;
    }
    // Failures are not cached. The diagnosis is a separate pass made only now, and the compiler's
    // own message stands in when it finds nothing.
    const QString diagnosis = installed.diagnose ? installed.diagnose(text, typescript) : QString();
    detail = diagnosis.isEmpty() ? failure : diagnosis;
    return QString();
}

QString KesJSTranspiler::diagnose(const QString &text, bool typescript)
{
    const Compiler installed = compiler();
    return installed.diagnose ? installed.diagnose(text, typescript) : QString();
}
