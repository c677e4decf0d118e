#pragma once
// The status bar's text pane: a sunken frame with left-aligned text; a new caption shows at the next repaint.

#include <QWidget>

namespace tavrin
{

class StatusPane : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPane(QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

} // namespace tavrin
