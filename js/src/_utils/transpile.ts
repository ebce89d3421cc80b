// Turns TypeScript, and JavaScript written with module syntax, into plain script that runs inside the
// module loader's wrapper: CommonJS against the wrapper's `require`, `module` and `exports`.

import type * as TS from "typescript";

declare const require: (name: string) => any;

// The compiler is large: it is asked of the module loader at each call rather than held here, so that it
// is loaded only when something needs compiling and the program can let go of it when it is idle (the
// loader's cache keeps it meanwhile).
function typescript(): typeof TS {
    return require("typescript");
}

export interface TranspileOptions {
    /// false: the text is JavaScript; anything else (or no options at all): TypeScript.
    typescript?: boolean;
}

export interface DiagnoseOptions {
    /// true: parse as TypeScript; otherwise as JavaScript.
    typescript?: boolean;
}

// The engine runs everything ES2022 has, so only module syntax and types need rewriting.
function compilerOptions(ts: typeof TS): TS.CompilerOptions {
    return {
        module: ts.ModuleKind.CommonJS,
        target: ts.ScriptTarget.ES2022,
        esModuleInterop: true,
        allowJs: true,
        isolatedModules: true,
        verbatimModuleSyntax: false,
        removeComments: false,
        newLine: ts.NewLineKind.LineFeed,
    };
}

function isTypeScript(options: { typescript?: boolean } | undefined, fallback: boolean): boolean {
    if (options === undefined || options === null || typeof options.typescript !== "boolean")
        return fallback;
    return options.typescript;
}

function fileNameFor(typescript: boolean): string {
    return typescript ? "module.ts" : "module.js";
}

function describe(ts: typeof TS, diagnostic: TS.Diagnostic): string {
    const message = ts.flattenDiagnosticMessageText(diagnostic.messageText, "\n");
    const file = diagnostic.file;
    if (file === undefined || diagnostic.start === undefined)
        return message;
    const { line, character } = file.getLineAndCharacterOfPosition(diagnostic.start);
    const lineStart = file.getPositionOfLineAndCharacter(line, 0);
    const lineEnd = file.getLineEndOfPosition(diagnostic.start);
    const sourceLine = file.text.slice(lineStart, lineEnd).replace(/\t/g, " ");
    return `${message} (line ${line + 1}, column ${character + 1})\n${sourceLine}\n${" ".repeat(character)}^`;
}

function errorsOf(ts: typeof TS, diagnostics: readonly TS.Diagnostic[] | undefined): TS.Diagnostic[] {
    return (diagnostics ?? []).filter((d) => d.category === ts.DiagnosticCategory.Error);
}

/// Plain script for the text. TypeScript unless options.typescript is false. JavaScript without module
/// syntax comes back as it is, so that the engine's line numbers still match the file. Throws a
/// SyntaxError (its message the diagnosis) when the text does not parse.
export function transpile(text: string, options?: TranspileOptions): string {
    if (typeof text !== "string")
        throw new TypeError("transpile: text must be a string");
    const ts = typescript();
    const isTs = isTypeScript(options, true);
    const fileName = fileNameFor(isTs);
    if (!isTs) {
        const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.ES2022, false, ts.ScriptKind.JS);
        if (!ts.isExternalModule(source))
            return text;
    }
    const output = ts.transpileModule(text, {
        compilerOptions: compilerOptions(ts),
        fileName,
        reportDiagnostics: true,
    });
    const errors = errorsOf(ts, output.diagnostics);
    if (errors.length > 0)
        throw new SyntaxError(describe(ts, errors[0]));
    return output.outputText;
}

/// A readable account of the first syntax error in the text (message, line and column, the line itself
/// with a caret under the place), or "" when the text parses.
export function diagnoseScript(text: string, options?: DiagnoseOptions): string {
    if (typeof text !== "string")
        return "";
    const ts = typescript();
    const output = ts.transpileModule(text, {
        compilerOptions: compilerOptions(ts),
        fileName: fileNameFor(isTypeScript(options, false)),
        reportDiagnostics: true,
    });
    const errors = errorsOf(ts, output.diagnostics);
    return errors.length > 0 ? describe(ts, errors[0]) : "";
}
