#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "model/JournalFormat.h"

class QWidget;

namespace kolt {

class CModuleStatus;

// A snapshot of the counters: the CSV of the module on show, or of every
// module, in a file the engineer chooses.
class SnapshotSaver {
public:
    // The file offered: the module's tab name (none for every module) and
    // the time it was taken.
    static QString SuggestedName(const CModuleStatus* only, int64_t timeMs);
    // Asks for the file and writes it; the file written, empty when nothing
    // was (nothing to save: a warning; cancelled; the file refused: its box).
    static QString Save(QWidget* owner, const std::vector<const CModuleStatus*>& modules,
                        bool allModules, SnapshotOrigin origin);
};

}  // namespace kolt
