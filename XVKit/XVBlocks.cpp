#include "XVKit/XVBlocks.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>

namespace {
constexpr const char *kTargetHolderName = "xv_targetBlock";
} // namespace

bool xv_setTargetBlock(QWidget *control, std::function<void()> block)
{
    if (!control)
        return false;
    const bool sendsAction = qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control) ||
                             qobject_cast<QAbstractSlider *>(control) ||
                             qobject_cast<QAbstractSpinBox *>(control) || qobject_cast<QComboBox *>(control);
    if (!sendsAction)
        return false;

    // The connections hang off a child object, so replacing the block is deleting that child.
    delete control->findChild<QObject *>(QLatin1String(kTargetHolderName), Qt::FindDirectChildrenOnly);
    if (!block)
        return true;
    auto *holder = new QObject(control);
    holder->setObjectName(QLatin1String(kTargetHolderName));
    auto call = [block = std::move(block)] {
        block();
    };

    if (auto *button = qobject_cast<QAbstractButton *>(control))
        QObject::connect(button, &QAbstractButton::clicked, holder, call);
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        QObject::connect(edit, &QLineEdit::returnPressed, holder, call);
    else if (auto *slider = qobject_cast<QAbstractSlider *>(control))
        QObject::connect(slider, &QAbstractSlider::valueChanged, holder, call);
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        QObject::connect(spin, &QAbstractSpinBox::editingFinished, holder, call);
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        QObject::connect(combo, qOverload<int>(&QComboBox::activated), holder, call);
    return true;
}
