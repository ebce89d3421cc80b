#pragma once

// The icon picker's grid of search results: a list view in icon mode whose cells stretch to fill each
// row (42 points high, as many 42-point columns as fit). Return or Enter confirms, Up on the top row
// leaves for the search field, and tabbing in (not clicking in) selects the first icon.

#include <QListView>

#include <functional>

class KesIconPickerGridView : public QListView {
public:
    static constexpr int kCellSize = 42;
    static constexpr int kInset = 1;

    explicit KesIconPickerGridView(QWidget *parent = nullptr);

    void setOnConfirm(std::function<void()> handler) { m_onConfirm = std::move(handler); }
    void setOnExitTop(std::function<void()> handler) { m_onExitTop = std::move(handler); }
    /// Called when tabbing in selected the first row.
    void setOnFocusSelection(std::function<void(int row)> handler)
    {
        m_onFocusSelection = std::move(handler);
    }
    /// The cell size for a viewport width: columns of at least 42 points stretched to fill it.
    static QSize cellSizeForWidth(int width);
    bool isSelectionInTopRow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void updateCellSize();

    std::function<void()> m_onConfirm;
    std::function<void()> m_onExitTop;
    std::function<void(int)> m_onFocusSelection;
};
