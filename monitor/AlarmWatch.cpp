/*
 * Joins the list of standing alarms to the window, the clock, the settings and the user's prompts.
 * Events, stream replies and ticks change the list, and each such path ends in Check, which gives
 * attention when it is due and refreshes the list window, title, tabs and alarm line if the list's
 * revision moved. Acknowledging and shelving first ask for a text, then change the list and pass
 * the resulting events to the record hook. The navigator can ask for attention on its own, so the
 * two are kept from calling twice for one alarm.
 */
#include "monitor/AlarmWatch.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <algorithm>

#include "controls/Prompts.h"
#include "controls/UserSettings.h"
#include "model/CModuleStatus.h"
#include "monitor/AlarmNavigator.h"
#include "monitor/MonitorTrace.h"
#include "monitor/StandingAlarmsDlg.h"
#include "resources/Texts.h"

namespace kolt {

namespace {
constexpr char kReminderKey[] = "Alarms/ReminderMinutes";
constexpr char kAlarmSoundKey[] = "Alarms/Sound";
constexpr int kReminderMinutes[] = {0, 2, 5, 10, 15, 30};  // 0: none
constexpr int kDefaultReminderMinutes = 5;

// Read from the settings at each call, so the menu shows what is stored. A value that is not a
// number reads as 0, which means no reminder.
int ReminderSetting() {
    return UserSettings::Open()->value(kReminderKey, kDefaultReminderMinutes).toInt();
}
}  // namespace

AlarmWatch::AlarmWatch(QWidget& window, std::function<bool()> soundOn, Clock clock)
    : QObject(&window),
      window(window),
      attention(window, std::move(soundOn)),
      clock(clock ? std::move(clock) : Clock(CEventDeriver::SystemClockMs)) {
    list.SetReminderMinutes(ReminderSetting());
}

void AlarmWatch::Attach(ExTabCtrl& strip, AlarmNavigator& alarms, Hooks h) {
    tabs = &strip;
    navigator = &alarms;
    hooks = std::move(h);
    // An empty list also has no unacknowledged alarms, so something must be standing before all
    // counts as seen.
    alarms.SetAllSeenSource(
        [this] { return list.UnacknowledgedCount() == 0 && list.Standing() > 0; });
    strip.SetAlarmSeenSource([this](int module) { return SeenOf(module); });
    connect(&strip, &ExTabCtrl::AlarmMarkChanged, this, [this](int module, int count, int before) {
        // OnMark does not say whether it asked, so the request count before and after tells. Only
        // a real request is noted, otherwise the list's own call would be lost.
        const int asked = navigator->AttentionRequests();
        navigator->OnMark(module, count, before);
        if (navigator->AttentionRequests() != asked)
            AttentionGivenElsewhere();
    });
}

void AlarmWatch::FillReminderMenu(QMenu& menu) {
    auto* group = new QActionGroup(&menu);
    const int chosen = ReminderSetting();
    for (int minutes : kReminderMinutes) {
        QAction* every =
            menu.addAction(minutes == 0 ? QString::fromUtf8(texts::kReminderOff)
                                        : QString::asprintf(texts::kReminderEveryFormat, minutes));
        every->setObjectName(QString("reminder%1").arg(minutes));
        every->setCheckable(true);
        every->setChecked(minutes == chosen);
        group->addAction(every);
        // Uses triggered, which setChecked does not emit, so filling the menu writes no setting. A
        // choice is both stored and given to the running list.
        connect(every, &QAction::triggered, this, [this, minutes] {
            UserSettings::Open()->setValue(kReminderKey, minutes);
            list.SetReminderMinutes(minutes);
        });
    }
}

QAction* AlarmWatch::AddSoundToggle(QMenu& menu) {
    QAction* sound = menu.addAction(QString::fromUtf8(texts::kAlarmSoundCommand));
    sound->setCheckable(true);
    sound->setChecked(UserSettings::Open()->value(kAlarmSoundKey, true).toBool());
    // Connected after setChecked, because toggled fires for changes made in code as well and would
    // write the setting while the menu is built.
    connect(sound, &QAction::toggled, &menu,
            [](bool on) { UserSettings::Open()->setValue(kAlarmSoundKey, on); });
    return sound;
}

ExTabCtrl::AlarmSeen AlarmWatch::SeenOf(int module) const {
    switch (list.ModuleMark(module)) {
        case StandingAlarms::Mark::Unacknowledged:
            return ExTabCtrl::AlarmSeen::Unseen;
        case StandingAlarms::Mark::Acknowledged:
            return ExTabCtrl::AlarmSeen::Seen;
        case StandingAlarms::Mark::None:
            break;
    }
    return ExTabCtrl::AlarmSeen::None;
}

void AlarmWatch::Tick() {
    list.Tick(clock());
    Check();
}

void AlarmWatch::Apply(const std::vector<LineEvent>& events) {
    for (const LineEvent& e : events) {
        // Skips only the trace for other stations; the list gets the whole batch and does its own
        // filtering.
        if (!list.Station().empty() && !(e.station == list.Station()))
            continue;
        if (e.kind == LineEventKind::LinkLost) {
            MonitorTrace("alarm: link lost");
        } else if (e.kind == LineEventKind::ModuleSilent) {
            MonitorTrace("alarm: " + QString::asprintf(texts::kModuleTabFormat, e.module) +
                         " silent");
        }
    }
    list.Apply(events);
    // Must follow list.Apply: the attention then covers the alarms just added, and Check does not
    // ask again for what the navigator has already announced.
    if (givenElsewhere) {
        givenElsewhere = false;
        list.AttentionGiven(clock());
    }
    Check();
}

void AlarmWatch::StreamReported(const CModuleStatus& module, int streamIndex, int wordCount) {
    list.StreamReported(module, streamIndex, wordCount, clock());
    Check();
}

// A row alone is not enough: a lost link that came back unacknowledged can still be listed as
// latched, so active decides.
bool AlarmWatch::LinkLost() const {
    const StandingAlarm* link = list.Find(AlarmKey::Link());
    return link && link->active;
}

// Call after every change to the list; without it attention, title, tabs and alarm line lag
// behind.
void AlarmWatch::Check() {
    const int64_t now = clock();
    if (list.AttentionDue(now)) {
        // Counts as given even when the window is active and nobody is asked, so the same alarm
        // does not call later, once the user turns to another window.
        list.AttentionGiven(now);
        if (!window.isActiveWindow()) {
            attention.Ask("standing alarms");
        }
    }
    if (list.Revision() == shownRevision)
        return;
    // Stored before the refreshes, so a Check reached from one of them returns above unless the
    // list has changed again.
    shownRevision = list.Revision();
    MonitorTrace(QString("standing: %1, unacknowledged: %2")
                     .arg(list.Standing())
                     .arg(list.UnacknowledgedCount()));
    if (listWindow && listWindow->isVisible())
        listWindow->Refresh();
    if (hooks.title)
        hooks.title();
    if (tabs)
        tabs->UpdateLooks();
    if (navigator)
        navigator->ShowLine();
}

void AlarmWatch::Restore(const std::function<std::vector<LineEvent>(const JournalQuery&)>& read) {
    // One reading of the clock serves both the query and the rebuild. At 20:00 the query starts
    // from 08:00, as the shift is 12 hours.
    const int64_t now = clock();
    JournalQuery shift;
    shift.fromMs = now - StandingAlarms::kShiftMs;
    shift.groups = GroupBit(LineEventGroup::Alarms);
    shift.station = list.Station();
    std::vector<LineEvent> events = read(shift);  // newest first
    // The list replays events in the order they happened; newest first, an acknowledgement would
    // come before its raise.
    std::reverse(events.begin(), events.end());
    list.Restore(events, now);
    Check();
}

// One note serves all the keys, and cancelling the prompt changes nothing. A key with nothing left
// to acknowledge adds no event, so the result is false if that holds for all of them.
bool AlarmWatch::Acknowledge(const std::vector<AlarmKey>& keys) {
    if (keys.empty())
        return false;
    QString note;
    if (!IPrompts::Current().AskText(&window, QString::fromUtf8(texts::kAcknowledgeNoteLabel),
                                     QString::fromUtf8(texts::kAcknowledgeCaption), note))
        return false;
    const std::string who = hooks.who ? hooks.who() : std::string();
    std::vector<LineEvent> events;
    for (const AlarmKey& key : keys) {
        for (LineEvent& e : list.Acknowledge(key, who, note.toStdString(), clock()))
            events.push_back(std::move(e));
    }
    if (hooks.record)
        hooks.record(events);
    Check();
    return !events.empty();
}

// Takes only counter alarms, so a silent module stays unacknowledged here. The stream is numbered
// as in the key, from 1.
bool AlarmWatch::AcknowledgeStream(int module, int stream) {
    std::vector<AlarmKey> keys;
    for (const StandingAlarm* row : list.Rows()) {
        if (row->Unacknowledged() && row->key.source == AlarmSource::Counter &&
            row->key.module == module && row->key.stream == stream)
            keys.push_back(row->key);
    }
    return Acknowledge(keys);
}

bool AlarmWatch::AcknowledgeAll() {
    // Keys are copied out first, because acknowledging changes the list that the row pointers lead
    // into.
    std::vector<AlarmKey> keys;
    for (const StandingAlarm* row : list.Rows()) {
        if (row->Unacknowledged())
            keys.push_back(row->key);
    }
    return Acknowledge(keys);
}

bool AlarmWatch::Shelve(const AlarmKey& key, int hours) {
    // Checked before the prompt, to ask no reason for an alarm that is gone. Hours are judged only
    // by the list, which returns no events for a period it does not offer.
    if (!list.Find(key))
        return false;
    QString reason;
    if (!IPrompts::Current().AskText(&window, QString::fromUtf8(texts::kShelveReasonLabel),
                                     QString::fromUtf8(texts::kShelveCaption), reason))
        return false;
    const std::vector<LineEvent> events = list.Shelve(
        key, hours, hooks.who ? hooks.who() : std::string(), reason.toStdString(), clock());
    if (hooks.record)
        hooks.record(events);
    Check();
    return !events.empty();
}

void AlarmWatch::ShowList() {
    if (!listWindow) {
        listWindow = new StandingAlarmsDlg(
            list, clock,
            [this](const AlarmKey& key) {
                // A negative counter, of an alarm that belongs to no counter, becomes row 0.
                if (navigator)
                    navigator->ShowStream(key.module, key.stream, std::max(key.counter, 0));
            },
            [this](std::optional<AlarmKey> key) {
                // No key stands for all unacknowledged alarms.
                if (key)
                    Acknowledge({*key});
                else
                    AcknowledgeAll();
            },
            [this](const AlarmKey& key, int hours) { Shelve(key, hours); }, &window);
    }
    listWindow->Refresh();
    listWindow->show();
    listWindow->raise();
    listWindow->activateWindow();
}

QString AlarmWatch::Title(const QString& base) const {
    return LinkLost() ? QString::fromUtf8(texts::kLinkLostTitlePrefix) + base : base;
}

}  // namespace kolt
