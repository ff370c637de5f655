/*
 * Builds the shift report for a given period from the journal and saves it as a PDF. Run checks
 * the times, their distance and the output name before it opens the journal, so usage errors cost
 * no reading. One Load call fills both the report and the map that goes with it, Render turns the
 * pair into bytes in memory, and only then is the output file touched.
 */
#include <string>

#include "commands/CommandList.h"
#include "commands/OutputFile.h"
#include "commands/TimeOption.h"
#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "journal/ShiftReport.h"
#include "model/JournalFormat.h"
#include "overview/OverviewFile.h"
#include "overview/ShiftReportPdf.h"

namespace kolt::admin {

namespace {

// The report of a watch, from the journal, as an A4 PDF.
int Run(Invocation& io) {
    std::ostream& err = io.err;
    const Arguments& args = io.args;
    std::string why;
    ShiftRequest request;
    // The || stops at the first time that does not parse, so why speaks of that option: if both
    // are bad, only --from is told.
    if (!ParseTimeOption("--from", args.Value("--from"), request.fromMs, why) ||
        !ParseTimeOption("--until", args.Value("--until"), request.toMs, why))
        return io.Usage(why);
    // This needs both times parsed. The limit it quotes is the one for the overview map, because
    // the report carries such a map: with a limit of 168 hours, a period of seven days fits and
    // eight days do not.
    if (!ShiftReport::ValidPeriod(request.fromMs, request.toMs)) {
        return io.Usage("--until must be after --from and at most " +
                        std::to_string(JournalOverview::kMaxHours) + " hours after it");
    }
    request.station = args.Value("--station");
    const std::string& output = args.Value("--output");
    OverviewFile::Format format;
    // A .png name passes FormatOf, as the overview command can draw one, so the format itself is
    // compared too.
    if (!OverviewFile::FormatOf(output, format) || format != OverviewFile::Format::Pdf)
        return io.Usage("--output: '" + output + "' does not end in .pdf");
    // One offset, taken at the period's end, goes into the request for the whole report, even when
    // the clocks change within the period.
    request.utcOffsetMs = JournalFormat::LocalOffsetMs(request.toMs);

    JournalStore journal(JournalStore::DefaultPath());
    if (journal.OpenForReading() != JournalStore::Status::Ok) {
        err << "kolt-admin: " << journal.Path() << " cannot be read as a journal\n";
        return 1;
    }
    ShiftReport report;
    JournalOverview map;
    // A failed read gives no report at all, since a summary over part of the events would look
    // complete.
    if (!ShiftReport::Load(journal, request, report, map)) {
        err << "kolt-admin: " << journal.Path() << " could not be read whole\n";
        return 1;
    }
    std::string bytes;
    if (!ShiftReportPdf::Render(report, map, bytes)) {
        err << "kolt-admin: the report could not be drawn\n";
        return 1;
    }
    // The old report is replaced only here, after reading and drawing have both succeeded.
    if (!WriteOutputFile(output, bytes)) {
        err << "kolt-admin: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

const Command& JournalReportCommand() {
    static const Command command{
        "journal report",
        "write the shift report of the time from --from to --until (at most 168 hours) as an "
        "A4 PDF: the station, operators and period, the summary, each alarm with its start, end, "
        "duration and who acknowledged it, the map of the period and the error growth by "
        "quarter-hour",
        {
            {"--from", "TIME", Need::Required, false, "the watch's start"},
            {"--until", "TIME", Need::Required, false, "its end"},
            {"--station", "NAME", Need::Optional, false,
             "one station of a journal shared by several (else every station)", true},
            {"--output", "FILE", Need::Required, false, "the report, .pdf"},
        },
        {},
        Run};
    return command;
}

}  // namespace kolt::admin
