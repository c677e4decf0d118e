#pragma once
// A label that opens its address with the desktop's URL handler: pointing-hand cursor, recessed text, and
// purple after a successful open.

#include <QLabel>

namespace tavrin
{

class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);
    void setUrl(const QString& url) { m_url = url; }
    QString url() const { return m_url; }
    bool visited() const { return m_visited; }
    // Opens the address (the caption when the URL is blank); true on success.
    bool open();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_url;
    bool m_visited = false;
};

} // namespace tavrin
