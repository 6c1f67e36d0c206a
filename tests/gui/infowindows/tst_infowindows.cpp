// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/infowindows/Form2.h"
#include "gui/infowindows/Form3.h"
#include "listing/ProgramInfo.h"
#include "listing/format/Texts.h"

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Checks the About and Credits windows as bare widgets, with no main window behind them: flags and
// fixed size, centring, the language of the texts, and the credits picture and address. Tests that
// cover both windows take a name from their data rows and hand it to create(), whose result the
// caller owns. A test either keeps the window in a unique_ptr and leaves it open, or closes it and
// waits for a QPointer to turn null. The windows delete themselves on close, so doing both to one
// window would delete it twice.
QWidget *create(const QString &window)
{
    if (window == u"About"_s)
        return new Form2;
    // Any name but About gives Form3, so a further window needs a branch of its own here.
    return new Form3;
}

// Centred on its screen, give or take the rounding of an odd difference.
bool centred(const QWidget *window)
{
    const QRect screen = window->screen()->geometry();
    // Twice the window's centre less the screen's size, which keeps halves out of the sum: a
    // window 101 wide at x 449 on a screen 1000 wide gives 898 + 101 - 1000 = -1, which passes.
    const QPoint offset = 2 * window->pos() + QPoint(window->width(), window->height())
        - QPoint(screen.width(), screen.height());
    return qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1;
}

QLabel *label(const QWidget *window, const QString &name)
{
    auto *control = window->findChild<QLabel *>(name);
    // Ends the whole test program, so callers can use the label without a null check.
    if (!control)
        qFatal("no label %s", qPrintable(name));
    return control;
}

} // namespace

class TestInfoWindows final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void border_data();
    void border();
    void centredWhenCreated_data();
    void centredWhenCreated();
    void aboutCreatedFrenchUntilRelabelled();
    void creditsPictureAndAddress();
};

void TestInfoWindows::border_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("About") << u"About"_s;
    QTest::newRow("Credits") << u"Credits"_s;
}

// A tool window with a close box only, fixed in size, modeless.
void TestInfoWindows::border()
{
    QFETCH(QString, window);
    const std::unique_ptr<QWidget> w(create(window));
    const Qt::WindowFlags flags = w->windowFlags();
    // The window type is a number under a mask, not a single bit: Qt::Tool includes the bits of
    // Qt::Dialog, so only a masked comparison tells them apart.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QCOMPARE(w->windowModality(), Qt::NonModal);
}

void TestInfoWindows::centredWhenCreated_data()
{
    // Same two rows, so a window added there is tested for centring too.
    border_data();
}

// Centred when created, never again while it lives; created afresh, centred afresh.
void TestInfoWindows::centredWhenCreated()
{
    QFETCH(QString, window);
    QPointer<QWidget> first = create(window);
    QVERIFY(centred(first));
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    first->move(10, 20);
    // Taken while the window is on screen: showing it must not have left a centring to come that
    // would undo the move.
    QCOMPARE(first->pos(), QPoint(10, 20));

    first->close();
    QTRY_VERIFY(first.isNull()); // discarded on close

    // A new object must start from the centre, not from the 10, 20 where the first one was left.
    const std::unique_ptr<QWidget> second(create(window));
    QVERIFY(centred(second.get()));
}

void TestInfoWindows::aboutCreatedFrenchUntilRelabelled()
{
    const Texts::AboutTexts french = Texts::about(true);
    const Texts::AboutTexts english = Texts::about(false);
    QPointer<Form2> about = new Form2;
    QLabel *text = label(about, u"Label2"_s);
    QCOMPARE(about->windowTitle(), french.title);
    QCOMPARE(text->text(), french.updates);

    about->setTexts(english);
    QCOMPARE(about->windowTitle(), english.title);
    QCOMPARE(text->text(), english.updates);
    // The longer address line of either language shows whole.
    QVERIFY(text->sizeHint().width() <= text->width());
    QVERIFY(about->rect().contains(text->geometry()));

    about->close();
    QTRY_VERIFY(about.isNull());
    // The first window was closed in English; French here shows that setTexts() changes one window
    // and not what the next starts with.
    const std::unique_ptr<Form2> reopened(new Form2);
    QCOMPARE(reopened->windowTitle(), french.title);
    QCOMPARE(label(reopened.get(), u"Label2"_s)->text(), french.updates);
}

void TestInfoWindows::creditsPictureAndAddress()
{
    const std::unique_ptr<Form3> credits(new Form3);
    QCOMPARE(credits->windowTitle(), u"[Tavo] - "_s + ProgramInfo::brandPage);

    const QLabel *picture = label(credits.get(), u"Image1"_s);
    QCOMPARE(picture->pixmap().size(), QSize(295, 282));
    QCOMPARE(picture->pos(), QPoint(0, 0));

    const QLabel *address = label(credits.get(), u"Label1"_s);
    QCOMPARE(address->text(), QString(ProgramInfo::contactAddress));
    QCOMPARE(address->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(!address->autoFillBackground());
    QCOMPARE(address->font().family(),
             u"Comic Sans MS"_s); // or whatever the system puts in its place
    QCOMPARE(address->font().pointSize(), 12);
    QVERIFY(address->font().bold());
    QVERIFY(address->sizeHint().width() <= address->width());
    // Over the lower right part of the picture.
    QVERIFY(address->geometry().intersects(picture->geometry()));
    QVERIFY(address->x() > credits->width() / 4 && address->y() > credits->height() / 2);
}

QTEST_MAIN(TestInfoWindows)
#include "tst_infowindows.moc"
