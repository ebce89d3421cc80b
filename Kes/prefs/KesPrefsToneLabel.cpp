#include "Kes/prefs/KesPrefsToneLabel.h"

#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"

#include <QEvent>

KesPrefsToneLabel::KesPrefsToneLabel(const QString &text, Tone tone, QWidget *parent)
    : QLabel(text, parent), m_tone(tone)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFont(KesPrefsControls::smallFont());
    applyTone();
}

void KesPrefsToneLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_applying)
        applyTone();
}

void KesPrefsToneLabel::applyTone()
{
    // The tone is worked out from the text colour the window gives, not from one set here before. Only
    // the text colour is the label's own, so the window's other colours still reach it, and with them
    // the palette change that asks for the tone again.
    m_applying = true;
    setPalette(QPalette());
    QPalette palette;
    palette.setResolveMask(0);
    palette.setColor(QPalette::WindowText, m_tone == Tone::Secondary
                                               ? KesPrefsColors::secondaryLabel(parentWidget())
                                               : KesPrefsColors::tertiaryLabel(parentWidget()));
    setPalette(palette);
    m_applying = false;
}
