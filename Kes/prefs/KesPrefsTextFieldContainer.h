#pragma once

// The rounded field a sheet's text field sits in, drawn by the container rather than the field, with a
// thick focus outline while the field has the focus, so that single-line fields, multi-line editors and
// secret fields look alike however the sheet moves the focus. A click on the container's margin focuses
// the field (it is the container's focus proxy), so such a click keeps the editing going.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class KesPrefsTextFieldContainer : public QWidget {
    Q_OBJECT
public:
    explicit KesPrefsTextFieldContainer(QWidget *parent = nullptr);
    ~KesPrefsTextFieldContainer() override;

    QWidget *focusView() const { return m_focusView; }
    void setFocusView(QWidget *view);
    /// Whether the focus view is its window's focus widget.
    bool drawsFocusStroke() const;

    /// The fitting height of a pop-up button: the standard height of a field row.
    static int popUpButtonHeight();
    /// Prepares a line edit to sit in a container: no frame of its own, fixed at its fitting height.
    static void configureContainedTextField(QWidget *field);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPointer<QWidget> m_focusView;
    QMetaObject::Connection m_focusConnection;
};
