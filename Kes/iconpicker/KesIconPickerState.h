#pragma once

// What the icon picker edits: which source the specifier comes from (an icon-set icon, one to three
// typed characters, or free specifier text), each source's payload and the ten modifier values. Parses
// an existing specifier into this form and composes the specifier text back. A plain value owned by the
// picker, shared by reference with its modifier panels; main thread only.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class KesIconPickerState;
using KesIconPickerStatePtr = std::shared_ptr<KesIconPickerState>;

class KesIconPickerState {
public:
    /// The sources, which are also the picker's tab indexes.
    enum Source : qint64 { SourceIconify = 0, SourceText = 1, SourceCustom = 2 };

    static KesIconPickerStatePtr create();
    /// Parsed from a specifier (null and blank give the defaults); what the standardisation refuses
    /// becomes a custom state holding the trimmed text.
    static KesIconPickerStatePtr stateWithSpecifier(const std::optional<QString> &specifier);
    /// From standardizeIcon's result ({prefix, payload, modifiers}) or nothing, with the given text.
    static KesIconPickerStatePtr stateWithParsedComponents(const QVariant &components,
                                                           const QString &originalSpecifier);
    /// Non-empty and at most three user-perceived characters.
    static bool isValidTextPayload(const QString &payload);
    /// The grapheme clusters of the text.
    static qsizetype composedCharacterCount(const QString &text);
    /// Writes the modifiers into the state when every key is one of the ten and the shape is valid.
    static bool applyModifiers(const QVariantMap &modifiers, KesIconPickerState &state);

    /// The specifier for the current source; none when the source has nothing to show.
    std::optional<QString> composedSpecifier() const;
    /// The modifier words of this state, then "prefix:payload".
    QString composeWithPrefix(const QString &prefix, const QString &payload) const;
    bool hasNonDefaultModifiers() const;
    bool hasNonDefaultTransforms() const;
    /// The ten modifiers; the source and the payloads stay.
    void copyModifiersFromState(const KesIconPickerState &other);

    qint64 source = SourceIconify;
    QString iconifyPayload;
    QString textPayload;
    QString customSpecifier;
    /// Empty, "square" or "circle".
    QString shape;
    bool filled = false;
    bool strike = false;
    bool monospaced = false;
    bool flipX = false;
    bool flipY = false;
    qint64 moveX = 0;
    qint64 moveY = 0;
    qint64 scale = 100;
    qint64 rotate = 0;
};
