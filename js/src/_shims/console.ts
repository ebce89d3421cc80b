// console: each call writes one line to the extension's debug output, its arguments formatted as a
// browser's console would (printf-style %s %d %i %f %o %O %j %c %% in a leading string, objects as JSON).

type Writer = (line: string) => void;

function describe(value: unknown): string {
    if (typeof value === "string")
        return value;
    if (value instanceof Error)
        return value.stack ? `${value.name}: ${value.message}\n${value.stack}` : `${value.name}: ${value.message}`;
    if (typeof value === "function")
        return `[Function: ${value.name || "anonymous"}]`;
    if (typeof value === "symbol" || typeof value === "bigint")
        return value.toString();
    if (value !== null && typeof value === "object") {
        try {
            const json = JSON.stringify(value);
            if (json !== undefined)
                return json;
        } catch {
            // A cycle or a throwing toJSON: fall back to the plain text form.
        }
    }
    return String(value);
}

function format(args: unknown[]): string {
    if (args.length === 0)
        return "";
    let rest = args;
    let head = "";
    if (typeof args[0] === "string" && args[0].includes("%")) {
        let index = 1;
        head = args[0].replace(/%[sdifoOjc%]/g, (token) => {
            if (token === "%%")
                return "%";
            if (index >= args.length)
                return token;
            const value = args[index++];
            switch (token) {
                case "%s":
                    return typeof value === "string" ? value : describe(value);
                case "%d":
                case "%i":
                    return String(Math.trunc(Number(value)));
                case "%f":
                    return String(Number(value));
                case "%c":
                    return "";
                default:
                    return describe(value);
            }
        });
        rest = args.slice(index);
        return [head, ...rest.map(describe)].join(" ");
    }
    return rest.map(describe).join(" ");
}

export function makeConsole(write: Writer) {
    const counts = new Map<string, number>();
    const timers = new Map<string, number>();
    const line = (prefix: string) => (...args: unknown[]) => write(prefix + format(args));
    return {
        log: line(""),
        info: line(""),
        debug: line(""),
        warn: line("Warning: "),
        error: line("Error: "),
        trace: line("Trace: "),
        dir: (value: unknown) => write(describe(value)),
        table: (value: unknown) => write(describe(value)),
        assert: (condition: unknown, ...args: unknown[]) => {
            if (!condition)
                write("Assertion failed" + (args.length ? ": " + format(args) : ""));
        },
        count: (label = "default") => {
            const count = (counts.get(label) ?? 0) + 1;
            counts.set(label, count);
            write(`${label}: ${count}`);
        },
        countReset: (label = "default") => counts.delete(label),
        time: (label = "default") => timers.set(label, Date.now()),
        timeEnd: (label = "default") => {
            const start = timers.get(label);
            timers.delete(label);
            if (start !== undefined)
                write(`${label}: ${Date.now() - start}ms`);
        },
        timeLog: (label = "default", ...args: unknown[]) => {
            const start = timers.get(label);
            if (start !== undefined)
                write(`${label}: ${Date.now() - start}ms` + (args.length ? " " + format(args) : ""));
        },
        group: line(""),
        groupEnd: () => {},
    };
}
