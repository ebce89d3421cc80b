// The program's shim script: what a bare engine context lacks and extensions expect. The runtime
// evaluates it in every extension context after util, pasteboard and the timers exist and before $,
// XMLHttpRequest and RichString are installed. It only adds what is missing, as non-enumerable globals
// like the platform's own.

import URL from "core-js-pure/actual/url/index.js";
import URLSearchParams from "core-js-pure/actual/url-search-params/index.js";
import atob from "core-js-pure/actual/atob.js";
import btoa from "core-js-pure/actual/btoa.js";
// Attaches TextEncoder and TextDecoder (UTF-8) to the global object when they are missing.
import "fast-text-encoding";

import { Blob } from "./blob";
import { makeConsole } from "./console";

const g: any = globalThis;

function define(name: string, value: unknown) {
    if (typeof g[name] !== "undefined")
        return;
    Object.defineProperty(g, name, { value, writable: true, configurable: true, enumerable: false });
}

// The encoding package assigns its classes as plain (enumerable) properties.
for (const name of ["TextEncoder", "TextDecoder"]) {
    const descriptor = Object.getOwnPropertyDescriptor(g, name);
    if (descriptor && descriptor.enumerable)
        Object.defineProperty(g, name, { value: descriptor.value, writable: true, configurable: true, enumerable: false });
}
define("URL", URL);
define("URLSearchParams", URLSearchParams);
define("atob", atob);
define("btoa", btoa);
define("Blob", Blob);

// The runtime hands over the debug output's writer for the length of this evaluation only.
const debugLog = g.__kestrixDebugLog;
if (typeof debugLog === "function")
    Object.defineProperty(g, "console", {
        value: makeConsole(debugLog),
        writable: true,
        configurable: true,
        enumerable: false,
    });
