// Turns TypeScript, and JavaScript written with module syntax, into plain script that runs inside the
// module loader's wrapper: CommonJS against the wrapper's `require`, `module` and `exports`.

import ts = require("typescript");

export interface TranspileOptions {
    /// false: the text is JavaScript; anything else (or no options at all): TypeScript.
    typescript?: boolean;
}

export interface DiagnoseOptions {
    /// true: parse as TypeScript; otherwise as JavaScript.
    typescript?: boolean;
}

// The engine runs everything ES2022 has, so only module syntax and types need rewriting.
const compilerOptions: ts.CompilerOptions = {
    module: ts.ModuleKind.CommonJS,
    target: ts.ScriptTarget.ES2022,
    esModuleInterop: true,
    allowJs: true,
    isolatedModules: true,
    verbatimModuleSyntax: false,
    removeComments: false,
    newLine: ts.NewLineKind.LineFeed,
};

function isTypeScript(options: { typescript?: boolean } | undefined, fallback: boolean): boolean {
    if (options === undefined || options === null || typeof options.typescript !== "boolean")
        return fallback;
    return options.typescript;
}

function fileNameFor(typescript: boolean): string {
    return typescript ? "module.ts" : "module.js";
}

function describe(diagnostic: ts.Diagnostic): string {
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

function errorsOf(diagnostics: readonly ts.Diagnostic[] | undefined): ts.Diagnostic[] {
    return (diagnostics ?? []).filter((d) => d.category === ts.DiagnosticCategory.Error);
}

/// Plain script for the text. TypeScript unless options.typescript is false. JavaScript without module
/// syntax comes back as it is, so that the engine's line numbers still match the file. Throws a
/// SyntaxError (its message the diagnosis) when the text does not parse.
export function transpile(text: string, options?: TranspileOptions): string {
    if (typeof text !== "string")
        throw new TypeError("transpile: text must be a string");
    const typescript = isTypeScript(options, true);
    const fileName = fileNameFor(typescript);
    if (!typescript) {
        const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.ES2022, false, ts.ScriptKind.JS);
        if (!ts.isExternalModule(source))
            return text;
    }
    const output = ts.transpileModule(text, { compilerOptions, fileName, reportDiagnostics: true });
    const errors = errorsOf(output.diagnostics);
    if (errors.length > 0)
        throw new SyntaxError(describe(errors[0]));
    return output.outputText;
}

/// A readable account of the first syntax error in the text (message, line and column, the line itself
/// with a caret under the place), or "" when the text parses.
export function diagnoseScript(text: string, options?: DiagnoseOptions): string {
    if (typeof text !== "string")
        return "";
    const typescript = isTypeScript(options, false);
    const output = ts.transpileModule(text, {
        compilerOptions,
        fileName: fileNameFor(typescript),
        reportDiagnostics: true,
    });
    const errors = errorsOf(output.diagnostics);
    return errors.length > 0 ? describe(errors[0]) : "";
}
