/*
 * Opens the journal, overview and shift report windows over one feed and passes the feed's news on
 * to them. The windows read through callbacks into the feed, so they hold no store of their own.
 * The journal and overview are created at first use and kept; a cell chosen in the overview goes
 * through ShowJournal() and then narrows the journal's filters. Batches reach the journal through
 * Written() once it exists.
 */
#include "monitor/JournalWindows.h"

#include "controls/Prompts.h"
#include "model/CModuleStatus.h"
#include "monitor/JournalDlg.h"
#include "monitor/JournalFeed.h"
#include "monitor/OverviewDlg.h"
#include "monitor/ShiftReportDlg.h"
#include "resources/Texts.h"

namespace kolt {

void JournalWindows::Written(const std::vector<LineEvent>& events) {
    if (journal) {
        journal->SetStatusText(feed.StatusText());
        journal->AddEvents(events);
    }
}

void JournalWindows::Restarted(const JournalStore::Restart& restart,
                               const std::function<void(const QString&)>& note) {
    // Needs a store in the feed; the feed reports a restart only after taking it from one.
    const QByteArray file = QString::fromStdString(feed.Store()->Path()).toUtf8();
    if (restart.why != JournalStore::Restart::Why::Damaged) {
        note(QString::asprintf(texts::kJournalGoneNote, file.constData()));
        return;
    }
    // The byte arrays are named so that the pointers given to asprintf stay valid through both
    // calls below.
    const QByteArray moved = QString::fromStdString(restart.movedTo).toUtf8();
    note(QString::asprintf(texts::kJournalDamagedNote, file.constData(), moved.constData()));
    IPrompts::Current().Show(
        &owner, QString::asprintf(texts::kJournalDamagedBox, file.constData(), moved.constData()),
        QString::fromUtf8(texts::kJournalCaption), IPrompts::Icon::Warning);
}

void JournalWindows::ShowJournal() {
    if (!journal) {
        journal = new JournalDlg([this](const JournalQuery& q) { return feed.Read(q); },
                                 feed.Deriver().Station(), &owner);
        std::vector<int> numbers;
        for (const CModuleStatus* m : modules())
            numbers.push_back(m->moduleNumber);
        // Set at creation only; a later opening keeps the list the journal began with.
        journal->SetModules(numbers);
    }
    // Two operators' journals tell apart by their titles.
    const QByteArray caption = QByteArray(texts::kJournalCaption);
    const Names named = names();
    const QByteArray station = QByteArray::fromStdString(named.address);
    journal->setWindowTitle(named.operatorName.empty()
                                ? QString::asprintf(texts::kJournalTitleStationFormat,
                                                    caption.constData(), station.constData())
                                : QString::asprintf(texts::kJournalTitleFormat, caption.constData(),
                                                    named.operatorName.c_str(),
                                                    station.constData()));
    // Pending events are written before the reload, so the rows read include them.
    feed.Flush();
    journal->SetStatusText(feed.StatusText());
    journal->Reload();
    journal->show();
    journal->raise();
    journal->activateWindow();
}

void JournalWindows::ShowOverview() {
    if (!overview) {
        const auto source = [this](const OverviewRequest& request) {
            return feed.Overview(request);
        };
        const auto chosen = [this](const OverviewRow& row, int64_t fromMs, int64_t toMs) {
            // ShowJournal() comes first because it creates the journal if needed; the pointer is
            // valid after it.
            ShowJournal();
            journal->ShowInterval(row.module, row.stream, fromMs, toMs);
        };
        overview = new OverviewDlg(source, chosen, feed.Deriver().Station(), &owner);
    }
    // Counted afresh at each opening, keyed by module number, and handed over before the reload.
    std::map<int, int> live;
    for (const CModuleStatus* m : modules())
        live[m->moduleNumber] = m->CountLiveStreams();
    overview->SetModules(live);
    overview->Reload();
    overview->show();
    overview->raise();
    overview->activateWindow();
}

void JournalWindows::ShowShiftReport() {
    // Captures only this, because open() returns at once and the dialog calls the source after
    // this method's locals are gone.
    const auto source = [this](const ShiftRequest& request, ShiftReport& report,
                               JournalOverview& map) { return feed.Report(request, report, map); };
    std::vector<std::string> operators;
    // With no operator name the list stays empty rather than holding a blank entry.
    if (const std::string who = names().operatorName; !who.empty())
        operators.push_back(who);
    auto* dialog = new ShiftReportDlg(source, feed.Deriver().Station(), operators,
                                      QDateTime::currentDateTime(), &owner);
    // No pointer is kept, so the dialog deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace kolt
