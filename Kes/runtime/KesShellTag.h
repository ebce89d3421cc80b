#pragma once

// The `$` global: a template tag that runs its template as a shell script,
//
//   const r = await $`ls ${folder}`;           // each substitution quoted for the shell
//   const sh = $({ interpreter: "/bin/sh", prefix: null, env: { A: "1" } });   // a configured tag
//   await sh`echo $A`;
//
// Substitutions: strings and finite numbers are quoted, a previous shell result gives its output without
// the final line ends, an array gives its elements (not arrays) joined by spaces. The unconfigured tag
// runs the default interpreter with the prefix "set -euo pipefail"; a configured one keeps its options
// object (interpreter, env, shellMode, prefix, quote) in its own "__kestrixShellOptions" property. The
// script itself goes through KesRunShellScript under the name "$".

#include "Platform/javascript/JSCall.h"
#include "Platform/javascript/JSContext.h"

#include <QString>

#include <optional>

/// The body of the `$` function objects.
platform::JSValue KesShellTag(const platform::JSCall &call);
/// Sets the context's global "$" to a new, unconfigured tag.
void KesInstallShellTag(const platform::JSContextPtr &context);
/// One substitution's text, or none after throwing; position counts substitutions from 0.
std::optional<QString> KesShellTagInterpolate(const platform::JSValue &value, qsizetype position, bool nested,
                                              const platform::JSValue &quote);
/// Quoted by the quote function (which must return a string) or KesShellQuote; none after throwing.
std::optional<QString> KesShellTagQuote(const QString &text, const platform::JSValue &quote);
/// "/bin/zsh" where it is installed, else "/bin/bash" (a plain Debian has no zsh).
QString KesShellTagDefaultInterpreter();
