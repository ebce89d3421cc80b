#pragma once

// The settings' table. Return, Backspace, Delete and Space, with any modifiers, go to its delegate and
// no further: not to the table's own handling (editing, selecting, type-ahead) nor to its parents, even
// when there is no delegate. Every other key is handled as usual.

#include <QTableView>

#include <memory>

class KesTableListViewDelegate;

class KesTableListView : public QTableView {
    Q_OBJECT
public:
    explicit KesTableListView(QWidget *parent = nullptr);

    /// Held weakly.
    void setTableListDelegate(std::weak_ptr<KesTableListViewDelegate> delegate);
    std::shared_ptr<KesTableListViewDelegate> tableListDelegate() const { return m_delegate.lock(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::weak_ptr<KesTableListViewDelegate> m_delegate;
};
