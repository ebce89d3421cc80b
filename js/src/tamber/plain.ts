// Parsed configurations become plain trees of property-list kinds before they leave the module: YAML
// aliases would otherwise expand into huge native copies, and a cyclic alias would never end.

export const kMaxDepth = 64;
export const kMaxNodes = 100_000;

export type Plain = string | number | boolean | null | RegExp | Plain[] | { [key: string]: Plain };

export class ConfigError extends Error {
    constructor(message: string) {
        super(message);
        // The helper reports "<name>: <message>" to the user.
        this.name = "Invalid configuration";
    }
}

interface Budget {
    nodes: number;
}

function copy(value: unknown, depth: number, budget: Budget, where: string): Plain | undefined {
    if (++budget.nodes > kMaxNodes)
        throw new ConfigError(`${where}: the configuration has more than ${kMaxNodes} values`);
    if (depth > kMaxDepth)
        throw new ConfigError(`${where}: the configuration is nested more than ${kMaxDepth} levels deep`);
    if (value === null)
        return null;
    switch (typeof value) {
    case "string":
    case "boolean":
        return value;
    case "number":
        if (!Number.isFinite(value))
            throw new ConfigError(`${where}: numbers must be finite`);
        return value;
    case "bigint":
        throw new ConfigError(`${where}: the number ${value} is too large`);
    case "undefined":
    case "function":
    case "symbol":
        return undefined;
    default:
        break;
    }
    if (value instanceof Date)
        return Number.isNaN(value.getTime()) ? null : value.toISOString();
    if (Array.isArray(value)) {
        const out: Plain[] = [];
        for (const element of value) {
            const copied = copy(element, depth + 1, budget, where);
            if (copied !== undefined)
                out.push(copied);
        }
        return out;
    }
    // A module's dynamic configuration may carry a RegExp (the "regex" of an action): it stays one.
    if (value instanceof RegExp)
        return value;
    const out: { [key: string]: Plain } = {};
    for (const key of Object.keys(value as object)) {
        const copied = copy((value as Record<string, unknown>)[key], depth + 1, budget, where);
        if (copied !== undefined)
            setKey(out, key, copied);
    }
    return out;
}

/// A fresh tree of strings, finite numbers, booleans, nulls, arrays and objects; dates become ISO text.
export function plainCopy(value: unknown, where: string): Plain | undefined {
    return copy(value, 0, { nodes: 0 }, where);
}

export function isDictionary(value: unknown): value is { [key: string]: Plain } {
    return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof RegExp);
}

/// Sets an own property even for the key "__proto__", which plain assignment would treat as the
/// object's prototype.
export function setKey(target: { [key: string]: Plain }, key: string, value: Plain): void {
    Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}
