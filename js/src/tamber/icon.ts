// Icon specifiers: optional modifier words, then "prefix:payload" ("circle filled flip-x symbol:star").

import { standardizeKey } from "./keys";
import { isDictionary, Plain, setKey } from "./plain";

type Dict = { [key: string]: Plain };

const shapes = new Set(["square", "circle", "search"]);
const flags = new Set(["filled", "strike", "monospaced", "flip x", "flip y", "preserve color", "preserve aspect"]);
const integers = new Set(["move x", "move y", "scale", "rotate"]);

function failure(error: string): Dict {
    return { ok: false, error };
}

function applyModifier(modifiers: Dict, key: string, value: Plain, origin: string): string | null {
    if (key === "shape") {
        if (typeof value !== "string" || !shapes.has(value))
            return `Unknown icon shape "${String(value)}" (${origin})`;
        setKey(modifiers, key, value);
        return null;
    }
    if (flags.has(key)) {
        if (typeof value === "string" && /^(true|yes|1)$/i.test(value))
            value = true;
        else if (typeof value === "string" && /^(false|no|0)$/i.test(value))
            value = false;
        if (typeof value !== "boolean" && typeof value !== "number")
            return `Icon modifier "${key}" must be on or off (${origin})`;
        setKey(modifiers, key, Boolean(value));
        return null;
    }
    if (integers.has(key)) {
        const number = typeof value === "string" && /^[+-]?\d+$/.test(value) ? Number(value) : value;
        if (typeof number !== "number" || !Number.isSafeInteger(number))
            return `Icon modifier "${key}" must be a whole number (${origin})`;
        setKey(modifiers, key, number);
        return null;
    }
    return `Unknown icon modifier "${origin}"`;
}

/// {ok, result: {prefix, payload, modifiers}} or {ok: false, error}. Modifier keys are standardized
/// ("flip-x" is "flip x"). Known modifier keys of the source dictionary apply first; the specifier's
/// own words override them.
export function standardizeIcon(specifier: unknown, modifierSource?: unknown): Dict {
    if (typeof specifier !== "string")
        return failure("The icon specifier must be a string");
    const text = specifier.trim();
    if (text.length === 0)
        return failure("The icon specifier is empty");
    const modifiers: Dict = {};
    if (isDictionary(modifierSource)) {
        for (const rawKey of Object.keys(modifierSource)) {
            const key = standardizeKey(rawKey);
            if (key === "shape" || flags.has(key) || integers.has(key)) {
                const error = applyModifier(modifiers, key, modifierSource[rawKey], rawKey);
                if (error !== null)
                    return failure(error);
            }
        }
    }
    let rest = text;
    for (;;) {
        const m = /^(\S+)\s*/.exec(rest);
        if (m === null)
            return failure(`The icon specifier "${text.slice(0, 80)}" has no "prefix:payload" part`);
        const word = m[1];
        if (word.includes(":"))
            break;
        rest = rest.slice(m[0].length);
        const eq = word.indexOf("=");
        const key = standardizeKey(eq < 0 ? word : word.slice(0, eq));
        if (eq < 0 && shapes.has(key)) {
            setKey(modifiers, "shape", key);
            continue;
        }
        const error = applyModifier(modifiers, key, eq < 0 ? true : word.slice(eq + 1), word);
        if (error !== null)
            return failure(error);
    }
    const colon = rest.indexOf(":");
    const prefix = rest.slice(0, colon).toLowerCase();
    const payload = rest.slice(colon + 1);
    if (!/^[a-z][a-z0-9-]*$/.test(prefix))
        return failure(`The icon prefix "${rest.slice(0, colon).slice(0, 40)}" is not valid`);
    return { ok: true, result: { prefix, payload, modifiers } };
}

const pictographic = /\p{Extended_Pictographic}/u;
const regionalPair = /^\p{Regional_Indicator}{2}$/u;
const keycap = /^[0-9#*]\uFE0F?\u20E3$/u;
const presentation = /^\p{Emoji}\uFE0F$/u;

function graphemes(text: string): string[] {
    const Segmenter = (Intl as any).Segmenter;
    if (typeof Segmenter === "function")
        return Array.from(new Segmenter(undefined, { granularity: "grapheme" }).segment(text), (s: any) => s.segment);
    // Without segmentation: one emoji is one pictograph with its joiners, selectors and modifiers.
    const m = /^(?:\p{Regional_Indicator}{2}|[0-9#*]\uFE0F?\u20E3|\p{Extended_Pictographic}[\uFE0F\u{1F3FB}-\u{1F3FF}\u{E0020}-\u{E007F}]*(?:\u200D\p{Extended_Pictographic}[\uFE0F\u{1F3FB}-\u{1F3FF}]*)*)$/u.exec(text);
    return m ? [text] : Array.from(text);
}

/// Whether the text is exactly one emoji (one grapheme that is a pictograph, a flag or a keycap).
export function isSingleEmoji(text: unknown): boolean {
    if (typeof text !== "string" || text.length === 0)
        return false;
    const clusters = graphemes(text);
    if (clusters.length !== 1)
        return false;
    const g = clusters[0];
    return pictographic.test(g) || regionalPair.test(g) || keycap.test(g) || presentation.test(g);
}
