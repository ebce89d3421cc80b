#pragma once

// Turns a package's ".ts" files, and ".js" files written with module syntax, into plain script for the
// module wrapper, with the program's compiler (the built-in "_utils" module, which loads TypeScript).
// Transpiling is the slow part of loading a script, and the same files are loaded again and again: output
// is kept in memory for the life of the process and, when a cache folder and the compiler's version are
// known, on disk as "<digest>.js", the digest taken over the compiler's version, the kind and the text.
// So a second run of an unchanged file never loads the compiler; a new compiler starts afresh.
//
// Usage guide
// -----------
//   // Once, by the loader's entry points (the compiler is itself a module the loader loads):
//   KesJSTranspiler::shared().setCompiler({transpileFunction, diagnoseFunction});
//   QString detail;
//   const QString plain = KesJSTranspiler::shared().transpile(text, /*typescript*/ true, detail);
//   if (plain.isNull()) ... detail says why ...

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

class KesJSTranspiler {
public:
    struct Compiler {
        /// Plain script for the text, or a null QString (the compiler's last error in failure).
        std::function<QString(const QString &text, bool typescript, QString &failure)> transpile;
        /// An account of the first syntax error (message, line and column, the line with a caret), or ""
        /// when the text parses.
        std::function<QString(const QString &text, bool typescript)> diagnose;
        /// Names the compiler's release and options; empty keeps output in memory only.
        QString version;
    };

    /// Transpiled texts kept in memory, counted in UTF-16 units; past this the cache starts over.
    static constexpr qsizetype kMemoryCacheLimitUnits = 32 * 1024 * 1024;

    /// The process's transpiler; its compiler is installed by the module loader's entry points.
    static KesJSTranspiler &shared();
    KesJSTranspiler() = default;
    KesJSTranspiler(const KesJSTranspiler &) = delete;
    KesJSTranspiler &operator=(const KesJSTranspiler &) = delete;

    void setCompiler(Compiler compiler);
    /// Where transpiled output is kept across runs; empty for none.
    void setCacheFolder(const QString &folder);
    /// Transpiles done by the compiler (not answered from a cache) since the start; for tests.
    int compilerRuns() const;
    /// Told by the module loader before it evaluates a built-in module (its path in js_bundles): an
    /// evaluation of the compiler's module is counted and said under the debug category
    /// "kestrix.transpiler", since loading it costs more than the rest of a start.
    void noteBuiltInModuleEvaluation(const QString &modulePath);
    /// Evaluations of the compiler's module since the start.
    int compilerLoads() const;
    /// Forgets the texts kept in memory (benchmarks of a fresh start; the disk cache stays).
    void forgetMemoryCache();

    /// Plain script for the text, or a null QString with the reason (the compiler's diagnosis when it has
    /// one) in detail.
    QString transpile(const QString &text, bool typescript, QString &detail);
    /// The compiler's account of the text's first syntax error; "" when it parses or there is no compiler.
    QString diagnose(const QString &text, bool typescript);

private:
    Compiler compiler() const;
    QString cached(const QByteArray &key);
    void remember(const QByteArray &key, const QString &text);
    QString cacheFile(const QByteArray &key) const;
    QString readCacheFile(const QByteArray &key) const;
    void writeCacheFile(const QByteArray &key, const QString &text) const;

    mutable std::mutex m_mutex;
    Compiler m_compiler;
    QString m_cacheFolder;
    int m_compilerRuns = 0;
    int m_compilerLoads = 0;
    QHash<QByteArray, QString> m_entries;
    qsizetype m_units = 0;
};
