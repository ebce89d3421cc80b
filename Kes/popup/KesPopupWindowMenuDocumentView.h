#pragma once

// The content of a dropdown menu: its items and separator lines, laid out from the top (Qt's widgets
// already grow downwards, so this is a plain widget that only names the part).

#include <QWidget>

class KesPopupWindowMenuDocumentView : public QWidget {
    Q_OBJECT
public:
    explicit KesPopupWindowMenuDocumentView(QWidget *parent = nullptr);
};
