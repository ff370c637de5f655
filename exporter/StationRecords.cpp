/*
 * Copies a station's figures out of its runner through the runner's accessors, for the scrape to
 * write from once the lock is let go.
 */
#include "StationRecords.h"

#include "platform/Cp1251.h"

namespace kolt {

void StationRecords::Take(const StationRunner& runner, StationRecords& into) {
    const StationConversation& c = runner.Conversation();
    into.name = runner.Entry().name;
    into.phase = runner.CurrentPhase();
    // Only an entry with a profile has its host converted from CP1251.
    into.host = runner.Entry().profile ? Cp1251ToUtf8(runner.Entry().host) : runner.Entry().host;
    into.port = runner.Entry().port;
    into.operatorName = runner.Entry().operatorName;
    into.counts = c.GetCounts();
    into.queued = c.SendQueueSize();
    into.cycleSeconds = c.RequestCycleSeconds();
    into.modules.clear();
    into.modules.reserve(c.Modules().size());
    for (size_t i = 0; i < c.Modules().size(); ++i) {
        const CModuleStatus& module = *c.Modules()[i];
        // i indexes Modules() and StreamReports() alike; the age goes by module number.
        into.modules.push_back({module, c.StreamReports(i), c.ModuleAge(module.moduleNumber)});
    }
    into.raised = runner.RaisedTimes();
}

}  // namespace kolt
