/*
 * Draws one tab per module, in order of module number, with a fill for its state and a mark for
 * its alarms. Each tab's data holds a plain pointer to its record, which is owned here or by the
 * caller, depending on the AddModuleTab used. UpdateLooks compares each tab's look with the one
 * cached under that pointer, requests repaints for the differences and signals changed alarm
 * counts; paintEvent works the look out afresh. DeleteModules therefore has to clear tabs, caches
 * and owned records together.
 */
#include "controls/ExTabCtrl.h"

#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <algorithm>

#include "controls/StatusColours.h"
#include "resources/Texts.h"

namespace kolt {

namespace {
constexpr int kTabWidth = 56;
constexpr int kTabHeight = 22;
constexpr int kBoldWeight = 700;
constexpr int kAlarmBar = 3;  // the alarm mark's bar, px high
}  // namespace

ExTabCtrl::ExTabCtrl(QWidget* parent) : QTabBar(parent) {
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(true);
    setFocusPolicy(Qt::StrongFocus);
}

void ExTabCtrl::SetStale(bool value) {
    if (stale == value)
        return;
    stale = value;
    // The stale flag changes the colours LookOf returns, so the comparison finds the tabs to
    // repaint.
    UpdateLooks();
}

void ExTabCtrl::focusInEvent(QFocusEvent* event) {
    QTabBar::focusInEvent(event);
    // The focus frame is drawn in paintEvent, so gaining or losing focus needs a repaint.
    update();
}

void ExTabCtrl::focusOutEvent(QFocusEvent* event) {
    QTabBar::focusOutEvent(event);
    update();
}

ExTabCtrl::~ExTabCtrl() = default;

CModuleStatus* ExTabCtrl::FindModule(int moduleNumber) const {
    for (int i = 0; i < count(); ++i) {
        CModuleStatus* r = GetTabModule(i);
        if (r != nullptr && r->moduleNumber == moduleNumber)
            return r;
    }
    return nullptr;
}

bool ExTabCtrl::AddModuleTab(int moduleNumber) {
    // Held by unique_ptr so that the record keeps its address when the vector grows; the tab
    // stores that address.
    records.push_back(std::make_unique<CModuleStatus>(moduleNumber));
    return AddModuleTab(*records.back());
}

bool ExTabCtrl::AddModuleTab(CModuleStatus& module) {
    // This overload only borrows the module, which must outlive its tab.
    const int moduleNumber = module.moduleNumber;
    const QString caption = QString::asprintf(texts::kModuleTabFormat, moduleNumber);
    int at = count();
    // The new tab goes before the first higher number: 4 added to 1, 3, 5 lands at index 2. An
    // equal number goes after the existing one.
    for (int i = 0; i < count(); ++i) {
        const CModuleStatus* r = GetTabModule(i);
        if (r != nullptr && r->moduleNumber > moduleNumber) {
            at = i;
            break;
        }
    }
    // Inserting the first tab makes it current and emits currentChanged before its data is set, so
    // a slot would get null from GetTabModule. The true result tells the caller that this was the
    // first tab.
    const int index = insertTab(at, caption);
    setTabData(index, QVariant::fromValue(static_cast<void*>(&module)));
    return count() == 1;
}

CModuleStatus* ExTabCtrl::GetTabModule(int tabIndex) const {
    if (tabIndex < 0 || tabIndex >= count())
        return nullptr;
    return static_cast<CModuleStatus*>(tabData(tabIndex).value<void*>());
}

void ExTabCtrl::DeleteModules() {
    // Keeps currentChanged from reaching slots while the tabs are being taken away.
    blockSignals(true);
    while (count() > 0)
        removeTab(count() - 1);
    blockSignals(false);
    // Both maps are keyed by record address. Left filled, they could give a new record at a reused
    // address the look and alarm count of an old one.
    shown.clear();
    marked.clear();
    records.clear();
}

void ExTabCtrl::UpdateLooks() {
    for (int i = 0; i < count(); ++i) {
        const CModuleStatus* r = GetTabModule(i);
        const TabLook look = LookOf(i);
        // A module not yet marked counts as 0, so a new one without alarms sends nothing; going
        // from 2 alarms to none sends 0 and 2. The new count is stored before the signal, so a
        // slot that calls back in does not cause it twice.
        if (const int before = MarkedAlarms(r); r != nullptr && look.alarms != before) {
            marked[r] = look.alarms;
            emit AlarmMarkChanged(r->moduleNumber, look.alarms, before);
        }
        auto it = shown.find(r);
        if (it != shown.end() && it->second == look)
            continue;
        shown[r] = look;
        ++lookRepaints;
        update(tabRect(i));
    }
}

int ExTabCtrl::MarkedAlarms(const CModuleStatus* module) const {
    auto it = marked.find(module);
    return it == marked.end() ? 0 : it->second;
}

std::optional<ExTabCtrl::TabLook> ExTabCtrl::ShownLook(int tabIndex) const {
    auto it = shown.find(GetTabModule(tabIndex));
    return it == shown.end() ? std::nullopt : std::optional<TabLook>(it->second);
}

ExTabCtrl::TabLook ExTabCtrl::LookOf(int tabIndex) const {
    const CModuleStatus* r = GetTabModule(tabIndex);
    TabLook look;
    // A module without a live stream is shown as silent even when it was the last to report.
    if (r != nullptr && r->HasNoLiveStream()) {
        look = {true, QColor(colours::kSilentTabText), QColor(colours::kSilentTabFill)};
    } else if (r != nullptr && lastReported && r->moduleNumber == lastReported()) {
        look = {true, QColor(colours::kLastModuleText), QColor(colours::kLastModuleFill)};
    } else {
        look = {false, QColor(colours::kTabText), std::nullopt};
    }
    look.alarms = r != nullptr ? r->CountAlarmStreams() : 0;
    // The callback, when set, has the final word, and can report Unseen with no alarm left.
    // Without it a present alarm counts as unseen.
    if (r != nullptr && alarmSeen)
        look.seen = alarmSeen(r->moduleNumber);
    else if (look.alarms > 0)
        look.seen = AlarmSeen::Unseen;
    if (stale) {
        // A tab without a fill stays without one; the button colour only serves to derive its text
        // colour.
        if (look.fill)
            look.fill = colours::Greyed(look.fill->rgb());
        look.text = colours::GreyedText(look.fill.value_or(palette().button().color()));
    }
    return look;
}

void ExTabCtrl::PaintAlarmMark(QPainter& painter, const QRect& content, const TabLook& look) const {
    // Along the bottom a bar, at the right the count, over the tab's own fill.
    const QRgb colour =
        look.seen == AlarmSeen::Seen ? colours::kSeenAlarmMarkFill : colours::kAlarmMarkFill;
    const QColor fill = stale ? colours::Greyed(colour) : QColor(colour);
    painter.fillRect(
        QRect(content.left(), content.bottom() - kAlarmBar + 1, content.width(), kAlarmBar), fill);
    QFont font = painter.font();
    font.setWeight(static_cast<QFont::Weight>(kBoldWeight));
    painter.setFont(font);
    // With no alarm left, the mark is there because one is still unseen, so a sign replaces the
    // count.
    const QString number =
        look.alarms > 0 ? QString::number(look.alarms) : QString::fromUtf8(texts::kUnseenAlarmMark);
    const QFontMetrics metrics(font);
    const int side = metrics.height();
    // At least square, wider for long numbers: with a text height of 14, a 7-pixel digit gives 14
    // and a 21-pixel number gives 25. The height stops short of the bar below.
    const QRect badge(content.right() + 1 - std::max(side, metrics.horizontalAdvance(number) + 4),
                      content.top(), std::max(side, metrics.horizontalAdvance(number) + 4),
                      std::min(side, content.height() - kAlarmBar));
    painter.fillRect(badge, fill);
    painter.setPen(stale ? colours::GreyedText(fill) : QColor(colours::kAlarmMarkText));
    painter.drawText(badge, Qt::AlignCenter, number);
}

QSize ExTabCtrl::tabSizeHint(int) const {
    return QSize(kTabWidth, kTabHeight);
}

void ExTabCtrl::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        // The platform's own frame and background; it alone shows selection.
        option.text.clear();
        painter.drawControl(QStyle::CE_TabBarTabShape, option);

        // The inset leaves the frame drawn by the style visible around the fill.
        const QRect content = option.rect.adjusted(3, 3, -3, -3);
        const TabLook look = LookOf(i);
        painter.save();
        if (look.fill)
            painter.fillRect(content, *look.fill);
        QFont font = painter.font();
        if (look.bold)
            font.setWeight(static_cast<QFont::Weight>(kBoldWeight));
        painter.setFont(font);
        painter.setPen(look.text);
        painter.drawText(content, Qt::AlignHCenter | Qt::AlignTop, tabText(i).left(255));
        // Both tests are needed, as an unseen alarm may have ended and a seen one may still be
        // present.
        if (look.alarms > 0 || look.seen == AlarmSeen::Unseen)
            PaintAlarmMark(painter, content, look);
        painter.restore();
        if (hasFocus() && i == currentIndex()) {
            // A dotted frame in the caption's colour: seen on every fill.
            painter.save();
            painter.setPen(QPen(look.text, 1, Qt::DotLine));
            // drawRect() with a 1-pixel pen reaches one pixel past the rectangle at the right and
            // bottom; -2 there matches the 1 at the left and top.
            painter.drawRect(content.adjusted(1, 1, -2, -2));
            painter.restore();
        }
    }
}

}  // namespace kolt
