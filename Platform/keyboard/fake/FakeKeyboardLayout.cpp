/*
 * One constant table holds the characters of both ready-made layouts side by side. The factories
 * qwerty() and dvorak() pick one column, turn it into a map and pass it to the same constructor a
 * test uses for a table of its own. After construction a layout has no setters, so a different
 * layout means a new object.
 */
#include "Platform/keyboard/fake/FakeKeyboardLayout.h"

namespace platform {

namespace {
// The ANSI key codes 0..50 in order, each with its QWERTY and Dvorak character ("" where no key).
struct AnsiKey {
    quint16 code;
    const char *qwerty;
    const char *dvorak;
};
// Codes 10, 36 and 48 have no row, so both layouts return an empty string for them. Reading a row:
// {8, "c", "j"} is the key that types c on QWERTY and j on Dvorak.
constexpr AnsiKey kAnsiKeys[] = {
    {0, "a", "a"},   {1, "s", "o"},   {2, "d", "e"},   {3, "f", "u"},   {4, "h", "d"},   {5, "g", "i"},
    {6, "z", ";"},   {7, "x", "q"},   {8, "c", "j"},   {9, "v", "k"},   {11, "b", "x"},  {12, "q", "'"},
    {13, "w", ","},  {14, "e", "."},  {15, "r", "p"},  {16, "y", "f"},  {17, "t", "y"},  {18, "1", "1"},
    {19, "2", "2"},  {20, "3", "3"},  {21, "4", "4"},  {22, "6", "6"},  {23, "5", "5"},  {24, "=", "]"},
    {25, "9", "9"},  {26, "7", "7"},  {27, "-", "["},  {28, "8", "8"},  {29, "0", "0"},  {30, "]", "="},
    {31, "o", "r"},  {32, "u", "g"},  {33, "[", "/"},  {34, "i", "c"},  {35, "p", "l"},  {37, "l", "n"},
    {38, "j", "h"},  {39, "'", "-"},  {40, "k", "t"},  {41, ";", "s"},  {42, "\\", "\\"}, {43, ",", "w"},
    {44, "/", "z"},  {45, "n", "b"},  {46, "m", "m"},  {47, ".", "v"},  {49, " ", " "},  {50, "`", "`"},
};

QMap<quint16, QString> table(bool dvorak)
{
    QMap<quint16, QString> characters;
    for (const AnsiKey &key : kAnsiKeys)
        characters.insert(key.code, QString::fromUtf8(dvorak ? key.dvorak : key.qwerty));
    return characters;
}
} // namespace

FakeKeyboardLayout::FakeKeyboardLayout(QString name, QString inputSourceId, QMap<quint16, QString> characters,
                                       bool typesQwertyWithCommand, bool hasLayoutData)
    : m_name(std::move(name)), m_id(std::move(inputSourceId)), m_characters(std::move(characters)),
      m_qwertyWithCommand(typesQwertyWithCommand), m_hasData(hasLayoutData)
{}

std::shared_ptr<FakeKeyboardLayout> FakeKeyboardLayout::qwerty()
{
    // Keeps the constructor's defaults: no QWERTY under Command, and layout data present.
    return std::make_shared<FakeKeyboardLayout>(QStringLiteral("English (US)"), QStringLiteral("xkb:us"),
                                                table(false));
}

std::shared_ptr<FakeKeyboardLayout> FakeKeyboardLayout::dvorak(QString inputSourceId, bool typesQwertyWithCommand)
{
    // The name is fixed while the identifier is the caller's, so tests can make variants that
    // differ only in identifier or Command behaviour.
    return std::make_shared<FakeKeyboardLayout>(QStringLiteral("Dvorak"), std::move(inputSourceId), table(true),
                                                typesQwertyWithCommand);
}

} // namespace platform
