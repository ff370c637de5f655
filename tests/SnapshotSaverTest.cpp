/*
 * Checks how a module snapshot gets its default file name, and when a save writes, asks or gives
 * up, with recorded prompts in place of the dialogs. One prompts object spans the save test, so
 * its lists grow from call to call and each step builds on the counts of those before.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "model/CModuleStatus.h"
#include "monitor/SnapshotSaver.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

TEST(SnapshotSaver, TheFileOfferedNamesTheModuleAndWhenItWasTaken) {
    // Built in local time, and the name must show that same local time. 09:05:59 gives 0905: the
    // seconds are cut, not rounded up to 0906.
    const int64_t at = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 59)).toMSecsSinceEpoch();
    const CModuleStatus module(12);
    EXPECT_EQ(SnapshotSaver::SuggestedName(&module, at), "snapshot-M.12-2026-03-07-0905.csv");
    EXPECT_EQ(SnapshotSaver::SuggestedName(nullptr, at), "snapshot-2026-03-07-0905.csv")
        << "every module";
}

TEST(SnapshotSaver, WritesOnlyWhatThereIsToTheFileChosen) {
    TempDir dir;
    RecordingPrompts prompts;
    const CModuleStatus two(2), five(5);
    const SnapshotOrigin origin{"Operator", "127.0.0.1:10001", 1700000000000};
    const QString file = QString::fromStdString(dir.File("s.csv"));

    EXPECT_TRUE(SnapshotSaver::Save(nullptr, {}, true, origin).isEmpty());
    ASSERT_EQ(prompts.shown.size(), 1u) << "nothing to save, said so";
    EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8("Нет данных модулей для снимка"));
    EXPECT_TRUE(prompts.saveQuestions.empty()) << "and no file asked for";

    EXPECT_TRUE(SnapshotSaver::Save(nullptr, {&five}, false, origin).isEmpty()) << "cancelled";
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_EQ(prompts.saveQuestions.size(), 1u);
    EXPECT_TRUE(
        prompts.saveQuestions[0].startsWith(QString::fromUtf8("Сохранить снимок | snapshot-M.5-")));

    // Until here saveAs was not set, which is what made the save above a cancelled one. With a
    // path set, Save returns that path.
    prompts.saveAs = file;
    EXPECT_EQ(SnapshotSaver::Save(nullptr, {&two, &five}, true, origin), file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), JournalFormat::SnapshotCsv(origin, {&two, &five}));
    EXPECT_EQ(prompts.shown.size(), 1u) << "no box for a file written";
}

}  // namespace
}  // namespace kolt::test
