/*
 * Feeds the program's CSV output to LibreOffice and reads back what the spreadsheet made of it.
 * Journal events with formula-like station names are written by kolt-admin and by EventsCsv, and a
 * snapshot by SnapshotCsv; one soffice run converts the three files to flat XML. ReadSheet then
 * turns each result into rows of cells, which are compared with the events still in memory. The
 * files must be complete before soffice starts, and the test needs both the kolt-admin program and
 * an installed soffice.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <fstream>

#include "journal/JournalStore.h"
#include "link/StationCodec.h"
#include "link/StationReply.h"
#include "model/CModuleStatus.h"
#include "model/JournalFormat.h"
#include "support/AdminStore.h"

namespace kolt::test {
namespace {

// A cell as the spreadsheet read it.
struct Cell {
    QString formula;  // empty: none
    QString type;     // "float", "string", "time", ... empty for an empty cell
    QString value;    // office:value of a number
    // Paragraphs and line breaks of the cell are joined with a newline.
    QString text;
};
using Sheet = std::vector<std::vector<Cell>>;

// The first table of a flat OpenDocument spreadsheet.
Sheet ReadSheet(const QString& path) {
    QFile file(path);
    Sheet sheet;
    // A file that cannot be opened gives an empty sheet, not an error, so callers have to check
    // the number of rows.
    if (!file.open(QIODevice::ReadOnly))
        return sheet;
    QXmlStreamReader xml(&file);
    Cell* cell = nullptr;
    bool paragraph = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.qualifiedName() == u"table:table-row") {
            // One row element gives one row; a repeat count on the row itself is not read.
            sheet.emplace_back();
        } else if (xml.isStartElement() && xml.qualifiedName() == u"table:table-cell") {
            const auto a = xml.attributes();
            // Equal neighbouring cells are stored once with a repeat count, so they are expanded
            // to keep column indexes right. The cap of 64 keeps a long run of empty cells at the
            // end of a row from becoming thousands of entries.
            const int repeated =
                a.hasAttribute("table:number-columns-repeated")
                    ? std::min(a.value("table:number-columns-repeated").toInt(), 64)
                    : 1;
            for (int i = 0; i < repeated; ++i) {
                sheet.back().push_back({a.value("table:formula").toString(),
                                        a.value("office:value-type").toString(),
                                        a.value("office:value").toString(),
                                        {}});
            }
            // Text goes to the last copy of a repeated cell, while formula, type and value are in
            // each copy, so counting numbers stays right. The pointer leads into the row's vector
            // and would dangle after the next push_back; it is cleared at the cell's end.
            cell = &sheet.back().back();
        } else if (xml.isEndElement() && xml.qualifiedName() == u"table:table-cell") {
            cell = nullptr;
        } else if (xml.isStartElement() && cell != nullptr && xml.qualifiedName() == u"text:p") {
            // A second paragraph in the same cell starts a new line: the paragraphs "a" and "b"
            // give "a\nb".
            if (paragraph || !cell->text.isEmpty())
                cell->text += '\n';
            paragraph = true;
        } else if (xml.isEndElement() && xml.qualifiedName() == u"text:p") {
            paragraph = false;
        } else if (xml.isStartElement() && cell != nullptr && xml.qualifiedName() == u"text:tab") {
            cell->text += '\t';
        } else if (xml.isStartElement() && cell != nullptr && xml.qualifiedName() == u"text:s") {
            const auto c = xml.attributes().value("text:c");
            // Runs of spaces are stored as an element with a count, since XML text would collapse
            // them; without the count it stands for one space.
            cell->text += QString(c.isEmpty() ? 1 : c.toInt(), ' ');
        } else if (xml.isStartElement() && cell != nullptr &&
                   xml.qualifiedName() == u"text:line-break") {
            cell->text += '\n';
        } else if (xml.isCharacters() && paragraph && cell != nullptr) {
            // Characters outside a paragraph are the file's own indentation and are left out.
            cell->text += xml.text();
        } else if (xml.isEndElement() && xml.qualifiedName() == u"table:table") {
            // Stops at the end of the first table. Broken XML ends the loop too, as atEnd turns
            // true on an error, and the rows read so far are returned.
            break;
        }
    }
    return sheet;
}

// An empty sheet also gives 0, so this proves something only together with a check of the row
// count.
int Formulas(const Sheet& sheet) {
    int n = 0;
    for (const auto& row : sheet)
        for (const Cell& c : row)
            n += c.formula.isEmpty() ? 0 : 1;
    return n;
}

// Texts that a spreadsheet takes for formulas, as outside input may hold them.
const std::string kHostile[] = {
    "=HYPERLINK(\"http://x\";\"y\")", "+1 = 2", "-9", "@SUM(1;2)", "\tcmd", "\r=2+2", "=1+1",
    std::string("\0=3+3", 5)};

// What the program writes, opened by a real spreadsheet: no cell is a
// formula, every text comes through, the numbers are numbers.
TEST(Spreadsheet, CsvFilesOpenWithoutFormulasAndWithNumbers) {
    QTemporaryDir dir;
    AdminStore store;
    std::vector<LineEvent> events;
    for (const std::string& station : kHostile) {
        LineEvent e;
        // The size is read before the pair is added, so both events of a station share one time:
        // offsets 0, 2, 4 and so on. The figures follow on: a drop by 5 to 4, then growth by 8 to
        // 12.
        e.timeMs = 1797585330250 + static_cast<int64_t>(events.size());
        e.station = station;
        e.kind = LineEventKind::CounterDropped;
        e.module = 3;
        e.stream = 2;
        e.counter = 9;
        e.value = 4;
        e.delta = -5;
        events.push_back(e);
        e.kind = LineEventKind::CounterGrew;
        e.value = 12;
        e.delta = 8;
        events.push_back(e);
    }
    {
        // The store is destroyed at the end of this block, before kolt-admin opens the same
        // journal.
        JournalStore journal(store.journal.toStdString());
        ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
        ASSERT_TRUE(journal.Append(events));
    }
    // The journal as kolt-admin prints it, as the journal window saves it,
    // and a snapshot.
    QProcess admin;
    admin.setProcessEnvironment(store.Environment());
    // The output goes straight to a file, byte for byte; standard error stays readable for the
    // failure message below.
    admin.setStandardOutputFile(dir.filePath("admin.csv"));
    admin.start(KOLT_ADMIN_PATH, {"journal", "export"});
    ASSERT_TRUE(admin.waitForFinished(20000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    // Binary mode keeps line ends as written. The temporary stream closes at the end of the
    // statement, so the file is complete before soffice reads it.
    std::ofstream(dir.filePath("window.csv").toStdString(), std::ios::binary)
        << JournalFormat::EventsCsv(events);
    CModuleStatus module(3);
    for (uint8_t s = 0; s < 2; ++s) {
        // The second word has its top bit set, which makes it the flagged count left out of the
        // numbers at the end.
        const std::vector<uint32_t> words = {1, 0x80000002u, 3, 0, 9};
        const auto bytes = StationCodec::StreamStatusReply(true, 3, s, words);
        module.FoldReply(*StationReply::Parse(bytes.data(), bytes.size()));
    }
    std::ofstream(dir.filePath("snapshot.csv").toStdString(), std::ios::binary)
        << JournalFormat::SnapshotCsv({kHostile[0], "-station:10001", 1797585330250}, {&module});

    // A profile of its own, so that nothing of the user's spreadsheet is read.
    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    office.setProcessEnvironment(env);
    office.start(
        "soffice",
        {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
         "--headless", "--norestore", "--infilter=CSV:59,34,76,1", "--convert-to", "fods",
         "--outdir", dir.filePath("out"), dir.filePath("admin.csv"), dir.filePath("window.csv"),
         dir.filePath("snapshot.csv")});
    ASSERT_TRUE(office.waitForStarted(10000))
        << "soffice is needed (Debian's libreoffice-calc-nogui, installed by scripts/setup)";
    // The limit is given because waitForFinished would stop after 30 seconds by default, and this
    // one run converts three files.
    ASSERT_TRUE(office.waitForFinished(180000));
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();

    for (const char* name : {"admin", "window"}) {
        SCOPED_TRACE(name);
        const Sheet sheet = ReadSheet(dir.filePath(QString("out/") + name + ".fods"));
        // A header row and one row for each event: 8 texts with 2 events each make 17 rows. Row r
        // therefore belongs to event r - 1.
        ASSERT_EQ(sheet.size(), events.size() + 1);
        EXPECT_EQ(Formulas(sheet), 0);
        for (size_t r = 1; r < sheet.size(); ++r) {
            const LineEvent& e = events[r - 1];
            const auto& row = sheet[r];
            ASSERT_GE(row.size(), 8u);
            // The apostrophe put before the text is expected back as part of it: "-9" reads "'-9",
            // and "\r=2+2" reads "'", a newline, "=2+2".
            EXPECT_EQ(row[1].type, "string");
            // A spreadsheet holds a line end, CR or not, as a new paragraph;
            // a NUL is written as a replacement character.
            EXPECT_EQ(row[1].text, "'" + QString::fromStdString(e.station.str())
                                             .replace('\r', '\n')
                                             .replace(QChar(0), QChar(0xFFFD)))
                << r << " " << row[1].text.toStdString();
            // The delta of -5 starts with a minus as the text "-9" does, yet it must arrive as a
            // number, without an apostrophe.
            for (auto [column, number] : {std::pair{3, e.stream}, {6, e.value}, {7, e.delta}}) {
                EXPECT_EQ(row[column].type, "float") << r << " " << column;
                EXPECT_EQ(row[column].value, QString::number(number)) << r << " " << column;
            }
        }
    }
    const Sheet snapshot = ReadSheet(dir.filePath("out/snapshot.fods"));
    EXPECT_EQ(Formulas(snapshot), 0);
    ASSERT_GE(snapshot.size(), 6u);
    // This text holds quotes and a semicolon, so it also shows that they do not split the cell.
    EXPECT_EQ(snapshot[0][1].text.toStdString(), std::string("'") + kHostile[0]);
    EXPECT_EQ(snapshot[0][2].text.toStdString(), "'-station:10001");
    int numbers = 0;
    for (const auto& row : snapshot)
        for (const Cell& c : row)
            numbers += c.type == "float" ? 1 : 0;
    // The stream numbers of the header and every count but the flagged ones.
    EXPECT_EQ(numbers, 2 + 2 * 19);
}

}  // namespace
}  // namespace kolt::test
