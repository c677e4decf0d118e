#pragma once
// The status bar's progress bar: a total and a completed count of parts, showing the whole percentage
// ("%u%%", centred) and redrawing itself at once, only when that whole percentage changes.

#include <QWidget>

namespace tavrin
{

class ProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    // A changed total sets the completed parts and the percentage to 0; the same total again does nothing.
    void setTotalParts(qint64 total);
    qint64 totalParts() const { return m_total; }
    // Stores k (the total when k is larger); the percentage is k / total * 100, half to even.
    void setPartsComplete(qint64 parts)
    {
        // A loop that reports every step mostly stays within the counts of the same percent (never above the
        // total): nothing to work out.
        if (parts >= m_sameFrom && parts < m_sameUntil) {
            m_complete = parts;
            return;
        }
        setPartsCompleteOutOfLine(parts);
    }
    qint64 partsComplete() const { return m_complete; }
    void incPartsByOne() { setPartsComplete(m_complete + 1); }
    int percent() const { return m_percent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Tests count the bar's redraws through this door (widgets/progressbartestaccess.h).
    friend class ProgressBarTestAccess;

    void setPartsCompleteOutOfLine(qint64 parts);
    void setPercent(int percent);

    qint64 m_total = 0;
    qint64 m_complete = 0;
    int m_percent = 0;
    int m_redraws = 0; // how many times the bar redrew itself because its percentage changed
    // Counts from m_sameFrom up to (not including) m_sameUntil are known to give m_percent.
    qint64 m_sameFrom = 0;
    qint64 m_sameUntil = 0;
};

} // namespace tavrin
