#include "XVKit/XVSVG.h"

#include "Platform/foundation/StringFormat.h"

#include <QPainter>
#include <QPixmap>

#include <cairo.h>
// GIO, under librsvg, names a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr double kUnitsPerInch = 96.0;
// The size CSS gives a replaced element with no size of its own; lets a bare fragment render.
constexpr double kDefaultObjectWidth = 300.0;
constexpr double kDefaultObjectHeight = 150.0;
// Cairo's image surfaces, and the raster painter's coordinates, stop at 32767 pixels a side.
constexpr double kMaxBitmapSidePixels = 32767.0;

const QString kSVGNamespace = QStringLiteral("http://www.w3.org/2000/svg");

struct XmlDocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
struct XmlParserCtxtFree {
    void operator()(xmlParserCtxt *ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct GObjectUnref {
    void operator()(void *object) const { g_object_unref(object); }
};
struct CairoSurfaceDestroy {
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
    void operator()(cairo_t *cr) const { cairo_destroy(cr); }
};

// libxml2 2.9 sets up its globals on first use without a lock; SVG text is rendered from several threads.
void ensureXmlParserInitialised()
{
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

const xmlChar *xmlString(const QByteArray &utf8)
{
    return reinterpret_cast<const xmlChar *>(utf8.constData());
}

QString localName(const xmlNode *node)
{
    QString name = QString::fromUtf8(reinterpret_cast<const char *>(node->name));
    // A prefix libxml2 could not bind stays in the name.
    if (!node->ns) {
        const qsizetype colon = name.lastIndexOf(u':');
        if (colon >= 0)
            name = name.mid(colon + 1);
    }
    return name;
}

bool isAnimationElement(const xmlNode *node)
{
    const QString name = localName(node);
    return name == u"animate" || name == u"animateTransform" || name == u"animateMotion" || name == u"set";
}

/// The attribute without a namespace; empty when the element has none of that name.
std::optional<QString> attribute(xmlNode *element, const char *name)
{
    xmlChar *value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return std::nullopt;
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

QString qualifiedName(const xmlAttr *attr)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(attr->name));
    if (attr->ns && attr->ns->prefix)
        return QString::fromUtf8(reinterpret_cast<const char *>(attr->ns->prefix)) + u':' + name;
    return name;
}

// Removes the attribute of that qualified name and adds it again, last, with the value.
void replaceAttribute(xmlNode *element, const QString &name, const QString &value)
{
    const QByteArray utf8Name = name.toUtf8();
    // Names from the animation's own text: one that is not an XML name would make the output unreadable,
    // and a namespace declaration is not an attribute an animation can set.
    if (xmlValidateQName(xmlString(utf8Name), 0) != 0 || name == u"xmlns" || name.startsWith(u"xmlns:"))
        return;
    for (xmlAttr *attr = element->properties; attr;) {
        xmlAttr *next = attr->next;
        if (qualifiedName(attr) == name)
            xmlRemoveProp(attr);
        attr = next;
    }
    const QByteArray utf8Value = value.toUtf8();
    const qsizetype colon = name.indexOf(u':');
    if (colon > 0) {
        const QByteArray prefix = name.left(colon).toUtf8();
        if (xmlNs *ns = xmlSearchNs(element->doc, element, xmlString(prefix))) {
            const QByteArray local = name.mid(colon + 1).toUtf8();
            xmlNewNsProp(element, ns, xmlString(local), xmlString(utf8Value));
            return;
        }
    }
    xmlNewProp(element, xmlString(utf8Name), xmlString(utf8Value));
}

// Animation elements under the root, in document order; their own children are not searched. Iterative,
// since the text is untrusted.
std::vector<xmlNode *> collectAnimationElements(xmlNode *root)
{
    std::vector<xmlNode *> found;
    std::vector<xmlNode *> pending;
    for (xmlNode *child = root->last; child; child = child->prev)
        pending.push_back(child);
    while (!pending.empty()) {
        xmlNode *node = pending.back();
        pending.pop_back();
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (isAnimationElement(node)) {
            found.push_back(node);
            continue;
        }
        for (xmlNode *child = node->last; child; child = child->prev)
            pending.push_back(child);
    }
    return found;
}

std::optional<QString> endValue(xmlNode *animation)
{
    const bool finalState =
        attribute(animation, "fill") == QStringLiteral("freeze") || localName(animation) == u"set";
    if (!finalState)
        return std::nullopt;
    if (const auto to = attribute(animation, "to"); to && !to->isEmpty())
        return to;
    if (const auto values = attribute(animation, "values")) {
        const QString last = values->split(u';').constLast().trimmed();
        if (!last.isEmpty())
            return last;
    }
    return std::nullopt;
}

void freeze(xmlNode *animation)
{
    xmlNode *parent = animation->parent;
    if (const auto value = endValue(animation)) {
        if (localName(animation) == u"animateTransform") {
            const QString type = attribute(animation, "type").value_or(QStringLiteral("matrix"));
            const QString item = platform::format(QStringLiteral("%@(%@)"), type, *value);
            const QString old = attribute(parent, "transform").value_or(QString());
            replaceAttribute(parent, QStringLiteral("transform"),
                             old.isEmpty() ? item : platform::format(QStringLiteral("%@ %@"), old, item));
        } else if (const auto name = attribute(animation, "attributeName"); name && !name->isEmpty()) {
            replaceAttribute(parent, *name, *value);
        }
    }
    xmlUnlinkNode(animation);
    xmlFreeNode(animation);
}

std::optional<double> absoluteLength(const RsvgLength &length)
{
    switch (length.unit) {
    case RSVG_UNIT_PX:
        return length.length;
    case RSVG_UNIT_IN:
        return length.length * kUnitsPerInch;
    case RSVG_UNIT_CM:
        return length.length * kUnitsPerInch / 2.54;
    case RSVG_UNIT_MM:
        return length.length * kUnitsPerInch / 25.4;
    case RSVG_UNIT_PT:
        return length.length * kUnitsPerInch / 72.0;
    case RSVG_UNIT_PC:
        return length.length * kUnitsPerInch / 6.0;
    default:
        // Percentages and font-relative units have nothing to resolve against here.
        return std::nullopt;
    }
}

QSizeF documentSize(RsvgHandle *handle)
{
    gboolean hasWidth = false;
    gboolean hasHeight = false;
    gboolean hasViewBox = false;
    RsvgLength width{};
    RsvgLength height{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox,
                                         &viewBox);
    const double fallbackWidth = hasViewBox ? viewBox.width : kDefaultObjectWidth;
    const double fallbackHeight = hasViewBox ? viewBox.height : kDefaultObjectHeight;
    const std::optional<double> w = hasWidth ? absoluteLength(width) : std::nullopt;
    const std::optional<double> h = hasHeight ? absoluteLength(height) : std::nullopt;
    return QSizeF(w.value_or(fallbackWidth), h.value_or(fallbackHeight));
}

// Cairo's ARGB32 is one native-endian 32-bit word per pixel with premultiplied colour; the result wants
// R, G, B, A bytes with straight alpha.
void copyUnpremultiplied(cairo_surface_t *surface, QImage &image)
{
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char *source = data + static_cast<qsizetype>(y) * stride;
        uchar *target = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, source + x * 4, sizeof pixel);
            const std::uint32_t a = pixel >> 24;
            const auto straight = [a](std::uint32_t c) {
                return static_cast<uchar>(a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
            };
            target[x * 4 + 0] = straight((pixel >> 16) & 0xff);
            target[x * 4 + 1] = straight((pixel >> 8) & 0xff);
            target[x * 4 + 2] = straight(pixel & 0xff);
            target[x * 4 + 3] = static_cast<uchar>(a);
        }
    }
}

QImage renderDocument(const QByteArray &utf8, double requestedHeight)
{
    GError *error = nullptr;
    // No base file: librsvg then resolves no external reference (images, use, stylesheets) and loads
    // only data: URLs.
    std::unique_ptr<RsvgHandle, GObjectUnref> handle(rsvg_handle_new_from_data(
        reinterpret_cast<const guint8 *>(utf8.constData()), static_cast<gsize>(utf8.size()), &error));
    g_clear_error(&error);
    if (!handle)
        return {};
    rsvg_handle_set_dpi(handle.get(), kUnitsPerInch);

    const QSizeF size = documentSize(handle.get());
    if (!(size.width() > 0 && size.height() > 0) || !std::isfinite(size.width()) ||
        !std::isfinite(size.height()))
        return {};
    const double pixelHeight = std::round(requestedHeight);
    double pixelWidth = std::round(requestedHeight * (size.width() / size.height()));
    if (pixelWidth < 2)
        pixelWidth = 1;
    // Checked before the conversion to int, which is undefined out of range.
    if (pixelHeight > kMaxBitmapSidePixels || !(pixelWidth <= kMaxBitmapSidePixels))
        return {};
    const int width = static_cast<int>(pixelWidth);
    const int height = static_cast<int>(pixelHeight);

    std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    {
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        // Fill the bitmap: the document's box is stretched to the pixel size, which rounding makes differ
        // slightly from the document's aspect ratio.
        cairo_scale(cr.get(), width / size.width(), height / size.height());
        const RsvgRectangle viewport{0, 0, size.width(), size.height()};
        const bool rendered = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error);
        g_clear_error(&error);
        if (!rendered || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return {};
    }
    cairo_surface_flush(surface.get());

    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    copyUnpremultiplied(surface.get(), image);
    return image;
}

} // namespace

namespace XVSVG {

QString svgStringByFreezingAnimations(const QString &svgText)
{
    if (!svgText.contains(u"<animate") && !svgText.contains(u"<set"))
        return svgText;
    const QByteArray utf8 = svgText.toUtf8();
    if (utf8.size() > INT_MAX)
        return svgText;
    ensureXmlParserInitialised();
    std::unique_ptr<xmlParserCtxt, XmlParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        return svgText;
    // The text is already Unicode: its own encoding declaration no longer describes the bytes. No
    // XML_PARSE_NOENT (entities stay references), no DTD loading, no XML_PARSE_HUGE (keeps the limits).
    std::unique_ptr<xmlDoc, XmlDocFree> doc(
        xmlCtxtReadMemory(ctxt.get(), utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return svgText;
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root)
        return svgText;

    for (xmlNode *animation : collectAnimationElements(root)) {
        if (animation->parent && animation->parent->type == XML_ELEMENT_NODE)
            freeze(animation);
    }

    xmlChar *output = nullptr;
    int outputSize = 0;
    xmlDocDumpMemoryEnc(doc.get(), &output, &outputSize, "UTF-8");
    if (!output)
        return svgText;
    QString frozen = QString::fromUtf8(reinterpret_cast<const char *>(output), outputSize);
    xmlFree(output);
    return frozen;
}

QImage imageWithSVGString(const QString &svgText, double height)
{
    if (!(height >= 1.0) || svgText.isEmpty())
        return {};
    QString text = svgText;
    if (!text.contains(u"<svg", Qt::CaseInsensitive))
        text = QStringLiteral("<svg xmlns=\"") + kSVGNamespace + QStringLiteral("\">") + text +
               QStringLiteral("</svg>");
    ensureXmlParserInitialised();
    return renderDocument(svgStringByFreezingAnimations(text).toUtf8(), height);
}

QImage blankBitmapOfSize(const QSizeF &size)
{
    // Past the raster painter's coordinate range a bitmap cannot be drawn into; null as for no size.
    const auto pixels = [](double points) {
        return points >= 1 && points < kMaxBitmapSidePixels + 1 ? static_cast<int>(points) : 0;
    };
    const int width = pixels(size.width());
    const int height = pixels(size.height());
    if (width == 0 || height == 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

QImage copyWithSize(const QImage &image, const QSizeF &size, const std::optional<QColor> &color)
{
    const QSizeF target = (size.width() == 0 && size.height() == 0) ? image.deviceIndependentSize() : size;
    QImage copy = blankBitmapOfSize(target);
    if (copy.isNull())
        return copy;
    QPainter painter(&copy);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(QPointF(0, 0), target), image);
    if (color && color->isValid()) {
        // Source-in with an opaque colour keeps each pixel's alpha and replaces its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor opaque = *color;
        opaque.setAlpha(255);
        painter.fillRect(copy.rect(), opaque);
    }
    return copy;
}

QImage flattenWithSize(const QImage &image, const QSizeF &size)
{
    QImage flat = blankBitmapOfSize(size);
    if (flat.isNull())
        return flat;
    QPainter painter(&flat);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return flat;
}

QImage flatten(const QImage &image)
{
    return flattenWithSize(image, image.deviceIndependentSize());
}

QIcon flattenWith2xRepresentation(const QImage &image)
{
    const QSizeF size = image.deviceIndependentSize();
    QIcon icon;
    for (const double scale : {1.0, 2.0}) {
        const QImage representation = flattenWithSize(image, size * scale);
        if (!representation.isNull())
            icon.addPixmap(QPixmap::fromImage(representation));
    }
    return icon;
}

} // namespace XVSVG
