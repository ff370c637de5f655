/*
 * Shows the standing alarms in a table over StandingAlarmsModel and passes what the user does to
 * the callbacks given by the caller. The selected row is turned into an AlarmKey before a callback
 * runs, so callers get keys and not row numbers. The dialog changes no alarm itself, and rows are
 * added, dropped or moved only by Refresh, which the constructor runs once at its end.
 */
#include "monitor/StandingAlarmsDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "model/StandingAlarms.h"
#include "monitor/ToolWindow.h"
#include "resources/Texts.h"

namespace kolt {

StandingAlarmsDlg::StandingAlarmsDlg(const StandingAlarms& list, Clock clock, Jump jump,
                                     Acknowledge acknowledge, Shelve shelve, QWidget* parent)
    : QDialog(parent),
      jump(std::move(jump)),
      acknowledge(std::move(acknowledge)),
      shelve(std::move(shelve)) {
    SetUpToolWindow(*this, QString::fromUtf8(texts::kStandingAlarmsCaption), QSize(480, 200));
    rows = new StandingAlarmsModel(list, std::move(clock), this);
    table = new QTableView(this);
    table->setObjectName(QString::number(kTableId));
    table->setModel(rows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // The rows keep their height: a long list is not measured row by row.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { JumpTo(index.row()); });
    auto* shelveButton = new QPushButton(QString::fromUtf8(texts::kShelveButton), this);
    shelveButton->setObjectName(QString::number(kShelveId));
    shelveButton->setAutoDefault(false);
    auto* hours = new QMenu(shelveButton);
    for (int h : StandingAlarms::kShelfHours) {
        QAction* item = hours->addAction(QString::asprintf(texts::kShelveHoursFormat, h));
        item->setObjectName(QString("shelve%1").arg(h));
        // The constructor's shelve parameter has been moved from and hides the member, hence
        // this->. The hours are captured by value, since the loop variable is gone when the item
        // fires.
        connect(item, &QAction::triggered, this, [this, h] {
            if (const std::optional<AlarmKey> selected = Selected(); selected && this->shelve)
                this->shelve(*selected, h);
        });
    }
    shelveButton->setMenu(hours);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(shelveButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addLayout(buttons);
    const auto key = [this](QKeySequence keys, bool all) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(all ? kAcknowledgeAllKeyName : kAcknowledgeKeyName);
        connect(shortcut, &QShortcut::activated, this, [this, all] {
            if (!this->acknowledge)
                return;
            // With no row selected Ctrl+K does nothing; the empty key is not passed on, because it
            // stands for all alarms.
            if (all)
                this->acknowledge(std::nullopt);
            else if (const std::optional<AlarmKey> selected = Selected())
                this->acknowledge(selected);
        });
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_K), false);
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), true);
    Refresh();
}

void StandingAlarmsDlg::Refresh() {
    // The key and the row are read first, as the model's refresh may reset the table and clear
    // both.
    const std::optional<AlarmKey> selected = Selected();
    const int before = table->currentIndex().row();
    rows->Refresh();
    // The alarm selected stays so; one gone leaves its place to the next.
    int current = selected ? rows->RowOf(*selected) : -1;
    // Counting from 0, if row 4 of five was selected and is gone, min(4, 3) selects row 3; with
    // nothing selected before, max(-1, 0) gives row 0.
    if (current < 0 && rows->rowCount() > 0)
        current = std::min(std::max(before, 0), rows->rowCount() - 1);
    if (current >= 0 && current != table->currentIndex().row())
        table->selectRow(current);
}

// Empty while the table does not exist yet or has no current row, whose row() of -1 KeyAt turns
// away.
std::optional<AlarmKey> StandingAlarmsDlg::Selected() const {
    return table ? rows->KeyAt(table->currentIndex().row()) : std::nullopt;
}

void StandingAlarmsDlg::JumpTo(int row) {
    if (const std::optional<AlarmKey> key = rows->KeyAt(row); key && jump)
        jump(*key);
}

void StandingAlarmsDlg::keyPressEvent(QKeyEvent* e) {
    // Enter is not passed on, even with no row to jump to; QDialog would use it to press a default
    // button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        JumpTo(table->currentIndex().row());
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace kolt
