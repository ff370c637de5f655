#include "monitor/StandingAlarmsDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>

#include "model/AlarmLegend.h"
#include "model/JournalFormat.h"
#include "model/StandingAlarms.h"
#include "monitor/ToolWindow.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

QString U(const std::string& text) {
    return QString::fromStdString(text);
}

static_assert(std::size(texts::kStandingAlarmsColumns) == StandingAlarmsDlg::kColumns);
static_assert(std::size(texts::kAlarmStates) == static_cast<int>(AlarmState::Shelved) + 1);

QString ModuleName(int module) {
    return QString::asprintf(texts::kModuleTabFormat, module);
}

QString AlarmText(const StandingAlarm& a) {
    switch (a.key.source) {
        case AlarmSource::Counter:
            return U(AlarmLegend::Caption(a.key.counter) ? AlarmLegend::Caption(a.key.counter)
                                                         : "");
        case AlarmSource::Module:
            return QString::asprintf(texts::kModuleSilentAlarmFormat,
                                     ModuleName(a.key.module).toUtf8().constData());
        case AlarmSource::Link:
            return QString::fromUtf8(texts::kLinkLostAlarm);
        case AlarmSource::Flood:
            return QString::asprintf(texts::kFloodAlarmFormat, a.floodCount);
    }
    return {};
}

}  // namespace

StandingAlarmsDlg::StandingAlarmsDlg(const StandingAlarms& list, Clock clock, Jump jump,
                                     Acknowledge acknowledge, Shelve shelve, QWidget* parent)
    : QDialog(parent),
      list(list),
      clock(std::move(clock)),
      jump(std::move(jump)),
      acknowledge(std::move(acknowledge)),
      shelve(std::move(shelve)) {
    SetUpToolWindow(*this, QString::fromUtf8(texts::kStandingAlarmsCaption), QSize(480, 200));
    table = new QTableWidget(0, kColumns, this);
    table->setObjectName(QString::number(kTableId));
    QStringList headers;
    for (const char* h : texts::kStandingAlarmsColumns)
        headers << QString::fromUtf8(h);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { JumpTo(row); });
    auto* shelveButton = new QPushButton(QString::fromUtf8(texts::kShelveButton), this);
    shelveButton->setObjectName(QString::number(kShelveId));
    shelveButton->setAutoDefault(false);
    auto* hours = new QMenu(shelveButton);
    for (int h : StandingAlarms::kShelfHours) {
        QAction* item = hours->addAction(QString::asprintf(texts::kShelveHoursFormat, h));
        item->setObjectName(QString("shelve%1").arg(h));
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
    const std::optional<AlarmKey> selected = Selected();
    const int64_t now = clock();
    const auto& rows = list.Rows();
    table->setRowCount(static_cast<int>(rows.size()));
    keys.clear();
    int current = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const StandingAlarm& a = *rows[static_cast<size_t>(r)];
        keys.push_back(a.key);
        if (selected && *selected == a.key)
            current = r;
        QString state = QString::fromUtf8(texts::kAlarmStates[static_cast<int>(a.state)]);
        if (!a.current)
            state += QString::fromUtf8(texts::kAlarmNotCurrent);
        QString handled, note;
        if (a.state == AlarmState::Shelved) {
            handled = QString::asprintf(texts::kAlarmShelvedUntilFormat, a.shelvedBy.c_str(),
                                        JournalFormat::LocalTime(a.shelvedUntilMs).c_str());
            note = U(a.shelveReason);
        } else if (a.state == AlarmState::Acknowledged) {
            handled = QString::asprintf(texts::kAlarmHandledFormat, a.acknowledgedBy.c_str(),
                                        JournalFormat::LocalTime(a.acknowledgedMs).c_str());
            note = U(a.note);
        }
        const QString cells[kColumns] = {
            a.key.module >= 0 ? ModuleName(a.key.module) : QString(),
            a.key.stream > 0 ? QString::number(a.key.stream) : QString(),
            AlarmText(a),
            state,
            U(JournalFormat::LocalTime(a.sinceMs)),
            U(JournalFormat::Duration(a.DurationMs(now))),
            QString::number(a.raises),
            handled,
            note,
        };
        for (int c = 0; c < kColumns; ++c) {
            QTableWidgetItem* item = table->item(r, c);
            if (!item)
                table->setItem(r, c, item = new QTableWidgetItem);
            if (item->text() != cells[c])
                item->setText(cells[c]);
        }
    }
    if (current >= 0)
        table->selectRow(current);
    else if (!rows.empty() && !selected)
        table->selectRow(0);
}

std::optional<AlarmKey> StandingAlarmsDlg::Selected() const {
    const int row = table ? table->currentRow() : -1;
    if (row < 0 || row >= static_cast<int>(keys.size()))
        return std::nullopt;
    return keys[static_cast<size_t>(row)];
}

void StandingAlarmsDlg::JumpTo(int row) {
    if (row >= 0 && row < static_cast<int>(keys.size()) && jump)
        jump(keys[static_cast<size_t>(row)]);
}

void StandingAlarmsDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        JumpTo(table->currentRow());
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace kolt
