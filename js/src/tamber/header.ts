// The snippet header: comment lines that carry an extension's configuration inside a script.
//
//   #!/bin/sh                               // #kestrix.name: Word Count
//   # #kestrix.name: Word Count             // #kestrix.options:
//   #kestrix.icon: symbol:number            // #kestrix.  - identifier: unit
//
// A header line is any comment mark (punctuation and symbols such as "//", "#", "--", ";", "*", "/*"),
// then "#kestrix." or "# kestrix." in any letter case, then one line of YAML; the lines' YAML, joined in
// order, is the configuration. A marker line "# kestrix" by itself carries no keys.

const headerLine = /^[\s\p{P}\p{S}]*?#\s?kestrix\.(.*)$/iu;
const markerLine = /^[\s\p{P}\p{S}]*?#\s?kestrix\s*$/iu;
const commentMark = /^\s*([\p{P}\p{S}]*?)\s*#\s?kestrix/iu;

export interface Header {
    /// The YAML text of the header lines, one line each.
    yaml: string;
    /// Whether any header or marker line was found.
    found: boolean;
    /// The comment mark before the first header line ("//", "#", "--", or "" for a bare "#kestrix").
    mark: string;
}

export function splitLines(text: string): string[] {
    return text.split(/\r\n|\r|\n/);
}

export function readHeader(text: string): Header {
    const lines: string[] = [];
    let found = false;
    let mark: string | null = null;
    for (const line of splitLines(text)) {
        const m = headerLine.exec(line);
        const isMarker = !m && markerLine.test(line);
        if (!m && !isMarker)
            continue;
        found = true;
        if (mark === null) {
            const c = commentMark.exec(line);
            mark = c ? c[1] : "";
        }
        if (m)
            lines.push(m[1]);
    }
    return { yaml: lines.join("\n"), found, mark: mark ?? "" };
}

/// Whether a line of the text is a header or marker line (YAML snippets drop them from their body).
export function isHeaderLine(line: string): boolean {
    return headerLine.test(line) || markerLine.test(line);
}
