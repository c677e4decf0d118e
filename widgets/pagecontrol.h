#pragma once
// The window's pages: a tab strip over stacked pages, where a page may have no tab (it comes to the front only
// through `setActivePage`, and then no tab shows as selected).

#include <QWidget>

#include <memory>

namespace tavrin
{

class PageControl : public QWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);
    ~PageControl() override;
    // Adds a page; `tabVisible` false gives it no tab.
    void addPage(QWidget* page, const QString& caption, bool tabVisible = true);
    void setActivePage(QWidget* page);
    QWidget* activePage() const;
    // The index of the tab shown selected, -1 when none (a tab-less page is in front).
    int selectedTab() const;

signals:
    void activePageChanged(QWidget* page);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
