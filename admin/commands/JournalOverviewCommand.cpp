/*
 * Draws the journal's streams over a span of time and saves the picture as PNG or PDF. Run first
 * turns the options into an OverviewRequest, then opens the journal and settles which stations to
 * draw. The load callback fills one map per station from the shared request, for a PNG directly
 * and for a PDF through WritePdf. The result goes to a partial file that replaces the target at
 * the end, and each failure after the journal is opened exits with 1.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/CommandList.h"
#include "commands/TimeOption.h"
#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "journal/JournalTimeline.h"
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
    // The present is the map's end by default; --until overwrites the same field further down.
    request.nowMs = CEventDeriver::SystemClockMs();
    if (args.Has("--module")) {
        const std::string& value = args.Value("--module");
        if (!TextCodec::ParseNumber(value, 0, protocol::kMaxModuleNumber, request.module)) {
            return io.Usage("--module wants 0.." + std::to_string(protocol::kMaxModuleNumber) +
                            ", not '" + value + "'");
        }
    }
    if (args.Has("--hours")) {
        // The number is parsed into a long and narrowed to int only after the range check has
        // bounded it.
        const std::string& value = args.Value("--hours");
        long hours = 0;
        if (!TextCodec::ParseNumber(value, 1, JournalOverview::kMaxHours, hours))
            return io.Usage("--hours is 1.." + std::to_string(JournalOverview::kMaxHours) +
                            ", not '" + value + "'");
        request.hours = static_cast<int>(hours);
    }
    // Without the option this is empty, which is what the station search below tests for.
    request.station = args.Value("--station");
    if (args.Has("--until") &&
        !ParseTimeOption("--until", args.Value("--until"), request.nowMs, why))
        return io.Usage(why);
    const std::string& output = args.Value("--output");
    // The format is set by FormatOf from the file's extension and is used only after that call has
    // succeeded.
    OverviewFile::Format format;
    if (!OverviewFile::FormatOf(output, format)) {
        return io.Usage("--output: '" + output + "' ends neither in .png nor in .pdf");
    }
    // This has to follow --until: the offset is taken at the map's end, which may lie on the other
    // side of a clock change from the present.
    request.utcOffsetMs = JournalFormat::LocalOffsetMs(request.nowMs);

    JournalStore journal(JournalStore::DefaultPath());
    if (journal.OpenForReading() != JournalStore::Status::Ok) {
        err << "kolt-admin: " << journal.Path() << " cannot be read as a journal\n";
        return 1;
    }
    // Without --station, each station the journal names: a PNG shows one,
    // a PDF one a page, each read and drawn in turn.
    std::vector<std::string> stations;
    // The journal is searched for names only when no station was asked for; with --station the
    // list stays empty and the single request is put in below.
    if (request.station.empty() && !JournalTimeline::Stations(journal, stations)) {
        err << "kolt-admin: " << journal.Path() << " could not be read whole\n";
        return 1;
    }
    if (stations.size() > 1 && format == OverviewFile::Format::Png) {
        err << "kolt-admin: the journal names " << stations.size()
            << " stations and a PNG shows one: choose it with --station NAME, or write a PDF"
               " (a page for each)\n";
        return 1;
    }
    // The list must hold at least one element, since load indexes it. With --station A it becomes
    // {A}; with no option and one station or none named, it becomes one empty name, a map without
    // a station filter. Only two or more names are kept as they are, so three stations give load
    // the indexes 0 to 2.
    if (stations.size() <= 1)
        stations = {request.station};  // one map, as asked
    // Kept apart from drawn so that a journal that failed to read can be told from a picture that
    // could not be written; both leave drawn false.
    bool readWhole = true;
    const auto load = [&](int i, JournalOverview& map) {
        // Overwrites the station in the shared request while the time, hours and module stay the
        // same, so the pages cover the same period. The name the user gave is already in stations
        // by now.
        request.station = stations[static_cast<size_t>(i)];
        readWhole = JournalOverview::Load(journal, request, map);
        return readWhole;
    };
    // Written beside the target and renamed over it only when complete: a
    // failure leaves the old file as it was.
    const std::string partial = output + ".partial";
    std::error_code ec;
    bool drawn = false;
    if (format == OverviewFile::Format::Pdf) {
        // The pages are loaded from inside this call, so it can fail through load as well as
        // through the file; readWhole tells which.
        drawn = OverviewFile::WritePdf(static_cast<int>(stations.size()), load, partial);
    } else {
        JournalOverview map;
        std::string bytes;
        if (load(0, map)) {
            // The PNG is rendered in memory before the partial file is opened, so a failed drawing
            // can return at once with nothing of this run to remove.
            if (!OverviewFile::Render(map, format, bytes)) {
                err << "kolt-admin: the picture could not be drawn\n";
                return 1;
            }
            std::ofstream file(partial, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Closing flushes what is still buffered, so the stream is tested only afterwards: a
            // full disk may show up first here.
            file.close();
            drawn = static_cast<bool>(file);
        }
    }
    // This comes before the rename so that a picture from a partly read journal never replaces the
    // target. The file may not exist, as when the PNG's load failed; remove with an error code
    // does not throw then.
    if (!readWhole) {
        std::filesystem::remove(partial, ec);
        err << "kolt-admin: " << journal.Path() << " could not be read whole\n";
        return 1;
    }
    if (drawn) {
        // An existing target is replaced by the rename. Its failure turns drawn false and so
        // shares the cleanup and message below with a failed write.
        std::filesystem::rename(partial, output, ec);
        drawn = !ec;
    }
    if (!drawn) {
        std::filesystem::remove(partial, ec);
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
             "one station of a journal shared by several (else a PDF page each; a PNG of a "
             "journal of several needs it)",
             true},
            {"--until", "TIME", Need::Optional, false, "the map ends at TIME instead of now"},
            {"--output", "FILE", Need::Required, false, "the picture, .png or .pdf"},
        },
        {},
        Run};
    return command;
}

}  // namespace kolt::admin
