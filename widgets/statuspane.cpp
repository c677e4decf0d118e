#include "widgets/statuspane.h"
#include "widgets/sunkenframe.h"

#include <QPainter>

namespace tavrin
{

namespace
{
constexpr int kCaptionOffset = 2;
}

StatusPane::StatusPane(QWidget* parent) : QWidget(parent) {}

void StatusPane::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    // Shown at the next processing of messages, not at once (unlike the progress bar).
    update();
}

void StatusPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));

    // The thin sunken frame of a status pane.
    const QRect frame = rect();
    drawSunkenFrame(painter, frame, pal);

    const QRect text = frame.adjusted(1 + kCaptionOffset, 1, -1 - kCaptionOffset, -1);
    painter.setPen(pal.color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
}

} // namespace tavrin
