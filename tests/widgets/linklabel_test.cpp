// The link label opens its address (or its caption when the address is blank) through the desktop's URL
// handler, turns purple only after a successful open, and shows the pointing hand.
#include "widgets/linklabel.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

// Stands in for the desktop's handler of web addresses.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class LinkLabelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        label.setText(QStringLiteral("https://www.example.com/"));
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    UrlCatcher catcher;
    tavrin::LinkLabel label;
};

TEST_F(LinkLabelTest, OpensItsAddressOrItsCaption)
{
    struct Case {
        QString url;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("https://www.example.com/contact"), QStringLiteral("https://www.example.com/contact")},
        {QStringLiteral("   "), QStringLiteral("https://www.example.com/")}, // blank: the caption
        {QString(), QStringLiteral("https://www.example.com/")},
    };
    for (const Case& c : cases) {
        catcher.opened.clear();
        label.setUrl(c.url);
        EXPECT_TRUE(label.open());
        ASSERT_EQ(catcher.opened.size(), 1);
        EXPECT_EQ(catcher.opened.front().toString(), c.expected);
    }
}

TEST_F(LinkLabelTest, ClickOpensAndTurnsVisitedOnlyOnSuccess)
{
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    label.resize(label.sizeHint());

    label.setUrl(QStringLiteral("https://[::1")); // not an address: the open fails silently
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_FALSE(label.visited());

    label.setUrl(QStringLiteral("https://www.example.com/"));
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_FALSE(label.visited());
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(catcher.opened.size(), 1);
    EXPECT_TRUE(label.visited());
}

} // namespace

#include "linklabel_test.moc"
