// SVG text of one icon of an icon set in Iconify JSON: {prefix, icons: {name: {body, left?, top?, width?,
// height?, hFlip?, vFlip?, rotate?}}, aliases: {name: {parent, ...}}, width?, height?, left?, top?}.

type Dict = { [key: string]: any };

const maxAliasDepth = 8;

function isDict(value: unknown): value is Dict {
    return typeof value === "object" && value !== null && !Array.isArray(value);
}

function numberOr(value: unknown, fallback: number): number {
    return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

/// The icon's data with its alias chain applied, or null when the set does not hold it.
function resolve(set: Dict, name: string): Dict | null {
    const icons = isDict(set.icons) ? set.icons : {};
    const aliases = isDict(set.aliases) ? set.aliases : {};
    const applied: Dict[] = [];
    let current = name;
    for (let depth = 0; depth <= maxAliasDepth; depth++) {
        if (Object.prototype.hasOwnProperty.call(icons, current) && isDict(icons[current])) {
            let result: Dict = { ...icons[current] };
            for (const alias of applied.reverse()) {
                const { parent, ...rest } = alias;
                void parent;
                result = {
                    ...result,
                    ...rest,
                    hFlip: Boolean(result.hFlip) !== Boolean(rest.hFlip),
                    vFlip: Boolean(result.vFlip) !== Boolean(rest.vFlip),
                    rotate: (numberOr(result.rotate, 0) + numberOr(rest.rotate, 0)) % 4,
                };
            }
            return result;
        }
        const alias = aliases[current];
        if (!isDict(alias) || typeof alias.parent !== "string")
            return null;
        applied.push(alias);
        current = alias.parent;
    }
    return null;
}

function escapeAttribute(value: string): string {
    return value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
}

/// The SVG document of the named icon; "" when the set does not hold it or its data is malformed.
export function renderIcon(set: unknown, name: unknown): string {
    if (!isDict(set) || typeof name !== "string")
        return "";
    const icon = resolve(set, name);
    if (icon === null || typeof icon.body !== "string")
        return "";
    const left = numberOr(icon.left, numberOr(set.left, 0));
    const top = numberOr(icon.top, numberOr(set.top, 0));
    const width = numberOr(icon.width, numberOr(set.width, 16));
    const height = numberOr(icon.height, numberOr(set.height, 16));
    if (width <= 0 || height <= 0)
        return "";
    const transforms: string[] = [];
    const cx = left + width / 2;
    const cy = top + height / 2;
    if (icon.hFlip)
        transforms.push(`translate(${2 * cx} 0) scale(-1 1)`);
    if (icon.vFlip)
        transforms.push(`translate(0 ${2 * cy}) scale(1 -1)`);
    const quarter = numberOr(icon.rotate, 0) % 4;
    if (quarter !== 0)
        transforms.push(`rotate(${quarter * 90} ${cx} ${cy})`);
    const body = transforms.length ? `<g transform="${escapeAttribute(transforms.join(" "))}">${icon.body}</g>` : icon.body;
    return `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="${width}" height="${height}" viewBox="${left} ${top} ${width} ${height}">${body}</svg>`;
}
