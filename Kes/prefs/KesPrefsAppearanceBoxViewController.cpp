/*
 * Builds the Appearance box, whose slider and two combo boxes edit the popup's size, colour mode
 * and position in XVDefaults. The controls only write the defaults; the observer moves them to the
 * stored values and repaints the preview, so a change made elsewhere shows up the same way. The
 * combo boxes are linked to the stored values by row number alone, so the order of their rows has
 * to match the index methods. The swatches beside the style names are drawn here as well.
 */
#include "Kes/prefs/KesPrefsAppearanceBoxViewController.h"

#include "Kes/popup/KesPopupConfig.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsSymbolView.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDrawing.h"
#include "XVKit/XVPrefsObservation.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QString kSizeKey = QStringLiteral("PopupSize");
const QString kColorKey = QStringLiteral("PopupColor");
const QString kUnderKey = QStringLiteral("PopupUnder");
// The slider's steps: PopupSize takes 0, 1/3, 2/3 and 1 only.
constexpr int kSizeSteps = 3;
constexpr int kSwatchSize = 16;

} // namespace

KesPrefsAppearanceBoxViewController::KesPrefsAppearanceBoxViewController()
{
    m_view = makeView();
    // makeView() leaves the controls at their starting values, and the initial notification of
    // each key then sets them. The view therefore has to be made first.
    for (const QString &key : {kSizeKey, kColorKey, kUnderKey})
        observePrefsKey(this, key, OptionInitial);
}

KesPrefsAppearanceBoxViewController::~KesPrefsAppearanceBoxViewController()
{
    for (const QString &key : {kSizeKey, kColorKey, kUnderKey})
        stopObservingPrefsKey(this, key);
    // Deleted here only while nobody has taken the box; otherwise its parent owns it.
    if (m_view && !m_view->parent())
        delete m_view;
}

// These are the stored strings, in the order of the rows that makeView() adds to m_style: row 2,
// for instance, is "auto". A new mode needs the same place in both lists.
QStringList KesPrefsAppearanceBoxViewController::colorsSelectionOptionValues()
{
    return {QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("auto"),
            QStringLiteral("auto_inverse")};
}

QString KesPrefsAppearanceBoxViewController::displayedColorModeForColorMode(const QString &mode)
{
    // A stored mode that is not in the list is shown as "auto", while the setting itself stays as
    // it is.
    return colorsSelectionOptionValues().contains(mode) ? mode : QStringLiteral("auto");
}

int KesPrefsAppearanceBoxViewController::colorsSelectionIndex() const
{
    const int index = int(colorsSelectionOptionValues().indexOf(
        displayedColorModeForColorMode(XVDefaults::defaults().stringForKey(kColorKey))));
    // The lookup finds a row as long as "auto" is in the list; the test keeps the result a valid
    // row in any case.
    return index < 0 ? 0 : index;
}

void KesPrefsAppearanceBoxViewController::setColorsSelectionIndex(int index)
{
    const QStringList values = colorsSelectionOptionValues();
    // An index outside the list, such as the -1 of a combo box with nothing selected, writes
    // nothing.
    if (index >= 0 && index < values.size())
        XVDefaults::defaults().setObject(values[index], kColorKey);
}

int KesPrefsAppearanceBoxViewController::positionSelectionIndex() const
{
    return XVDefaults::defaults().boolForKey(kUnderKey) ? 1 : 0;
}

void KesPrefsAppearanceBoxViewController::setPositionSelectionIndex(int index)
{
    // Only row 1, "Below Text", stores true; any other index stores false.
    XVDefaults::defaults().setBool(index == 1, kUnderKey);
}

// Knows four names, and "auto" and "auto_inverse" are not among them. The two system names are
// resolved at the time of the call, so an icon drawn with them keeps the colours of that moment.
// An unknown name gives an invalid colour.
QColor KesPrefsAppearanceBoxViewController::colorForIdentifier(const QString &identifier)
{
    const QColor light(Qt::white);
    const QColor dark = QColor::fromRgbF(0.33f, 0.33f, 0.33f);
    if (identifier == QLatin1String("light"))
        return light;
    if (identifier == QLatin1String("dark"))
        return dark;
    if (identifier == QLatin1String("system"))
        return KesPopupConfig::systemDark() ? dark : light;
    if (identifier == QLatin1String("system_inverse"))
        return KesPopupConfig::systemDark() ? light : dark;
    return {};
}

QIcon KesPrefsAppearanceBoxViewController::imageWithDiagonalSplitOfSize(const QSize &size,
                                                                        const QString &topLeftColor,
                                                                        const QString &bottomRightColor)
{
    QIcon icon;
    // Draws one pixmap for normal and one for double density. A size of 16 gives 16 and 32 pixels,
    // but the device pixel ratio lets both passes draw in the same 16-unit coordinates.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(0, 0, size.width(), size.height());
        // One eighth of the width stays free on each side: at 16 units f is 2 and the frame is 12
        // by 12, which leaves room for the shadow one unit lower.
        const double f = bounds.width() / 8;
        const QPainterPath shape = XVDrawing::squircleWithFrame(bounds.adjusted(f, f, -f, -f), f);
        // A soft shadow under the swatch, then its two halves.
        painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 77));
        // Set only after the shadow, whose visible part lies outside the shape and would be cut
        // off. The straight-edged triangles below get their outer contour from this clip.
        painter.setClipPath(shape);
        const QRectF r = shape.boundingRect();
        // The diagonal runs from the top left to the bottom right corner. topLeftColor fills the
        // triangle below it, at the lower left, and bottomRightColor the one above it, at the
        // upper right.
        QPainterPath lower;
        lower.moveTo(r.topLeft());
        lower.lineTo(r.bottomRight());
        lower.lineTo(r.bottomLeft());
        lower.closeSubpath();
        QPainterPath upper;
        upper.moveTo(r.topLeft());
        upper.lineTo(r.bottomRight());
        upper.lineTo(r.topRight());
        upper.closeSubpath();
        painter.fillPath(lower, colorForIdentifier(topLeftColor));
        painter.fillPath(upper, colorForIdentifier(bottomRightColor));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QWidget *KesPrefsAppearanceBoxViewController::makeView()
{
    auto *box = new QGroupBox(KesLocalizedStrings::text(QStringLiteral("Appearance")));
    box->setObjectName(QStringLiteral("AppearanceBox"));
    auto *outer = new QHBoxLayout(box);
    outer->setContentsMargins(KesPrefsMetrics::boxHMargin, KesPrefsMetrics::boxVMargin, 3, 3);
    outer->setSpacing(KesPrefsMetrics::outerMargin);

    // Two columns, labels and controls, so that each row lines up with the others.
    auto *controls = new QWidget;
    auto *grid = new QGridLayout(controls);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(KesPrefsMetrics::innerMargin);
    grid->setVerticalSpacing(KesPrefsMetrics::innerMargin);

    QLabel *sizeLabel =
        KesPrefsControls::smallLabelWithText(KesLocalizedStrings::text(QStringLiteral("Size")));
    m_size = new QSlider(Qt::Horizontal);
    m_size->setObjectName(QStringLiteral("PopupSizeSlider"));
    m_size->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Size")));
    // Whole positions 0 to 3 stand for the stored fractions: the handler below divides by
    // kSizeSteps, and the observer multiplies by it.
    m_size->setRange(0, kSizeSteps);
    m_size->setPageStep(1);
    m_size->setTickPosition(QSlider::TicksBelow);
    m_size->setTickInterval(1);
    m_size->setMinimumWidth(100);
    sizeLabel->setBuddy(m_size);
    QObject::connect(m_size, &QSlider::valueChanged, m_size, [](int value) {
        const double size = double(value) / kSizeSteps;
        // Position 2 stands for 2/3, which a double holds only roughly, so the values are compared
        // with a tolerance. A size that is already stored is not written again.
        if (std::abs(XVDefaults::defaults().doubleForKey(kSizeKey) - size) > 1e-6)
            XVDefaults::defaults().setDouble(size, kSizeKey);
    });
    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(KesPrefsMetrics::tightMargin);
    sizeRow->addWidget(new KesPrefsSymbolView(QStringLiteral("textformat.size.smaller")));
    sizeRow->addWidget(m_size, 1);
    sizeRow->addWidget(new KesPrefsSymbolView(QStringLiteral("textformat.size.larger")));
    grid->addWidget(sizeLabel, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addLayout(sizeRow, 0, 1);

    QLabel *styleLabel =
        KesPrefsControls::smallLabelWithText(KesLocalizedStrings::text(QStringLiteral("Style")));
    m_style = new QComboBox;
    m_style->setObjectName(QStringLiteral("PopupStylePopUp"));
    m_style->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Style")));
    const QSize swatch(kSwatchSize, kSwatchSize);
    // The same colour in both halves gives a plain swatch. "light" and "dark" do not depend on the
    // system theme, so these icons stay right when it changes.
    m_style->addItem(imageWithDiagonalSplitOfSize(swatch, QStringLiteral("light"), QStringLiteral("light")),
                     KesLocalizedStrings::text(QStringLiteral("Light")));
    m_style->addItem(imageWithDiagonalSplitOfSize(swatch, QStringLiteral("dark"), QStringLiteral("dark")),
                     KesLocalizedStrings::text(QStringLiteral("Dark")));
    m_style->addItem(KesLocalizedStrings::text(QStringLiteral("Auto")));
    m_style->addItem(KesLocalizedStrings::text(QStringLiteral("Auto (Inverse)")));
    styleLabel->setBuddy(m_style);
    // activated reports a user's choice and is not emitted by setCurrentIndex(), so the observer
    // can move the row without causing a write.
    QObject::connect(m_style, &QComboBox::activated, m_style,
                     [this](int index) { setColorsSelectionIndex(index); });
    grid->addWidget(styleLabel, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_style, 1, 1);

    QLabel *positionLabel =
        KesPrefsControls::smallLabelWithText(KesLocalizedStrings::text(QStringLiteral("Position")));
    m_position = new QComboBox;
    m_position->setObjectName(QStringLiteral("PopupPositionPopUp"));
    m_position->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Position")));
    // Row 0 stands for false and row 1 for true in PopupUnder, as positionSelectionIndex()
    // expects.
    m_position->addItem(KesLocalizedStrings::text(QStringLiteral("Above Text")));
    m_position->addItem(KesLocalizedStrings::text(QStringLiteral("Below Text")));
    positionLabel->setBuddy(m_position);
    QObject::connect(m_position, &QComboBox::activated, m_position,
                     [this](int index) { setPositionSelectionIndex(index); });
    grid->addWidget(positionLabel, 2, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_position, 2, 1);
    // The empty fourth row takes the spare height, so the three rows of controls stay together at
    // the top.
    grid->setRowStretch(3, 1);

    m_preview = new KesPrefsAppearancePreviewView;
    outer->addWidget(controls);
    // With its stretch of 1 the preview takes the width the controls leave over.
    outer->addWidget(m_preview, 1);
    return box;
}

void KesPrefsAppearanceBoxViewController::observeValueForKeyPath(const QString &keyPath, const void *,
                                                                 const QVariantMap &, void *)
{
    // Compared by the ending, so a key path with something in front of the key matches too. None
    // of the three keys ends with another, so the order of the tests does not matter.
    if (keyPath.endsWith(kSizeKey) && m_size) {
        // With valueChanged blocked, a stored size between two steps survives being shown: 0.5
        // gives 1.5, which rounds to position 2, and without the block the handler would replace
        // 0.5 with 2/3.
        const QSignalBlocker block(m_size);
        m_size->setValue(int(std::lround(XVDefaults::defaults().doubleForKey(kSizeKey) * kSizeSteps)));
    } else if (keyPath.endsWith(kColorKey) && m_style) {
        m_style->setCurrentIndex(colorsSelectionIndex());
    } else if (keyPath.endsWith(kUnderKey) && m_position) {
        m_position->setCurrentIndex(positionSelectionIndex());
    }
    // Outside the chain above, because the preview is repainted whichever key changed.
    if (m_preview)
        m_preview->update();
}
