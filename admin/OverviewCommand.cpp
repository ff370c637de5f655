/*
 * Draws the journal's overview into a PNG or PDF file. The options are all checked before the
 * journal is opened, so bad usage returns 2 with why set, while later failures go to err and
 * return 1. The stations to draw are then settled, each is loaded through one shared callback, and
 * the picture is written under a temporary name that replaces the target at the end.
 */
#include "OverviewCommand.h"

#include <filesystem>
#include <fstream>

#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "journal/JournalTimeline.h"
#include "link/LinkProtocol.h"
#include "model/CEventDeriver.h"
#include "model/JournalFormat.h"
#include "overview/OverviewFile.h"
#include "platform/TextCodec.h"

namespace kolt::admin {

bool ParseTimeOption(const std::string& option, const std::string& value, int64_t& ms,
                     std::string& why) {
    switch (JournalFormat::ParseTime(value, ms)) {
        case JournalFormat::TimeError::None:
            return true;
        case JournalFormat::TimeError::NoDate:
            why = option + ": '" + value + "' is no date and time of day";
            return false;
        case JournalFormat::TimeError::Skipped:
            why = option + ": " + value +
                  " does not occur in local time (the clocks moved forward over it); give a "
                  "later time or UTC with Z";
            return false;
        // The remaining errors are reported as a value of the wrong form.
        default:
            why = option + " wants YYYY-MM-DD[THH:MM[:SS]][Z], not '" + value + "'";
            return false;
    }
}

int JournalOverviewCommand(const std::vector<std::string>& args, std::ostream& err,
                           std::string& why) {
    OverviewRequest request;
    request.nowMs = CEventDeriver::SystemClockMs();
    std::string output;
    // Options start at index 2 and come in pairs of name and value; a repeated option overrides
    // the earlier one.
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Tested before the name is looked at, so a last argument without a value gets this
        // message whether it is known or not.
        if (i + 1 >= args.size()) {
            why = "'" + a + "' needs a value or is unknown";
            return 2;
        }
        const std::string& value = args[++i];
        if (a == "--module") {
            if (!TextCodec::ParseNumber(value, 0, protocol::kMaxModuleNumber, request.module)) {
                why = "--module wants 0.." + std::to_string(protocol::kMaxModuleNumber) +
                      ", not '" + value + "'";
                return 2;
            }
        } else if (a == "--hours") {
            long hours = 0;
            // The range test comes first and keeps the cast to int from cutting a large number
            // down to a valid one; ValidHours then picks out the permitted lengths, so 48 passes
            // the first test and fails the second.
            if (!TextCodec::ParseNumber(value, 1, 168, hours) ||
                !JournalOverview::ValidHours(static_cast<int>(hours))) {
                why = "--hours is 1, 24 or 168, not '" + value + "'";
                return 2;
            }
            request.hours = static_cast<int>(hours);
        } else if (a == "--station") {
            request.station = value;
        } else if (a == "--until") {
            // Replaces the current time set above, so the map ends at the given moment instead.
            if (!ParseTimeOption(a, value, request.nowMs, why))
                return 2;
        } else if (a == "--output") {
            output = value;
        } else {
            why = "unknown option '" + a + "'";
            return 2;
        }
    }
    OverviewFile::Format format;
    if (output.empty()) {
        why = "journal overview needs --output FILE";
        return 2;
    }
    if (!OverviewFile::FormatOf(output, format)) {
        why = "--output: '" + output + "' ends neither in .png nor in .pdf";
        return 2;
    }
    // Has to follow the option loop: --until may have moved nowMs to a date with another offset,
    // such as one on the other side of a clock change.
    request.utcOffsetMs = JournalFormat::LocalOffsetMs(request.nowMs);

    JournalStore journal(JournalStore::DefaultPath());
    if (journal.OpenForReading() != JournalStore::Status::Ok) {
        err << "kolt-admin: " << journal.Path() << " cannot be read as a journal\n";
        return 1;
    }
    // Without --station, each station the journal names: a PNG shows one,
    // a PDF one a page, each read and drawn in turn.
    std::vector<std::string> stations;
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
    // With --station the list is still empty and gets that name. Without it, a journal of one
    // station or none is loaded with an empty station name.
    if (stations.size() <= 1)
        stations = {request.station};  // one map, as asked
    bool readWhole = true;
    // Shared by both formats. readWhole records whether the journal was at fault, because a false
    // from WritePdf alone would not tell a failed read from a failed write.
    const auto load = [&](int i, JournalOverview& map) {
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
        drawn = OverviewFile::WritePdf(static_cast<int>(stations.size()), load, partial);
    } else {
        JournalOverview map;
        std::string bytes;
        if (load(0, map)) {
            // A failure to draw returns before the partial file is opened, so there is nothing to
            // remove.
            if (!OverviewFile::Render(map, format, bytes)) {
                err << "kolt-admin: the picture could not be drawn\n";
                return 1;
            }
            std::ofstream file(partial, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Closed before the state is tested, since buffered bytes may fail to reach the disk
            // only at this point.
            file.close();
            drawn = static_cast<bool>(file);
        }
    }
    // Tested before drawn, so that a failed read is reported as such and not as an unwritable
    // output. The error_code form of remove does not throw when no partial file was made.
    if (!readWhole) {
        std::filesystem::remove(partial, ec);
        err << "kolt-admin: " << journal.Path() << " could not be read whole\n";
        return 1;
    }
    if (drawn) {
        // A failed rename clears drawn and so shares the cleanup and message of a failed write.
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

}  // namespace kolt::admin
