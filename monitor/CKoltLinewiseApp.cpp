/*
 * Starts the program, runs the main window until it closes and takes the surroundings down again.
 * Run answers --help and --version first, then creates the QApplication, gives the connection
 * manager its user interface and access client factory, and only then builds the window. With
 * tracing on, message boxes are replaced by trace lines and commands are read from standard input,
 * so that a script can drive the window. The objects lent to the manager and to the prompts are
 * locals of Run, so they are withdrawn before it returns.
 */
#include "monitor/CKoltLinewiseApp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <memory>

#include "access/CAccessClient.h"
#include "connections/CConnectionManager.h"
#include "connections/QtConnectionUi.h"
#include "controls/Prompts.h"
#include "monitor/AppIcon.h"
#include "monitor/CAboutDlg.h"
#include "monitor/CommandLine.h"
#include "monitor/JournalDlg.h"
#include "monitor/MainDlg.h"
#include "monitor/StandingAlarmsDlg.h"
#include "platform/SystemText.h"
#include "platform/TraceSetting.h"
#include "platform/qt/StdinLines.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

constexpr char kUsage[] =
    "usage: kolt-linewise [/OOPERATOR] [/PPASSWORD]\n"
    "  /O  the operator whose connection profile to use (else the connection list opens)\n"
    "  /P  the operator's password (secured profiles; else the password cache or a dialog)\n"
    "A password given with /P can be read by other local users in the process list;\n"
    "'kolt-admin cache write --operator NAME' stores it for /O alone instead.\n"
    "Settings: KOLT_REGISTRY (the profile store), KOLT_DEFAULT_STATION_PASSWORD,\n"
    "KOLT_JOURNAL (the event journal), KOLT_JOURNAL_MAX_EVENTS, KOLT_JOURNAL_MAX_DAYS,\n"
    "KOLT_SETTINGS (the user's settings file: window places, caption width, last folder),\n"
    "omniORB's ORBclientCallTimeOutPeriod, ORBclientConnectTimeOutPeriod, ORBtraceLevel.\n";

// With KOLT_TRACE: message boxes become lines on stderr, answered at once.
class TracePrompts : public IPrompts {
public:
    // Line breaks become blanks, so that a box stays one line for whoever reads the trace.
    void Show(QWidget*, const QString& text, const QString& caption, Icon) override {
        MainDlg::Trace("box: " + caption + ": " + QString(text).replace('\n', ' '));
    }
    // Answered with the default button, No.
    bool Ask(QWidget*, const QString& text, const QString& caption) override {
        MainDlg::Trace("question: " + caption + ": " + QString(text).replace('\n', ' '));
        return false;
    }
    // An empty name is what a cancelled dialog gives: callers then save nothing.
    QString AskSaveFile(QWidget*, const QString& caption, const QString&, const QString&) override {
        MainDlg::Trace("save: " + caption);
        return {};
    }
    // Accepted as Enter accepts it: empty.
    bool AskText(QWidget*, const QString& label, const QString& caption, QString& text) override {
        MainDlg::Trace("text: " + caption + ": " + label);
        text.clear();
        return true;
    }
};

// With KOLT_TRACE: commands on standard input, a line each: "close" closes
// the window, "grab FILE" saves a picture of it, "journal" opens the journal
// window and "grab-journal FILE" saves a picture of that; "standing" and
// "grab-standing FILE" do so for the standing-alarm list.
void ListenForCommands(MainDlg& dlg) {
    // A child of the window, which is also the connection's context: no command reaches the lambda
    // once the window is gone.
    auto* input = new StdinLines(&dlg);
    QObject::connect(input, &StdinLines::Line, &dlg, [&dlg](const QString& line) {
        if (line == "close") {
            dlg.close();
        } else if (line.startsWith("grab ")) {
            const QString file = line.mid(5);
            MainDlg::Trace((dlg.grab().save(file) ? "grabbed " : "cannot grab ") + file);
        } else if (line == "journal") {
            dlg.ShowJournal();
        } else if (line == "standing") {
            dlg.ShowStandingAlarms();
        } else if (line.startsWith("grab-journal ") || line.startsWith("grab-standing ")) {
            const bool journal = line.startsWith("grab-journal ");
            // Cut after the first blank: "grab-journal a b.png" has it at 12, which leaves "a
            // b.png".
            const QString file = line.mid(line.indexOf(' ') + 1);
            QWidget* window = journal ? static_cast<QWidget*>(dlg.JournalWindow())
                                      : static_cast<QWidget*>(dlg.StandingAlarmsWindow());
            // A null window is answered with "cannot grab", as a failed save is.
            const bool saved = window != nullptr && window->grab().save(file);
            MainDlg::Trace((saved ? "grabbed " : "cannot grab ") + file);
        }
    });
}

}  // namespace

// argc is kept by reference because QApplication does the same: the caller's variable must live as
// long as Run does.
CKoltLinewiseApp::CKoltLinewiseApp(int& argc, char** argv) : argc(argc), argv(argv) {}

// The application object must exist before this call. The default locale becomes Russian even when
// the texts are not found; the translator belongs to the owner and leaves the application when it
// is deleted.
QTranslator* CKoltLinewiseApp::InstallTranslations(QObject* owner) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    auto* translator = new QTranslator(owner);
    if (!translator->load(russian, "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Deleted at once, or the unused translator would stay with the owner until the end.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

int CKoltLinewiseApp::Run() {
    // Taken before QApplication is built, because that removes Qt's own options from argv.
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    for (const std::string& a : args) {
        // Ours: the usual two options of a program, before anything starts.
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("%s\n", CAboutDlg::VersionText().toUtf8().constData());
            return 0;
        }
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kRegistryKey);
    QCoreApplication::setApplicationName("kolt-linewise");
    QApplication::setWindowIcon(AppIcon());
    InstallTranslations(&app);

    QtConnectionUi ui;
    TheConnectionManager().SetUi(&ui);
    TheConnectionManager().SetAccessClientFactory([] { return std::make_unique<CAccessClient>(); });
    // Declared outside the window's block, like the user interface above, so that both outlive the
    // window that may call them.
    TracePrompts trace;
    const bool tracing = TraceEnabled();
    if (tracing)
        IPrompts::Install(&trace);

    const int code = 0;
    {
        MainDlg dlg(TheConnectionManager(), JoinArguments(args));
        if (tracing)
            ListenForCommands(dlg);
        // When the initialisation fails the window is not shown, and Run goes straight on to the
        // clean-up.
        if (dlg.InitDialog()) {
            dlg.show();
            dlg.exec();  // the close clean-up ends it with 0
        }
    }
    // The window is destroyed by now, so its destructor could still use the prompts and the user
    // interface; after this nothing installed here points to Run's locals.
    IPrompts::Install(nullptr);
    TheConnectionManager().SetUi(nullptr);
    return code;
}

}  // namespace kolt
