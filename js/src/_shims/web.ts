// The heavier web globals (core-js-pure's WHATWG URL, URLSearchParams, atob and btoa). The shim script
// carries this bundle as text and evaluates it only when a script first touches one of them: most
// extensions never do, and every context would otherwise pay for setting them up.

export { default as URL } from "core-js-pure/actual/url/index.js";
export { default as URLSearchParams } from "core-js-pure/actual/url-search-params/index.js";
export { default as atob } from "core-js-pure/actual/atob.js";
export { default as btoa } from "core-js-pure/actual/btoa.js";
