// Reading configuration files and snippet texts into one configuration dictionary, and validating it.

import yaml from "js-yaml";
import { readHeader, splitLines } from "./header";
import { standardizeKey } from "./keys";
import { looksLikePlist, parsePlist } from "./plist";
import { ConfigError, isDictionary, Plain, plainCopy, setKey } from "./plain";
import { parsesAsJavaScript, parsesAsTypeScript } from "./parse";

type Dict = { [key: string]: Plain };

export interface Candidate {
    name: string;
    contents: string;
}

// ---- keys ----------------------------------------------------------------------------------------------

/// The dictionary with every key standardized, recursively: values that are dictionaries, and
/// dictionaries that are elements of an array (an array inside an array is kept as it is, as the
/// program's own key transform does). Two keys of one dictionary that mean the same are an error.
export function standardizeKeysDeep(value: Plain, where: string): Plain {
    if (!isDictionary(value))
        return value;
    const out: Dict = {};
    const origin: Record<string, string> = Object.create(null);
    for (const key of Object.keys(value)) {
        const std = standardizeKey(key);
        if (std in origin)
            throw new ConfigError(`${where}: the keys "${origin[std]}" and "${key}" mean the same; keep one`);
        origin[std] = key;
        const element = value[key];
        setKey(out, std, Array.isArray(element)
            ? element.map((e) => (isDictionary(e) ? standardizeKeysDeep(e, where) : e))
            : standardizeKeysDeep(element, where));
    }
    return out;
}

// ---- file formats --------------------------------------------------------------------------------------

const scriptExtensions: Record<string, string> = {
    js: "javascript", mjs: "javascript", cjs: "javascript", ts: "typescript",
    sh: "shell", bash: "shell", zsh: "shell", ksh: "shell", dash: "shell", fish: "shell",
    py: "shell", rb: "shell", pl: "shell", php: "shell", lua: "shell", swift: "shell",
    applescript: "applescript", scpt: "applescript",
};

const scriptKeys = ["AppleScript", "AppleScript File", "AppleScript Call", "Shell Script", "Shell Script File",
                    "Actions", "Action"].map(standardizeKey);

function extensionOf(name: string): string {
    const last = name.split("/").pop() ?? name;
    const dot = last.lastIndexOf(".");
    return dot <= 0 ? "" : last.slice(dot + 1).toLowerCase();
}

function parseYaml(text: string, where: string): Plain {
    let parsed: unknown;
    try {
        // The core schema: no dates or binary, so a value means the same in every format.
        parsed = yaml.load(text, { schema: yaml.CORE_SCHEMA, filename: where });
    } catch (error) {
        throw new ConfigError(`${where}: ${(error as Error).message.split("\n")[0]}`);
    }
    return plainCopy(parsed === undefined ? {} : parsed, where) ?? {};
}

function parseJson(text: string, where: string): Plain {
    let parsed: unknown;
    try {
        parsed = JSON.parse(text.replace(/^\uFEFF/, ""));
    } catch (error) {
        throw new ConfigError(`${where}: ${(error as Error).message}`);
    }
    return plainCopy(parsed, where) ?? null;
}

function requireDictionary(value: Plain, where: string): Dict {
    if (!isDictionary(value))
        throw new ConfigError(`${where}: the configuration must be a dictionary`);
    return value;
}

function headerConfig(text: string, where: string): Dict {
    const header = readHeader(text);
    if (!header.found)
        throw new ConfigError(`${where}: no "#kestrix." header lines found`);
    return requireDictionary(parseYaml(header.yaml, where), where);
}

function mergeInto(target: Dict, source: Dict, where: string, what: string): void {
    for (const key of Object.keys(source)) {
        if (Object.prototype.hasOwnProperty.call(target, key))
            throw new ConfigError(`${where}: "${key}" is set twice (${what})`);
        setKey(target, key, source[key]);
    }
}

/// A script's configuration names the script itself as its action when the header declares none, so
/// that re-reading the package's Config file gives the configuration the snippet gave.
function addScriptAction(config: Dict, name: string, embedType: string): Dict {
    if (embedType !== "shell" && embedType !== "applescript")
        return config;
    const declares = Object.keys(config).some((key) => scriptKeys.includes(key));
    if (declares)
        return config;
    const out: Dict = { ...config };
    setKey(out, standardizeKey(embedType === "shell" ? "Shell Script File" : "AppleScript File"), name);
    return out;
}

function scriptEmbedTypeOfFile(name: string, text: string): string | null {
    const ext = extensionOf(name);
    if (ext in scriptExtensions)
        return scriptExtensions[ext];
    if (ext === "" && text.startsWith("#!"))
        return "shell";
    return null;
}

/// One configuration file, standardized keys, in the format its name announces: .json, .yaml/.yml,
/// .plist (XML), a script (.js, .ts, .sh, ...: its header), or no extension (told by its contents).
export function parseConfigFile(name: string, text: string): Dict {
    const where = name;
    const ext = extensionOf(name);
    let config: Dict;
    const embed = scriptEmbedTypeOfFile(name, text);
    if (embed !== null) {
        config = addScriptAction(standardizeKeysDeep(headerConfig(text, where), where) as Dict, name, embed);
        return config;
    }
    const body = text.replace(/^\uFEFF/, "");
    let format = ext;
    if (ext === "") {
        const start = body.trimStart();
        format = looksLikePlist(body) || start.startsWith("bplist") ? "plist" : start.startsWith("{") ? "json" : "yaml";
    }
    switch (format) {
    case "json":
        config = requireDictionary(parseJson(body, where), where);
        break;
    case "yaml":
    case "yml": {
        config = requireDictionary(parseYaml(body, where), where);
        // "#kestrix." lines are YAML comments: read them as well, as in a snippet.
        const header = readHeader(body);
        if (header.yaml.trim().length > 0) {
            config = standardizeKeysDeep(config, where) as Dict;
            mergeInto(config, standardizeKeysDeep(requireDictionary(parseYaml(header.yaml, where), where), where) as Dict,
                      where, "in the header and the document");
        }
        break;
    }
    case "plist":
        config = requireDictionary(plainCopy(parsePlist(body, where), where) ?? null, where);
        break;
    default:
        throw new ConfigError(`${where}: unsupported configuration format ".${ext}"`);
    }
    return standardizeKeysDeep(config, where) as Dict;
}

// ---- the module functions ------------------------------------------------------------------------------

function checkCandidates(candidates: unknown): Candidate[] {
    if (!Array.isArray(candidates))
        throw new ConfigError("loadStaticConfig expects an array of {name, contents}");
    return candidates.map((c, i) => {
        if (!isDictionary(c) || typeof c.name !== "string" || typeof c.contents !== "string")
            throw new ConfigError(`loadStaticConfig: candidate ${i} is not {name, contents}`);
        return { name: c.name, contents: c.contents };
    });
}

/// The configuration of a package's Config files, merged in the order given; a key that two files set
/// is an error rather than a silent choice.
export function loadStaticConfig(candidates: unknown): Dict {
    const files = checkCandidates(candidates);
    if (files.length === 0)
        throw new ConfigError("No Config file found.");
    const merged: Dict = {};
    const from: Record<string, string> = Object.create(null);
    for (const file of files) {
        const config = parseConfigFile(file.name, file.contents);
        for (const key of Object.keys(config)) {
            if (key in from)
                throw new ConfigError(`"${key}" is set in both ${from[key]} and ${file.name}`);
            from[key] = file.name;
            setKey(merged, key, config[key]);
        }
    }
    return merged;
}

/// The configuration with standardized keys, checked for structure. Accepts its own output unchanged.
export function validateStaticConfig(config: unknown): Dict {
    const where = "Config";
    if (!isDictionary(config))
        throw new ConfigError("The configuration must be a dictionary");
    const copied = plainCopy(config, where);
    const out = standardizeKeysDeep(copied ?? {}, where) as Dict;
    const expect = (key: string, test: (v: Plain) => boolean, what: string) => {
        if (Object.prototype.hasOwnProperty.call(out, key) && !test(out[key]))
            throw new ConfigError(`"${key}" must be ${what}`);
    };
    expect("options", (v) => Array.isArray(v), "an array of option dictionaries");
    expect("actions", (v) => Array.isArray(v), "an array of action dictionaries");
    expect("action", (v) => isDictionary(v), "an action dictionary");
    expect("entitlements", (v) => Array.isArray(v), "an array");
    return out;
}

function snippetTarget(text: string, suffix: string): { embedType: string; fileName: string } {
    const s = suffix.replace(/^\./, "").toLowerCase();
    const bySuffix: Record<string, [string, string]> = {
        js: ["javascript", "Config.js"], mjs: ["javascript", "Config.js"], cjs: ["javascript", "Config.js"],
        ts: ["typescript", "Config.ts"], yaml: ["yaml", "Config.yaml"], yml: ["yaml", "Config.yaml"],
        sh: ["shell", "Config.sh"], bash: ["shell", "Config.sh"], zsh: ["shell", "Config.sh"],
        applescript: ["applescript", "Config.applescript"],
    };
    if (s in bySuffix)
        return { embedType: bySuffix[s][0], fileName: bySuffix[s][1] };
    const first = splitLines(text)[0] ?? "";
    if (first.startsWith("#!")) {
        const words = first.slice(2).trim().split(/\s+/);
        let interpreter = (words[0] ?? "").split("/").pop() ?? "";
        if (interpreter === "env")
            interpreter = (words.find((w, i) => i > 0 && !w.startsWith("-")) ?? "").split("/").pop() ?? "";
        const base = interpreter.replace(/[0-9.]+$/, "");
        const ext: Record<string, string> = { sh: "sh", bash: "sh", zsh: "sh", dash: "sh", ksh: "sh",
                                              python: "py", ruby: "rb", perl: "pl", php: "php", lua: "lua" };
        return { embedType: "shell", fileName: base in ext ? `Config.${ext[base]}` : "Config" };
    }
    const mark = readHeader(text).mark;
    if (mark.startsWith("//") || mark.startsWith("/*") || mark === "*") {
        if (parsesAsJavaScript(text))
            return { embedType: "javascript", fileName: "Config.js" };
        if (parsesAsTypeScript(text))
            return { embedType: "typescript", fileName: "Config.ts" };
        return { embedType: "javascript", fileName: "Config.js" };
    }
    if (mark.startsWith("--"))
        return { embedType: "applescript", fileName: "Config.applescript" };
    if (mark === "" || mark.startsWith("#")) {
        // A "#" comment without "#!" is a YAML document (a configuration-only extension).
        try {
            if (isDictionary(yaml.load(text, { schema: yaml.CORE_SCHEMA })))
                return { embedType: "yaml", fileName: "Config.yaml" };
        } catch {
            // not YAML
        }
    }
    return { embedType: "unknown", fileName: "Config" };
}

/// Recognizes the configuration header of a snippet text: its configuration, its language ("embed
/// type"), the name its text takes inside its one-file package, and whether that file is executable.
export function configFromText(text: unknown, suffix: unknown): Dict {
    if (typeof text !== "string")
        throw new ConfigError("configFromText expects a text");
    const target = snippetTarget(text, typeof suffix === "string" ? suffix : "");
    if (!readHeader(text).found)
        throw new ConfigError('No "#kestrix" header found');
    if (target.embedType === "unknown")
        return { config: {}, embedType: "unknown", fileName: target.fileName, isExecutable: false };
    const config = parseConfigFile(target.fileName, text);
    return { config, embedType: target.embedType, fileName: target.fileName,
             isExecutable: target.embedType === "shell" };
}

/// A short description of a configuration for the configuration route: names, identifier, what it asks
/// for and what it declares.
export function extractSummary(config: unknown): Dict {
    if (!isDictionary(config))
        throw new ConfigError("extractSummary expects a dictionary");
    const c = standardizeKeysDeep(plainCopy(config, "Config") ?? {}, "Config") as Dict;
    const english = (v: Plain | undefined): Plain => {
        if (typeof v === "string")
            return v;
        if (isDictionary(v) && typeof v.en === "string")
            return v.en;
        return null;
    };
    const options = Array.isArray(c.options) ? c.options : [];
    const actions = Array.isArray(c.actions) ? c.actions : isDictionary(c.action) ? [c.action] : [];
    const optionIds: Plain[] = options.filter(isDictionary).map((o) => (typeof o.identifier === "string" ? o.identifier : null));
    return {
        name: english(c.name),
        identifier: typeof c.identifier === "string" ? c.identifier : null,
        description: english(c.description),
        icon: typeof c.icon === "string" ? c.icon : null,
        entitlements: Array.isArray(c.entitlements) ? c.entitlements.filter((e) => typeof e === "string") : [],
        options: optionIds,
        actionCount: actions.length,
        keys: Object.keys(c).sort(),
    };
}
