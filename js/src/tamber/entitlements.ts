// Which entitlements a script's source asks for, read from its syntax tree: a use of XMLHttpRequest
// needs "network"; running outside scripts (kestrix.runShellScript and friends, the `$` tag) needs
// "script". A source that cannot be parsed is a finding for both: the sniff never answers "nothing"
// for what it could not read.

import { parseJavaScript, parseTypeScript, typescriptApi } from "./parse";

export interface Finding {
    entitlement: string;
    trigger: string;
}

const networkNames = new Set(["XMLHttpRequest"]);
const scriptMembers = new Set(["runAppleScript", "runAppleScriptFile", "runShortcut", "runShellScript",
                               "runShellScriptFile"]);

/// Collects each (entitlement, trigger) once, at its first position in the source.
class Collector {
    private readonly first = new Map<string, { finding: Finding; at: number }>();
    at = 0;

    add(entitlement: string, trigger: string): void {
        const key = `${entitlement}\u001f${trigger}`;
        const known = this.first.get(key);
        if (known === undefined || this.at < known.at)
            this.first.set(key, { finding: { entitlement, trigger }, at: this.at });
    }

    /// Also names bound by destructuring (`const { runShellScript } = kestrix`).
    identifier(name: string): void {
        if (networkNames.has(name))
            this.add("network", name);
        if (scriptMembers.has(name))
            this.add("script", name);
    }

    member(name: string): void {
        this.identifier(name);
    }

    get findings(): Finding[] {
        return Array.from(this.first.values()).sort((a, b) => a.at - b.at).map((e) => e.finding);
    }
}

function walkEstree(node: any, out: Collector): void {
    // An explicit stack: deeply nested sources must not exhaust the engine's stack.
    const stack: any[] = [node];
    while (stack.length > 0) {
        const n = stack.pop();
        if (n === null || typeof n !== "object")
            continue;
        if (Array.isArray(n)) {
            for (const child of n)
                stack.push(child);
            continue;
        }
        if (typeof n.start === "number")
            out.at = n.start;
        switch (n.type) {
        case "Identifier":
            out.identifier(n.name);
            break;
        case "MemberExpression":
            if (!n.computed && n.property?.type === "Identifier")
                out.member(n.property.name);
            else if (n.computed && n.property?.type === "Literal" && typeof n.property.value === "string")
                out.member(n.property.value);
            break;
        case "TaggedTemplateExpression":
            if (n.tag?.type === "Identifier" && n.tag.name === "$")
                out.add("script", "$");
            break;
        case "CallExpression":
            if (n.callee?.type === "Identifier" && n.callee.name === "$")
                out.add("script", "$");
            break;
        default:
            break;
        }
        for (const key of Object.keys(n)) {
            if (key === "type" || key === "start" || key === "end" || key === "loc")
                continue;
            const child = n[key];
            if (child !== null && typeof child === "object")
                stack.push(child);
        }
    }
}

function walkTypeScript(file: any, out: Collector): void {
    const ts = typescriptApi();
    const stack: any[] = [file];
    while (stack.length > 0) {
        const n = stack.pop();
        out.at = n.pos;
        if (ts.isIdentifier(n)) {
            out.identifier(n.text);
        } else if (ts.isPropertyAccessExpression(n)) {
            out.member(n.name.text);
        } else if (ts.isElementAccessExpression(n) && ts.isStringLiteralLike(n.argumentExpression)) {
            out.member(n.argumentExpression.text);
        } else if (ts.isTaggedTemplateExpression(n) && ts.isIdentifier(n.tag) && n.tag.text === "$") {
            out.add("script", "$");
        } else if (ts.isCallExpression(n) && ts.isIdentifier(n.expression) && n.expression.text === "$") {
            out.add("script", "$");
        }
        ts.forEachChild(n, (child: any) => {
            stack.push(child);
        });
    }
}

function unreadable(reason: string): Finding[] {
    const trigger = `a script that cannot be parsed (${reason})`;
    return [{ entitlement: "network", trigger }, { entitlement: "script", trigger }];
}

/// Findings in source order of discovery; each {entitlement, trigger}. The optional second argument is
/// the file name (or "ts"/"js"): a .ts file is read as TypeScript; without one, JavaScript is tried
/// first and then TypeScript.
export function sniffEntitlements(source: unknown, fileName?: unknown): Finding[] {
    if (typeof source !== "string")
        return unreadable("no source text");
    const hint = typeof fileName === "string" ? fileName.toLowerCase() : "";
    const isTs = hint === "ts" || hint.endsWith(".ts");
    const out = new Collector();
    if (!isTs) {
        const js = parseJavaScript(source);
        if (js.ast !== null) {
            walkEstree(js.ast, out);
            return out.findings;
        }
        if (hint === "js" || hint.endsWith(".js"))
            return unreadable(js.error ?? "syntax error");
    }
    let ts: { file: any; error: string | null };
    try {
        ts = parseTypeScript(source);
    } catch (error) {
        return unreadable((error as Error).message);
    }
    if (ts.file === null)
        return unreadable(ts.error ?? "syntax error");
    walkTypeScript(ts.file, out);
    return out.findings;
}
