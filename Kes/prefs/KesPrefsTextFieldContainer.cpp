/*
 * Draws a rounded field with a border and, when the contained view has the focus, a thick outline
 * around it. The focus view is held weakly and is also the focus proxy; any focus change in the
 * application repaints the container, and paintEvent() asks drawsFocusStroke() afresh.
 */
#include "Kes/prefs/KesPrefsTextFieldContainer.h"

#include "Kes/prefs/KesPrefsColors.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

KesPrefsTextFieldContainer::KesPrefsTextFieldContainer(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    // Every change of the focus may start or end this container's outline.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
}

KesPrefsTextFieldContainer::~KesPrefsTextFieldContainer()
{
    // Ends the repaints before the base classes tear down the children, which can move the focus.
    disconnect(m_focusConnection);
}

void KesPrefsTextFieldContainer::setFocusView(QWidget *view)
{
    m_focusView = view;
    setFocusProxy(view);
    update();
}

bool KesPrefsTextFieldContainer::drawsFocusStroke() const
{
    // A window remembers its focus widget while inactive; hasFocus() limits the outline to the
    // active window.
    return m_focusView && m_focusView->window()->focusWidget() == m_focusView && m_focusView->hasFocus();
}

int KesPrefsTextFieldContainer::popUpButtonHeight()
{
    QComboBox probe;
    probe.addItem(QStringLiteral("X"));
    return probe.sizeHint().height();
}

void KesPrefsTextFieldContainer::configureContainedTextField(QWidget *field)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        edit->setFrame(false);
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        QPalette palette = edit->palette();
        // Lets the container's rounded fill show through the edit.
        palette.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(palette);
    }
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Measured last, since a line edit's size hint depends on its frame.
    field->setFixedHeight(field->sizeHint().height());
}

void KesPrefsTextFieldContainer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px border centred at 3.5 covers pixels 3 to 4 exactly. The focus path lies 1.5 further
    // out, at 2, so its 3 px pen covers 0.5 to 3.5 and stays inside the widget.
    const QRectF field = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
    QPainterPath fieldPath;
    fieldPath.addRoundedRect(field, 6, 6);
    painter.fillPath(fieldPath, palette().color(QPalette::Base));
    const QColor border =
        KesPrefsColors::isDark() ? QColor::fromRgbF(1, 1, 1, 0.22) : KesPrefsColors::separator(this);
    painter.strokePath(fieldPath, QPen(border, 1));
    if (drawsFocusStroke()) {
        QPainterPath focusPath;
        focusPath.addRoundedRect(field.adjusted(-1.5, -1.5, 1.5, 1.5), 8, 8);
        painter.strokePath(focusPath, QPen(KesPrefsColors::focus(this), 3));
    }
}

void KesPrefsTextFieldContainer::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}
