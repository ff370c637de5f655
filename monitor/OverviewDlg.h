#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "journal/JournalOverview.h"

class QComboBox;
class QLabel;
class QScrollArea;

namespace kolt {

class OverviewPainter;

// The overview window: a module's streams, or every module's, by time,
// drawn from the journal; a cell's tip holds its counts, a click opens
// the journal on that stream and interval; saved as PNG or PDF.
class OverviewDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kModuleId = 1201;
    static constexpr int kSpanId = 1202;
    static constexpr int kRefreshId = 1203;
    static constexpr int kSaveId = 1204;
    static constexpr int kCloseId = 1205;
    static constexpr int kMapId = 1206;
    static constexpr int kPartialId = 1207;  // shown when the map has less than its span
    static constexpr int kRefreshMs = 60000;
    static constexpr int kRefreshedHours = 24;  // longer maps wait for "Обновить"

    // Computes the map of a request.
    using Source = std::function<JournalOverview(const OverviewRequest&)>;
    // A cell chosen: its row and its interval.
    using CellChosen = std::function<void(const OverviewRow&, int64_t fromMs, int64_t toMs)>;

    OverviewDlg(Source source, CellChosen chosen, std::string station, QWidget* parent = nullptr);
    ~OverviewDlg() override;

    // The modules offered and the streams known live in each.
    void SetModules(const std::map<int, int>& liveStreams);
    void Reload();
    const JournalOverview& Map() const { return map; }
    const OverviewPainter* Painter() const { return painter.get(); }
    // Writes the map to the file the engineer chooses; false when nothing was written.
    bool Save();

private:
    Source source;
    CellChosen chosen;
    std::string station;
    std::map<int, int> liveStreams;
    JournalOverview map;
    std::unique_ptr<OverviewPainter> painter;
    QComboBox* moduleBox = nullptr;
    QComboBox* spanBox = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* view = nullptr;
    QLabel* partial = nullptr;
};

}  // namespace kolt
