// The shift report's PDF: A4 pages whose text is text, read back by
// poppler's pdftotext.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "journal/JournalOverview.h"
#include "journal/ShiftReport.h"
#include "overview/ShiftReportPdf.h"
#include "support/PdfText.h"

namespace kolt::test {
namespace {

using K = LineEventKind;
constexpr int64_t kMin = 60000;
constexpr int64_t kDay18 = 1797552000000;  // 2026-12-18 00:00:00 UTC
constexpr char kStation[] = "Дежурный";

// Hours and minutes are added to midnight UTC, so T(8, 0) is 1797552000000 + 28800000 =
// 1797580800000.
constexpr int64_t T(int h, int m) {
    return kDay18 + h * 60 * kMin + m * kMin;
}

// The -1 defaults are for events that concern no module, stream or counter, such as
// MonitorStarted.
LineEvent Ev(int64_t t, K kind, int module = -1, int stream = -1, int counter = -1) {
    LineEvent e;
    e.timeMs = t;
    e.station = kStation;
    e.kind = kind;
    e.module = module;
    e.stream = stream;
    e.counter = counter;
    return e;
}

// The path is made from dir, so dir must stay declared before it. The directory lives as long as
// the struct and takes the PDF with it when the struct goes.
struct Rendered {
    QTemporaryDir dir;
    QString path = dir.filePath("report.pdf");
    QString text;  // whitespace made single spaces
    QString info;
};

// The report of events over 08:00..20:00 UTC, with the handlings given
// after the events at their times, drawn and read back.
void Render(const std::vector<LineEvent>& events, const std::vector<AlarmHandling>& handlings,
            Rendered& out) {
    ShiftRequest request;
    request.fromMs = T(8, 0);
    request.toMs = T(20, 0);
    request.station = kStation;
    ShiftReport::Builder b(request);
    size_t next = 0;
    for (const LineEvent& e : events) {
        // Merges two lists that must each be in time order. A handling goes in before the first
        // event that is not earlier than it: one at 09:02 is taken after the raise of 09:00 and
        // before the clear of 09:05. At equal times the handling goes first.
        while (next < handlings.size() && handlings[next].timeMs <= e.timeMs)
            b.Take(handlings[next++]);
        b.Take(e);
    }
    // Handlings later than the last event have no event to draw them in above.
    while (next < handlings.size())
        b.Take(handlings[next++]);
    const ShiftReport report = b.Finish();
    const JournalOverview map = JournalOverview::Compute(ShiftReport::MapRequest(request), events);
    std::string bytes;
    // A failed ASSERT returns from this helper alone, so the tests call it under
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(ShiftReportPdf::Render(report, map, bytes));
    QFile file(out.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    QString why;
    // Where a line of the page breaks is not part of the check: simplified() turns line breaks and
    // runs of spaces into one space, so a phrase is found even when it was wrapped.
    out.text = PdfText(out.path, why).simplified();
    ASSERT_FALSE(out.text.isEmpty()) << why.toStdString();
    out.info = PdfInfo(out.path, why);
    ASSERT_FALSE(out.info.isEmpty()) << why.toStdString();
}

// Gives -1 when there is no page count, which fails a check for a least number of pages.
int Pages(const QString& info) {
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST(ShiftReportPdf, NamesTheAlarmItsDurationAndWhoAcknowledgedItAsText) {
    const std::vector<LineEvent> events = {
        Ev(T(7, 0), K::MonitorStarted), Ev(T(9, 0), K::AlarmRaised, 5, 4, 4),
        Ev(T(9, 5), K::AlarmCleared, 5, 4, 4),
        Ev(T(9, 30), K::AlarmRaised, 9, 2, 3),  // standing at the end
    };
    AlarmHandling ack;
    // Between the raise at 09:00 and the clear at 09:05, so 5/4 is answered and 9/2, raised later,
    // is left unacknowledged.
    ack.timeMs = T(9, 2);
    ack.station = kStation;
    ack.module = 5;
    ack.stream = 4;
    ack.counter = 4;
    ack.operatorName = "anna";
    ack.note = "кабель переключён";
    Rendered r;
    ASSERT_NO_FATAL_FAILURE(Render(events, {ack}, r));
    // A4 lying on its side, about 841.89 by 595.28 points. The pattern leaves room for either
    // rounding of the width and for decimals.
    EXPECT_TRUE(
        r.info.contains(QRegularExpression(R"(Page size:\s+84[12][.\d]* x 595[.\d]* pts \(A4\))")))
        << r.info.toStdString();
    // 0:05:00 is 09:00 to 09:05. Two alarms are raised and one of them, 9/2, is left standing
    // without an answer. The events hold no CounterGrew, hence the sentence that no counter grew.
    for (const char* expected :
         {"Отчёт за смену", "Станция: Дежурный", "Операторы: anna", "Аварий возникло: 2", "M.5/4",
          "FRS0 LOS ПОТЕРЯ СИГНАЛА", "0:05:00", "anna", "кабель переключён", "M.9/2", "стоит",
          "не квитирована", "На конец смены стоят неквитированными: 1", "Обзор за период",
          "Счётчики ошибок за период не росли."}) {
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                  << r.text.toStdString();
    }
    // Times name their day where it changes: the first start, not the rest.
    EXPECT_TRUE(r.text.contains("18.12 09:00:00")) << r.text.toStdString();
    for (const char* time : {"09:05:00", "09:02:00", "09:30:00"}) {
        // The first check finds the time as a word of its own, the second makes sure that the day
        // is not repeated before it.
        EXPECT_TRUE(r.text.contains(QString(" ") + time)) << time;
        EXPECT_FALSE(r.text.contains(QString("18.12 ") + time)) << time;
    }
}

// Many alarms and a station of 64 modules run over pages: no row of the
// table and no row of the map is lost at a page's end.
TEST(ShiftReportPdf, ATallReportLosesNoRowAtThePagesEnds) {
    std::vector<LineEvent> events = {Ev(T(7, 0), K::MonitorStarted)};
    std::vector<AlarmHandling> handlings;
    // One alarm each five minutes, the last raised at 17:55 and cleared at 17:56, within the
    // report's period. From i = 64 on the places come round again: i = 0 and i = 64 are both
    // stream 1 of module 0, and their notes tell them apart.
    for (int i = 0; i < 120; ++i) {
        const int64_t t = T(8, 0) + i * 5 * kMin;
        events.push_back(Ev(t, K::AlarmRaised, i % 64, 1 + i % 16, 0));
        events.push_back(Ev(t + kMin, K::AlarmCleared, i % 64, 1 + i % 16, 0));
        AlarmHandling h;
        // Half a minute after the raise and half a minute before the clear, so each note belongs
        // to the alarm of its own i.
        h.timeMs = t + 30000;
        h.station = kStation;
        h.module = i % 64;
        h.stream = 1 + i % 16;
        h.counter = 0;
        h.operatorName = "boris";
        // The closing dot keeps the search for note 1 from being met by note 10 or 100.
        h.note = "заметка-" + std::to_string(i) + ".";
        handlings.push_back(h);
    }
    for (int m = 0; m < 64; ++m) {
        // One growth for each module, a second apart from 10:00:00 to 10:01:03. The amounts
        // differ, 1000 to 1063, so each total can be traced to its module.
        LineEvent grew = Ev(T(10, 0) + m * 1000, K::CounterGrew, m, 16, 5);
        grew.delta = 1000 + m;
        events.push_back(grew);
    }
    // The growth was appended behind alarms that run to 17:56, while Render needs time order to
    // place the handlings. The stable sort keeps events of the same time as they were appended.
    std::stable_sort(events.begin(), events.end(),
                     [](const LineEvent& a, const LineEvent& b) { return a.timeMs < b.timeMs; });
    Rendered r;
    ASSERT_NO_FATAL_FAILURE(Render(events, handlings, r));
    // Makes sure there are page ends for rows to be lost at; on a single page the checks below
    // would prove little.
    EXPECT_GE(Pages(r.info), 4) << r.info.toStdString();
    for (int i = 0; i < 120; ++i) {
        const QString note = QString::fromUtf8("заметка-") + QString::number(i) + ".";
        EXPECT_TRUE(r.text.contains(note)) << note.toStdString();
    }
    for (int m = 0; m < 64; ++m) {
        const QString growth = QString("M.%1/16: всего +%2").arg(m).arg(1000 + m);
        EXPECT_TRUE(r.text.contains(growth)) << growth.toStdString();
        for (int s : {1, 16}) {
            // The space after the caption keeps stream 1 from being found inside stream 16.
            const QString caption = QString(" M.%1/%2 ").arg(m).arg(s);
            EXPECT_TRUE(r.text.contains(caption)) << caption.toStdString();
        }
    }
}

}  // namespace
}  // namespace kolt::test
