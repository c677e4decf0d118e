// The progress bar's whole percentage (half to even, in integers), its reset rules and its at-once redraws.
#include "widgets/progressbar.h"
#include "widgets/progressbartestaccess.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

using tavrin::ProgressBar;

// Counts the paints that really happen, to tell "drawn at once" from "drawn at the next event processing".
class CountingBar : public ProgressBar
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        ProgressBar::paintEvent(event);
    }
};

struct PercentCase {
    qint64 total;
    qint64 parts;
    int percent;
};

TEST(ProgressBar, PercentIsRoundedHalfToEvenWithoutFloatingError)
{
    constexpr qint64 kOdd = 1'000'000'000'000'001; // 200 * kOdd is far beyond a double's exact integers
    const std::vector<PercentCase> cases = {
        {8, 1, 12}, // 12.5 -> 12
        {8, 3, 38}, // 37.5 -> 38
        {8, 5, 62}, // 62.5 -> 62
        {8, 8, 100},
        {8, 9, 100}, // above the total counts as the total
        {3, 1, 33},
        {3, 2, 67},
        {200, 1, 0}, // 0.5 -> 0
        {200, 3, 2}, // 1.5 -> 2
        {1000, 994, 99},
        {1000, 995, 100}, // 99.5 -> 100
        {200 * kOdd, 25 * kOdd, 12},
        {200 * kOdd, 25 * kOdd + 1, 13}, // just above a half: a double would see exactly 12.5
        {200 * kOdd, 75 * kOdd - 1, 37},
    };
    for (const PercentCase& c : cases) {
        ProgressBar bar;
        bar.setTotalParts(c.total);
        bar.setPartsComplete(c.parts);
        EXPECT_EQ(bar.percent(), c.percent) << c.parts << " of " << c.total;
        EXPECT_EQ(bar.partsComplete(), c.parts > c.total ? c.total : c.parts);
    }
}

TEST(ProgressBar, TotalResetsOnlyWhenItChanges)
{
    ProgressBar bar;
    EXPECT_EQ(bar.totalParts(), 0);
    EXPECT_EQ(bar.percent(), 0);

    // With no total nothing can be complete.
    bar.setPartsComplete(5);
    EXPECT_EQ(bar.partsComplete(), 0);
    EXPECT_EQ(bar.percent(), 0);

    bar.setTotalParts(8);
    bar.setPartsComplete(3);
    bar.setTotalParts(8);
    EXPECT_EQ(bar.partsComplete(), 3);
    EXPECT_EQ(bar.percent(), 38);

    bar.setTotalParts(10);
    EXPECT_EQ(bar.partsComplete(), 0);
    EXPECT_EQ(bar.percent(), 0);

    bar.incPartsByOne();
    bar.incPartsByOne();
    EXPECT_EQ(bar.partsComplete(), 2);
    EXPECT_EQ(bar.percent(), 20);
}

// The bar skips working out the percent while the count stays among counts of the same percent: every count, in
// any order of steps, must still show what the rounding gives for it.
TEST(ProgressBar, PercentFollowsEveryCountInAnyOrder)
{
    const auto expected = [](qint64 parts, qint64 total) {
        ProgressBar fresh;
        fresh.setTotalParts(total);
        fresh.setPartsComplete(parts);
        return fresh.percent();
    };
    std::mt19937_64 random(15);
    for (const qint64 total : {qint64{1}, qint64{3}, qint64{8}, qint64{199}, qint64{200}, qint64{201},
                               qint64{1'000'003}, qint64{200'000'000'000'000'002}}) {
        ProgressBar bar;
        bar.setTotalParts(total);
        // Forwards by one for a while, then jumps both ways, past the total and back to 0.
        qint64 parts = 0;
        for (int step = 0; step < 3000; ++step) {
            if (step < 1000)
                ++parts;
            else if (step % 7 == 0)
                parts = static_cast<qint64>(random() % static_cast<std::uint64_t>(total + 2));
            else
                parts += static_cast<qint64>(random() % 5) - 2;
            parts = std::max<qint64>(parts, 0);
            bar.setPartsComplete(parts);
            ASSERT_EQ(bar.percent(), expected(std::min(parts, total), total)) << parts << " of " << total;
        }
    }
}

TEST(ProgressBar, RedrawsAtOnceAndOnlyWhenTheWholePercentChanges)
{
    CountingBar bar;
    bar.resize(200, 19);
    bar.show();
    QApplication::processEvents();
    const int paintsBefore = bar.paints;

    bar.setTotalParts(8);
    EXPECT_EQ(bar.paints, paintsBefore) << "a new total at 0% leaves the percentage as it was";
    bar.setPartsComplete(1);
    EXPECT_EQ(bar.paints, paintsBefore + 1) << "drawn from within the call, not at the next event processing";
    bar.setPartsComplete(1);
    EXPECT_EQ(bar.paints, paintsBefore + 1);
    EXPECT_EQ(tavrin::ProgressBarTestAccess::redrawCount(bar), 1);

    // A long operation: one redraw per whole percent, at most 101 however many steps.
    CountingBar longRun;
    longRun.setTotalParts(1'000'000);
    longRun.setPartsComplete(0);
    for (int i = 0; i < 1'000'000; ++i)
        longRun.incPartsByOne();
    EXPECT_EQ(longRun.percent(), 100);
    EXPECT_EQ(tavrin::ProgressBarTestAccess::redrawCount(longRun), 100);
    EXPECT_LE(tavrin::ProgressBarTestAccess::redrawCount(longRun), 101);
}

} // namespace
