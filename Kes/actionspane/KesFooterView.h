#pragma once

// The bar below the Actions pane's list: its buttons, with a hairline along its top edge in the
// separator colour, so the list's end reads as the footer's start.

#include <QWidget>

class KesFooterView : public QWidget {
    Q_OBJECT
public:
    explicit KesFooterView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
