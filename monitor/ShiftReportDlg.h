#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "journal/ShiftReport.h"

class QDateTimeEdit;

namespace kolt {

// The shift report's dialog: the period (by default the last 12 hours up
// to now), then the PDF file to write it to.
class ShiftReportDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFromId = 1301;
    static constexpr int kUntilId = 1302;
    static constexpr int kSaveId = 1303;
    static constexpr int kCancelId = 1304;
    static constexpr int kDefaultHours = 12;

    // Reads the report and the map of a period from the journal; false
    // when the journal could not be read whole.
    using Source = std::function<bool(const ShiftRequest&, ShiftReport&, JournalOverview&)>;

    ShiftReportDlg(Source source, std::string station, std::vector<std::string> operators,
                   const QDateTime& now, QWidget* parent = nullptr);

    // The request of the period chosen.
    ShiftRequest Request() const;
    // Asks for the file and writes the report to it; false when nothing was
    // written (a bad period, no file chosen, the journal or the file
    // failed), each said in a box but the choice cancelled.
    bool Save();

private:
    Source source;
    std::string station;
    std::vector<std::string> operators;
    QDateTimeEdit* fromEdit = nullptr;
    QDateTimeEdit* untilEdit = nullptr;
};

}  // namespace kolt
