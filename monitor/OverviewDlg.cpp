/*
 * Turns the chosen module and span into a request, has the source compute a map for it, and draws
 * that map in a scrolled view. Reload is the one place where the map and its painter are replaced,
 * and it replaces both, so the rows and cells found under the mouse index the map on show. A click
 * hands the cell's row and interval to the caller; Save renders the map on show without computing
 * it again. Until the first Reload there is no painter: the view stays blank and answers neither
 * clicks nor tips.
 */
#include "monitor/OverviewDlg.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "controls/Prompts.h"
#include "monitor/JournalDlg.h"
#include "monitor/StatusLine.h"
#include "monitor/ToolWindow.h"
#include "monitor/WindowPlacement.h"
#include "overview/OverviewFile.h"
#include "overview/OverviewPainter.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// The id in decimal becomes the object name, 1201 giving "1201", so that findChild can reach the
// widget; the pointer comes back with its own type, so a creation can be wrapped in place.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// In hours, the week being 7 * 24 = 168. The constructor labels whatever is neither 1 nor 24 as
// the week and preselects index 1, so a change here must be matched there.
constexpr int kSpans[] = {1, 24, 168};

// The map itself: painted by the painter, its tips and clicks by cell.
class MapView : public QWidget {
public:
    using Painter = std::function<const OverviewPainter*()>;
    using Clicked = std::function<void(int row, int cell)>;
    // The painter is asked for anew at each event and not kept, because Reload replaces the
    // object.
    MapView(Painter painter, Clicked clicked, QWidget* parent)
        : QWidget(parent), painter(std::move(painter)), clicked(std::move(clicked)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (const OverviewPainter* p = painter()) {
            QPainter qp(this);
            p->Paint(qp);
        }
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            int row = 0, cell = 0;
            const OverviewPainter* p = painter();
            if (p && p->CellAt(help->pos(), row, cell))
                QToolTip::showText(help->globalPos(), p->Tip(row, cell), this,
                                   p->CellRect(row, cell));
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        int row = 0, cell = 0;
        const OverviewPainter* p = painter();
        if (e->button() == Qt::LeftButton && p && p->CellAt(e->position().toPoint(), row, cell))
            clicked(row, cell);
    }

private:
    Painter painter;
    Clicked clicked;
};

}  // namespace

OverviewDlg::OverviewDlg(Source src, CellChosen onCell, std::string stationName, QWidget* parent)
    : QDialog(parent),
      source(std::move(src)),
      chosen(std::move(onCell)),
      station(std::move(stationName)) {
    SetUpToolWindow(*this, U(texts::kOverviewCaption), QSize(560, 320));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(U(texts::kOverviewModule), this));
    moduleBox = Named(new QComboBox(this), kModuleId);
    moduleBox->addItem(U(texts::kOverviewAllModules), -1);
    top->addWidget(moduleBox);
    top->addWidget(new QLabel(U(texts::kOverviewSpan), this));
    spanBox = Named(new QComboBox(this), kSpanId);
    for (int hours : kSpans) {
        spanBox->addItem(U(hours == 1    ? texts::kOverviewSpanHour
                           : hours == 24 ? texts::kOverviewSpanDay
                                         : texts::kOverviewSpanWeek),
                         hours);
    }
    spanBox->setCurrentIndex(1);
    top->addWidget(spanBox);
    auto* refresh = Named(new QPushButton(U(texts::kOverviewRefresh), this), kRefreshId);
    top->addWidget(refresh);
    top->addStretch();

    view = Named(new MapView([this] { return painter.get(); },
                             [this](int row, int cell) {
                                 if (!chosen)
                                     return;
                                 const auto& r = map.Rows()[static_cast<size_t>(row)];
                                 chosen(r, map.CellStart(cell), map.CellEnd(cell));
                             },
                             this),
                 kMapId);
    // The area is not set to resize its widget, so the view keeps the size Reload gives it and
    // scrolls when that is larger.
    scroll = new QScrollArea(this);
    scroll->setWidget(view);
    scroll->setBackgroundRole(QPalette::Base);

    auto* hint = new QLabel(U(texts::kOverviewClickHint), this);
    hint->setWordWrap(true);
    auto* save = Named(new QPushButton(U(texts::kOverviewSave), this), kSaveId);
    auto* close = Named(new QPushButton(U(texts::kOverviewClose), this), kCloseId);
    // In a QDialog a push button is auto-default, so Enter would press one of these unasked.
    for (QPushButton* b : {refresh, save, close})
        b->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hint, 1);
    bottom->addWidget(save);
    bottom->addWidget(close);

    partial = Named(new QLabel(this), kPartialId);
    partial->setWordWrap(true);
    partial->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(partial);
    layout->addWidget(scroll, 1);
    layout->addLayout(bottom);
    WindowPlacement::FitScreen(*this, screen(), WindowPlacement::Least::KeptByTheLayout);

    // Connected after the boxes are filled and the day is preselected; earlier, those calls would
    // already run Reload.
    connect(moduleBox, &QComboBox::currentIndexChanged, this, &OverviewDlg::Reload);
    connect(spanBox, &QComboBox::currentIndexChanged, this, &OverviewDlg::Reload);
    connect(refresh, &QPushButton::clicked, this, &OverviewDlg::Reload);
    connect(save, &QPushButton::clicked, this, &OverviewDlg::Save);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The last cell grows with the time: drawn afresh while in view; the
    // week, a read of most of the journal, when asked.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        if (isVisible() && map.Request().hours <= kRefreshedHours)
            Reload();
    });
    timer->start(kRefreshMs);
}

// Defined here because the unique_ptr's deleter needs OverviewPainter complete, and the header
// only declares it.
OverviewDlg::~OverviewDlg() = default;

// Only adds: a module absent from live keeps its entry. The new streams reach the map at the next
// Reload, which this does not start.
void OverviewDlg::SetModules(const std::map<int, int>& live) {
    liveStreams = live;
    for (const auto& [m, streams] : live) {
        if (moduleBox->findData(m) >= 0)
            continue;
        // Index 0 is the entry for all modules and stays first; the rest are kept ascending. With
        // 2 and 5 listed, 3 stops at index 2, in front of 5.
        int at = 1;
        while (at < moduleBox->count() && moduleBox->itemData(at).toInt() < m)
            ++at;
        // An insertion in front of the selected entry shifts its index, and the signal for that
        // would run Reload though the choice is the same.
        moduleBox->blockSignals(true);
        moduleBox->insertItem(at, QString::asprintf(texts::kModuleTabFormat, m), m);
        moduleBox->blockSignals(false);
    }
}

void OverviewDlg::Reload() {
    OverviewRequest r;
    // One reading of the clock gives both the time and the offset, so they agree; UTC+3 gives
    // 10800 * 1000 = 10800000 ms.
    const QDateTime now = QDateTime::currentDateTime();
    r.nowMs = now.toMSecsSinceEpoch();
    r.utcOffsetMs = static_cast<int64_t>(now.offsetFromUtc()) * 1000;
    r.hours = spanBox->currentData().toInt();
    r.module = moduleBox->currentData().toInt();
    r.station = station;
    r.liveStreams = liveStreams;
    // With no source a map is still computed, from nothing, so the steps below have one to draw.
    map = source ? source(r) : JournalOverview::Compute(r, {});
    partial->setVisible(map.Partial());
    if (map.Partial()) {
        const QString since =
            QDateTime::fromMSecsSinceEpoch(map.KnownFromMs()).toString(StatusLine::kTimeFormat);
        partial->setText(
            QString::asprintf(texts::kOverviewPartialFormat, since.toUtf8().constData()));
    }
    painter = std::make_unique<OverviewPainter>(map, font());
    view->resize(painter->Size());
    view->update();
}

bool OverviewDlg::Save() {
    const QString caption = U(texts::kOverviewSaveCaption);
    const int module = map.Request().module;
    const QString suggested =
        "overview-" +
        (module >= 0 ? QString::asprintf(texts::kModuleTabFormat, module) + "-" : QString()) +
        QDateTime::fromMSecsSinceEpoch(map.ToMs()).toString("yyyy-MM-dd-HHmm") + ".png";
    QString file =
        IPrompts::Current().AskSaveFile(this, caption, suggested, U(texts::kOverviewFilter));
    if (file.isEmpty())
        return false;
    OverviewFile::Format format;
    // A name whose format is not recognised gets .png added and is written as PNG, so the ending
    // and the bytes agree.
    if (!OverviewFile::FormatOf(file.toStdString(), format)) {
        file += ".png";
        format = OverviewFile::Format::Png;
    }
    std::string bytes;
    if (!OverviewFile::Render(map, format, bytes)) {
        IPrompts::Current().Show(this,
                                 QString::asprintf(texts::kSaveFailed, file.toUtf8().constData()),
                                 caption, IPrompts::Icon::Warning);
        return false;
    }
    return JournalDlg::SaveFile(this, file, bytes, caption);
}

}  // namespace kolt
