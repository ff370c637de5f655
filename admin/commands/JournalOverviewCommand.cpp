#include <string>

#include "commands/CommandList.h"
#include "commands/OutputFile.h"
#include "commands/TimeOption.h"
#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "link/LinkProtocol.h"
#include "model/CEventDeriver.h"
#include "model/JournalFormat.h"
#include "overview/OverviewFile.h"
#include "platform/TextCodec.h"

namespace kolt::admin {

namespace {

// The journal's map of streams by time as a PNG or PDF file.
int Run(Invocation& io) {
    std::ostream& err = io.err;
    const Arguments& args = io.args;
    std::string why;
    OverviewRequest request;
    request.nowMs = CEventDeriver::SystemClockMs();
    if (args.Has("--module")) {
        const std::string& value = args.Value("--module");
        if (!TextCodec::ParseNumber(value, 0, protocol::kMaxModuleNumber, request.module)) {
            return io.Usage("--module wants 0.." + std::to_string(protocol::kMaxModuleNumber) +
                            ", not '" + value + "'");
        }
    }
    if (args.Has("--hours")) {
        const std::string& value = args.Value("--hours");
        long hours = 0;
        if (!TextCodec::ParseNumber(value, 1, JournalOverview::kMaxHours, hours))
            return io.Usage("--hours is 1.." + std::to_string(JournalOverview::kMaxHours) +
                            ", not '" + value + "'");
        request.hours = static_cast<int>(hours);
    }
    request.station = args.Value("--station");
    if (args.Has("--until") &&
        !ParseTimeOption("--until", args.Value("--until"), request.nowMs, why))
        return io.Usage(why);
    const std::string& output = args.Value("--output");
    OverviewFile::Format format;
    if (!OverviewFile::FormatOf(output, format)) {
        return io.Usage("--output: '" + output + "' ends neither in .png nor in .pdf");
    }
    request.utcOffsetMs = JournalFormat::LocalOffsetMs(request.nowMs);

    JournalStore journal(JournalStore::DefaultPath());
    if (journal.OpenForReading() != JournalStore::Status::Ok) {
        err << "kolt-admin: " << journal.Path() << " cannot be read as a journal\n";
        return 1;
    }
    JournalOverview map;
    if (!JournalOverview::Load(journal, request, map)) {
        err << "kolt-admin: " << journal.Path() << " could not be read whole\n";
        return 1;
    }
    std::string bytes;
    if (!OverviewFile::Render(map, format, bytes)) {
        err << "kolt-admin: the picture could not be drawn\n";
        return 1;
    }
    if (!WriteOutputFile(output, bytes)) {
        err << "kolt-admin: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

const Command& JournalOverviewCommand() {
    static const Command command{
        "journal overview",
        "draw the streams' map by time, up to now or TIME: the last 1 to 168 hours (24 by "
        "default) in minutes, 5 minutes, quarter-hours or hours, the finest that keep it within "
        "192 cells (an hour in minutes, a day in quarter-hours, a week in hours); PNG or PDF by "
        "the file's extension",
        {
            {"--module", "N", Need::Optional, false, "module N alone"},
            {"--hours", "1..168", Need::Optional, false, "the time the map covers"},
            {"--station", "NAME", Need::Optional, false,
             "one station of a journal shared by several (else each under its caption)"},
            {"--until", "TIME", Need::Optional, false, "the map ends at TIME instead of now"},
            {"--output", "FILE", Need::Required, false, "the picture, .png or .pdf"},
        },
        {},
        Run};
    return command;
}

}  // namespace kolt::admin
