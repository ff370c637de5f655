/*
 * Streams the journal's events to standard output as CSV or JSON lines, filtered by time and
 * module. Run checks the options before it opens the journal, so bad usage is told even where no
 * journal can be read. ExportJournal then formats rows inside the read callback, and sends its
 * complaints to err so that the exported data stays clean of them.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "commands/CommandList.h"
#include "commands/TimeOption.h"
#include "journal/JournalStore.h"
#include "link/LinkProtocol.h"
#include "model/JournalFormat.h"
#include "platform/TextCodec.h"

namespace kolt::admin {

namespace {

// The journal's matches to out a row at a time, oldest first: memory stays
// the same whatever the journal's size. Stops once out fails.
int ExportJournal(const JournalStore& journal, const JournalQuery& query, bool jsonLines,
                  std::ostream& out, std::ostream& err) {
    // The header belongs to CSV alone, and it is printed even when no event matches.
    if (!jsonLines)
        out << JournalFormat::CsvHeader();
    size_t printed = 0;
    uint64_t malformed = 0;
    const bool whole = journal.ReadOldestFirst(
        query,
        [&](const LineEvent& e) {
            out << (jsonLines ? JournalFormat::EventJsonLine(e) : JournalFormat::EventCsvRow(e));
            ++printed;
            // The stream's state is the callback's answer: false once a write has failed, for
            // instance on a closed pipe, which ends the read early.
            return static_cast<bool>(out);
        },
        &malformed);
    // Skipped rows are told before the check for a whole read, so a journal with both troubles
    // gets both messages.
    if (malformed != 0) {
        err << "kolt-admin: " << journal.Path() << ": " << malformed
            << " rows hold numbers out of range or no numbers at all; they are skipped\n";
    }
    if (!whole) {
        err << "kolt-admin: " << journal.Path() << " could not be read whole: " << printed
            << " events are printed, those that could be read\n";
        return 1;
    }
    // Skipped rows make the exit code 1 though the other events were printed: with 10 good rows
    // and 2 malformed ones, 10 are printed and a script still learns that the export is
    // incomplete.
    return malformed != 0 ? 1 : 0;
}

int Run(Invocation& io) {
    std::ostream& out = io.out;
    std::ostream& err = io.err;
    const Arguments& args = io.args;
    JournalQuery query;
    // An export has no row limit, so the query's own default is replaced by the largest count
    // there is.
    query.limit = std::numeric_limits<size_t>::max();
    bool jsonLines = false;
    if (args.Has("--since")) {
        std::string why;
        if (!ParseTimeOption("--since", args.Value("--since"), query.fromMs, why))
            return io.Usage(why);
    }
    if (args.Has("--module")) {
        const std::string& value = args.Value("--module");
        // The bounds are inclusive, and the message quotes the same constant, so the two cannot
        // drift apart.
        if (!TextCodec::ParseNumber(value, 0, protocol::kMaxModuleNumber, query.module))
            return io.Usage("--module wants 0.." + std::to_string(protocol::kMaxModuleNumber) +
                            ", not '" + value + "'");
    }
    if (args.Has("--format")) {
        const std::string& value = args.Value("--format");
        if (value != "csv" && value != "jsonl")
            return io.Usage("--format is csv or jsonl, not '" + value + "'");
        jsonLines = value == "jsonl";
    }
    JournalStore journal(JournalStore::DefaultPath());
    if (journal.OpenForReading() != JournalStore::Status::Ok) {
        err << "kolt-admin: " << journal.Path() << " cannot be read as a journal\n";
        return 1;
    }
    return ExportJournal(journal, query, jsonLines, out, err);
}

}  // namespace

const Command& JournalExportCommand() {
    static const Command command{
        "journal export",
        "print the event journal, oldest first; TIME is YYYY-MM-DD[THH:MM[:SS]], local, or UTC "
        "with a final Z",
        {
            {"--since", "TIME", Need::Optional, false, "the events from TIME on"},
            {"--module", "N", Need::Optional, false, "the events of module N"},
            {"--format", "csv|jsonl", Need::Optional, false,
             "CSV (the default) or one JSON object per line"},
        },
        {},
        Run};
    return command;
}

}  // namespace kolt::admin
