// The main window's design: every component with its designed settings, the wiring of the menu commands,
// the built-in texts, and the handlers of the window's own life (creation, About, Exit, close).

#include "viewer/uTavrin.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <vector>

#include "runtime/failure.h"
#include "desktop/application.h"
#include "widgets/linklabel.h"
#include "widgets/pagecontrol.h"
#include "widgets/progressbar.h"
#include "widgets/statuspane.h"

const char kInstructionsText[] =
    "Introduction\r"
    "\r"
    "Tavrin was originally written as a utility for viewing the csv files used by Tornell (tm).  That said it can "
    "be used for viewing any csv file that has a structure similar to the expected file format.\r"
    "\r"
    "Expected file format\r"
    "Part No.,Product,Order No.,Priority,Op. No.,Operation Name,Resource,Quantity,Earliest Start Date,Due Date,"
    "Setup Start,Start Time,End Time\r"
    "1-HFG,Splined Shaft,123FGH,10,10, Rough Turn Diameter,Lathe,19,01/01/99,06/06/99,22/12/00 15:09,"
    "22/12/00 15:24,25/12/00 13:44\r"
    "1-HFG,Splined Shaft,123FGH,10,20, Mill Keyway,Machining Centre,19,01/01/99,06/06/99,25/12/00 13:44,"
    "25/12/00 13:59,26/12/00 08:47\r"
    "\r"
    "Sorting\r"
    "Click the column header to sort the data by that column. To sort by multiple columns hold the shift key down "
    "whilst clicking.\r"
    "\r"
    "Grouping\r"
    "To group the data by a particular column, click and drag the column header to the bar above the grid.";

namespace
{

// The maker's details shown on the About page.
const QString kMakerUrl = QStringLiteral("https://www.example.com/");
const QString kMakerPhone = QStringLiteral("01632 960555");
const QString kMakerEmail = QStringLiteral("info@example.com");
const char* const kMakerAddress[] = {"1 Example Street", "Sampletown District", "Exampleton", "EX1 2MP"};

// The designed client area under the menu bar, and the page size the About labels were placed in.
constexpr int kClientWidth = 497;
constexpr int kClientHeight = 312;
constexpr int kStatusBarHeight = 19;
constexpr int kProgressBarWidth = 200;
constexpr int kDesignPageWidth = 489;
constexpr int kDesignPageHeight = 265;
constexpr int kRightEdge = 477;

enum Anchor { kTopLeft = 0, kRight = 1, kBottom = 2 };

// The design's faces by pixel height: the sans face stands in for the window's bitmap sans, the serif face for
// the About page's serif.
QFont sansFont(int pixels)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    return font;
}

QFont serifFont(int pixels)
{
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(pixels);
    return font;
}

// The About page: labels at fixed places, some of which keep their distance to the page's right or bottom edge.
class AboutPage : public QWidget
{
public:
    using QWidget::QWidget;

    // Places `label` as designed (left/top in the designed page) and remembers its anchors.
    void place(QLabel* label, QPoint designed, int anchors)
    {
        label->move(designed);
        const QRect geometry = label->geometry();
        m_anchored.push_back({label, anchors, kDesignPageWidth - geometry.x(), kDesignPageHeight - geometry.y()});
        reposition(m_anchored.back(), size());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        for (const Anchored& anchored : m_anchored)
            reposition(anchored, event->size());
    }

private:
    struct Anchored {
        QLabel* label;
        int anchors;
        int fromRight;  // designed distance from the label's left edge to the page's right edge
        int fromBottom; // designed distance from the label's top edge to the page's bottom edge
    };

    static void reposition(const Anchored& anchored, QSize page)
    {
        if (anchored.anchors == kTopLeft || page.isEmpty())
            return;
        QPoint at = anchored.label->pos();
        if (anchored.anchors & kRight)
            at.setX(page.width() - anchored.fromRight);
        if (anchored.anchors & kBottom)
            at.setY(page.height() - anchored.fromBottom);
        anchored.label->move(at);
    }

    std::vector<Anchored> m_anchored;
};

QLabel* makeLabel(QWidget* page, const char* name, const QString& text, const QFont& font)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->adjustSize();
    return label;
}

QAction* makeAction(QWidget* owner, const char* name, const QString& caption)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

void TfmTavrin::buildComponents()
{
    setObjectName(QStringLiteral("fmTavrin"));
    setWindowTitle(QStringLiteral("Tavrin by Orvane Software Ltd"));
    // The window has no size limits: its layout must not turn the pages' and bars' own minimums into one.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    const QFont windowFont = sansFont(11);
    setFont(windowFont);

    // Pages.
    pcTavrin = new tavrin::PageControl(this);
    pcTavrin->setObjectName(QStringLiteral("pcTavrin"));
    setCentralWidget(pcTavrin);

    tsData = new QWidget;
    tsData->setObjectName(QStringLiteral("tsData"));
    gridData = new tavrin::grid::DataGrid(tsData);
    gridData->setObjectName(QStringLiteral("gridData"));
    auto* dataLayout = new QVBoxLayout(tsData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->addWidget(gridData);

    tsInstructions = new QWidget;
    tsInstructions->setObjectName(QStringLiteral("tsInstructions"));
    memoInstructions = new QPlainTextEdit(tsInstructions);
    memoInstructions->setObjectName(QStringLiteral("memoInstructions"));
    memoInstructions->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memoInstructions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoInstructions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* instructionsLayout = new QVBoxLayout(tsInstructions);
    instructionsLayout->setContentsMargins(0, 0, 0, 0);
    instructionsLayout->addWidget(memoInstructions);

    auto* about = new AboutPage;
    tsAbout = about;
    tsAbout->setObjectName(QStringLiteral("tsAbout"));
    about->resize(kDesignPageWidth, kDesignPageHeight);
    const QFont smallSans = sansFont(13);
    RzLabel2 = makeLabel(about, "RzLabel2", QStringLiteral("Tavrin"), serifFont(37));
    about->place(RzLabel2, {11, 7}, kTopLeft);
    lblVersion = makeLabel(about, "lblVersion", QStringLiteral("Version 1.1"), serifFont(19));
    about->place(lblVersion, {16, 50}, kTopLeft);
    RzLabel16 = makeLabel(about, "RzLabel16", QStringLiteral("Phone  - ") + kMakerPhone, smallSans);
    about->place(RzLabel16, {10, 220}, kBottom);
    RzLabel17 = makeLabel(about, "RzLabel17", QStringLiteral("eMail    - ") + kMakerEmail, smallSans);
    about->place(RzLabel17, {9, 237}, kBottom);
    const struct {
        QLabel** member;
        const char* name;
        QString text;
        int top;
    } rightLabels[] = {
        {&RzLabel1, "RzLabel1", QStringLiteral("Orvane Software Ltd"), 161},
        {&RzLabel11, "RzLabel11", QString::fromLatin1(kMakerAddress[0]), 180},
        {&RzLabel12, "RzLabel12", QString::fromLatin1(kMakerAddress[1]), 200},
        {&RzLabel13, "RzLabel13", QString::fromLatin1(kMakerAddress[2]), 219},
        {&RzLabel14, "RzLabel14", QString::fromLatin1(kMakerAddress[3]), 238},
    };
    for (const auto& right : rightLabels) {
        QLabel* label = makeLabel(about, right.name, right.text, smallSans);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        about->place(label, {kRightEdge - label->width(), right.top}, kRight | kBottom);
        *right.member = label;
    }
    urlOrvane = new tavrin::LinkLabel(about);
    urlOrvane->setObjectName(QStringLiteral("urlOrvane"));
    QFont linkFont = sansFont(19);
    linkFont.setUnderline(true);
    urlOrvane->setFont(linkFont);
    urlOrvane->setText(kMakerUrl);
    urlOrvane->setUrl(kMakerUrl);
    urlOrvane->adjustSize();
    about->place(urlOrvane, {kRightEdge - urlOrvane->width(), 16}, kRight);
    RzLabel3 = new QLabel(about);
    RzLabel3->setObjectName(QStringLiteral("RzLabel3"));
    RzLabel3->setFont(serifFont(19));
    RzLabel3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    RzLabel3->setText(QStringLiteral("This utility will read and display tabular information saved\n"
                                     "in csv files.\n"
                                     "It assumes that the first line defines the fieldnames, and\n"
                                     "that all dates are in short form (xx/xx/xx)."));
    RzLabel3->setGeometry(17, 81, 451, 108);
    about->place(RzLabel3, {17, 81}, kTopLeft);
    for (QLabel* label : about->findChildren<QLabel*>())
        label->setForegroundRole(QPalette::WindowText);

    pcTavrin->addPage(tsData, QStringLiteral("Data"));
    pcTavrin->addPage(tsInstructions, QStringLiteral("Instructions"));
    pcTavrin->addPage(tsAbout, QStringLiteral("About"), false);
    pcTavrin->setActivePage(tsData);

    // Status bar: the progress bar at the right end (hidden until a read or write), the pane filling the rest.
    sbTavrin = new QStatusBar(this);
    sbTavrin->setObjectName(QStringLiteral("sbTavrin"));
    sbTavrin->setFixedHeight(kStatusBarHeight);
    sbTavrin->setSizeGripEnabled(true);
    setStatusBar(sbTavrin);
    pbStatus = new tavrin::ProgressBar(sbTavrin);
    pbStatus->setObjectName(QStringLiteral("pbStatus"));
    pbStatus->setFixedWidth(kProgressBarWidth);
    spStatus = new tavrin::StatusPane(sbTavrin);
    spStatus->setObjectName(QStringLiteral("spStatus"));
    sbTavrin->addWidget(spStatus, 1);
    sbTavrin->addPermanentWidget(pbStatus);
    pbStatus->setVisible(false);

    // Main menu. Menus are windows of their own, so they take the window's font explicitly.
    mmTavrin = new QMenuBar(this);
    mmTavrin->setObjectName(QStringLiteral("mmTavrin"));
    setMenuBar(mmTavrin);
    miFile = mmTavrin->addMenu(QStringLiteral("&File"));
    miFile->setObjectName(QStringLiteral("miFile"));
    miFile->setFont(windowFont);
    miOpen = makeAction(this, "miOpen", QStringLiteral("&Open..."));
    miSave = makeAction(this, "miSave", QStringLiteral("Save &As..."));
    miExit = makeAction(this, "miExit", QStringLiteral("E&xit"));
    miFile->addAction(miOpen);
    miFile->addAction(miSave);
    miL1 = miFile->addSeparator();
    miL1->setObjectName(QStringLiteral("miL1"));
    miFile->addAction(miExit);

    miView = mmTavrin->addMenu(QStringLiteral("&View"));
    miView->setObjectName(QStringLiteral("miView"));
    miView->setFont(windowFont);
    miExpandAll = makeAction(this, "miExpandAll", QStringLiteral("&Expand All"));
    miExpandAll->setShortcut(QKeySequence(Qt::Key_F2));
    miCollapseAll = makeAction(this, "miCollapseAll", QStringLiteral("&Collapse All"));
    miCollapseAll->setShortcut(QKeySequence(Qt::Key_F3));
    // The caption marks no character of its own: S is the first letter no other item of the menu uses.
    miSetColumns = makeAction(this, "miSetColumns", QStringLiteral("&Set Columns..."));
    for (QAction* action : {miExpandAll, miCollapseAll, miSetColumns}) {
        action->setShortcutContext(Qt::WindowShortcut);
        miView->addAction(action);
    }

    miAbout = makeAction(this, "miAbout", QStringLiteral("&About"));
    mmTavrin->addAction(miAbout);

    // The designed client size under the menu bar; centred on the desktop when first shown.
    resize(kClientWidth, mmTavrin->sizeHint().height() + kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        move(desktop.center() - QPoint(width() / 2, height() / 2));
    }
}

void TfmTavrin::connectHandlers()
{
    const struct {
        QAction* action;
        void (TfmTavrin::*handler)();
    } handlers[] = {
        {miOpen, &TfmTavrin::miOpenClick},           {miExit, &TfmTavrin::miExitClick},
        {miExpandAll, &TfmTavrin::miExpandAllClick}, {miCollapseAll, &TfmTavrin::miCollapseAllClick},
        {miAbout, &TfmTavrin::miAboutClick},         {miSetColumns, &TfmTavrin::miSetColumnsClick},
        {miSave, &TfmTavrin::miSaveClick},
    };
    for (const auto& entry : handlers) {
        const auto handler = entry.handler;
        connect(entry.action, &QAction::triggered, this,
                [this, handler] { tavrin::guarded([this, handler] { (this->*handler)(); }); });
    }
}

void TfmTavrin::AfterConstruction()
{
    tavrin::guarded([this] { FormCreate(); });
}

void TfmTavrin::FormCreate()
{
    // The memo keeps line breaks as pairs; the text's lone carriage returns become line breaks.
    QString text = QString::fromLatin1(kInstructionsText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (memoInstructions->toPlainText() != text)
        memoInstructions->setPlainText(text);
}

void TfmTavrin::miAboutClick()
{
    pcTavrin->setActivePage(tsAbout);
}

void TfmTavrin::miExitClick()
{
    close();
}

void TfmTavrin::closeEvent(QCloseEvent* event)
{
    // A read or write that lets messages through owns the window until it ends; the close follows it then.
    if (tavrin::Application::operationRunning()) {
        tavrin::Application::deferClose(this);
        event->ignore();
        return;
    }
    event->accept();
    // Closing the main window ends the program, whatever other windows (the customizing window) are open.
    if (this == fmTavrin)
        QCoreApplication::exit(0);
}
