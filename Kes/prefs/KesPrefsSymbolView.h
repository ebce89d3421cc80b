#pragma once

// A settings icon drawn from a symbol in the text colour of its palette, drawn again when the palette
// changes (the window follows the desktop between light and dark) or the screen's scale does.

#include <QLabel>
#include <QString>

class KesPrefsSymbolView : public QLabel {
    Q_OBJECT
public:
    explicit KesPrefsSymbolView(const QString &symbolName, QWidget *parent = nullptr);

    const QString &symbolName() const { return m_symbolName; }

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void redraw();

    QString m_symbolName;
};
