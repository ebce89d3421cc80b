#pragma once

// Turns a package's ".ts" files, and ".js" files written with module syntax, into plain script for the
// module wrapper, with the program's compiler (the built-in "_utils" module, which loads TypeScript).
// Output is kept in memory by digest of its input for the life of the process: transpiling is the slow
// part of loading an extension, and the same files are loaded again and again.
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
    };

    /// Transpiled texts kept in memory, counted in UTF-16 units; past this the cache starts over.
    static constexpr qsizetype kMemoryCacheLimitUnits = 32 * 1024 * 1024;

    /// The process's transpiler; its compiler is installed by the module loader's entry points.
    static KesJSTranspiler &shared();
    KesJSTranspiler() = default;
    KesJSTranspiler(const KesJSTranspiler &) = delete;
    KesJSTranspiler &operator=(const KesJSTranspiler &) = delete;

    void setCompiler(Compiler compiler);

    /// Plain script for the text, or a null QString with the reason (the compiler's diagnosis when it has
    /// one) in detail.
    QString transpile(const QString &text, bool typescript, QString &detail);
    /// The compiler's account of the text's first syntax error; "" when it parses or there is no compiler.
    QString diagnose(const QString &text, bool typescript);

private:
    Compiler compiler() const;
    QString cached(const QByteArray &key);
    void remember(const QByteArray &key, const QString &text);

    mutable std::mutex m_mutex;
    Compiler m_compiler;
    QHash<QByteArray, QString> m_entries;
    qsizetype m_units = 0;
};
