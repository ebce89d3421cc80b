// Parsing scripts for the entitlement sniff and the snippet language: JavaScript with acorn, TypeScript
// with the bundled compiler (loaded only when needed: it is large). The compiler is asked of the module
// loader at each use, never kept here, so that the program can let go of it when it is idle.

import * as acorn from "acorn";

declare const require: (name: string) => any;

function typescript(): any {
    return require("typescript");
}

// Snippets and modules run inside the loader's function wrapper, so top-level return and await are
// allowed; both script and module syntax are tried.
const base: acorn.Options = {
    ecmaVersion: "latest",
    allowReturnOutsideFunction: true,
    allowAwaitOutsideFunction: true,
    allowHashBang: true,
    allowImportExportEverywhere: true,
};

export function parseJavaScript(text: string): { ast: acorn.Node | null; error: string | null } {
    let firstError: string | null = null;
    for (const sourceType of ["script", "module"] as const) {
        try {
            return { ast: acorn.parse(text, { ...base, sourceType }), error: null };
        } catch (error) {
            if (firstError === null)
                firstError = (error as Error).message;
        }
    }
    return { ast: null, error: firstError };
}

export function parsesAsJavaScript(text: string): boolean {
    return parseJavaScript(text).ast !== null;
}

/// The TypeScript source file, or the first syntax error's message.
export function parseTypeScript(text: string, fileName = "Config.ts"): { file: any; error: string | null } {
    const ts = typescript();
    const file = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TS);
    const diagnostics = file.parseDiagnostics as any[];
    // A top-level return or await is fine inside the loader's wrapper; the parser reports those as
    // grammar errors of its own (codes 1108 and 1375/1378), which do not make the text unreadable.
    const tolerated = new Set([1108, 1375, 1378, 1431, 1432]);
    const fatal = (diagnostics ?? []).filter((d: any) => !tolerated.has(d.code));
    if (fatal.length > 0)
        return { file: null, error: ts.flattenDiagnosticMessageText(fatal[0].messageText, "\n") };
    return { file, error: null };
}

export function parsesAsTypeScript(text: string): boolean {
    try {
        return parseTypeScript(text).file !== null;
    } catch {
        return false;
    }
}

export function typescriptApi(): any {
    return typescript();
}
