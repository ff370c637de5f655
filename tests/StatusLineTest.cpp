/*
 * Checks the text a StatusLine puts together: the link's state, the hint for connecting again, the
 * time of old data and a note, with the same text in the label's tool tip. Each test supplies the
 * parts, then calls Show before comparing the text. Time is never waited for: FakeTimers stands in
 * for the timers, and the tests deliver a tick by calling OnTimer themselves.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "monitor/StatusLine.h"
#include "support/ConversationHarness.h"

namespace kolt::test {
namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Members are built in the order they are declared, and the line takes the label's address, the
// timers and a callback counting into faded. So the line stays last: the others exist before it
// and outlive it.
struct LineHarness {
    QLabel label;
    FakeTimers timers;
    int faded = 0;
    StatusLine line{&label, timers, [this] { ++faded; }};
};

TEST(StatusLine, TheLinksStateFirstThenTheTimeOfTheLastReplyThenTheNote) {
    const QDateTime today = QDateTime::currentDateTime();
    // Two days back is another calendar day at whatever hour the test runs, so the expected text
    // needs the date as well.
    const QDateTime before = today.addDays(-2);
    struct Case {
        const char* what;
        const char* link;
        bool hint;
        QDateTime stale;
        const char* note;
        QString expected;
    };
    const Case cases[] = {
        {"the state alone", "Подключен", false, {}, "", U("Подключен")},
        {"the way back",
         "Неправильный пароль.",
         true,
         {},
         "",
         U("Неправильный пароль. F5 — подключиться заново.")},
        {"old data today: the time", "Поиск...", false, today, "",
         U("Поиск... — данные от ") + today.toString("HH:mm:ss")},
        {"old data of another day: the date too", "Поиск...", false, before, "",
         U("Поиск... — данные от ") + before.toString("dd.MM.yyyy HH:mm:ss")},
        {"a note last",
         "Подключен",
         false,
         {},
         "сохранено в файл a.csv",
         U("Подключен — сохранено в файл a.csv")},
        {"all of it in order", "Отказ.", true, today, "сброс",
         U("Отказ. F5 — подключиться заново. — данные от ") + today.toString("HH:mm:ss") +
             U(" — сброс")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineHarness h;
        h.line.SetLink(U(c.link));
        if (*c.note)
            h.line.SetNote(U(c.note));
        h.line.Show(c.hint, c.stale);
        EXPECT_EQ(h.line.Text(), c.expected);
        EXPECT_EQ(h.label.toolTip(), c.expected) << "all of it in the tip";
    }
}

TEST(StatusLine, ANoteFadesWhenItsTimeIsUpAndANewOneStartsItsTimeAgain) {
    LineHarness h;
    h.line.SetLink(U("Подключен"));
    h.line.Show(false, {});
    EXPECT_FALSE(h.timers.Running(StatusLine::kNoteTimer));

    h.line.SetNote(U("первая"));
    EXPECT_EQ(h.timers.Interval(StatusLine::kNoteTimer), StatusLine::kNoteMs);
    h.line.SetNote(U("вторая"));
    h.line.Show(false, {});
    EXPECT_EQ(h.line.Text(), U("Подключен — вторая")) << "the newer note in place of the older";
    EXPECT_TRUE(h.timers.Running(StatusLine::kNoteTimer));

    h.line.OnTimer(StatusLine::kNoteTimer + 1);
    EXPECT_EQ(h.faded, 0) << "another timer's tick";
    EXPECT_EQ(h.line.Note(), U("вторая"));

    // The note's own tick must empty the note, stop the timer and call the callback once. The text
    // is compared only after the next Show.
    h.line.OnTimer(StatusLine::kNoteTimer);
    EXPECT_EQ(h.faded, 1) << "the window shows the line again";
    EXPECT_TRUE(h.line.Note().isEmpty());
    EXPECT_FALSE(h.timers.Running(StatusLine::kNoteTimer)) << "once, not every ten seconds";
    h.line.Show(false, {});
    EXPECT_EQ(h.line.Text(), U("Подключен")) << "the state stays";
}

}  // namespace
}  // namespace kolt::test
