/*
 * Shows journal events in a table, under filters for module, stream, kind and time. A changed
 * filter runs Reload, which makes a query of the widgets, asks the source and rebuilds the table;
 * AddEvents tests fresh events against the same query and puts the matches on top without asking
 * the source. The event vector and the table must stay in step, row for row, because the count and
 * the export read the vector. The constructor loads nothing: rows come with the first Reload,
 * ShowInterval or AddEvents.
 */
#include "monitor/JournalDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/DialogUnits.h"
#include "controls/Prompts.h"
#include "link/LinkProtocol.h"
#include "model/JournalFormat.h"
#include "monitor/ToolWindow.h"
#include "monitor/WindowPlacement.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}
QString U(const std::string& text) {
    return QString::fromStdString(text);
}

// Gives the widget its number as object name, by which it can be found from outside, and returns
// it with its own type so that the call fits into an assignment.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace

JournalDlg::JournalDlg(Source src, std::string stationName, QWidget* parent)
    : QDialog(parent), source(std::move(src)), station(std::move(stationName)) {
    SetUpToolWindow(*this, U(texts::kJournalCaption), QSize(520, 300));
    const DialogUnits du(font());

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(U(texts::kJournalFilterModule), this));
    moduleFilter = Named(new QComboBox(this), kModuleFilterId);
    // The data -1 goes into the query as it is. This item must stay at index 0: SetModules inserts
    // behind it and ShowInterval falls back to it.
    moduleFilter->addItem(U(texts::kJournalFilterAny), -1);
    filters->addWidget(moduleFilter);
    filters->addWidget(new QLabel(U(texts::kJournalFilterStream), this));
    streamFilter = Named(new QComboBox(this), kStreamFilterId);
    streamFilter->addItem(U(texts::kJournalFilterAny), -1);
    for (int s = 1; s <= protocol::kStreamsPerModule; ++s)
        streamFilter->addItem(QString::number(s), s);
    filters->addWidget(streamFilter);
    alarmsOnly = Named(new QCheckBox(U(texts::kJournalAlarmsOnly), this), kAlarmsOnlyId);
    filters->addWidget(alarmsOnly);
    auto* kindRow = new QHBoxLayout;
    // In the order of LineEventGroup, because CurrentQuery casts the index of a box to its group.
    const char* kindTexts[kLineEventGroups] = {texts::kJournalKindAlarms,
                                               texts::kJournalKindCounters, texts::kJournalKindLink,
                                               texts::kJournalKindModules};
    for (int g = 0; g < kLineEventGroups; ++g) {
        kinds[g] = Named(new QCheckBox(U(kindTexts[g]), this), kKindFirstId + g);
        kinds[g]->setChecked(true);
        kindRow->addWidget(kinds[g]);
    }
    kindRow->addStretch();
    const QDateTime now = QDateTime::currentDateTime();
    fromCheck = Named(new QCheckBox(U(texts::kJournalFrom), this), kFromCheckId);
    // The last day is only a proposal: a time counts in the query once its box is ticked.
    from = Named(new QDateTimeEdit(now.addDays(-1), this), kFromId);
    toCheck = Named(new QCheckBox(U(texts::kJournalTo), this), kToCheckId);
    to = Named(new QDateTimeEdit(now, this), kToId);
    for (QDateTimeEdit* edit : {from, to}) {
        edit->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
        edit->setCalendarPopup(true);
        // Room for the whole time and the popup's arrow.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("0000-00-00 00:00:00") +
                              du.Size(24, 0).width());
        edit->setEnabled(false);
    }
    filters->addWidget(fromCheck);
    filters->addWidget(from);
    filters->addWidget(toCheck);
    filters->addWidget(to);
    filters->addStretch();

    table = Named(new QTableWidget(0, kColumns, this), kTableId);
    QStringList headers;
    for (int c : {0, 2, 3, 4, 5, 6})  // the journal's columns but the station
        headers << U(texts::kJournalColumns[c]);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(du.Size(0, 10).height());
    table->horizontalHeader()->setStretchLastSection(true);
    // One scroll step is one row; AddEvents relies on this when it adds a number of rows to the
    // scroll position.
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Each header whole, also in the bold face of a highlighted section.
    QFont bold = table->horizontalHeader()->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const int headerMargins = du.Size(8, 0).width();
    const int widths[kColumns] = {84, 26, 26, 160, 100, 60};
    for (int c = 0; c < kColumns; ++c) {
        const int header = boldMetrics.horizontalAdvance(headers[c]) + headerMargins;
        // The wider of the two wins, so a large font or a long header text cannot cut a header
        // off.
        table->setColumnWidth(c, std::max(du.Size(widths[c], 0).width(), header));
    }

    status = Named(new QLabel(this), kStatusId);
    status->setWordWrap(true);
    count = Named(new QLabel(this), kCountId);
    newRowsButton = Named(new QPushButton(this), kNewRowsId);
    // Otherwise Enter, pressed in one of the filters, would click a button of the dialog.
    newRowsButton->setAutoDefault(false);
    newRowsButton->hide();
    auto* exportButton = Named(new QPushButton(U(texts::kJournalExport), this), kExportId);
    auto* closeButton = Named(new QPushButton(U(texts::kJournalClose), this), kCloseId);
    exportButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(newRowsButton);
    bottom->addWidget(count);
    bottom->addWidget(exportButton);
    bottom->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(kindRow);
    layout->addWidget(table, 1);
    layout->addLayout(bottom);
    WindowPlacement::FitScreen(*this, screen(), WindowPlacement::Least::KeptByTheLayout);

    // Connected after the widgets are filled, so that filling them does not start a query.
    connect(moduleFilter, &QComboBox::currentIndexChanged, this, &JournalDlg::Reload);
    connect(streamFilter, &QComboBox::currentIndexChanged, this, &JournalDlg::Reload);
    connect(alarmsOnly, &QCheckBox::toggled, this, &JournalDlg::Reload);
    for (QCheckBox* kind : kinds) {
        connect(kind, &QCheckBox::toggled, this, &JournalDlg::Reload);
        // The boxes are greyed but keep their ticks, so the earlier choice is back when this one
        // is cleared.
        connect(alarmsOnly, &QCheckBox::toggled, kind, &QWidget::setDisabled);
    }
    // Going to the top is enough: the scroll bar's signal reaches OnScrolled, which clears the
    // count and hides the button.
    connect(newRowsButton, &QPushButton::clicked, this,
            [this] { table->verticalScrollBar()->setValue(0); });
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, &JournalDlg::OnScrolled);
    connect(fromCheck, &QCheckBox::toggled, from, &QWidget::setEnabled);
    connect(toCheck, &QCheckBox::toggled, to, &QWidget::setEnabled);
    connect(fromCheck, &QCheckBox::toggled, this, &JournalDlg::Reload);
    connect(toCheck, &QCheckBox::toggled, this, &JournalDlg::Reload);
    connect(from, &QDateTimeEdit::dateTimeChanged, this, &JournalDlg::Reload);
    connect(to, &QDateTimeEdit::dateTimeChanged, this, &JournalDlg::Reload);
    connect(exportButton, &QPushButton::clicked, this, &JournalDlg::ExportRows);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void JournalDlg::SetStatusText(const QString& text) {
    status->setText(text);
}

// Adds the modules not yet offered, in rising order, and removes none. With 3 and 7 listed, 5
// passes the 3, stops at the 7 and is inserted at index 2.
void JournalDlg::SetModules(const std::vector<int>& modules) {
    for (int m : modules) {
        if (moduleFilter->findData(m) >= 0)
            continue;
        int at = 1;
        while (at < moduleFilter->count() && moduleFilter->itemData(at).toInt() < m)
            ++at;
        // An insertion before the chosen module moves its index, and that signal would start a
        // Reload although the choice is the same.
        moduleFilter->blockSignals(true);
        moduleFilter->insertItem(at, QString::asprintf(texts::kModuleTabFormat, m), m);
        moduleFilter->blockSignals(false);
    }
}

JournalQuery JournalDlg::CurrentQuery() const {
    JournalQuery q;
    q.module = moduleFilter->currentData().toInt();
    q.stream = streamFilter->currentData().toInt();
    q.alarmsOnly = alarmsOnly->isChecked();
    // Built up from nothing, one bit for each ticked box; with no box ticked it stays 0.
    q.groups = 0;
    for (int g = 0; g < kLineEventGroups; ++g) {
        if (kinds[g]->isChecked())
            q.groups |= GroupBit(static_cast<LineEventGroup>(g));
    }
    q.station = station;
    if (fromCheck->isChecked())
        q.fromMs = from->dateTime().toMSecsSinceEpoch();
    if (toCheck->isChecked())
        q.toMs = to->dateTime().toMSecsSinceEpoch() + 999;  // to the end of that second
    q.limit = kMaxRows;
    return q;
}

// Fills an existing row; the texts must stand in the order of the headers set in the constructor.
// The table owns the items and deletes those they replace, so a row can be written again.
void JournalDlg::WriteRow(int row, const LineEvent& e) {
    const std::string texts[kColumns] = {
        JournalFormat::LocalTime(e.timeMs), JournalFormat::ModuleText(e),
        JournalFormat::StreamText(e),       JournalFormat::CounterCaption(e),
        JournalFormat::KindCaption(e.kind), JournalFormat::ValueText(e),
    };
    for (int c = 0; c < kColumns; ++c) {
        auto* item = new QTableWidgetItem(U(texts[c]));
        if (c == kCounter)
            item->setToolTip(item->text());
        if (e.kind == LineEventKind::AlarmRaised)
            item->setForeground(Qt::red);
        table->setItem(row, c, item);
    }
}

// Replaces all rows by the source's answer, or by none when there is no source. The answer has to
// be newest first, since AddEvents puts later events on top and drops from the end.
void JournalDlg::Reload() {
    rows = source ? source(CurrentQuery()) : std::vector<LineEvent>();
    // The query carries the same limit; this holds it even if the source returns more.
    if (rows.size() > static_cast<size_t>(kMaxRows))
        rows.resize(kMaxRows);
    // Without this the view could repaint while the rows are still being filled.
    table->setUpdatesEnabled(false);
    table->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        WriteRow(static_cast<int>(i), rows[i]);
    table->setUpdatesEnabled(true);
    newRows = 0;
    ShowNewRows();
    ShowCount();
}

// Sets the filters to the given interval, with all kinds ticked, and loads once. A negative module
// means any module.
void JournalDlg::ShowInterval(int module, int stream, int64_t fromMs, int64_t toMs) {
    // Added before the lookup below, so that a module without an item yet can be chosen.
    if (module >= 0)
        SetModules({module});
    QWidget* filters[] = {moduleFilter, streamFilter, alarmsOnly, fromCheck, from, toCheck, to};
    // Each change below would otherwise run its own query on a half-set filter. The signals that
    // enable the kinds and the time edits are silenced too, which is why they are enabled by hand.
    for (QWidget* w : filters)
        w->blockSignals(true);
    for (QCheckBox* kind : kinds)
        kind->blockSignals(true);
    // A value not in the list is found at -1, which becomes 0, the item for any.
    moduleFilter->setCurrentIndex(std::max(0, moduleFilter->findData(module)));
    streamFilter->setCurrentIndex(std::max(0, streamFilter->findData(stream)));
    alarmsOnly->setChecked(false);
    for (QCheckBox* kind : kinds) {
        kind->setChecked(true);
        kind->setEnabled(true);
    }
    fromCheck->setChecked(true);
    toCheck->setChecked(true);
    from->setEnabled(true);
    to->setEnabled(true);
    from->setDateTime(QDateTime::fromMSecsSinceEpoch(fromMs));
    // The edits hold whole seconds, the query runs to the end of the last.
    to->setDateTime(QDateTime::fromMSecsSinceEpoch(std::max(fromMs, toMs - 1000)));
    for (QWidget* w : filters)
        w->blockSignals(false);
    for (QCheckBox* kind : kinds)
        kind->blockSignals(false);
    Reload();
}

// Takes events oldest first: each goes in at the top, so the last one ends up there.
void JournalDlg::AddEvents(const std::vector<LineEvent>& events) {
    const JournalQuery q = CurrentQuery();
    // Scrolled away from the top, the rows in view stay in view.
    QScrollBar* scroll = table->verticalScrollBar();
    const int top = scroll->value();
    const int rowsBefore = table->rowCount();
    int added = 0;
    std::vector<int> modules;
    for (const LineEvent& e : events) {
        // Noted before the filter is applied, so that a module can be chosen even if its events
        // are not shown now.
        if (e.module >= 0)
            modules.push_back(e.module);
        if (!q.Matches(e))
            continue;
        rows.insert(rows.begin(), e);
        table->insertRow(0);
        WriteRow(0, e);
        ++added;
    }
    // Over the limit the bottom rows go, from the vector and the table alike.
    while (rows.size() > static_cast<size_t>(kMaxRows)) {
        rows.pop_back();
        table->removeRow(table->rowCount() - 1);
    }
    if (top > 0 && added > 0) {
        // The view widens its range only at its next layout: near the end
        // of the list the old range would hold the rows in view back.
        scroll->setMaximum(scroll->maximum() + table->rowCount() - rowsBefore);
        // At position 40 with 3 rows added the view moves to 43 and shows the same rows. At the
        // top it stays at 0, where the new rows are in sight and need no count.
        scroll->setValue(top + added);
        newRows += added;
    }
    SetModules(modules);
    ShowNewRows();
    ShowCount();
}

// Runs at each move of the scroll bar; reaching the top means that the new rows have been seen.
void JournalDlg::OnScrolled(int value) {
    if (value == 0 && newRows != 0) {
        newRows = 0;
        ShowNewRows();
    }
}

void JournalDlg::ShowNewRows() {
    newRowsButton->setText(QString::asprintf(texts::kJournalNewRowsFormat, newRows));
    newRowsButton->setVisible(newRows > 0);
}

void JournalDlg::ShowCount() {
    count->setText(QString::asprintf(texts::kJournalShown, static_cast<int>(rows.size())));
}

// Writes the rows held for the table, so the filters and the row limit apply to the file too. An
// empty name means the dialog was cancelled.
void JournalDlg::ExportRows() {
    const QString file = IPrompts::Current().AskSaveFile(this, U(texts::kJournalSaveCaption),
                                                         "journal.csv", U(texts::kCsvFilter));
    if (file.isEmpty())
        return;
    if (SaveFile(this, file, JournalFormat::EventsCsv(rows), U(texts::kJournalCaption)))
        SetStatusText(QString::asprintf(texts::kExportSaved, file.toUtf8().constData()));
}

bool JournalDlg::SaveFile(QWidget* owner, const QString& file, const std::string& bytes,
                          const QString& caption) {
    // Written beside the target and renamed over it only when complete: a
    // failure leaves the old file as it was.
    QSaveFile out(file);
    // The steps stop at the first failure: after a short write nothing is committed, and the
    // temporary file is discarded with the object.
    const bool ok = out.open(QIODevice::WriteOnly) &&
                    out.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                        static_cast<qint64>(bytes.size()) &&
                    out.commit();
    // The warning is shown here, so callers need only report success.
    if (!ok) {
        IPrompts::Current().Show(owner,
                                 QString::asprintf(texts::kSaveFailed, file.toUtf8().constData()),
                                 caption, IPrompts::Icon::Warning);
    }
    return ok;
}

}  // namespace kolt
