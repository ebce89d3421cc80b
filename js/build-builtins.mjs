// Turns the built-in actions (Resources/BuiltInExtensions/*.ts, one snippet each) into the JavaScript the
// program ships, so that a start never loads the TypeScript compiler for them: the snippet's header
// comment is kept line for line (it is the snippet's configuration), the rest becomes CommonJS for the
// module loader's wrapper. Runs under Node.js 18 or later, with esbuild from the build tree's packages.
//
//   node build-builtins.mjs --list <src>                       prints the output file names, one a line
//   node build-builtins.mjs --modules <node_modules> --src <src> --out <dir>
//                                                              writes <dir>/<name>.js for every <name>.ts

import { createRequire } from "node:module";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, join, resolve } from "node:path";

function parseArguments(argv) {
    const args = { list: null, modules: null, src: null, out: null };
    for (let i = 0; i < argv.length; i++) {
        const arg = argv[i];
        if (arg === "--list" || arg === "--modules" || arg === "--src" || arg === "--out")
            args[arg.slice(2)] = argv[++i];
        else
            throw new Error(`unknown argument ${arg}`);
    }
    return args;
}

function sources(src) {
    return readdirSync(src).filter((file) => file.endsWith(".ts")).sort();
}

// The leading comment lines: the snippet header the program reads before anything runs.
function header(text) {
    const lines = text.split("\n");
    const kept = [];
    for (const line of lines) {
        if (!line.trimStart().startsWith("//"))
            break;
        kept.push(line);
    }
    return kept.join("\n");
}

async function main() {
    const args = parseArguments(process.argv.slice(2));
    if (args.list) {
        for (const file of sources(resolve(args.list)))
            console.log(`${basename(file, ".ts")}.js`);
        return;
    }
    if (!args.modules || !args.src || !args.out)
        throw new Error("usage: build-builtins.mjs --modules <node_modules> --src <dir> --out <dir>");
    const esbuild = createRequire(join(resolve(args.modules), "..", "package.json"))("esbuild");
    const src = resolve(args.src);
    const out = resolve(args.out);
    mkdirSync(out, { recursive: true });
    // The folder holds what the program loads and nothing else: an older build's .ts copies go.
    for (const file of readdirSync(out)) {
        if (file.endsWith(".ts"))
            rmSync(join(out, file));
    }
    for (const file of sources(src)) {
        const text = readFileSync(join(src, file), "utf8");
        const result = await esbuild.transform(text, {
            loader: "ts",
            format: "cjs",
            target: "es2022",
            sourcefile: file,
            logLevel: "warning",
        });
        const kept = header(text);
        writeFileSync(join(out, `${basename(file, ".ts")}.js`), `${kept}${kept ? "\n" : ""}${result.code}`);
    }
}

main().catch((error) => {
    console.error(`build-builtins.mjs: ${error.message}`);
    process.exit(1);
});
