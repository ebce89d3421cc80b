// A package folder's "Config.ts" loaded through require, as the command-line harness loads a script:
// TypeScript with imports of the package's own files and of a built-in module. Prints the exports.

#include "Kes/runtime/KesJSCore.h"

#include "JSModuleTestSupport.h"
#include "Kes/runtime/KesHarnessRuntimeHost.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/shell/core/KesErrors.h"
#include "support/TestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Covers the whole path from files on disk to a JSON dump: an import relative to the importing
// file, a built-in module imported by its bare name, and type annotations that must be stripped.
TEST(KesJSConfigLoad, LoadsAPackageFoldersConfigTsAndPrintsItsExports)
{
    jsmodtest::Watchdog watchdog;
    const QString folder = kestest::makeTempDir();
    // In the raw string the \n inside the YAML text stays a script escape, so the YAML parser
    // receives two lines.
    jsmodtest::writeFile(folder + QStringLiteral("/Config.ts"), R"TS(
import { title } from './lib/names';
import yaml from 'js-yaml';

interface Action {
    title: string;
    icon?: string;
}

const actions: Action[] = [{ title: title('open') }, { title: title('close'), icon: 'x' }];

export default {
    identifier: 'com.example.demo',
    actions,
    options: yaml.load('limit: 3\nnames: [a, b]') as Record<string, unknown>,
};
)TS");
    // The import names './lib/names' without an extension, so the loader has to find the .ts file
    // itself.
    jsmodtest::writeFile(folder + QStringLiteral("/lib/names.ts"),
                         "export function title(text: string): string {\n"
                         "    return text[0].toUpperCase() + text.slice(1);\n}\n");
    const auto host = std::make_shared<KesHarnessRuntimeHost>(QUrl::fromLocalFile(folder));

    KesErrorPtr error;
    // The exports are turned into text on the JS queue; a null string stands for a failed load,
    // and `error` then holds the reason.
    const QString json = KesJSQueues::runSyncOnJSQueue([&] {
        const platform::JSValue exports =
            KesJSCore::requireImpl(QStringLiteral("Config.ts"), QString(), host, QString(), QString(),
                                   QString(), nullptr, true, &error);
        return exports.isUndefined() ? QString() : exports.toJSON(2);
    });
    ASSERT_FALSE(json.isNull()) << KesErrorChainDescription(error).toStdString();
    std::cout << "Config.ts exports:\n" << json.toStdString() << std::endl;
    // The object given to `export default` comes back as the exports themselves, not under a
    // "default" key. The first action has no icon, so that key is absent.
    EXPECT_EQ(json, QStringLiteral(R"({
  "identifier": "com.example.demo",
  "actions": [
    {
      "title": "Open"
    },
    {
      "title": "Close",
      "icon": "x"
    }
  ],
  "options": {
    "limit": 3,
    "names": [
      "a",
      "b"
    ]
  }
})"));
}

} // namespace
