// The program's own configuration module "@harrowind/tamber": reading and validating extension
// configurations, the key standardization rule, icon specifiers and the entitlement sniff. Native code
// calls these through KesJSHelper on the internal script queue; a thrown error becomes the helper's
// last error. Its rules are written down in Resources/js/tamber/README.md.

export { configFromText, extractSummary, loadStaticConfig, validateStaticConfig } from "./config";
export { sniffEntitlements } from "./entitlements";
export { isSingleEmoji, standardizeIcon } from "./icon";
export { standardizeKey } from "./keys";
