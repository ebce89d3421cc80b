// The conversions of captured rich text that `input.html`, `input.xhtml`, `input.markdown` and
// `util.htmlToMarkdown` / `util.cleanHtml` give scripts: a tolerant HTML parser (the engine context has no
// DOM), a cleaner that keeps the structure and formatting of the text and drops everything else
// (scripts, styles, event handlers, classes, addresses that would run code), XHTML serialisation, and
// Markdown of HTML or of plain text.

interface Element {
    tag: string;
    attrs: Record<string, string>;
    children: Node[];
}
type Node = Element | string;

const voidTags = new Set([
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr",
]);
// Their content is text up to the closing tag.
const rawTextTags = new Set(["script", "style", "textarea", "title", "xmp", "noscript", "template"]);
const blockTags = new Set([
    "address", "article", "aside", "blockquote", "dd", "div", "dl", "dt", "figcaption", "figure", "footer",
    "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section",
    "table", "ul",
]);

const namedEntities: Record<string, string> = {
    amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0", copy: "\u00a9", reg: "\u00ae",
    trade: "\u2122", hellip: "\u2026", mdash: "\u2014", ndash: "\u2013", lsquo: "\u2018", rsquo: "\u2019",
    ldquo: "\u201c", rdquo: "\u201d", bull: "\u2022", middot: "\u00b7", euro: "\u20ac", pound: "\u00a3",
    yen: "\u00a5", cent: "\u00a2", sect: "\u00a7", para: "\u00b6", deg: "\u00b0", times: "\u00d7",
    divide: "\u00f7", laquo: "\u00ab", raquo: "\u00bb", shy: "\u00ad", zwj: "\u200d", zwnj: "\u200c",
};

function decodeEntities(text: string): string {
    return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z][a-zA-Z0-9]*);?/g, (whole, name: string) => {
        if (name[0] === "#") {
            const code = name[1] === "x" || name[1] === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
            return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : "\ufffd";
        }
        const value = namedEntities[name.toLowerCase()];
        return value === undefined ? whole : value;
    });
}

/// The open element a new one closes implicitly (a paragraph at a block, an item at the next item).
function closesImplicitly(open: string, next: string): boolean {
    if (open === "p")
        return blockTags.has(next);
    if (open === "li")
        return next === "li";
    if (open === "dt" || open === "dd")
        return next === "dt" || next === "dd";
    if (open === "td" || open === "th")
        return next === "td" || next === "th" || next === "tr";
    if (open === "tr")
        return next === "tr";
    if (open === "option")
        return next === "option";
    return false;
}

function parseAttributes(source: string): Record<string, string> {
    const attrs: Record<string, string> = {};
    const pattern = /([^\s"'<>\/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g;
    let match: RegExpExecArray | null;
    while ((match = pattern.exec(source)) !== null) {
        const name = match[1].toLowerCase();
        if (!(name in attrs))
            attrs[name] = decodeEntities(match[2] ?? match[3] ?? match[4] ?? "");
    }
    return attrs;
}

export function parseHtml(html: string): Element {
    const root: Element = { tag: "#root", attrs: {}, children: [] };
    const stack: Element[] = [root];
    const current = () => stack[stack.length - 1];
    const addText = (text: string) => {
        if (text.length > 0)
            current().children.push(decodeEntities(text));
    };
    let position = 0;
    while (position < html.length) {
        const open = html.indexOf("<", position);
        if (open < 0) {
            addText(html.slice(position));
            break;
        }
        addText(html.slice(position, open));
        if (html.startsWith("<!--", open)) {
            const end = html.indexOf("-->", open + 4);
            position = end < 0 ? html.length : end + 3;
            continue;
        }
        const tagMatch = /^<(\/?)([a-zA-Z][a-zA-Z0-9:-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/.exec(html.slice(open));
        if (!tagMatch) {
            if (html[open + 1] === "!" || html[open + 1] === "?") {
                const end = html.indexOf(">", open);
                position = end < 0 ? html.length : end + 1;
            } else {
                addText("<");
                position = open + 1;
            }
            continue;
        }
        position = open + tagMatch[0].length;
        const tag = tagMatch[2].toLowerCase();
        if (tagMatch[1] === "/") {
            const index = stack.map((e) => e.tag).lastIndexOf(tag);
            if (index > 0)
                stack.length = index;
            continue;
        }
        while (stack.length > 1 && closesImplicitly(current().tag, tag))
            stack.pop();
        const element: Element = { tag, attrs: parseAttributes(tagMatch[3]), children: [] };
        current().children.push(element);
        if (rawTextTags.has(tag)) {
            const close = html.toLowerCase().indexOf(`</${tag}`, position);
            const end = close < 0 ? html.length : close;
            element.children.push(html.slice(position, end));
            const after = close < 0 ? -1 : html.indexOf(">", close);
            position = after < 0 ? html.length : after + 1;
            continue;
        }
        if (!voidTags.has(tag) && !tagMatch[3].trimEnd().endsWith("/"))
            stack.push(element);
    }
    return root;
}

// Cleaning

const keptTags = new Set([
    "a", "abbr", "b", "blockquote", "br", "caption", "cite", "code", "dd", "del", "div", "dl", "dt", "em",
    "figcaption", "figure", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "i", "img", "ins", "kbd", "li", "mark",
    "ol", "p", "pre", "q", "s", "samp", "small", "strike", "strong", "sub", "sup", "table", "tbody", "td",
    "tfoot", "th", "thead", "tr", "u", "ul", "var",
]);
// Dropped with everything inside them.
const droppedTags = new Set([
    "applet", "audio", "button", "canvas", "embed", "head", "iframe", "input", "link", "map", "meta", "noscript",
    "object", "script", "select", "style", "svg", "template", "textarea", "title", "video",
]);
const keptAttributes: Record<string, string[]> = {
    a: ["href", "title"],
    img: ["src", "alt", "title"],
    td: ["colspan", "rowspan"],
    th: ["colspan", "rowspan"],
    ol: ["start"],
};

/// Addresses that open something, never ones that run script.
function safeUrl(url: string, image: boolean): boolean {
    const scheme = /^\s*([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(url);
    if (!scheme)
        return true; // relative
    const name = scheme[1].toLowerCase();
    if (image)
        return name === "http" || name === "https" || /^\s*data:image\/(png|gif|jpeg|webp);/i.test(url);
    return name === "http" || name === "https" || name === "mailto" || name === "tel" || name === "ftp";
}

function cleanNodes(nodes: Node[]): Node[] {
    const result: Node[] = [];
    for (const node of nodes) {
        if (typeof node === "string") {
            result.push(node);
            continue;
        }
        if (droppedTags.has(node.tag))
            continue;
        const children = cleanNodes(node.children);
        if (!keptTags.has(node.tag)) {
            // Formatting-free wrappers (span, font, section, body) give way to their content; one that was
            // a block keeps its place as a block.
            if (blockTags.has(node.tag))
                result.push({ tag: "div", attrs: {}, children });
            else
                result.push(...children);
            continue;
        }
        const attrs: Record<string, string> = {};
        for (const name of keptAttributes[node.tag] ?? []) {
            const value = node.attrs[name];
            if (value === undefined)
                continue;
            if ((name === "href" || name === "src") && !safeUrl(value, name === "src"))
                continue;
            attrs[name] = value;
        }
        if (node.tag === "img" && attrs.src === undefined)
            continue;
        result.push({ tag: node.tag, attrs, children });
    }
    return result;
}

function escapeText(text: string): string {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function escapeAttribute(text: string): string {
    return escapeText(text).replace(/"/g, "&quot;");
}

function serialize(nodes: Node[], xhtml: boolean): string {
    let out = "";
    for (const node of nodes) {
        if (typeof node === "string") {
            out += escapeText(node);
            continue;
        }
        const attrs = Object.keys(node.attrs)
            .map((name) => ` ${name}="${escapeAttribute(node.attrs[name])}"`)
            .join("");
        if (voidTags.has(node.tag)) {
            out += xhtml ? `<${node.tag}${attrs} />` : `<${node.tag}${attrs}>`;
            continue;
        }
        out += `<${node.tag}${attrs}>${serialize(node.children, xhtml)}</${node.tag}>`;
    }
    return out;
}

/// The HTML with only the text's structure and formatting: no scripts, styles, classes or handlers.
export function cleanHtml(html: string): string {
    if (typeof html !== "string")
        return "";
    return serialize(cleanNodes(parseHtml(html).children), false).trim();
}

/// The HTML as well-formed XHTML (closed elements, quoted attributes, escaped text).
export function renderXhtml(html: string): string {
    if (typeof html !== "string")
        return "";
    return serialize(parseHtml(html).children, true).trim();
}

// Markdown

/// Escapes what Markdown would read as markup: emphasis, code, links, and block markers at a line start.
function escapeMarkdown(text: string): string {
    return text
        .replace(/([\\`*_\[\]<>])/g, "\\$1")
        .replace(/^(\s*)([#+-]|\d+\.)(?=\s)/gm, "$1\\$2")
        .replace(/^(\s*)(>)/gm, "$1\\$2");
}

/// An address as a link target: the characters that would end it percent-encoded.
function urlForMarkdown(url: string): string {
    return url.replace(/[()\s<>]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, "0")}`);
}

function textContent(node: Node): string {
    return typeof node === "string" ? node : node.children.map(textContent).join("");
}

function fence(code: string): string {
    let marks = "```";
    while (code.includes(marks))
        marks += "`";
    return marks;
}

interface MarkdownContext {
    inPre: boolean;
}

function inline(nodes: Node[], context: MarkdownContext): string {
    let out = "";
    for (const node of nodes) {
        let part = markdownOf(node, context);
        // Text that starts a line does not start with the space that stood for its source's line break.
        if (typeof node === "string" && !context.inPre && (out.length === 0 || out.endsWith("\n")))
            part = part.replace(/^[ \t]+/, "");
        out += part;
    }
    return out;
}

function wrapInline(marker: string, inner: string): string {
    const trimmed = inner.trim();
    if (trimmed.length === 0)
        return inner;
    const lead = inner.slice(0, inner.length - inner.trimStart().length);
    const trail = inner.slice(inner.trimEnd().length);
    return `${lead}${marker}${trimmed}${marker}${trail}`;
}

function block(text: string): string {
    return `\n\n${text}\n\n`;
}

/// Each line of the block prefixed: the first with first, the others with rest.
function prefixLines(text: string, first: string, rest: string): string {
    return text
        .split("\n")
        .map((line, index) => (index === 0 ? first : line.length > 0 ? rest : rest.trimEnd()) + line)
        .join("\n");
}

/// One blank line between blocks, hard breaks kept, nothing at the ends.
function tidy(markdown: string): string {
    return markdown
        .replace(/[ \t]+\n/g, (spaces) => (spaces.startsWith("  ") ? "  \n" : "\n"))
        .replace(/\n{3,}/g, "\n\n")
        .replace(/^\n+/, "")
        .trimEnd();
}

function listMarkdown(list: Element, context: MarkdownContext): string {
    const ordered = list.tag === "ol";
    let number = ordered && /^\d+$/.test(list.attrs.start ?? "") ? parseInt(list.attrs.start, 10) : 1;
    const items: string[] = [];
    for (const child of list.children) {
        if (typeof child === "string") {
            if (child.trim().length > 0)
                items.push(`- ${escapeMarkdown(child.trim())}`);
            continue;
        }
        const marker = ordered ? `${number++}. ` : "- ";
        // A tight list: an item's paragraphs and nested lists stay on its following lines.
        const content = tidy(child.tag === "li" ? inline(child.children, context) : markdownOf(child, context))
            .replace(/\n\n/g, "\n");
        items.push(prefixLines(content, marker, " ".repeat(marker.length)));
    }
    return block(items.join("\n"));
}

function tableMarkdown(table: Element, context: MarkdownContext): string {
    const rows: Element[] = [];
    const collect = (nodes: Node[]) => {
        for (const node of nodes) {
            if (typeof node === "string")
                continue;
            if (node.tag === "tr")
                rows.push(node);
            else if (node.tag === "thead" || node.tag === "tbody" || node.tag === "tfoot")
                collect(node.children);
        }
    };
    collect(table.children);
    if (rows.length === 0)
        return block(tidy(inline(table.children, context)));
    const cellsOf = (row: Element) =>
        row.children
            .filter((cell): cell is Element => typeof cell !== "string" && (cell.tag === "td" || cell.tag === "th"))
            .map((cell) => tidy(inline(cell.children, context)).replace(/\n+/g, " ").replace(/\|/g, "\\|"));
    const grid = rows.map(cellsOf);
    const width = Math.max(1, ...grid.map((cells) => cells.length));
    const line = (cells: string[]) =>
        `| ${Array.from({ length: width }, (_, i) => cells[i] ?? "").join(" | ")} |`;
    const lines = [line(grid[0]), line(Array(width).fill("---")), ...grid.slice(1).map(line)];
    return block(lines.join("\n"));
}

function markdownOf(node: Node, context: MarkdownContext): string {
    if (typeof node === "string") {
        if (context.inPre)
            return node;
        return escapeMarkdown(node.replace(/\s+/g, " "));
    }
    const inner = () => inline(node.children, context);
    switch (node.tag) {
    case "h1": case "h2": case "h3": case "h4": case "h5": case "h6":
        return block(`${"#".repeat(Number(node.tag[1]))} ${tidy(inner()).replace(/\n+/g, " ")}`);
    case "br":
        return "  \n";
    case "hr":
        return block("---");
    case "b": case "strong":
        return wrapInline("**", inner());
    case "i": case "em": case "cite": case "var":
        return wrapInline("*", inner());
    case "del": case "s": case "strike":
        return wrapInline("~~", inner());
    case "code": case "kbd": case "samp": {
        if (context.inPre)
            return textContent(node);
        const code = textContent(node);
        const ticks = code.includes("`") ? "``" : "`";
        return code.length === 0 ? "" : `${ticks}${code}${ticks}`;
    }
    case "pre": {
        const code = textContent(node).replace(/\n$/, "");
        const marks = fence(code);
        return block(`${marks}\n${code}\n${marks}`);
    }
    case "a": {
        const text = inner();
        const href = node.attrs.href;
        if (!href)
            return text;
        if (text.trim().length === 0)
            return `<${href}>`;
        const title = node.attrs.title ? ` "${node.attrs.title.replace(/"/g, '\\"')}"` : "";
        return `[${text.trim()}](${urlForMarkdown(href)}${title})`;
    }
    case "img":
        return `![${escapeMarkdown(node.attrs.alt ?? "")}](${urlForMarkdown(node.attrs.src ?? "")})`;
    case "ul": case "ol":
        return listMarkdown(node, context);
    case "blockquote":
        return block(prefixLines(tidy(inner()), "> ", "> "));
    case "table":
        return tableMarkdown(node, context);
    case "script": case "style": case "head": case "title": case "template": case "noscript":
        return "";
    default:
        return blockTags.has(node.tag) ? block(inner()) : inner();
    }
}

/// Markdown of HTML, ending in one newline ("" for no content).
export function htmlToMarkdown(html: string): string {
    if (typeof html !== "string")
        return "";
    const markdown = tidy(inline(parseHtml(html).children, { inPre: false }));
    return markdown.length === 0 ? "" : `${markdown}\n`;
}

/// Markdown of plain text: a fenced code block when preformatted (monospaced), else the text with its
/// markup characters escaped and its line breaks kept.
export function markdownOfPlainText(text: string, options?: { preformatted?: boolean }): string {
    if (typeof text !== "string")
        return "";
    if (options && options.preformatted === true) {
        const code = text.replace(/\n$/, "");
        const marks = fence(code);
        return `${marks}\n${code}\n${marks}\n`;
    }
    const paragraphs = text
        .replace(/\r\n?/g, "\n")
        .split(/\n[ \t]*\n/)
        .map((paragraph) => paragraph.split("\n").map((line) => escapeMarkdown(line.trimEnd())).join("  \n"))
        .filter((paragraph) => paragraph.trim().length > 0);
    return paragraphs.length === 0 ? "" : `${paragraphs.join("\n\n")}\n`;
}
