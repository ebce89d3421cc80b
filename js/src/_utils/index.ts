// The program's own helper module "_utils": the functions native code calls through KesJSHelper and the
// module loader. Each export is a plain function of plain values.

export { diagnoseScript, transpile } from "./transpile";
export { cleanHtml, htmlToMarkdown, markdownOfPlainText, renderXhtml } from "./html";
