// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WindowSession.h"

#include "gui/infowindows/Form2.h"
#include "gui/infowindows/Form3.h"
#include "gui/options/CaptionButtons.h"
#include "gui/options/frmOptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Where a control's caption is drawn, as its font lays out the text, with
// the descent: it must lie inside the control. Empty for controls without
// a caption of their own.
QRect captionRect(const QWidget *control)
{
    const QFontMetrics metrics = control->fontMetrics();
    if (const auto *check = dynamic_cast<const CheckBox *>(control)) {
        // The caption's lines at the control's width, with the room of the
        // focus frame, as the button paints them.
        const int height = check->captionHeight(check->width()) + 4;
        // The rectangle takes the full width, so a caption that is too tall is what fails here.
        // For a control 20 pixels high and a caption of 24, y is (20 - 24) / 2 = -2, which lies
        // outside the control.
        return QRect(0, (check->height() - height) / 2, check->width(), height);
    }
    if (const auto *option = dynamic_cast<const OptionButton *>(control)) {
        const int height = option->captionHeight(option->width()) + 4;
        return QRect(0, (option->height() - height) / 2, option->width(), height);
    }
    if (const auto *button = qobject_cast<const QPushButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The style tells where it puts the contents, and the text's size comes from the font. A
        // text wider than the button then starts left of 0 and fails the caller's check.
        const QRect inside
            = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // With TextShowMnemonic an ampersand that marks a shortcut is not measured as a drawn
        // character.
        const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
        return QRect(inside.center() - QPoint(text.width() / 2, text.height() / 2), text);
    }
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        // A null rectangle tells checkContainer that there is no caption to check.
        if (label->text().isEmpty())
            return {};
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // The result may be larger than the contents rectangle passed in: text that does not fit
        // extends past it, downwards when the label wraps and sideways when it does not. That
        // excess is what the caller looks for.
        return metrics.boundingRect(label->contentsRect(), flags, label->text());
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(control)) {
        // One line inside the frame.
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        // Height alone is tested, since the width is taken from the control: an edit can scroll a
        // long text, but a line taller than the edit is cut.
        return QRect(frame, (edit->height() - metrics.height()) / 2, edit->width() - 2 * frame,
                     metrics.height());
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        // As for the line edit, the width is the field's own, so a long entry passes and a font
        // too tall for the box fails.
        return QRect(field.left(), field.center().y() - metrics.height() / 2, field.width(),
                     metrics.height());
    }
    // Group boxes end up here too; their titles are measured by titleRect instead.
    return {};
}

// The frame's title as drawn: it must fit its place and no control of the
// frame may run into it.
QRect titleRect(const QGroupBox *frame)
{
    // The option is filled by hand because QGroupBox keeps its own initStyleOption protected.
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    option.textAlignment = frame->alignment();
    const QRect label = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, frame);
    const QSize text = frame->fontMetrics().size(Qt::TextShowMnemonic, frame->title());
    // The style gives the position and the font the size, so a title too long for the frame sticks
    // out even if the style made its label narrower.
    return QRect(label.topLeft(), text);
}

// The controls a window is made of: named, shown, and not Qt's own parts.
QList<QWidget *> controlsOf(QWidget *parent)
{
    // Direct children share one coordinate system, so their geometries can be compared as they
    // are. Deeper levels are reached by checkContainer calling itself.
    QList<QWidget *> out;
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QString name = child->objectName();
        // isVisibleTo leaves out controls hidden themselves or by a parent below the window, such
        // as those of a page that is not current.
        if (!name.isEmpty() && !name.startsWith(u"qt_"_s) && child->isVisibleTo(parent->window())
            && !child->isWindow())
            out.append(child);
    }
    return out;
}

} // namespace

// Every window laid out offscreen with the standard face and larger ones,
// in both languages: no caption is cut, and no control runs into another.
class TestWindowFonts final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Runs after each data row, also after a failed one, so a large face does not leak into the
    // next test.
    void cleanup() { QApplication::setFont(m_standard); }

    void nothingCutNothingCollides_data();
    void nothingCutNothingCollides();
    void standardFaceKeepsThePlaces();
    void largerFaceGrowsTheWindows();

private:
    // Checks one container and, below it, every container it holds.
    void checkContainer(QWidget *container, const QString &where);
    // Taken before a test changes the application font; the larger faces are copies of it with
    // another point size.
    QFont m_standard;
};

void TestWindowFonts::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_standard = QApplication::font();
}

void TestWindowFonts::nothingCutNothingCollides_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("language");
    for (const int points : {9, 10, 11, 12}) {
        for (const QString &language : {u"0"_s, u"1"_s})
            QTest::addRow("%d pt, %s", points, language == u"0"_s ? "English" : "French")
                << points << language;
    }
}

// A failing QVERIFY2 returns from this call alone, also when the call is nested, so callers that
// must stop ask QTest::currentTestFailed() afterwards.
void TestWindowFonts::checkContainer(QWidget *container, const QString &where)
{
    const QList<QWidget *> controls = controlsOf(container);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget *control = controls.at(i);
        // The path grows with the depth: "Form1" and a control "client" give "Form1.client".
        const QString name = where + u'.' + control->objectName();
        // The walk's stack lies out of sight on purpose.
        if (control->objectName() == u"List1"_s)
            continue;
        const QRect caption = captionRect(control);
        if (!caption.isNull())
            QVERIFY2(control->rect().contains(caption),
                     qPrintable(u"%1: caption %2x%3 at %4,%5 in %6x%7"_s.arg(name)
                                    .arg(caption.width())
                                    .arg(caption.height())
                                    .arg(caption.x())
                                    .arg(caption.y())
                                    .arg(control->width())
                                    .arg(control->height())));
        if (const auto *frame = qobject_cast<const QGroupBox *>(control)) {
            const QRect title = titleRect(frame);
            QVERIFY2(frame->rect().contains(title), qPrintable(name + u": title cut"_s));
            // Geometries of the frame's children are in the frame's coordinates, as the title is.
            for (const QWidget *inside : controlsOf(control))
                QVERIFY2(!title.intersects(inside->geometry()),
                         qPrintable(name + u": title runs into "_s + inside->objectName()));
        }
        // Starting after i compares each pair once, which is enough because intersecting is
        // symmetric.
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget *other = controls.at(j);
            if (other->objectName() == u"List1"_s)
                continue;
            // The options' pages lie on their tab strip, as drawn.
            const QStringList pair {control->objectName().left(10), other->objectName().left(10)};
            // Both words are ten characters long, so a numbered name such as picOptions2 still
            // matches after the cut. Two pages shown together are not excused.
            if (pair.contains(u"tbsOptions"_s) && pair.contains(u"picOptions"_s))
                continue;
            // The credits' address lies on their picture, as drawn.
            if (pair.contains(u"Image1"_s) && pair.contains(u"Label1"_s) && where == u"Form3"_s)
                continue;
            // Controls may touch: one at x 0 with width 10 covers 0 to 9 and does not intersect a
            // neighbour at x 10.
            QVERIFY2(!control->geometry().intersects(other->geometry()),
                     qPrintable(name + u" overlaps "_s + other->objectName()));
        }
        // Frames and pages hold controls of their own.
        if (qobject_cast<QGroupBox *>(control) || control->objectName().startsWith(u"pic"_s)
            || control->objectName() == u"client"_s)
            checkContainer(control, name);
    }
}

void TestWindowFonts::nothingCutNothingCollides()
{
    QFETCH(int, points);
    QFETCH(QString, language);
    QFont face = m_standard;
    face.setPointSize(points);
    // The font is set before the session exists, so the windows are built and laid out with it.
    QApplication::setFont(face);

    WindowSession session;
    session.settings().write(SettingKeys::HTML, u"Oui"_s);
    session.settings().write(SettingKeys::AutoUpdate, u"Oui"_s);
    session.settings().write(SettingKeys::DownAllow, u"Oui"_s);
    session.settings().write(SettingKeys::Langue, language);
    Form1 &window = session.start();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    checkContainer(window.centralWidget(), u"Form1"_s);
    // The failure inside checkContainer did not leave this function, so it has to be asked for.
    if (QTest::currentTestFailed())
        return;

    session.control<QAction>(u"mnuOptions"_s)->trigger();
    auto *options = window.findChild<frmOptions *>();
    QVERIFY(QTest::qWaitForWindowExposed(options));
    auto *tabs = options->findChild<QTabBar *>();
    for (int page = 0; page < tabs->count(); ++page) {
        // The page must be current before the check, because controlsOf skips hidden ones.
        tabs->setCurrentIndex(page);
        checkContainer(options, u"frmOptions page %1"_s.arg(page + 1));
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->fontMetrics().horizontalAdvance(tabs->tabText(i))
                    < tabs->tabRect(i).width());
    }
    for (const QString &item : {u"mnuAbout"_s, u"mnuTavo"_s}) {
        session.control<QAction>(item)->trigger();
        // The cast gives both branches a common type; pointers to two unrelated forms have none by
        // themselves.
        QWidget *info = item == u"mnuAbout"_s ? static_cast<QWidget *>(window.findChild<Form2 *>())
                                              : window.findChild<Form3 *>();
        QVERIFY(QTest::qWaitForWindowExposed(info));
        // The object name becomes the path, and the exception for the credits compares it with
        // "Form3". A failure here does not keep the next window from being checked.
        checkContainer(info, info->objectName());
    }
}

void TestWindowFonts::standardFaceKeepsThePlaces()
{
    // With the face the twips were drawn for, a twip is a fifteenth of a
    // pixel at 96 DPI: the places are the drawn ones.
    WindowSession session;
    Form1 &window = session.start();
    // At 96 DPI this is 15 twips to a pixel, at 120 DPI it is 12.
    const qreal perPixel = 15.0 * 96.0 / window.logicalDpiX();
    // The height is brought back to 96 DPI in whole numbers: at 120 DPI, 18 pixels give 14 and the
    // test runs, 19 give 15 and it is skipped.
    if (QFontMetrics(window.font()).height() * 96 / window.logicalDpiY() > 14)
        QSKIP("the standard face here is larger than the one the twips were drawn for");
    // At 96 DPI the button is expected at 344,296 with a size of 169x25.
    QCOMPARE(session.control<QPushButton>(u"Command1"_s)->geometry(),
             QRect(qRound(5160 / perPixel), qRound(4440 / perPixel), qRound(2535 / perPixel),
                   qRound(375 / perPixel)));
}

void TestWindowFonts::largerFaceGrowsTheWindows()
{
    // A default QSize is invalid, so the first face has nothing to be compared with.
    QSize before;
    for (const int points : {9, 10, 11, 12}) {
        QFont face = m_standard;
        face.setPointSize(points);
        QApplication::setFont(face);
        WindowSession session;
        Form1 &window = session.start();
        const QSize size = window.centralWidget()->size();
        // Faces no taller than the standard one need not grow the window. With a 10 point
        // standard, 11 is compared with 10 and 12 with 11, and both width and height must
        // increase.
        if (before.isValid() && QFontMetrics(face).height() > QFontMetrics(m_standard).height())
            QVERIFY2(size.width() > before.width() && size.height() > before.height(),
                     qPrintable(u"%1 pt"_s.arg(points)));
        // Stored even when nothing was compared, so the next face is measured against its direct
        // predecessor.
        before = size;
    }
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestWindowFonts)
#include "tst_windowfonts.moc"
