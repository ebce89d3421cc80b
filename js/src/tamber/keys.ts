// The one rule by which configuration keys are compared: an author may write "Show As", "show as",
// "show-as", "show_as" or "showAs" and every reader sees "show as".

/// A character that lower-casing changes: the start of a word inside a camel-case key.
function isUpper(ch: string): boolean {
    return ch.toLowerCase() !== ch;
}

function isLowerOrDigit(ch: string): boolean {
    return /^[\p{L}\p{N}]$/u.test(ch) && !isUpper(ch);
}

function isLowerLetter(ch: string): boolean {
    return /^\p{L}$/u.test(ch) && !isUpper(ch);
}

const separators = /[\s\-_]+/u;

/// Words of a key without separators, split where a lower-case letter or digit meets an upper-case one
/// ("showAs") and before the last capital of a run that starts a word ("XMLHttp" is "XML", "Http").
function camelWords(key: string): string[] {
    const chars = Array.from(key);
    const words: string[] = [];
    let word = "";
    for (let i = 0; i < chars.length; i++) {
        const ch = chars[i];
        if (word.length > 0 && isUpper(ch)) {
            const prev = chars[i - 1];
            const next = i + 1 < chars.length ? chars[i + 1] : "";
            if (isLowerOrDigit(prev) || (isUpper(prev) && next !== "" && isLowerLetter(next))) {
                words.push(word);
                word = "";
            }
        }
        word += ch;
    }
    if (word.length > 0)
        words.push(word);
    return words;
}

/// Product words that are one word however they are capitalised ("AppleScript" is "applescript", as is
/// "applescript"), so that an author's lower-case spelling meets the display spelling.
const compounds = /(javascript|typescript|applescript|macos)/iu;

function tokenWords(token: string): string[] {
    const words: string[] = [];
    for (const piece of token.split(compounds)) {
        if (piece.length === 0)
            continue;
        if (compounds.test(piece) && piece.length === piece.match(compounds)![0].length)
            words.push(piece);
        else
            words.push(...camelWords(piece));
    }
    return words;
}

function step(key: string): string {
    const text = key.normalize("NFC");
    const words = separators.test(text) ? text.split(separators).filter((w) => w.length > 0) : tokenWords(text);
    return words.map((w) => w.toLowerCase()).join(" ").normalize("NFC");
}

/// Lower-case words joined by single spaces. A key that already has spaces, hyphens or underscores is
/// split only there ("MacOS Version" is "macos version"); one without is split at its camel-case
/// boundaries ("checkInstalled" is "check installed"). Language codes stay apart ("en", "en gb").
/// Idempotent: the result of a result is itself.
export function standardizeKey(key: unknown): string {
    if (typeof key !== "string")
        throw new TypeError("standardizeKey expects a string");
    // Lower-casing and composing may each make room for the other; a few rounds reach the fixed point.
    let current = step(key);
    for (let round = 0; round < 4; round++) {
        const next = step(current);
        if (next === current)
            break;
        current = next;
    }
    return current;
}
