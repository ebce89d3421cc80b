// Bundles the script modules of the resource folder js_bundles, one CommonJS file per module name, for a
// bare engine context: no window, process or Buffer, and `require`, `module` and `exports` given by the
// program's module loader. Runs under Node.js 18 or later.
//
//   node build.mjs --list                              prints the output file names, one a line
//   node build.mjs --list-scripts                      prints the names of the context scripts
//   node build.mjs --modules <node_modules> --out <dir> [--scripts-out <dir>]
//                                                      writes <dir>/<name>.js for every module,
//                                                      <dir>/_transpiler.json naming the compiler, and
//                                                      each context script into the scripts folder

import { builtinModules, createRequire } from "node:module";
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

// Vendor packages are minified (they load faster); the program's own modules stay readable so that
// their stack frames mean something.
const bundles = [
    { name: "_utils", entry: join(here, "src/_utils/index.ts"), minify: false },
    { name: "@harrowind/tamber", entry: join(here, "src/tamber/index.ts"), minify: false },
    { name: "_iconifyRender", entry: join(here, "src/_iconifyRender/index.ts"), minify: false },
    { name: "typescript", contents: 'module.exports = require("typescript");', minify: true },
    { name: "js-yaml", contents: 'module.exports = require("js-yaml");', minify: true },
    { name: "linkifyjs", contents: 'export * from "linkifyjs";', minify: true },
    { name: "case-anything", contents: 'export * from "case-anything";', minify: true },
    { name: "content-type", contents: 'module.exports = require("content-type");', minify: true },
    {
        name: "fast-json-stable-stringify",
        contents: 'module.exports = require("fast-json-stable-stringify");',
        minify: true,
    },
    { name: "rot13-cipher", contents: 'module.exports = require("rot13-cipher");', minify: true },
];

// Scripts (not modules) the runtime evaluates in every extension context, written as resources of their
// own. The program only decodes LZFSE, so each is wrapped as an LZFSE stream of one uncompressed block.
// A script's parts are bundles it carries as text (an expression giving the part's exports), under the
// name given, to evaluate when it needs them.
const scripts = [
    {
        name: "_shims.js.lzfse",
        entry: join(here, "src/_shims/index.ts"),
        parts: { __KESTRIX_WEB_SHIM__: join(here, "src/_shims/web.ts") },
    },
];

// Written next to the bundles: which compiler they carry (see writeCompilerVersion).
const compilerVersionFile = "_transpiler.json";

// Modules that other bundles load at run time through the loader instead of carrying a copy.
const shared = ["typescript"];

function parseArguments(argv) {
    const args = { list: false, listScripts: false, modules: null, out: null, scriptsOut: null };
    for (let i = 0; i < argv.length; i++) {
        const arg = argv[i];
        if (arg === "--list")
            args.list = true;
        else if (arg === "--list-scripts")
            args.listScripts = true;
        else if (arg === "--modules" || arg === "--out")
            args[arg.slice(2)] = argv[++i];
        else if (arg === "--scripts-out")
            args.scriptsOut = argv[++i];
        else
            throw new Error(`unknown argument ${arg}`);
    }
    return args;
}

// Node's own modules (TypeScript asks for "fs" and others only when it sees Node.js) stay `require`
// calls that never run in the engine.
const nodeBuiltins = new Set(builtinModules.flatMap((m) => [m, `node:${m}`]));
const externalBuiltins = {
    name: "external-builtins",
    setup(build) {
        build.onResolve({ filter: /.*/ }, (args) => {
            const base = args.path.split("/")[0];
            if (nodeBuiltins.has(args.path) || nodeBuiltins.has(base))
                return { path: args.path, external: true };
            return undefined;
        });
    },
};

async function main() {
    const args = parseArguments(process.argv.slice(2));
    if (args.list) {
        for (const bundle of bundles)
            console.log(`${bundle.name}.js`);
        console.log(compilerVersionFile);
        return;
    }
    if (args.listScripts) {
        for (const script of scripts)
            console.log(script.name);
        return;
    }
    if (!args.modules || !args.out)
        throw new Error("usage: build.mjs --modules <node_modules> --out <dir>");
    const modules = resolve(args.modules);
    const out = resolve(args.out);
    const esbuild = createRequire(join(modules, "..", "package.json"))("esbuild");

    mkdirSync(out, { recursive: true });
    const wanted = new Set(bundles.map((b) => `${b.name}.js`));
    for (const file of readdirSync(out)) {
        if (file.endsWith(".js") && !wanted.has(file))
            rmSync(join(out, file));
    }

    await Promise.all(
        bundles.map((bundle) => {
            const options = {
                bundle: true,
                format: "cjs",
                platform: "neutral",
                mainFields: ["module", "main"],
                conditions: [],
                target: "es2022",
                minify: bundle.minify,
                legalComments: "eof",
                nodePaths: [modules],
                outfile: join(out, `${bundle.name}.js`),
                external: shared.filter((name) => name !== bundle.name),
                plugins: [externalBuiltins],
                define: { "process.env.NODE_ENV": '"production"' },
                logLevel: "warning",
                absWorkingDir: here,
            };
            if (bundle.entry)
                options.entryPoints = [bundle.entry];
            else
                options.stdin = { contents: bundle.contents, resolveDir: join(modules, ".."), sourcefile: `${bundle.name}-entry.js` };
            return esbuild.build(options);
        }),
    );
    writeCompilerVersion(modules, out);
    if (args.scriptsOut)
        await buildScripts(esbuild, modules, resolve(args.scriptsOut));
}

// "bvx-", the byte count (32-bit little-endian), the bytes, then the end-of-stream block "bvx$".
function lzfseRawStream(bytes) {
    const header = Buffer.alloc(8);
    header.write("bvx-", 0, "latin1");
    header.writeUInt32LE(bytes.length, 4);
    return Buffer.concat([header, bytes, Buffer.from("bvx$", "latin1")]);
}

function scriptOptions(modules, entry, define, extra = {}) {
    return {
        entryPoints: [entry],
        bundle: true,
        write: false,
        format: "iife",
        platform: "neutral",
        mainFields: ["module", "main"],
        conditions: [],
        target: "es2022",
        minify: true,
        legalComments: "eof",
        nodePaths: [modules],
        plugins: [externalBuiltins],
        // Packages written for several hosts look for `global`; here it is the context's own.
        define: { "process.env.NODE_ENV": '"production"', global: "globalThis", ...define },
        logLevel: "warning",
        absWorkingDir: here,
        ...extra,
    };
}

async function buildScripts(esbuild, modules, out) {
    mkdirSync(out, { recursive: true });
    for (const script of scripts) {
        const define = {};
        for (const [name, entry] of Object.entries(script.parts ?? {})) {
            const part = await esbuild.build(scriptOptions(modules, entry, {}, { globalName: "__kestrixPart" }));
            // The part's var stays inside the function; the expression's value is the part's exports.
            const source = `(function(){${part.outputFiles[0].text}return __kestrixPart;})()`;
            define[name] = JSON.stringify(source);
        }
        const result = await esbuild.build(scriptOptions(modules, script.entry, define));
        writeFileSync(join(out, script.name), lzfseRawStream(Buffer.from(result.outputFiles[0].contents)));
    }
}

// Names the compiler the program's transpiled-output cache is keyed by: the TypeScript release and the
// digest of the module that calls it (its options and rewriting), so that either change starts afresh.
function writeCompilerVersion(modules, out) {
    const typescript = JSON.parse(readFileSync(join(modules, "typescript", "package.json"), "utf8")).version;
    const utils = createHash("sha256").update(readFileSync(join(out, "_utils.js"))).digest("hex");
    writeFileSync(join(out, compilerVersionFile), `${JSON.stringify({ typescript, utils })}\n`);
}

main().catch((error) => {
    console.error(`build.mjs: ${error.message}`);
    process.exit(1);
});
