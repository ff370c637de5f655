/*
 * Keeps no list of alarms: each query walks the tabs afresh and yields pairs of module and
 * zero-based stream. The jump turns these into tab and stream positions, picks the first past the
 * cell on show, and moves the tab, the grid cell and the keyboard focus there. The button's text,
 * colour and tip come from the same walk. A changed tab mark redraws the button first, then asks
 * for attention only if the count rose while the window was inactive.
 */
#include "monitor/AlarmNavigator.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <algorithm>

#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "controls/StatusColours.h"
#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"
#include "monitor/MonitorTrace.h"
#include "resources/Texts.h"

namespace kolt {

AlarmNavigator::AlarmNavigator(QWidget& window, ExTabCtrl* tabs, ExListCtrl* grid,
                               QPushButton* line, std::function<bool()> soundOn)
    : window(window), tabs(tabs), grid(grid), line(line), attention(window, std::move(soundOn)) {
    // The shortcut belongs to the window and its lambda holds this, so the navigator must live as
    // long as the shortcut can fire.
    auto* next = new QShortcut(QKeySequence(kNextAlarmKey), &window);
    next->setContext(Qt::WindowShortcut);
    QObject::connect(next, &QShortcut::activated, &window, [this] { JumpToNext(); });
}

// The pointers are the strip's own modules, so use the result before the tabs can change. A
// missing strip or a tab without a module adds nothing.
std::vector<AlarmNavigator::AlarmStream> AlarmNavigator::Streams() const {
    std::vector<AlarmStream> out;
    for (int t = 0; tabs && t < tabs->count(); ++t) {
        const CModuleStatus* m = tabs->GetTabModule(t);
        for (int s = 0; m && s < protocol::kStreamsPerModule; ++s) {
            if (m->streams[s].InAlarm())
                out.emplace_back(m, s);
        }
    }
    return out;
}

// Compares the tab first, then the stream. With places (0,2), (0,5), (3,1), shown (0,2) gives 1,
// while shown (3,1) finds nothing later and wraps to 0. An empty list gives 0 too, so the caller
// must rule it out before indexing.
size_t AlarmNavigator::NextAfter(const std::vector<Place>& alarms, Place shown) {
    const auto next = std::find_if(alarms.begin(), alarms.end(), [&](const Place& a) {
        return a.first > shown.first || (a.first == shown.first && a.second > shown.second);
    });
    return next == alarms.end() ? 0 : static_cast<size_t>(next - alarms.begin());
}

int AlarmNavigator::TabOf(const CModuleStatus* module) const {
    for (int t = 0; t < tabs->count(); ++t) {
        if (tabs->GetTabModule(t) == module)
            return t;
    }
    return -1;
}

bool AlarmNavigator::JumpToNext() {
    const std::vector<AlarmStream> alarms = Streams();
    if (alarms.empty() || !tabs || !grid)
        return false;
    // After the module on show and the stream of the grid's current column.
    const int shownStream =
        grid->Module() == tabs->GetSelectedModule() ? grid->currentColumn() - 1 : -1;
    // Places keep the order of alarms, so the index found below serves both lists.
    std::vector<Place> places;
    for (const auto& [module, stream] : alarms)
        places.emplace_back(TabOf(module), stream);
    const size_t next = NextAfter(places, {tabs->currentIndex(), shownStream});
    const auto [module, stream] = alarms[next];
    tabs->setCurrentIndex(places[next].first);
    const int column = stream + 1;
    if (column < grid->columnCount()) {
        int row = 0;
        // Stops at the topmost flagged counter, so that the cursor lands on an alarm and not
        // merely in its column.
        while (row < AlarmLegend::kRows && !module->streams[stream].GetCounterFlag(row))
            ++row;
        grid->setCurrentCell(row, column);
        grid->scrollTo(grid->model()->index(row, column));
        grid->setFocus(Qt::ShortcutFocusReason);
    } else {
        // Beyond the columns of the live streams' count: the tab alone.
        tabs->setFocus(Qt::ShortcutFocusReason);
    }
    MonitorTrace("alarm shown: " +
                 QString::asprintf(texts::kAlarmStreamFormat, module->moduleNumber, stream + 1));
    return true;
}

bool AlarmNavigator::ShowStream(int moduleNumber, int stream, int row) {
    if (!tabs || !grid)
        return false;
    int tab = -1;
    for (int t = 0; t < tabs->count(); ++t) {
        if (tabs->GetTabModule(t) && tabs->GetTabModule(t)->moduleNumber == moduleNumber)
            tab = t;
    }
    if (tab < 0)
        return false;
    tabs->setCurrentIndex(tab);
    window.activateWindow();
    window.raise();
    // The stream counts from 1 here and is the grid column as it stands; 0, or a column the grid
    // lacks, shows the tab alone.
    if (stream > 0 && stream < grid->columnCount()) {
        grid->setCurrentCell(row, stream);
        grid->scrollTo(grid->model()->index(row, stream));
        grid->setFocus(Qt::ShortcutFocusReason);
    } else {
        tabs->setFocus(Qt::ShortcutFocusReason);
    }
    return true;
}

void AlarmNavigator::OnMark(int moduleNumber, int alarms, int before) {
    const QString module = QString::asprintf(texts::kModuleTabFormat, moduleNumber);
    MonitorTrace(QString("alarm: %1 %2").arg(module).arg(alarms));
    // Comes before the early return because a falling count changes the line too: 3 to 2 only
    // redraws, 2 to 3 also asks if the window is inactive.
    ShowLine();
    if (alarms <= before || window.isActiveWindow())
        return;
    attention.Ask(module);
}

void AlarmNavigator::ShowLine() {
    if (!line)
        return;
    QStringList streams;
    for (const auto& [module, stream] : Streams())
        streams << QString::asprintf(texts::kAlarmStreamFormat, module->moduleNumber, stream + 1);
    const bool alarms = !streams.isEmpty();
    // Bold red while there are any, amber once all are acknowledged.
    QFont font = line->font();
    font.setBold(alarms);
    line->setFont(font);
    // The disabled text keeps the platform's grey.
    QPalette palette = QApplication::palette(line);
    if (alarms) {
        // Without a source for allSeen the line stays red.
        const QColor colour(allSeen && allSeen() ? colours::kSeenAlarmMarkFill
                                                 : colours::kAlarmMarkFill);
        for (auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::ButtonText, colour);
    }
    line->setPalette(palette);
    const QString list = streams.join(QString::fromUtf8(texts::kAlarmStreamSeparator));
    QString text = QString::fromUtf8(texts::kAlarmLineNone);
    if (alarms) {
        // As much of the list as the button holds; all of it in the tip.
        const QFontMetrics metrics(font);
        // The ampersand marks the accelerator and takes no width, so it is dropped before
        // measuring. With a width of 300, margins of 6 and a prefix of 80, 208 are left for the
        // list; a narrow button can go below zero, hence the max.
        const QString prefix = QString::asprintf(texts::kAlarmLineFormat, "").remove('&');
        const int margin = line->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, line);
        const int room = line->width() - 2 * margin - metrics.horizontalAdvance(prefix);
        // Kept in a variable because constData() points into it and the next statement reads it.
        const QByteArray shown =
            metrics.elidedText(list, Qt::ElideRight, std::max(room, 0)).toUtf8();
        text = QString::asprintf(texts::kAlarmLineFormat, shown.constData());
    }
    if (line->text() != text)
        line->setText(text);
    line->setEnabled(alarms);
    line->setToolTip(alarms ? QString::asprintf(texts::kAlarmLineTip, list.toUtf8().constData())
                            : QString());
}

}  // namespace kolt
