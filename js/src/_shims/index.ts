// The program's shim script: what a bare engine context lacks and extensions expect. The runtime
// evaluates it in every extension context after util, pasteboard and the timers exist and before $,
// XMLHttpRequest and RichString are installed. It only adds what is missing, as non-enumerable globals
// like the platform's own. TextEncoder and TextDecoder are the runtime's own (native), there before it.

import { Blob } from "./blob";
import { makeConsole } from "./console";

// The web bundle (web.ts) as the text of an expression that gives its exports; set by the build.
declare const __KESTRIX_WEB_SHIM__: string;

const g: any = globalThis;

function define(name: string, value: unknown) {
    Object.defineProperty(g, name, { value, writable: true, configurable: true, enumerable: false });
}

// Globals whose set-up is costly: accessors that evaluate their bundle on first use and then become plain
// values. Assigning one first simply replaces it.
function defineLazily(names: string[], source: string) {
    const getters = new Map<string, () => unknown>();
    let exports: Record<string, unknown> | undefined;
    const load = () => {
        if (!exports) {
            // The bundle looks for the platform's own versions first: it must not find these accessors.
            const waiting = names.filter((name) => Object.getOwnPropertyDescriptor(g, name)?.get === getters.get(name));
            for (const name of waiting)
                delete g[name];
            // Indirect eval: the bundle runs in the global scope, not in this function's.
            exports = (0, eval)(source) as Record<string, unknown>;
            for (const name of waiting)
                define(name, exports[name]);
        }
        return exports;
    };
    for (const name of names.filter((n) => Object.getOwnPropertyDescriptor(g, n) === undefined)) {
        const get = () => load()[name];
        getters.set(name, get);
        Object.defineProperty(g, name, {
            get,
            set: (value: unknown) => define(name, value),
            configurable: true,
            enumerable: false,
        });
    }
}

if (typeof g.Blob === "undefined")
    define("Blob", Blob);
defineLazily(["URL", "URLSearchParams", "atob", "btoa"], __KESTRIX_WEB_SHIM__);

// The runtime hands over the debug output's writer for the length of this evaluation only.
const debugLog = g.__kestrixDebugLog;
if (typeof debugLog === "function")
    define("console", makeConsole(debugLog));
