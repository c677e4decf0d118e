#include "widgets/linklabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "runtime/failure.h"

namespace tavrin
{

namespace
{
const QColor kVisitedColor(128, 0, 128);
}

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

bool LinkLabel::open()
{
    const QString address = m_url.trimmed().isEmpty() ? text() : m_url;
    // An address the desktop cannot open is not reported; the link simply keeps its colour.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        return false;
    if (!m_visited) {
        m_visited = true;
        update();
    }
    return true;
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        guarded([this] { open(); });
}

void LinkLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const int flags = static_cast<int>(alignment()) | Qt::TextSingleLine;
    // Recessed: the text once in the light bevel colour one pixel down and right, then in its own colour.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(area.translated(1, 1), flags, text());
    painter.setPen(m_visited ? kVisitedColor : palette().color(QPalette::Highlight));
    painter.drawText(area, flags, text());
}

} // namespace tavrin
