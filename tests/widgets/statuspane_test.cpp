// The status pane shows a new caption at the next processing of events, and ignores the present caption.
#include "widgets/statuspane.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace
{

// Counts the paints that really happen, so a deferred repaint can be told apart from one done
// inside setCaption.
class CountingPane : public tavrin::StatusPane
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        StatusPane::paintEvent(event);
    }
};

TEST(StatusPane, NewCaptionShowsAtTheNextEventProcessing)
{
    CountingPane pane;
    pane.resize(300, 19);
    pane.show();
    // Flushes the paints caused by showing, so before starts from a settled count.
    QApplication::processEvents();
    EXPECT_EQ(pane.caption(), QString());
    const int before = pane.paints;

    pane.setCaption(QStringLiteral("Loading ..."));
    EXPECT_EQ(pane.caption(), QStringLiteral("Loading ..."));
    EXPECT_EQ(pane.paints, before) << "not drawn from within the call";
    QApplication::processEvents();
    EXPECT_EQ(pane.paints, before + 1);

    pane.setCaption(QStringLiteral("Loading ..."));
    QApplication::processEvents();
    EXPECT_EQ(pane.paints, before + 1) << "the present caption again draws nothing";

    // The empty caption differs from the present one, so it does draw once.
    pane.setCaption(QString());
    QApplication::processEvents();
    EXPECT_EQ(pane.paints, before + 2);
}

} // namespace
