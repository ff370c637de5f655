#pragma once

#include <QDialog>

namespace kolt {

// "Обозначения": what the colours of the grid and of the module tabs mean,
// each shown as a sample in the colours the controls paint; a set flag is an
// alarm.
class LegendDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCloseId = 1201;
    // The samples, named by the colour of their fill.
    static constexpr int kFlagSetSampleId = 1202;
    static constexpr int kFlagClearSampleId = 1203;
    static constexpr int kNoDataSampleId = 1204;
    static constexpr int kLastStreamSampleId = 1205;
    static constexpr int kSilentTabSampleId = 1206;
    static constexpr int kLastModuleSampleId = 1207;
    static constexpr int kPlainTabSampleId = 1208;
    static constexpr int kAlarmMarkSampleId = 1209;
    static constexpr int kSeenAlarmMarkSampleId = 1210;
    static constexpr int kLatchedAlarmMarkSampleId = 1211;

    explicit LegendDlg(QWidget* parent = nullptr);
};

}  // namespace kolt
