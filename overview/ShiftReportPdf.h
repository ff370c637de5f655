#pragma once

#include <string>

namespace kolt {

class JournalOverview;
class ShiftReport;

// The shift report as A4 landscape pages of text, searchable as text: the
// station, operators and period, the summary, a table of the alarms, the
// map of the period drawn by the overview's painter and the error growth
// by quarter-hour. Drawn without a window, as the overview's files are.
class ShiftReportPdf {
public:
    // The file's bytes; false when nothing could be drawn.
    static bool Render(const ShiftReport& report, const JournalOverview& map, std::string& bytes);
};

}  // namespace kolt
