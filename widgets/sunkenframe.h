#pragma once
// The thin sunken frame of a status-bar pane, shared by the status pane and the progress bar.

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace tavrin
{

// Draws a one-pixel sunken frame on the edge of `frame`: dark above and left, light below and right.
inline void drawSunkenFrame(QPainter& painter, const QRect& frame, const QPalette& palette)
{
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(frame.topLeft(), frame.topRight());
    painter.drawLine(frame.topLeft(), frame.bottomLeft());
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomRight());
}

} // namespace tavrin
