// XML property-list text (the format of Config.plist files). Binary property lists are not text and
// never reach the module; one that decoded as text by chance is refused by its "bplist" signature.

import { ConfigError, Plain, setKey } from "./plain";

const entities: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

function decodeEntities(text: string, where: string): string {
    return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);/g, (match, name: string) => {
        if (name.startsWith("#")) {
            const code = name[1] === "x" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
            if (!Number.isFinite(code) || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                throw new ConfigError(`${where}: bad character reference ${match}`);
            return String.fromCodePoint(code);
        }
        if (!(name in entities))
            throw new ConfigError(`${where}: unknown entity ${match}`);
        return entities[name];
    });
}

interface Token {
    kind: "open" | "close" | "empty" | "text";
    name: string;
    text: string;
}

class Lexer {
    private pos = 0;

    constructor(private readonly src: string, private readonly where: string) {}

    private fail(message: string): never {
        const line = this.src.slice(0, this.pos).split("\n").length;
        throw new ConfigError(`${this.where}: ${message} (line ${line})`);
    }

    /// The next element token; text between elements is returned only when it is not blank.
    next(): Token | null {
        for (;;) {
            if (this.pos >= this.src.length)
                return null;
            const lt = this.src.indexOf("<", this.pos);
            if (lt !== this.pos) {
                const end = lt < 0 ? this.src.length : lt;
                const raw = this.src.slice(this.pos, end);
                this.pos = end;
                if (raw.trim().length > 0)
                    return { kind: "text", name: "", text: decodeEntities(raw, this.where) };
                continue;
            }
            if (this.src.startsWith("<!--", this.pos)) {
                const end = this.src.indexOf("-->", this.pos + 4);
                if (end < 0)
                    this.fail("unterminated comment");
                this.pos = end + 3;
                continue;
            }
            if (this.src.startsWith("<?", this.pos)) {
                const end = this.src.indexOf("?>", this.pos + 2);
                if (end < 0)
                    this.fail("unterminated processing instruction");
                this.pos = end + 2;
                continue;
            }
            if (this.src.startsWith("<![CDATA[", this.pos)) {
                const end = this.src.indexOf("]]>", this.pos + 9);
                if (end < 0)
                    this.fail("unterminated CDATA section");
                const text = this.src.slice(this.pos + 9, end);
                this.pos = end + 3;
                return { kind: "text", name: "", text };
            }
            if (this.src.startsWith("<!", this.pos)) {
                // <!DOCTYPE ...>: internal subsets are not supported, so no entity can be declared.
                const end = this.src.indexOf(">", this.pos);
                if (end < 0 || this.src.slice(this.pos, end).includes("["))
                    this.fail("unsupported document type declaration");
                this.pos = end + 1;
                continue;
            }
            const end = this.src.indexOf(">", this.pos);
            if (end < 0)
                this.fail("unterminated tag");
            const body = this.src.slice(this.pos + 1, end);
            this.pos = end + 1;
            const m = /^(\/?)([A-Za-z_][\w.-]*)(?:\s[^>]*?)?(\/?)\s*$/s.exec(body);
            if (!m)
                this.fail(`malformed tag <${body.slice(0, 40)}>`);
            if (m[1] && m[3])
                this.fail(`malformed tag <${body.slice(0, 40)}>`);
            return { kind: m[1] ? "close" : m[3] ? "empty" : "open", name: m[2], text: "" };
        }
    }

    failAt(message: string): never {
        this.fail(message);
    }
}

class Parser {
    private lookahead: Token | null | undefined;

    constructor(private readonly lexer: Lexer) {}

    private peek(): Token | null {
        if (this.lookahead === undefined)
            this.lookahead = this.lexer.next();
        return this.lookahead;
    }

    private take(): Token | null {
        const token = this.peek();
        this.lookahead = undefined;
        return token;
    }

    private expectClose(name: string): void {
        const token = this.take();
        if (!token || token.kind !== "close" || token.name !== name)
            this.lexer.failAt(`expected </${name}>`);
    }

    /// The text content of a simple element; empty when the element has none.
    private textOf(name: string): string {
        let text = "";
        for (;;) {
            const token = this.peek();
            if (token && token.kind === "text") {
                text += this.take()!.text;
                continue;
            }
            break;
        }
        this.expectClose(name);
        return text;
    }

    value(depth: number): Plain {
        if (depth > 64)
            this.lexer.failAt("nested too deeply");
        const token = this.take();
        if (!token)
            this.lexer.failAt("unexpected end of property list");
        if (token.kind === "text" || token.kind === "close")
            this.lexer.failAt(`unexpected ${token.kind === "text" ? "text" : `</${token.name}>`}`);
        const empty = token.kind === "empty";
        switch (token.name) {
        case "true":
        case "false":
            if (!empty)
                this.expectClose(token.name);
            return token.name === "true";
        case "string":
            return empty ? "" : this.textOf("string");
        case "integer": {
            const text = empty ? "" : this.textOf("integer").trim();
            if (!/^[+-]?(0x[0-9a-fA-F]+|[0-9]+)$/.test(text))
                this.lexer.failAt(`bad integer "${text.slice(0, 40)}"`);
            const number = text.includes("x") ? parseInt(text.replace(/^[+-]/, ""), 16) * (text.startsWith("-") ? -1 : 1)
                                              : Number(text);
            if (!Number.isSafeInteger(number))
                this.lexer.failAt(`integer out of range "${text.slice(0, 40)}"`);
            return number;
        }
        case "real": {
            const text = empty ? "" : this.textOf("real").trim();
            const number = Number(text);
            if (text === "" || !Number.isFinite(number))
                this.lexer.failAt(`bad real "${text.slice(0, 40)}"`);
            return number;
        }
        case "date":
            return empty ? "" : this.textOf("date").trim();
        case "data":
            return empty ? "" : this.textOf("data").replace(/\s+/g, "");
        case "array": {
            const out: Plain[] = [];
            if (empty)
                return out;
            for (;;) {
                const next = this.peek();
                if (next && next.kind === "close" && next.name === "array") {
                    this.take();
                    return out;
                }
                out.push(this.value(depth + 1));
            }
        }
        case "dict": {
            const out: { [key: string]: Plain } = {};
            if (empty)
                return out;
            for (;;) {
                const next = this.take();
                if (next && next.kind === "close" && next.name === "dict")
                    return out;
                if (!next || next.name !== "key" || next.kind === "close" || next.kind === "text")
                    this.lexer.failAt("expected <key> in <dict>");
                const key = next.kind === "empty" ? "" : this.textOf("key");
                if (Object.prototype.hasOwnProperty.call(out, key))
                    this.lexer.failAt(`duplicate key "${key.slice(0, 40)}"`);
                setKey(out, key, this.value(depth + 1));
            }
        }
        default:
            this.lexer.failAt(`unknown element <${token.name}>`);
        }
    }

    document(): Plain {
        let token = this.take();
        if (token && token.kind === "open" && token.name === "plist") {
            const value = this.value(0);
            this.expectClose("plist");
            token = this.take();
            if (token)
                this.lexer.failAt("content after </plist>");
            return value;
        }
        this.lexer.failAt("expected <plist>");
    }
}

export function looksLikePlist(text: string): boolean {
    return /^\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*(<!DOCTYPE[^>]*>\s*)?<plist[\s>]/.test(text);
}

export function parsePlist(text: string, where: string): Plain {
    if (text.startsWith("bplist"))
        throw new ConfigError(`${where}: binary property lists are not supported; save it as XML`);
    return new Parser(new Lexer(text.replace(/^\uFEFF/, ""), where)).document();
}
