#pragma once

// The General pane's "Appearance" box: the popup bar's size (PopupSize: 0, 1/3, 2/3 or 1), colour style
// (PopupColor) and position (PopupUnder), each written the moment its control changes and shown again
// whatever else changes the setting, beside a live preview of the bar.

#include "Kes/prefs/KesPrefsAppearancePreviewView.h"
#include "XVKit/XVKeyValueObserver.h"

#include <QComboBox>
#include <QIcon>
#include <QPointer>
#include <QSlider>
#include <QStringList>
#include <QWidget>

class KesPrefsAppearanceBoxViewController : public XVKeyValueObserver {
public:
    KesPrefsAppearanceBoxViewController();
    ~KesPrefsAppearanceBoxViewController() override;
    KesPrefsAppearanceBoxViewController(const KesPrefsAppearanceBoxViewController &) = delete;
    KesPrefsAppearanceBoxViewController &operator=(const KesPrefsAppearanceBoxViewController &) = delete;

    /// The box; owned by whoever it is added to.
    QWidget *view() const { return m_view; }
    QSlider *sizeSlider() const { return m_size; }
    QComboBox *stylePopUp() const { return m_style; }
    QComboBox *positionPopUp() const { return m_position; }
    KesPrefsAppearancePreviewView *preview() const { return m_preview; }

    /// "light", "dark", "auto", "auto_inverse".
    static QStringList colorsSelectionOptionValues();
    /// The mode itself when it is one of the four, else "auto".
    static QString displayedColorModeForColorMode(const QString &mode);
    int colorsSelectionIndex() const;
    void setColorsSelectionIndex(int index);
    int positionSelectionIndex() const;
    void setPositionSelectionIndex(int index);
    /// A swatch split corner to corner between two colours ("light", "dark").
    static QIcon imageWithDiagonalSplitOfSize(const QSize &size, const QString &topLeftColor,
                                              const QString &bottomRightColor);
    static QColor colorForIdentifier(const QString &identifier);

    void observeValueForKeyPath(const QString &keyPath, const void *object, const QVariantMap &change,
                                void *context) override;

private:
    QWidget *makeView();

    QPointer<QWidget> m_view;
    QPointer<QSlider> m_size;
    QPointer<QComboBox> m_style;
    QPointer<QComboBox> m_position;
    QPointer<KesPrefsAppearancePreviewView> m_preview;
};
