#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journal/JournalStore.h"
#include "model/LineEvent.h"

class QString;

class QWidget;

namespace kolt {

class CModuleStatus;
class JournalDlg;
class JournalFeed;
class OverviewDlg;

// The journal's windows over the feed: the journal, live with each batch
// written, and the overview, whose cells open the journal on their stream
// and interval. Each opens once and comes to the front after. The shift
// report's dialog opens anew each time.
class JournalWindows {
public:
    // The station's modules, as the windows offer them.
    using Modules = std::function<std::vector<const CModuleStatus*>()>;
    // What the journal's title names: the operator (UTF-8; none for a
    // station named outright) and the station's address.
    struct Names {
        std::string operatorName;
        std::string address;
    };

    JournalWindows(QWidget& owner, JournalFeed& feed, Modules modules, std::function<Names()> names)
        : owner(owner), feed(feed), modules(std::move(modules)), names(std::move(names)) {}

    void ShowJournal();
    void ShowOverview();
    // The shift report's dialog over the feed, the station and the operator.
    void ShowShiftReport();
    // A batch the feed wrote.
    void Written(const std::vector<LineEvent>& events);
    // A new journal begun at the path: said through the note, and of a
    // damaged file in a box too.
    void Restarted(const JournalStore::Restart& restart,
                   const std::function<void(const QString&)>& note);

    JournalDlg* Journal() const { return journal; }
    OverviewDlg* Overview() const { return overview; }

private:
    QWidget& owner;
    JournalFeed& feed;
    Modules modules;
    std::function<Names()> names;
    JournalDlg* journal = nullptr;  // the owner's children
    OverviewDlg* overview = nullptr;
};

}  // namespace kolt
