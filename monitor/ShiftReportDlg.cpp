/*
 * Asks for a period, has the source read it from the journal, renders a PDF and stores it. Save
 * runs these steps in order and stops at the first that fails, so nothing is written from a bad
 * period or a failed read. The save button closes the dialog only when Save returns true;
 * otherwise the dialog stays open with the period as entered.
 */
#include "monitor/ShiftReportDlg.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/Prompts.h"
#include "journal/JournalOverview.h"
#include "monitor/JournalDlg.h"
#include "overview/ShiftReportPdf.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

constexpr char kTimeFormat[] = "dd.MM.yyyy HH:mm";

}  // namespace

ShiftReportDlg::ShiftReportDlg(Source src, std::string stationName,
                               std::vector<std::string> operatorNames, const QDateTime& now,
                               QWidget* parent)
    : QDialog(parent),
      source(std::move(src)),
      station(std::move(stationName)),
      operators(std::move(operatorNames)) {
    setWindowTitle(U(texts::kReportCaption));
    // 12 * 3600 = 43200 seconds back: with now at 20:00 the period starts at 08:00.
    fromEdit = Named(new QDateTimeEdit(now.addSecs(-kDefaultHours * 3600), this), kFromId);
    untilEdit = Named(new QDateTimeEdit(now, this), kUntilId);
    for (QDateTimeEdit* edit : {fromEdit, untilEdit}) {
        edit->setDisplayFormat(kTimeFormat);
        edit->setCalendarPopup(true);
    }
    auto* form = new QFormLayout;
    form->addRow(U(texts::kReportFrom), fromEdit);
    form->addRow(U(texts::kReportUntil), untilEdit);
    auto* save = Named(new QPushButton(U(texts::kReportSave), this), kSaveId);
    auto* cancel = Named(new QPushButton(U(texts::kCancelButton), this), kCancelId);
    save->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] {
        if (Save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ShiftRequest ShiftReportDlg::Request() const {
    ShiftRequest r;
    r.fromMs = fromEdit->dateTime().toMSecsSinceEpoch();
    r.toMs = untilEdit->dateTime().toMSecsSinceEpoch();
    // One offset serves the whole period: the one in force at its end. At UTC+3 it is 10800 * 1000
    // = 10800000 ms.
    r.utcOffsetMs = static_cast<int64_t>(untilEdit->dateTime().offsetFromUtc()) * 1000;
    r.station = station;
    r.operators = operators;
    return r;
}

bool ShiftReportDlg::Save() {
    const QString caption = U(texts::kReportCaption);
    const ShiftRequest request = Request();
    // Checked before the file is asked for, so a period that cannot be reported costs no further
    // questions.
    if (!ShiftReport::ValidPeriod(request.fromMs, request.toMs)) {
        IPrompts::Current().Show(
            this, QString::asprintf(texts::kReportBadPeriod, JournalOverview::kMaxHours), caption,
            IPrompts::Icon::Warning);
        return false;
    }
    const QString suggested = "shift-" + untilEdit->dateTime().toString("yyyy-MM-dd-HHmm") + ".pdf";
    QString file = IPrompts::Current().AskSaveFile(this, U(texts::kReportSaveCaption), suggested,
                                                   U(texts::kReportFilter));
    if (file.isEmpty())
        return false;
    // The comparison ignores case: "shift.PDF" stays as it is, "shift" becomes "shift.pdf".
    if (!file.endsWith(".pdf", Qt::CaseInsensitive))
        file += ".pdf";
    // Read only once a file is chosen, so a cancelled choice costs no journal read. An absent
    // source is reported like a failed one.
    ShiftReport report;
    JournalOverview map;
    if (!source || !source(request, report, map)) {
        IPrompts::Current().Show(this, U(texts::kReportJournalUnread), caption,
                                 IPrompts::Icon::Warning);
        return false;
    }
    // Rendered whole in memory, so SaveFile is not reached when rendering fails.
    std::string bytes;
    if (!ShiftReportPdf::Render(report, map, bytes)) {
        IPrompts::Current().Show(this,
                                 QString::asprintf(texts::kSaveFailed, file.toUtf8().constData()),
                                 caption, IPrompts::Icon::Warning);
        return false;
    }
    return JournalDlg::SaveFile(this, file, bytes, caption);
}

}  // namespace kolt
