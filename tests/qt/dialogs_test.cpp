// Qt's message boxes as the program shows them: a long text keeps the box and its buttons on
// the screen, the first lines in view and the whole text behind "Show Details...".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include "platform/qt/QtDialogs.h"

using namespace lumivex;

namespace {
// Pads each line with dots to at least `width` characters; a longer line is not cut. Lines are
// joined with CRLF and none follows the last, so n lines hold n - 1 breaks.
QString numberedLines(int n, int width = 10) {
    QStringList lines;
    for (int i = 1; i <= n; ++i) lines << QString("line %1").arg(i).leftJustified(width, '.');
    return lines.join("\r\n");
}
}  // namespace

// The note about hidden lines takes a line of its own out of `maxLines`. With 21 lines and room
// for 20, 19 are shown and the note counts 2. Ten lines of 250 characters stop after six: at three
// rows each they fill 18 of the 19 rows left, and a seventh would need 21.
TEST(QtDialogs, ALongTextShowsItsFirstLinesAndKeepsTheRestInTheDetails) {
    struct Case {
        const char* name;
        QString text;
        int maxLines;
        QString shown;  // empty: the text as it is, without details
    } cases[] = {
        {"a short text", "File nicht vorhanden", 20, ""},
        {"exactly as many lines as fit", numberedLines(20), 20, ""},
        {"one line more than fits", numberedLines(21), 20,
         QStringList(numberedLines(19).split("\r\n")).join('\n') +
             "\n(2 more lines: Show Details...)"},
        {"lines that wrap count as the lines they take", numberedLines(10, 250), 20,
         QStringList(numberedLines(6, 250).split("\r\n")).join('\n') +
             "\n(4 more lines: Show Details...)"},
        {"one line of a megabyte", QString(1 << 20, 'x'), 5,
         QString(QtDialogs::kLineChars * 4, 'x') + "...\n(the whole text: Show Details...)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [shown, details] = QtDialogs::fitText(c.text, c.maxLines);
        if (c.shown.isEmpty()) {
            // A text that fits comes back unchanged, CRLF included; only a shortened one is
            // expected with bare newlines.
            EXPECT_EQ(shown, c.text);
            EXPECT_TRUE(details.isEmpty());
            continue;
        }
        EXPECT_EQ(shown.toStdString(), c.shown.toStdString());
        EXPECT_EQ(details, c.text);
    }
}

TEST(QtDialogs, AMessageBoxOfManyLinesFitsTheScreenWithItsButton) {
    QtDialogs dialogs;
    QRect box, ok;
    QString details;
    bool seen = false;
    // The box is modal: it is measured and answered from the event loop it runs.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        seen = true;
        // Everything is read before the click, since the click ends the modal call.
        box = shown->frameGeometry();
        details = shown->detailedText();
        QAbstractButton* button = shown->button(QMessageBox::Ok);
        ASSERT_NE(button, nullptr);
        ok = QRect(button->mapTo(shown, QPoint(0, 0)), button->size());
        // Moves the button from client to frame coordinates, to match the frame-sized rectangle
        // tested below. With a client area 4 right of and 28 below the frame's corner, (10, 200)
        // becomes (14, 228).
        ok.translate(shown->geometry().topLeft() - box.topLeft());
        button->click();
    });
    const std::string text = numberedLines(300).toStdString();
    EXPECT_EQ(dialogs.messageBox(text, MessageKind::Warning, Buttons::Ok), Answer::Ok);
    // Stops here if the timer never found a box, because the rectangles would still be empty.
    ASSERT_TRUE(seen);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(box.height(), screen.height()) << box.height() << " of " << screen.height();
    EXPECT_TRUE(QRect(QPoint(0, 0), box.size()).contains(ok));
    // The details are expected back from the box without carriage returns, so these are dropped
    // from the source text first.
    EXPECT_EQ(details.toStdString(), QString::fromStdString(text).remove('\r').toStdString());
}
