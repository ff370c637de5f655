#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "controls/ExTabCtrl.h"
#include "journal/JournalStore.h"
#include "model/CEventDeriver.h"
#include "model/StandingAlarms.h"
#include "monitor/Attention.h"

class QAction;
class QMenu;
class QWidget;

namespace kolt {

class AlarmNavigator;
class CModuleStatus;
class StandingAlarmsDlg;

// The standing alarms in the window: the list is fed with the line events as
// they are written and with each stream's reply; the window's poll and each
// attempt to reach the station tick it for the shelves and the reminders. The watch traces the
// list's counts at every change, asks for attention when the list says it is due (of a window not
// active, with a sound while on), and tells the window of each change.
class AlarmWatch : public QObject {
public:
    using Clock = CEventDeriver::Clock;

    AlarmWatch(QWidget& window, std::function<bool()> soundOn,
               Clock clock = CEventDeriver::SystemClockMs);

    StandingAlarms& List() { return list; }
    const StandingAlarms& List() const { return list; }
    int64_t Now() const { return clock(); }
    // Where its own events go (the journal), who the operator is, and the
    // window's title to show again after a change.
    struct Hooks {
        std::function<void(const std::vector<LineEvent>&)> record;
        std::function<std::string()> who;
        std::function<void()> title;
    };
    // The window's strip and alarm navigation follow the list: the tabs'
    // marks, the alarm line's colour, a jump from the list to a stream; a
    // new mark's attention stands for the list's too.
    void Attach(ExTabCtrl& tabs, AlarmNavigator& navigator, Hooks hooks);
    // The shift's alarms as the journal left them.
    void Restore(const std::function<std::vector<LineEvent>(const JournalQuery&)>& read);

    // Each after the note is asked for; false when cancelled or none was.
    bool Acknowledge(const std::vector<AlarmKey>& keys);
    bool AcknowledgeStream(int module, int stream);
    bool AcknowledgeAll();
    // After the reason is asked for; false when cancelled or not listed.
    bool Shelve(const AlarmKey& key, int hours);
    // The list's window (made on first use), in front.
    void ShowList();
    StandingAlarmsDlg* ListWindow() const { return listWindow; }
    // The reminder's choices (every few minutes, or none), kept for the user.
    void FillReminderMenu(QMenu& menu);
    // The alarms' sound on or off, checkable, kept for the user (on at first).
    static QAction* AddSoundToggle(QMenu& menu);
    // Whether a module's alarms were seen, for its tab.
    ExTabCtrl::AlarmSeen SeenOf(int module) const;
    // The window's title, begun by the lost link's word while it stands.
    QString Title(const QString& base) const;

    void Apply(const std::vector<LineEvent>& events);
    void StreamReported(const CModuleStatus& module, int streamIndex, int wordCount);
    void Tick();
    // Attention was just asked for a new alarm elsewhere: the list's call
    // for it is answered too.
    void AttentionGivenElsewhere() { givenElsewhere = true; }
    // The link to the station is lost (after a login) and not back yet.
    bool LinkLost() const;

    int AttentionRequests() const { return attention.Requests(); }
    int Sounds() const { return attention.Sounds(); }

private:
    // After a change or a tick: the trace, the attention, the window.
    void Check();

    QWidget& window;
    Attention attention;
    Clock clock;
    StandingAlarms list;
    Hooks hooks;
    QPointer<ExTabCtrl> tabs;
    AlarmNavigator* navigator = nullptr;
    StandingAlarmsDlg* listWindow = nullptr;
    uint64_t shownRevision = 0;
    bool givenElsewhere = false;
};

}  // namespace kolt
