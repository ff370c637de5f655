/*
 * Builds a fixed-size window of colour samples with their meanings, in one group for the grid and
 * one for the module tabs. Sample() makes each coloured cell from the shared colour constants, so
 * a change to those constants shows here too. All the work is done in the constructor, and nothing
 * is updated afterwards.
 */
#include "monitor/LegendDlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/DialogUnits.h"
#include "controls/StatusColours.h"
#include "monitor/AppIcon.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

// On a font weight scale of 1 to 1000, 700 is bold.
constexpr int kBoldWeight = 700;

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// A sample cell or tab: its text in the colours given.
QLabel* Sample(QWidget* parent, int id, const QString& text, QRgb textColour, QRgb fill, bool bold,
               QSize size) {
    auto* label = new QLabel(text, parent);
    // The id in decimal becomes the object name, so the set flag's sample can be found as "1202".
    label->setObjectName(QString::number(id));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(size);
    // A label leaves its background unpainted by default; without this the fill set in the palette
    // would not show.
    label->setAutoFillBackground(true);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A widget's palette is read-only in place, so a copy is changed and set back.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(fill));
    palette.setColor(QPalette::WindowText, QColor(textColour));
    label->setPalette(palette);
    if (bold) {
        QFont font = label->font();
        font.setWeight(static_cast<QFont::Weight>(kBoldWeight));
        label->setFont(font);
    }
    return label;
}

}  // namespace

LegendDlg::LegendDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(U(texts::kLegendCaption));
    setWindowIcon(AppIcon());
    setFont(DialogUnits::DialogFont());
    // Not modal, so the engineer can compare the legend with the live grid.
    setModal(false);
    // Dialog units are measured from the font, so the font is set before them. The cell of 24 by
    // 10 units then grows with the text.
    const DialogUnits du(font());
    const QSize cell = du.Size(24, 10);
    const QString sample = U(texts::kLegendSample);
    // The tab samples carry the text of a module tab, with 2 as the example number.
    const QString tab = QString::asprintf(texts::kModuleTabFormat, 2);

    auto* grid = new QGroupBox(U(texts::kLegendGridTitle), this);
    auto* gridRows = new QFormLayout(grid);
    gridRows->addRow(Sample(grid, kFlagSetSampleId, sample, colours::kCounterText,
                            colours::kFlagSetFill, false, cell),
                     new QLabel(U(texts::kLegendFlagSet), grid));
    gridRows->addRow(Sample(grid, kFlagClearSampleId, sample, colours::kCounterText,
                            colours::kFlagClearFill, false, cell),
                     new QLabel(U(texts::kLegendFlagClear), grid));
    gridRows->addRow(Sample(grid, kNoDataSampleId, sample, colours::kNoDataText,
                            colours::kNoDataFill, false, cell),
                     new QLabel(U(texts::kLegendNoData), grid));
    gridRows->addRow(Sample(grid, kLastStreamSampleId, sample, colours::kLastStreamText,
                            colours::kLastStreamFill, false, cell),
                     new QLabel(U(texts::kLegendLastStream), grid));

    auto* tabs = new QGroupBox(U(texts::kLegendTabsTitle), this);
    auto* tabRows = new QFormLayout(tabs);
    tabRows->addRow(Sample(tabs, kSilentTabSampleId, tab, colours::kSilentTabText,
                           colours::kSilentTabFill, true, cell),
                    new QLabel(U(texts::kLegendSilentTab), tabs));
    tabRows->addRow(Sample(tabs, kLastModuleSampleId, tab, colours::kLastModuleText,
                           colours::kLastModuleFill, true, cell),
                    new QLabel(U(texts::kLegendLastModuleTab), tabs));
    // The plain tab has no fill constant: it takes the button colour of the window's palette, and
    // it is the one tab sample not in bold.
    tabRows->addRow(Sample(tabs, kPlainTabSampleId, tab, colours::kTabText,
                           palette().button().color().rgb(), false, cell),
                    new QLabel(U(texts::kLegendPlainTab), tabs));
    tabRows->addRow(Sample(tabs, kAlarmMarkSampleId, QString::number(2), colours::kAlarmMarkText,
                           colours::kAlarmMarkFill, true, cell),
                    new QLabel(U(texts::kLegendAlarmMark), tabs));
    // Differs from the alarm mark above in its fill alone; text and weight are the same.
    tabRows->addRow(Sample(tabs, kSeenAlarmMarkSampleId, QString::number(2),
                           colours::kAlarmMarkText, colours::kSeenAlarmMarkFill, true, cell),
                    new QLabel(U(texts::kLegendSeenAlarmMark), tabs));
    // Has the colours of the first alarm mark, so here the sign in place of the number tells them
    // apart.
    tabRows->addRow(Sample(tabs, kLatchedAlarmMarkSampleId, U(texts::kUnseenAlarmMark),
                           colours::kAlarmMarkText, colours::kAlarmMarkFill, true, cell),
                    new QLabel(U(texts::kLegendLatchedAlarmMark), tabs));

    auto* stale = new QLabel(U(texts::kLegendStale), this);
    stale->setWordWrap(true);

    auto* close = new QPushButton(U(texts::kLegendClose), this);
    close->setObjectName(QString::number(kCloseId));
    close->setDefault(true);
    // Closing hides the window without deleting it, so its owner can show the same one again.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid);
    layout->addWidget(tabs);
    layout->addWidget(stale);
    layout->addLayout(bottom);
    // Comes last: the size hint is right only once all rows and the button are in the layout.
    setFixedSize(sizeHint());
}

}  // namespace kolt
