#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "journal/JournalStore.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kolt {

// The journal window: a station's events, newest first, filtered by module,
// stream, alarms, kinds and a time range; new events join while it is open.
// At the top the view follows them; scrolled down it stays on the rows the
// engineer reads, and a button says how many new rows wait above.
class JournalDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTableId = 1101;
    static constexpr int kModuleFilterId = 1102;
    static constexpr int kStreamFilterId = 1103;
    static constexpr int kAlarmsOnlyId = 1104;
    static constexpr int kFromCheckId = 1105;
    static constexpr int kFromId = 1106;
    static constexpr int kToCheckId = 1107;
    static constexpr int kToId = 1108;
    static constexpr int kExportId = 1109;
    static constexpr int kCloseId = 1110;
    static constexpr int kStatusId = 1111;
    static constexpr int kCountId = 1112;
    // The kinds' boxes, in the order of LineEventGroup.
    static constexpr int kKindFirstId = 1113;
    static constexpr int kNewRowsId = 1117;
    static constexpr int kMaxRows = 10000;
    enum Column { kTime, kModule, kStream, kCounter, kEvent, kValue, kColumns };

    // Reads the events that match a query, newest first.
    using Source = std::function<std::vector<LineEvent>(const JournalQuery&)>;

    JournalDlg(Source source, std::string station, QWidget* parent = nullptr);

    void SetStatusText(const QString& text);
    void SetModules(const std::vector<int>& modules);
    // Events just written, oldest first: those that match join at the top.
    void AddEvents(const std::vector<LineEvent>& events);
    // Reads the rows afresh for the filters.
    void Reload();
    // Filters to one module and stream (-1: any) and [fromMs, toMs), every
    // kind of event, and reads the rows afresh.
    void ShowInterval(int module, int stream, int64_t fromMs, int64_t toMs);
    JournalQuery CurrentQuery() const;
    const std::vector<LineEvent>& Rows() const { return rows; }  // newest first
    // New rows above the view, not yet seen.
    int NewRowsWaiting() const { return newRows; }
    // Writes bytes to file; a warning box when it cannot.
    static bool SaveFile(QWidget* owner, const QString& file, const std::string& bytes,
                         const QString& caption);

private:
    void ExportRows();
    void WriteRow(int row, const LineEvent& e);
    void ShowCount();
    void ShowNewRows();
    void OnScrolled(int value);

    Source source;
    std::string station;
    std::vector<LineEvent> rows;
    QTableWidget* table = nullptr;
    QComboBox* moduleFilter = nullptr;
    QComboBox* streamFilter = nullptr;
    QCheckBox* alarmsOnly = nullptr;
    QCheckBox* fromCheck = nullptr;
    QDateTimeEdit* from = nullptr;
    QCheckBox* toCheck = nullptr;
    QDateTimeEdit* to = nullptr;
    QLabel* status = nullptr;
    QLabel* count = nullptr;
    QCheckBox* kinds[kLineEventGroups] = {};
    QPushButton* newRowsButton = nullptr;
    int newRows = 0;
};

}  // namespace kolt
