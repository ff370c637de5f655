/*
 * Writes the modules' counters as CSV to a file the user picks. Save returns the file's name only
 * after SaveFile succeeds; an empty string covers the empty list, a cancelled choice and a failed
 * write alike.
 */
#include "monitor/SnapshotSaver.h"

#include <QDateTime>

#include "controls/Prompts.h"
#include "model/CModuleStatus.h"
#include "monitor/JournalDlg.h"
#include "resources/Texts.h"

namespace kolt {

// A null module leaves its part out, giving "snapshot-" and the local time; otherwise the tab name
// stands between them.
QString SnapshotSaver::SuggestedName(const CModuleStatus* only, int64_t timeMs) {
    const QString taken = QDateTime::fromMSecsSinceEpoch(timeMs).toString("yyyy-MM-dd-HHmm");
    return QString("snapshot-") +
           (only ? QString::asprintf(texts::kModuleTabFormat, only->moduleNumber) + "-"
                 : QString()) +
           taken + ".csv";
}

QString SnapshotSaver::Save(QWidget* owner, const std::vector<const CModuleStatus*>& modules,
                            bool allModules, SnapshotOrigin origin) {
    const QString caption = QString::fromUtf8(texts::kSnapshotSaveCaption);
    // Must come before modules[0] is read for the name below.
    if (modules.empty()) {
        IPrompts::Current().Show(owner, QString::fromUtf8(texts::kNothingToSave), caption,
                                 IPrompts::Icon::Warning);
        return {};
    }
    // The file name, like the first lines, says when it was taken.
    const QString suggested = SuggestedName(allModules ? nullptr : modules[0], origin.timeMs);
    const QString file = IPrompts::Current().AskSaveFile(owner, caption, suggested,
                                                         QString::fromUtf8(texts::kCsvFilter));
    if (file.isEmpty())
        return {};
    if (!JournalDlg::SaveFile(owner, file, JournalFormat::SnapshotCsv(origin, modules), caption))
        return {};
    return file;
}

}  // namespace kolt
