#include "widgets/progressbar.h"
#include "widgets/sunkenframe.h"

#include <QPainter>

#include <algorithm>

namespace tavrin
{

namespace
{

// k / total * 100 rounded to the nearest whole number, an exact half to the even neighbour; in integers so that
// no fraction is lost on the way (total > 0, 0 <= k <= total).
int wholePercent(qint64 parts, qint64 total)
{
    const __int128 scaled = static_cast<__int128>(parts) * 100;
    const auto quotient = static_cast<int>(scaled / total);
    const __int128 twiceRest = (scaled % total) * 2;
    if (twiceRest > total || (twiceRest == total && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

// The smallest count above `from` (0 <= from < total) whose whole percent is above `percent`, the percent of
// `from`; total + 1 when there is none. Such a count is at least (percent + 0.5) / 100 of the total, and the
// percent never falls as the count grows: from that estimate a step or two up finds it.
qint64 firstCountAbove(int percent, qint64 from, qint64 total)
{
    if (percent >= 100)
        return total + 1;
    const auto estimate = static_cast<qint64>(static_cast<__int128>(2 * percent + 1) * total / 200);
    qint64 count = std::max(estimate, from + 1);
    while (count <= total && wholePercent(count, total) <= percent)
        ++count;
    return count;
}

} // namespace

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void ProgressBar::setTotalParts(qint64 total)
{
    if (total == m_total)
        return;
    m_total = total;
    m_complete = 0;
    m_sameFrom = m_sameUntil = 0;
    setPercent(0);
}

void ProgressBar::setPartsCompleteOutOfLine(qint64 parts)
{
    if (parts == m_complete)
        return;
    m_complete = parts > m_total ? m_total : parts;
    if (m_total == 0)
        return;
    const int percent = wholePercent(m_complete, m_total);
    if (m_complete >= 0 && m_complete < m_total) {
        m_sameFrom = m_complete;
        m_sameUntil = firstCountAbove(percent, m_complete, m_total);
    } else {
        m_sameFrom = m_sameUntil = 0;
    }
    setPercent(percent);
}

void ProgressBar::setPercent(int percent)
{
    if (percent == m_percent)
        return;
    m_percent = percent;
    ++m_redraws;
    // At once: the reading and writing loops do not let the event loop run between their steps.
    repaint();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);
    painter.fillRect(rect(), face);

    // One pixel of border in the face colour, then the thin sunken frame of a status pane.
    const QRect frame = rect().adjusted(1, 1, -1, -1);
    drawSunkenFrame(painter, frame, pal);

    const QRect interior = frame.adjusted(1, 1, -1, -1);
    const int filled = interior.width() * qBound(0, m_percent, 100) / 100;
    const QRect bar(interior.left(), interior.top(), filled, interior.height());
    painter.fillRect(bar, pal.color(QPalette::Highlight));

    const QString text = QString::asprintf("%u%%", static_cast<unsigned>(m_percent));
    painter.setFont(font());
    // The text reads in the highlighted-text colour over the bar and in the window-text colour beside it.
    painter.save();
    painter.setClipRect(bar);
    painter.setPen(pal.color(QPalette::HighlightedText));
    painter.drawText(interior, Qt::AlignCenter, text);
    painter.restore();
    painter.setClipRect(QRect(bar.right() + 1, interior.top(), interior.width() - filled, interior.height()));
    painter.setPen(pal.color(QPalette::WindowText));
    painter.drawText(interior, Qt::AlignCenter, text);
}

} // namespace tavrin
