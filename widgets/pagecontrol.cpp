#include "widgets/pagecontrol.h"

#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOption>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QVBoxLayout>

#include <vector>

namespace tavrin
{

namespace
{

// A tab strip that can show no tab as selected: Qt's tab bar always has a current tab while it has tabs.
class TabStrip : public QTabBar
{
public:
    using QTabBar::QTabBar;
    void setNoneSelected(bool none)
    {
        if (none == m_noneSelected)
            return;
        m_noneSelected = none;
        update();
    }
    bool noneSelected() const { return m_noneSelected; }

protected:
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override
    {
        QTabBar::initStyleOption(option, tabIndex);
        if (m_noneSelected) {
            option->state &= ~QStyle::State_Selected;
            option->selectedPosition = QStyleOptionTab::NotAdjacent;
        }
    }

private:
    bool m_noneSelected = false;
};

// The framed area under the tabs that holds the pages.
class PageFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        option.shape = QTabBar::RoundedNorth;
        option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
    }
};

constexpr int kFrameMargin = 4;

} // namespace

class PageControl::Private
{
public:
    struct Page {
        QWidget* widget;
        int tab; // -1 for a page without a tab
    };

    PageControl* q;
    TabStrip* tabs;
    QStackedWidget* stack;
    std::vector<Page> pages;
    QWidget* active = nullptr;

    QWidget* pageOfTab(int tab) const
    {
        for (const Page& page : pages)
            if (page.tab == tab)
                return page.widget;
        return nullptr;
    }

    int tabOfPage(const QWidget* widget) const
    {
        for (const Page& page : pages)
            if (page.widget == widget)
                return page.tab;
        return -1;
    }

    // Ctrl+Tab and Ctrl+Shift+Tab: only pages with a tab take part; from a tab-less page the first step
    // lands on the first tab (forward) or the last tab (backward).
    void step(int direction)
    {
        const int count = tabs->count();
        if (count == 0)
            return;
        int next = 0;
        if (tabs->noneSelected())
            next = direction > 0 ? 0 : count - 1;
        else
            next = (tabs->currentIndex() + direction + count) % count;
        q->setActivePage(pageOfTab(next));
    }
};

PageControl::PageControl(QWidget* parent) : QWidget(parent), d(new Private)
{
    d->q = this;
    d->tabs = new TabStrip(this);
    d->tabs->setDrawBase(false);
    d->tabs->setExpanding(false);
    d->tabs->setFocusPolicy(Qt::TabFocus);
    auto* frame = new PageFrame(this);
    d->stack = new QStackedWidget(frame);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin);
    frameLayout->addWidget(d->stack);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->tabs);
    layout->addWidget(frame, 1);

    // A press on a tab brings its page to the front even when that tab is already current (leaving a
    // tab-less page); keyboard changes of the current tab arrive through currentChanged.
    connect(d->tabs, &QTabBar::tabBarClicked, this, [this](int tab) {
        if (tab >= 0)
            setActivePage(d->pageOfTab(tab));
    });
    connect(d->tabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab >= 0 && !d->tabs->noneSelected())
            setActivePage(d->pageOfTab(tab));
    });

    const auto addStep = [this](const QList<QKeySequence>& keys, int direction) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, direction] { d->step(direction); });
    };
    addStep({QKeySequence(Qt::CTRL | Qt::Key_Tab)}, +1);
    // X11 delivers Ctrl+Shift+Tab as Tab with both modifiers; other platforms turn Shift+Tab into Backtab.
    addStep({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)},
            -1);
}

PageControl::~PageControl() = default;

void PageControl::addPage(QWidget* page, const QString& caption, bool tabVisible)
{
    const int tab = tabVisible ? d->tabs->addTab(caption) : -1;
    d->pages.push_back({page, tab});
    d->stack->addWidget(page);
    if (!d->active)
        setActivePage(page);
}

void PageControl::setActivePage(QWidget* page)
{
    if (!page || page == d->active || d->stack->indexOf(page) < 0)
        return;
    d->active = page;
    d->stack->setCurrentWidget(page);
    const int tab = d->tabOfPage(page);
    if (tab < 0) {
        d->tabs->setNoneSelected(true);
    } else {
        d->tabs->setNoneSelected(false);
        d->tabs->setCurrentIndex(tab);
    }
    emit activePageChanged(page);
}

QWidget* PageControl::activePage() const
{
    return d->active;
}

int PageControl::selectedTab() const
{
    return d->tabs->noneSelected() ? -1 : d->tabs->currentIndex();
}

} // namespace tavrin
