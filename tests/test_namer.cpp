// The name entry dialog: letters and cursor from the knobs, what it shows,
// what its buttons hand back, its timers and its form.
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <climits>
#include <cstdint>
#include <memory>

#include "camera/namerules.h"
#include "control/knobs.h"
#include "ui/fonts.h"
#include "ui/namer.h"
#include "ui_namer.h"

using namespace kdx;

namespace {

// The character the dialog puts in place of the letter under the cursor while the block is
// flashing; the display and blink rows build their expected text from it.
const QString kBlock = QString(QChar(0x2588));

// Turns a knob by d detents the way the decoders move the counter (wrapping
// at the 32-bit limits), then lets the dialog's 50 ms check run once.
void turn(std::atomic<std::int32_t>& counter, int d, namer& dialog) {
    // The sum is taken in unsigned 32-bit arithmetic, so going past INT_MAX wraps instead of being
    // a signed overflow. From INT_MAX - 1, a turn of 2 gives INT_MIN, and the cast back yields
    // that negative value, as the decoders' counters would.
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter.load()) + static_cast<std::uint32_t>(d));
    // Running the check after every turn makes each turn reach the dialog as one move of d
    // detents. Two turns without a check between would be seen as one larger move, and the
    // right-knob rows show that this can end differently.
    dialog.potchecker();
}

// Enters lower-case letters with the knobs: the left knob from empty to the
// letter, then the right knob one place on.
void typeName(namer& dialog, const QString& letters) {
    // Each letter takes a left detent that fills the empty place with "a", a second left turn of
    // the letter's distance from "a", and one right detent to the next place. For "c" the left
    // knob turns 1 then 2. For "a" the second left turn is skipped. "cam" leaves the cursor at 3.
    // Only lower-case letters fit this count.
    for (QChar c : letters) {
        turn(cur1, 1, dialog);  // an empty place becomes "a"
        if (c != QLatin1Char('a')) turn(cur1, c.toLatin1() - 'a', dialog);
        turn(cur2, 1, dialog);
    }
}

// Writes the name straight into the entry, with no knob checks, so a test can start from any
// letters and gaps. The buffer is cleared first, "_" becomes an empty place, and letters past
// kNameLength are dropped. "ab___c" fills places 0, 1 and 5 and leaves places 2 to 4 empty.
void putName(namer& dialog, const QString& letters) {
    auto& name = dialog.entry().letters;
    name.fill('\0');
    for (int i = 0; i < letters.size() && i < kNameLength; ++i)
        name[static_cast<std::size_t>(i)] = letters.at(i) == QLatin1Char('_') ? '\0' : letters.at(i).toLatin1();
}

// Page 0 reads the file name label and every other page reads the profile name label, matching the
// stack order checked in dialogAndPages.
QString shown(namer& dialog, int page) {
    return page == 0 ? dialog.form()->filename->text() : dialog.form()->profilename->text();
}

// Collects every message, whatever its type, while the handler is installed;
// everySlotFindsItsWidget then searches the list.
QStringList capturedWarnings;
void captureWarnings(QtMsgType, const QMessageLogContext&, const QString& message) { capturedWarnings << message; }

}  // namespace

class NamerTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test function.
    void initTestCase() { installFontSubstitutes(); }

    // QtTest runs this before every test function and every data row. The knob counters are
    // shared, so without the reset one row's turns would carry into the next dialog's starting
    // point.
    void init() {
        cur1 = 0;
        cur2 = 0;
    }

    // Each row starts the left-knob counter at base, turns it by each entry of turns with a check
    // after each, and expects the profile name shown. Letters stop at "a" and "z" instead of
    // wrapping: {1, 25, 3, 1} reaches "z" and the last two turns change nothing. The last two rows
    // start near INT_MAX so a turn crosses the 32-bit wrap. From INT_MAX - 1, the turn of 1 gives
    // "a", and the turn of 2 crosses the limit and must still read as two steps, giving "c".
    void leftKnobLetters_data() {
        QTest::addColumn<int>("base");
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<QString>("name");
        QTest::newRow("one detent on empty gives a") << 0 << QList<int>{1} << "a";
        QTest::newRow("first turn down also gives a") << 0 << QList<int>{-1} << "a";
        QTest::newRow("one step at a time") << 0 << QList<int>{1, 1, 1} << "c";
        QTest::newRow("runs up to z and stops") << 0 << QList<int>{1, 25, 3, 1} << "z";
        QTest::newRow("turning back stops at a") << 0 << QList<int>{1, 25, -30, -1} << "a";
        QTest::newRow("back a little") << 0 << QList<int>{1, 5, -2} << "d";
        QTest::newRow("jump of 122 on empty gives z") << 0 << QList<int>{122} << "z";
        QTest::newRow("largest turn up") << 0 << QList<int>{1, INT_MAX} << "z";
        QTest::newRow("largest turn down") << 0 << QList<int>{3, INT_MIN} << "a";
        QTest::newRow("counter wraps past the int limit") << INT_MAX - 1 << QList<int>{1, 2} << "c";
        QTest::newRow("counter wraps up and back") << INT_MAX - 4 << QList<int>{1, 5, -3} << "c";
    }
    // The profile page is used so the shown text carries no file suffix. Only the left knob moves,
    // so the cursor must stay at place 0.
    void leftKnobLetters() {
        QFETCH(int, base);
        QFETCH(QList<int>, turns);
        QFETCH(QString, name);
        cur1 = base;
        namer dialog(nullptr);
        dialog.setpage(1);
        for (int d : turns) turn(cur1, d, dialog);
        QCOMPARE(shown(dialog, 1), name);
        QCOMPARE(dialog.entry().cursor, 0);
    }

    // The rows expect the cursor to step right onto a place only when the place before it holds a
    // letter, and a move that would break this is refused whole. A move reaching or passing place
    // 14 lands on 14 whatever is empty. Moving left is never refused and stops at 0. On an empty
    // name, 13 detents from 0 aim at 13 with place 12 empty, so the cursor stays at 0, while 20
    // detents clamp to 14. In "ab___c", a left move of 2 from 6 lands on 4 across the gap.
    void rightKnobCursor_data() {
        QTest::addColumn<QString>("name");  // "_" marks an empty place
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<int>("cursor");
        QTest::newRow("ab: from 1 onto the end") << "ab" << 1 << QList<int>{1} << 2;
        QTest::newRow("ab: not past the empty place") << "ab" << 1 << QList<int>{1, 1} << 2;
        QTest::newRow("empty name: stays at 0") << "" << 0 << QList<int>{1} << 0;
        QTest::newRow("two at once past an empty place stays") << "a" << 0 << QList<int>{2} << 0;
        QTest::newRow("20 detents at once land on 14") << "" << 0 << QList<int>{20} << 14;
        QTest::newRow("14 detents at once land on 14") << "" << 0 << QList<int>{14} << 14;
        QTest::newRow("13 at once need place 12 filled") << "" << 0 << QList<int>{13} << 0;
        QTest::newRow("13 at once with place 12 filled") << "abcdefghijklm" << 0 << QList<int>{13} << 13;
        QTest::newRow("flung to 14, one back") << "" << 0 << QList<int>{20, -1} << 13;
        QTest::newRow("flung to 14, back over empties") << "" << 0 << QList<int>{20, -1, -1, -5} << 7;
        QTest::newRow("flung to 14, all the way back") << "" << 0 << QList<int>{20, -20} << 0;
        QTest::newRow("left from 0 stays") << "ab" << 0 << QList<int>{-1} << 0;
        QTest::newRow("left inside the name") << "abc" << 3 << QList<int>{-2} << 1;
        QTest::newRow("right at 14 stays") << "" << 14 << QList<int>{1} << 14;
        QTest::newRow("largest turn right") << "ab" << 2 << QList<int>{INT_MAX} << 14;
        QTest::newRow("largest turn left") << "ab" << 2 << QList<int>{INT_MIN} << 0;
        QTest::newRow("left past a gap goes") << "ab___c" << 6 << QList<int>{-2} << 4;
    }
    // Cursor moves never change letters: the stored text must equal the name up to its first "_",
    // since the text ends at the first empty place.
    void rightKnobCursor() {
        QFETCH(QString, name);
        QFETCH(int, start);
        QFETCH(QList<int>, turns);
        QFETCH(int, cursor);
        namer dialog(nullptr);
        putName(dialog, name);
        dialog.entry().cursor = start;
        for (int d : turns) turn(cur2, d, dialog);
        QCOMPARE(dialog.entry().cursor, cursor);
        QCOMPARE(QString::fromStdString(dialog.entry().text()), QString(name).section(QLatin1Char('_'), 0, 0));
    }

    // Letters go where the cursor stands, also after a fling to 14.
    void lettersFollowTheCursor() {
        namer dialog(nullptr);
        dialog.setpage(1);
        typeName(dialog, QStringLiteral("cam"));
        QCOMPARE(shown(dialog, 1), QStringLiteral("cam"));
        QCOMPARE(dialog.entry().cursor, 3);
        // Two places back puts the cursor on the "a" at place 1. The next left detent steps that
        // letter on to "b" rather than starting again from "a", because the place is already
        // filled.
        turn(cur2, -2, dialog);
        turn(cur1, 1, dialog);
        QCOMPARE(shown(dialog, 1), QStringLiteral("cbm"));
        // Twenty detents clamp the cursor to place 14 across the empty places 3 to 13, and the
        // left detent then fills place 14 with "a".
        turn(cur2, 20, dialog);
        turn(cur1, 1, dialog);
        QCOMPARE(dialog.entry().letters[14], 'a');
        QCOMPARE(shown(dialog, 1), QStringLiteral("cbm"));  // the name ends at its first empty place
    }

    // The file page always appends ".kdx" and the profile page appends nothing. While flashing,
    // the block replaces the letter at the cursor or stands just past the name, and empty places
    // before the cursor show as spaces. For "ab_c" with the cursor at 3, place 2 shows a space and
    // the block covers "c". Between flashes the text is the name up to its first empty place, so
    // "ab" with the cursor at 5 shows just "ab".
    void display_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("flash");
        QTest::addColumn<QString>("text");
        QTest::newRow("file page, empty: .kdx alone") << 0 << "" << 0 << false << ".kdx";
        QTest::newRow("profile page, empty: nothing") << 1 << "" << 0 << false << "";
        QTest::newRow("file page, name") << 0 << "cam" << 1 << false << "cam.kdx";
        QTest::newRow("block over a letter") << 1 << "cam" << 1 << true << "c" + kBlock + "m";
        QTest::newRow("block over the first letter") << 0 << "cam" << 0 << true << kBlock + "am.kdx";
        QTest::newRow("block at the end") << 1 << "cam" << 3 << true << "cam" + kBlock;
        QTest::newRow("empty name, block at 0") << 0 << "" << 0 << true << kBlock + ".kdx";
        QTest::newRow("beyond the end: spaces, then block") << 1 << "ab" << 5 << true << "ab   " + kBlock;
        QTest::newRow("empty name, cursor at 14") << 1 << "" << 14 << true << QString(14, QLatin1Char(' ')) + kBlock;
        QTest::newRow("gap before the cursor") << 0 << "ab_c" << 3 << true << "ab " + kBlock + ".kdx";
        QTest::newRow("no block between flashes") << 1 << "ab" << 5 << false << "ab";
    }
    // The entry is written directly, so potchecker is run before the text is compared, as the
    // blink test also does after each slot. One blinker call after construction turns the flash
    // on, and flashing() confirms it.
    void display() {
        QFETCH(int, page);
        QFETCH(QString, name);
        QFETCH(int, cursor);
        QFETCH(bool, flash);
        QFETCH(QString, text);
        namer dialog(nullptr);
        dialog.setpage(page);
        putName(dialog, name);
        dialog.entry().cursor = cursor;
        if (flash) dialog.blinker();  // the first tick shows the block
        QCOMPARE(dialog.flashing(), flash);
        dialog.potchecker();
        QCOMPARE(shown(dialog, page), text);
    }

    // On the file page an accepted name comes back as "/" plus the letters plus ".kdx", even with
    // no letters. On the profile page it is the letters alone. Cancel, CancelP and Escape all
    // reject, and then no name comes back at all.
    void buttons_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QString>("button");  // empty: the Escape key
        QTest::addColumn<QString>("result");  // unused when cancelled: no name comes back
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("file page accepts cam") << 0 << "cam"
                                               << "Accept"
                                               << "/cam.kdx" << false;
        QTest::newRow("profile page accepts cam") << 1 << "cam"
                                                  << "AcceptP"
                                                  << "cam" << false;
        QTest::newRow("file page, no letters") << 0 << ""
                                               << "Accept"
                                               << "/.kdx" << false;
        QTest::newRow("profile page, no letters") << 1 << ""
                                                  << "AcceptP"
                                                  << "" << false;
        QTest::newRow("file page cancelled") << 0 << "cam"
                                             << "Cancel"
                                             << "" << true;
        QTest::newRow("profile page cancelled") << 1 << "cam"
                                                << "CancelP"
                                                << "" << true;
        QTest::newRow("Escape cancels too") << 1 << "cam"
                                            << ""
                                            << "" << true;
    }
    void buttons() {
        QFETCH(int, page);
        QFETCH(QString, letters);
        QFETCH(QString, button);
        QFETCH(QString, result);
        QFETCH(bool, cancelled);
        // Nonzero counters at construction show that the dialog takes the knobs' current place as
        // its zero: the first left detent after opening still gives "a", so the typed names come
        // back unchanged.
        cur1 = 40;  // the knobs were turned on other pages before
        cur2 = -9;
        {
            namer dialog(nullptr);
            dialog.setpage(page);
            // open() shows the dialog and returns at once, so the test can keep turning knobs and
            // clicking while it is up; exec() would wait for it to close.
            dialog.open();
            typeName(dialog, letters);
            if (button.isEmpty())
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.findChild<QPushButton*>(button)->click();
            // Each way out hides the dialog, sets its result and clears the entry. The cursor goes
            // back to 0 and every place is empty, so nothing typed survives into the next use.
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(cancelled ? QDialog::Rejected : QDialog::Accepted));
            QCOMPARE(dialog.name().has_value(), !cancelled);
            if (!cancelled) QCOMPARE(QString::fromStdString(*dialog.name()), result);
            QCOMPARE(dialog.entry().cursor, 0);
            for (char c : dialog.entry().letters) QCOMPARE(c, '\0');
        }
        // The next dialog starts empty, the cursor at 0, from the knobs' new place.
        cur1 = cur1 + 7;
        cur2 = cur2 + 3;
        // The knobs moved while no dialog existed. The new dialog's first check must not turn that
        // movement into letters, so the name shows empty and one detent afterwards gives "a". This
        // dialog was never accepted, so it has no name.
        namer next(nullptr);
        next.setpage(page);
        next.potchecker();
        QCOMPARE(shown(next, page), page == 0 ? QStringLiteral(".kdx") : QString());
        turn(cur1, 1, next);
        QCOMPARE(shown(next, page), page == 0 ? QStringLiteral("a.kdx") : QStringLiteral("a"));
        QCOMPARE(next.entry().cursor, 0);
        QVERIFY(!next.name());
    }

    // Every second blinker tick shows the block; flasher takes it away.
    void blockShowsOnceASecond() {
        namer dialog(nullptr);
        dialog.setpage(1);
        putName(dialog, QStringLiteral("ab"));
        dialog.entry().cursor = 1;
        const QString block = "a" + kBlock;
        // A table of member-function pointers lets one loop drive both slots in the order their
        // timers would, with potchecker redrawing before each comparison. In each cycle the first
        // blinker shows "a" with the block over place 1, flasher removes it, and the next blinker
        // only moves the phase on.
        const struct {
            void (namer::*slot)();
            QString text;
        } steps[] = {
            {&namer::blinker, block}, {&namer::flasher, "ab"}, {&namer::blinker, "ab"},
            {&namer::blinker, block}, {&namer::flasher, "ab"}, {&namer::blinker, "ab"},
        };
        for (const auto& step : steps) {
            (dialog.*step.slot)();
            dialog.potchecker();
            QCOMPARE(dialog.form()->profilename->text(), step.text);
        }
    }

    // The dialog runs its own knob check and blink; the flasher is bound to
    // the dialog, so a dialog gone before it fires leaves it unrun.
    void timersBelongToTheDialog() {
        // Each active child timer is recorded by interval with its single-shot flag. Because the
        // map is keyed by interval, two timers with the same interval would collapse into one
        // entry. Only the 50 ms and 500 ms repeating timers may be running after construction; no
        // single shot is pending yet.
        auto dialog = std::make_unique<namer>(nullptr);
        QMap<int, bool> intervals;
        for (QTimer* timer : dialog->findChildren<QTimer*>())
            if (timer->isActive()) intervals.insert(timer->interval(), timer->isSingleShot());
        QCOMPARE(intervals, (QMap<int, bool>{{50, false}, {500, false}}));

        dialog->blinker();
        QVERIFY(dialog->flashing());
        // QTRY_VERIFY keeps processing events until the condition holds or its timeout runs out,
        // so the pending single shot can fire and clear the flash.
        QTRY_VERIFY(!dialog->flashing());  // the single shot came

        // The first call only switches the blink phase off, so a second call is needed to start
        // another flash with a shot pending.
        dialog->blinker();  // blink phase off
        dialog->blinker();  // on: flashing, flasher pending
        QVERIFY(dialog->flashing());
        // Gone before the flasher fires: the pending shot must not reach the
        // destroyed dialog (the sanitizer build would see it).
        dialog.reset();
        // Waiting lets the event loop run past the moment the shot was due; the test passes when
        // nothing runs on the freed dialog.
        QTest::qWait(300);
    }

    // Every row names a widget by object name and gives the page widget it must sit on, its exact
    // geometry, its text and its style sheet. Style sheets are compared character for character,
    // so any change to the form's styles must be copied here exactly.
    void form_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        const QString nameStyle =
            "background-color: rbg(14,14,14);\ncolor:white;\nfont:18pt \"Droid Sans\";\nfont-weight: 600;";
        const QString captionStyle = "background-color: rgb(14,14,14);";
        const QString hint = "Use the left knob to select character\nUse the right knob to change position";
        QTest::newRow("Accept") << "Accept"
                                << "FIlenaming" << QRect(279, 231, 130, 60) << "Accept"
                                << "font-size:18pt;";
        QTest::newRow("Cancel") << "Cancel"
                                << "FIlenaming" << QRect(72, 231, 130, 60) << "Cancel"
                                << "font-size:18pt;";
        QTest::newRow("filename") << "filename"
                                  << "FIlenaming" << QRect(178, 125, 275, 45) << ".kdx" << nameStyle;
        QTest::newRow("label") << "label"
                               << "FIlenaming" << QRect(27, 125, 145, 45) << "File Name:" << captionStyle;
        QTest::newRow("textEdit") << "textEdit"
                                  << "FIlenaming" << QRect(0, 30, 480, 61) << hint << "";
        QTest::newRow("CancelP") << "CancelP"
                                 << "Profilenaming" << QRect(72, 231, 130, 60) << "Cancel"
                                 << "";
        QTest::newRow("AcceptP") << "AcceptP"
                                 << "Profilenaming" << QRect(279, 231, 130, 60) << "Accept"
                                 << "";
        QTest::newRow("label_2") << "label_2"
                                 << "Profilenaming" << QRect(29, 125, 180, 45) << "Profile Name:" << captionStyle;
        QTest::newRow("profilename") << "profilename"
                                     << "Profilenaming" << QRect(209, 125, 240, 45) << "" << nameStyle;
        QTest::newRow("textEdit_2") << "textEdit_2"
                                    << "Profilenaming" << QRect(0, 30, 480, 61) << hint << "";
    }
    // findChild searches the whole widget tree, so the parent check is what ties each widget to
    // its page. Buttons and labels are checked through text(); any other widget is taken as a text
    // edit and compared through its plain text.
    void form() {
        QFETCH(QString, name);
        QFETCH(QString, page);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, style);
        namer dialog(nullptr);
        QWidget* widget = dialog.findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), page);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->styleSheet(), style);
        if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), text);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
        else
            QCOMPARE(qobject_cast<QTextEdit*>(widget)->toPlainText(), text);
    }

    // The dialog opens on the file page at index 0, and setpage switches the stacked widget in
    // both directions.
    void dialogAndPages() {
        namer dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("namer"));
        QCOMPARE(dialog.size(), QSize(480, 320));
        QCOMPARE(dialog.styleSheet(),
                 QStringLiteral("* {\n\tfont: 12pt \"Droid Sans\";\n\tfont-weight: 600;\n}\n\nQDialog{\n"
                                "background-color:rgba(14, 14, 14, 70);\n}\n\nQPushButton{\n\tbackground-color:black;\n"
                                "\tcolor:white;\n}"));
        QStackedWidget* stack = dialog.form()->stackedWidget;
        QCOMPARE(stack->geometry(), QRect(0, 0, 480, 320));
        QCOMPARE(stack->styleSheet(), QStringLiteral("background-color:rgb(14, 14, 14);"));
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->widget(0)->objectName(), QStringLiteral("FIlenaming"));
        QCOMPARE(stack->widget(1)->objectName(), QStringLiteral("Profilenaming"));
        QCOMPARE(stack->currentIndex(), 0);
        dialog.setpage(1);
        QCOMPARE(stack->currentIndex(), 1);
        dialog.setpage(0);
        QCOMPARE(stack->currentIndex(), 0);
    }

    // The captions are 18 pt white; the instructions are centred white lines.
    // With the panel's fonts every line is in sight: none wraps or runs out
    // of its box.
    void richText_data() {
        // Caption rows expect a single block at 18 points, not centred. Instruction rows expect
        // two centred blocks, one per hint line, at 12 points.
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<bool>("centred");
        QTest::newRow("label") << "label" << 18.0 << false;
        QTest::newRow("label_2") << "label_2" << 18.0 << false;
        QTest::newRow("textEdit") << "textEdit" << 12.0 << true;
        QTest::newRow("textEdit_2") << "textEdit_2" << 12.0 << true;
    }
    void richText() {
        QFETCH(QString, name);
        QFETCH(qreal, points);
        QFETCH(bool, centred);
        namer dialog(nullptr);
        // Names ending in "_2" are on the profile page, which is selected so the widget measured
        // is on the page shown. show() lays the dialog out so the viewport sizes are real.
        dialog.setpage(name.endsWith(QLatin1String("_2")) ? 1 : 0);
        dialog.show();
        auto* edit = dialog.findChild<QTextEdit*>(name);
        QVERIFY(edit);
        QCOMPARE(edit->document()->blockCount(), centred ? 2 : 1);
        // The whole document must fit its viewport: its height within the viewport height, and its
        // widest line, less the document margin, within the viewport width.
        QVERIFY(edit->document()->size().height() <= edit->viewport()->height());
        QVERIFY(edit->document()->idealWidth() - edit->document()->documentMargin() <= edit->viewport()->width());
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            // charFormat() gives the format of the character before the cursor, so the cursor is
            // moved one character in to read the block's first character. A size not set in that
            // format comes from the document's default font.
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::NextCharacter);
            const QTextCharFormat format = cursor.charFormat();
            QCOMPARE(format.foreground().color(), QColor(Qt::white));
            const qreal size = format.hasProperty(QTextFormat::FontPointSize)
                                   ? format.fontPointSize()
                                   : edit->document()->defaultFont().pointSizeF();
            QCOMPARE(size, points);
            QCOMPARE(bool(block.blockFormat().alignment() & Qt::AlignHCenter), centred);
            // One layout line per block means no line wraps at the box's width.
            QCOMPARE(block.layout()->lineCount(), 1);
        }
    }

    // The dialog is built and destroyed while the handler is installed, so any warning from
    // connecting its slots by name is captured. The old handler is restored before checking so
    // failure output goes where it normally does.
    void everySlotFindsItsWidget() {
        capturedWarnings.clear();
        QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
        { namer dialog(nullptr); }
        qInstallMessageHandler(previous);
        for (const QString& message : capturedWarnings)
            QVERIFY2(!message.contains(QLatin1String("connectSlotsByName")), qPrintable(message));
    }
};

QTEST_MAIN(NamerTest)
#include "test_namer.moc"
