#pragma once

// Icons drawn from SVG text, and small image utilities. SVG text comes from extensions and is untrusted:
// it is rendered from memory only, with no base location, so no external file, network resource or
// external entity is ever read (librsvg refuses references it cannot resolve against a base).
//
// The "image" of these functions is a QImage whose size in points is its device-independent size
// (pixel size over device-pixel ratio); an image with several representations is a QIcon. A null QImage
// stands for "no image".

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

namespace XVSVG {

/// The SVG text rendered at the pixel height (rounded half away from zero), its width following the
/// document's aspect ratio (at least 1 pixel). Text without an svg element is wrapped in one;
/// animations are frozen at their end state first (see svgStringByFreezingAnimations). The result is
/// Format_RGBA8888 (red, green, blue, alpha bytes; alpha not premultiplied) at device-pixel ratio 1.
/// Null, without logging, for empty text, a height below 1, text that does not load, a document of no
/// size, or a bitmap too large to render. Keeps no shared state: callable from any thread.
///
/// The document's size is its width and height in absolute units (96 per inch); a missing or relative
/// (percentage) width or height falls back to the viewBox's, and without a viewBox to the default
/// object size of 300 x 150.
QImage imageWithSVGString(const QString &svgText, double height);

/// The text with its SMIL animation elements (animate, animateTransform, animateMotion, set) removed and
/// those that end in a final state (fill "freeze", or any set) applied to their parent element. Text
/// without "<animate" or "<set", or that does not parse as XML, comes back unchanged. The XML is read
/// without network access, DTD loading or entity substitution, within libxml2's default limits.
QString svgStringByFreezingAnimations(const QString &svgText);

/// A transparent Format_ARGB32_Premultiplied image whose pixel width and height are the size's,
/// truncated; null when either truncates to 0 or exceeds 32767, or the image cannot be allocated. (A QImage
/// has no point size of its own, so a fractional size is not kept.)
QImage blankBitmapOfSize(const QSizeF &size);

/// The image drawn (replacing, smoothly scaled) into a blank bitmap of the size; a size of 0 x 0 means the
/// image's own size. With a colour, every pixel takes that colour's red, green and blue and keeps its own
/// alpha (the colour's alpha is not applied).
QImage copyWithSize(const QImage &image, const QSizeF &size,
                    const std::optional<QColor> &color = std::nullopt);

/// The image drawn over a transparent bitmap of the size.
QImage flattenWithSize(const QImage &image, const QSizeF &size);
/// flattenWithSize at the image's own size.
QImage flatten(const QImage &image);
/// An icon holding the image flattened at its own size and at twice that size, so that the second serves
/// screens of device-pixel ratio 2. Needs the GUI thread (the icon holds pixmaps).
QIcon flattenWith2xRepresentation(const QImage &image);

} // namespace XVSVG
