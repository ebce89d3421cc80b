// The rules of the configuration module "@harrowind/tamber", run by the program's own script harness
// (`Kestrix run tamber-rules.js check`): each table is walked and every mismatch is collected, so one
// run reports all of them. Returns "ok" or throws with the list.

const t = require("@harrowind/tamber");

const failures = [];
function same(actual, expected, what) {
    const a = JSON.stringify(actual);
    const e = JSON.stringify(expected);
    if (a !== e)
        failures.push(`${what}: got ${a}, expected ${e}`);
}
function throws(fn, pattern, what) {
    try {
        const value = fn();
        failures.push(`${what}: returned ${JSON.stringify(value)} instead of throwing`);
    } catch (error) {
        if (!pattern.test(String(error.message)))
            failures.push(`${what}: threw "${error.message}", expected ${pattern}`);
    }
}

function keys() {
    const table = [
        ["Show As", "show as"], ["show as", "show as"], ["showAs", "show as"], ["show-as", "show as"],
        ["SHOW_AS", "show as"], ["  Show   As ", "show as"], ["Kestrix Version", "kestrix version"],
        ["MacOS Version", "macos version"], ["macOS version", "macos version"],
        ["checkInstalled", "check installed"], ["AppleScript", "applescript"], ["applescript", "applescript"],
        ["AppleScript File", "applescript file"], ["JavaScript File", "javascript file"],
        ["javascriptFile", "javascript file"], ["XMLHttpRequest", "xml http request"], ["Flip X", "flip x"],
        ["flipX", "flip x"], ["flip-x", "flip x"], ["ID", "id"], ["identifier", "identifier"],
        // Language codes stay apart from each other.
        ["en", "en"], ["en-GB", "en gb"], ["en_GB", "en gb"], ["zh-Hant-TW", "zh hant tw"], ["zh-Hant", "zh hant"],
        ["", ""],
    ];
    for (const [key, expected] of table) {
        same(t.standardizeKey(key), expected, `standardizeKey(${JSON.stringify(key)})`);
        same(t.standardizeKey(t.standardizeKey(key)), t.standardizeKey(key), `idempotent ${JSON.stringify(key)}`);
    }
    throws(() => t.standardizeKey(5), /expects a string/, "standardizeKey(5)");
}

function snippets() {
    const table = [
        {
            what: "shell with shebang",
            text: "#!/bin/sh\n# #kestrix.name: Démo\n# #kestrix.Show As: text\necho hi\n",
            suffix: "",
            expected: { config: { name: "Démo", "show as": "text", "shell script file": "Config.sh" },
                        embedType: "shell", fileName: "Config.sh", isExecutable: true },
        },
        {
            what: "python by its interpreter",
            text: "#!/usr/bin/env python3\n#kestrix.name: Py\nprint(1)\n",
            suffix: "",
            expected: { config: { name: "Py", "shell script file": "Config.py" }, embedType: "shell",
                        fileName: "Config.py", isExecutable: true },
        },
        {
            what: "javascript header with nested YAML",
            text: "// #kestrix.name: Word Count\n// #kestrix.options:\n// #kestrix.  - identifier: unit\n" +
                  "// #kestrix.    type: string\nexport const action = (i) => i.text.length;\n",
            suffix: "",
            expected: { config: { name: "Word Count", options: [{ identifier: "unit", type: "string" }] },
                        embedType: "javascript", fileName: "Config.js", isExecutable: false },
        },
        {
            what: "typescript told by its syntax",
            text: "// #kestrix.name: TS\nconst n: number = 1;\nexport default n;\n",
            suffix: "",
            expected: { config: { name: "TS" }, embedType: "typescript", fileName: "Config.ts", isExecutable: false },
        },
        {
            what: "the suffix decides",
            text: "// #kestrix.name: S\nlet x = 1;\n",
            suffix: "ts",
            expected: { config: { name: "S" }, embedType: "typescript", fileName: "Config.ts", isExecutable: false },
        },
        {
            what: "a YAML configuration",
            text: "# kestrix\nname: Search\nurl: https://example.com/?q={query}\n",
            suffix: "",
            expected: { config: { name: "Search", url: "https://example.com/?q={query}" }, embedType: "yaml",
                        fileName: "Config.yaml", isExecutable: false },
        },
        {
            what: "YAML header lines join the document",
            text: "#kestrix.name: Head\nurl: https://example.com\n",
            suffix: "yaml",
            expected: { config: { url: "https://example.com", name: "Head" }, embedType: "yaml",
                        fileName: "Config.yaml", isExecutable: false },
        },
        {
            what: "no language",
            text: "# kestrix\nhello there\n",
            suffix: "",
            expected: { config: {}, embedType: "unknown", fileName: "Config", isExecutable: false },
        },
    ];
    for (const c of table)
        same(t.configFromText(c.text, c.suffix), c.expected, `configFromText: ${c.what}`);
    throws(() => t.configFromText("no header here", ""), /No "#kestrix" header/, "configFromText without header");
    throws(() => t.configFromText("#kestrix.name: [unclosed\n", "yaml"), /Config\.yaml/, "configFromText bad YAML");
    // What a snippet gives is what its package's Config file gives when read again.
    for (const c of table.filter((c) => c.expected.embedType !== "unknown")) {
        const fromText = t.configFromText(c.text, c.suffix);
        same(t.loadStaticConfig([{ name: fromText.fileName, contents: c.text }]), fromText.config,
             `re-read: ${c.what}`);
    }
}

function files() {
    const plist = '<?xml version="1.0" encoding="UTF-8"?>\n' +
        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n' +
        '<plist version="1.0"><dict><key>Name</key><string>A &amp; B</string><key>Count</key><integer>-3</integer>' +
        '<key>Ratio</key><real>1.5</real><key>On</key><true/><key>List</key><array><string>x</string></array>' +
        '<key>Empty</key><string/></dict></plist>';
    same(t.loadStaticConfig([{ name: "Config.plist", contents: plist }]),
         { name: "A & B", count: -3, ratio: 1.5, on: true, list: ["x"], empty: "" }, "XML property list");
    same(t.loadStaticConfig([{ name: "Config.json", contents: '{"Name": "A", "Identifier": "x.y"}' },
                             { name: "Config.yaml", contents: "Show As: 1\n" }]),
         { name: "A", identifier: "x.y", "show as": 1 }, "two files merge");
    same(t.loadStaticConfig([{ name: "Config", contents: '{"Name": "N"}' }]), { name: "N" }, "no extension: JSON");
    same(t.loadStaticConfig([{ name: "Config.yaml", contents: "when: 2024-01-01\n" }]), { when: "2024-01-01" },
         "YAML dates stay text");
    const errors = [
        [[{ name: "Config.json", contents: '{"Name": "A"}' }, { name: "Config.yaml", contents: "name: B\n" }],
         /"name" is set in both Config\.json and Config\.yaml/, "a key set twice"],
        [[{ name: "Config.json", contents: '{"Show As": 1, "showAs": 2}' }], /mean the same/, "two spellings of a key"],
        [[{ name: "Config.json", contents: "[1]" }], /must be a dictionary/, "a JSON array"],
        [[{ name: "Config.plist", contents: "bplist00\u0001" }], /binary property lists/, "binary plist"],
        [[{ name: "Config.plist", contents: "<plist><dict><key>a</key></dict></plist>" }], /Config\.plist/,
         "a key without a value"],
        [[{ name: "Config.plist", contents: '<!DOCTYPE plist [<!ENTITY x "y">]><plist><string>&x;</string></plist>' }],
         /document type/, "an internal DTD subset"],
        [[{ name: "Config.yaml", contents: "a: &a [*a]\n" }], /nested more than/, "a cyclic alias"],
        [[{ name: "Config.yaml", contents: "a: &a [1,2,3,4,5,6,7,8,9,10]\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a,*a,*a]\n" +
            "c: &c [*b,*b,*b,*b,*b,*b,*b,*b,*b,*b]\nd: &d [*c,*c,*c,*c,*c,*c,*c,*c,*c,*c]\n" +
            "e: [*d,*d,*d,*d,*d,*d,*d,*d,*d,*d]\n" }], /more than 100000 values/, "an alias bomb"],
        [[{ name: "Config.txt", contents: "a: 1" }], /unsupported configuration format/, "an unknown format"],
        [[], /No Config file found/, "no candidates"],
    ];
    for (const [candidates, pattern, what] of errors)
        throws(() => t.loadStaticConfig(candidates), pattern, `loadStaticConfig: ${what}`);
}

function validation() {
    const input = { "Show As": 1, Options: [{ Identifier: "a" }], Nested: { "Foo Bar": { x: 1 } }, List: [[{ "A B": 1 }]] };
    const once = t.validateStaticConfig(input);
    same(once, { "show as": 1, options: [{ identifier: "a" }], nested: { "foo bar": { x: 1 } }, list: [[{ "A B": 1 }]] },
         "validate standardizes keys (not inside arrays of arrays)");
    same(t.validateStaticConfig(once), once, "validate accepts its own output unchanged");
    throws(() => t.validateStaticConfig({ options: {} }), /"options" must be an array/, "options not an array");
    throws(() => t.validateStaticConfig([]), /must be a dictionary/, "validate an array");
    same(t.extractSummary({ Name: { en: "Hi", fr: "Salut" }, Identifier: "a.b", Options: [{ identifier: "x" }] }),
         { name: "Hi", identifier: "a.b", description: null, icon: null, entitlements: [], options: ["x"], actionCount: 0,
           keys: ["identifier", "name", "options"] }, "extractSummary");
}

function entitlements() {
    const unreadable = (reason) => [{ entitlement: "network", trigger: `a script that cannot be parsed (${reason})` },
                                    { entitlement: "script", trigger: `a script that cannot be parsed (${reason})` }];
    const table = [
        ["const x = new XMLHttpRequest(); kestrix.runShellScript('ls');", undefined,
         [{ entitlement: "network", trigger: "XMLHttpRequest" }, { entitlement: "script", trigger: "runShellScript" }]],
        ["return 1", undefined, []],
        ["await $`ls`", undefined, [{ entitlement: "script", trigger: "$" }]],
        ["const { runAppleScript } = kestrix;", undefined, [{ entitlement: "script", trigger: "runAppleScript" }]],
        ["kestrix['runShortcut']('x')", undefined, [{ entitlement: "script", trigger: "runShortcut" }]],
        ["const n: number = 1; const r = new XMLHttpRequest();", undefined,
         [{ entitlement: "network", trigger: "XMLHttpRequest" }]],
        ["const n: number = 1; return n", "Config.ts", []],
        ["const n: number = 1;", "Config.js", null],
        ["this is not (code", undefined, null],
        [42, undefined, unreadable("no source text")],
    ];
    for (const [source, fileName, expected] of table) {
        const findings = t.sniffEntitlements(source, fileName);
        const what = `sniffEntitlements(${JSON.stringify(source)}, ${fileName})`;
        if (expected === null) {
            // Unparseable text never reads as "needs nothing".
            same(findings.map((f) => f.entitlement), ["network", "script"], what);
            if (!findings.every((f) => f.trigger.startsWith("a script that cannot be parsed")))
                failures.push(`${what}: triggers ${JSON.stringify(findings)}`);
        } else {
            same(findings, expected, what);
        }
    }
}

function icons() {
    same(t.standardizeIcon("circle filled flip-x scale=80 symbol:star", {}),
         { ok: true, result: { prefix: "symbol", payload: "star", modifiers: { shape: "circle", filled: true, "flip x": true, scale: 80 } } },
         "modifier words");
    same(t.standardizeIcon("text:Hello World", { "Flip Y": true, "Move X": 5, Name: "ignored" }),
         { ok: true, result: { prefix: "text", payload: "Hello World", modifiers: { "flip y": true, "move x": 5 } } },
         "modifiers from the source dictionary");
    same(t.standardizeIcon("strike", {}).ok, false, "no prefix");
    same(t.standardizeIcon("wobbly symbol:star", {}), { ok: false, error: 'Unknown icon modifier "wobbly"' }, "unknown word");
    same(t.standardizeIcon("scale=big symbol:star", {}).ok, false, "a number modifier that is not a number");
    for (const [text, expected] of [["😀", true], ["👍🏽", true], ["🇫🇷", true], ["1️⃣", true], ["👨‍👩‍👧", true],
                                    ["❤️", true], ["a", false], ["1", false], ["😀😀", false], ["", false]])
        same(t.isSingleEmoji(text), expected, `isSingleEmoji(${text})`);
}

exports.check = function () {
    keys();
    snippets();
    files();
    validation();
    entitlements();
    icons();
    if (failures.length > 0)
        throw new Error(`${failures.length} rule(s) broken:\n${failures.join("\n")}`);
    return "ok";
};
