#pragma once

// The shape of a cursor image reduced to a small bitmap of its opaque pixels, in two forms: flat (every
// pixel whose opacity reaches kOpacityThreshold) and outline (only those of the first such pixel's shade,
// dark or light). Each form is a packed bitmap:
//   byte 0: width w (0 to 80), byte 1: height h (0 to 80), then ceil(w·h / 8) bytes of pixels in row
//   order, pixel j at bit j mod 8 (least significant first) of byte 2 + j div 8; unused bits are 0.
// Empty rows and columns are trimmed on all four sides, so the bitmap does not depend on where in its
// image the cursor is drawn.
//
// Text form: ":" + the packed bitmap in standard Base64 without padding + "1:" (flat) or "0:" (outline).
//
// Pixels are read in CursorSource's layout (QImage::Format_ARGB32_Premultiplied), each as the bytes
// alpha, red, green, blue. Fingerprints are values; fingerprintWithCursor keeps a process-wide cache by
// image hash and is used on the main thread only.

#include "Platform/cursor/CursorSource.h"

#include <QByteArray>
#include <QString>

#include <optional>

class XVCursorFingerprint {
public:
    static constexpr int kMinSide = 4;
    static constexpr int kMaxSide = 80;
    static constexpr int kOpacityThreshold = 176;
    /// Colour byte sums below this are dark.
    static constexpr int kDarkSumLimit = 383;
    /// The hash reads at most this much of an image: 80 × 80 pixels of 4 bytes.
    static constexpr int kMaxHashedBytes = 25600;

    /// initWithCursor, answered from the cache for an image seen before. Main thread only.
    static std::optional<XVCursorFingerprint> fingerprintWithCursor(const platform::CursorImage &cursor);
    /// The fingerprint of the cursor's first image; none when that image is missing, not in the cursor
    /// layout, or outside 4 to 80 pixels on either side. Main thread only (it fills the cache).
    static std::optional<XVCursorFingerprint> initWithCursor(const platform::CursorImage &cursor);
    /// The forms as given; none when both are absent.
    static std::optional<XVCursorFingerprint> initWithOutline(const std::optional<QByteArray> &outline,
                                                              const std::optional<QByteArray> &flat);
    /// The fingerprint of a text form; none unless the text is ":" + Base64 + "0:" or "1:" and the
    /// decoded bytes are a valid packed bitmap.
    static std::optional<XVCursorFingerprint> initWithString(const QString &text);

    const std::optional<QByteArray> &pixelsOutline() const { return m_outline; }
    const std::optional<QByteArray> &pixelsFlat() const { return m_flat; }

    /// The text form of the flat form, else of the outline form.
    QString standardString() const;
    QString description() const { return standardString(); }
    /// The form the text carries as lines of "X" (set) and "." (clear), each ended by "\n".
    QString asciiArt() const;

    /// Equal flat forms, else equal outline forms, else flat forms within tolerance, else outline forms
    /// within tolerance.
    bool fuzzyMatchFingerprint(const XVCursorFingerprint &other) const;
    bool isEqualToFingerprint(const XVCursorFingerprint &other) const;
    bool operator==(const XVCursorFingerprint &other) const { return isEqualToFingerprint(other); }
    /// The OR of the forms' hashes (a missing form counts 0).
    size_t hash() const;

    /// At least 2 bytes, and exactly 2 + (w·h + 7) / 8.
    static bool isValidPackedBitmap(const QByteArray &bitmap);
    /// One form of an image in the cursor layout; none for another format or size.
    static std::optional<QByteArray> packedBitmapForImage(const QImage &image, bool outline);
    /// Both present, the same size, and differing in at most max(4, ⌊max(set pixels) × 0.25⌋) pixels.
    static bool packedBitmapsMatchWithTolerance(const std::optional<QByteArray> &a,
                                                const std::optional<QByteArray> &b);

    /// Empties the image cache, so that tests start from a known state.
    static void clearCacheForTesting();

private:
    XVCursorFingerprint(std::optional<QByteArray> outline, std::optional<QByteArray> flat)
        : m_outline(std::move(outline)), m_flat(std::move(flat))
    {}

    std::optional<QByteArray> m_outline;
    std::optional<QByteArray> m_flat;
};

inline size_t qHash(const XVCursorFingerprint &fingerprint, size_t seed = 0)
{
    return fingerprint.hash() ^ seed;
}
