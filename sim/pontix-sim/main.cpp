// pontix-sim: a stand-in for the station's communication server.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "SimServer.h"
#include "link/DefaultStationPassword.h"
#include "platform/TextCodec.h"

using namespace pontix;

namespace {

// Bad usage ends the process with status 2, while failures of the server itself give 1. std::exit
// does not unwind main's locals, and because of [[noreturn]] callers can go on as if the value had
// passed the check.
[[noreturn]] void Fail(const QString& message) {
    std::fprintf(stderr, "pontix-sim: %s\n", qPrintable(message));
    std::exit(2);
}

// Returns only when the parser accepts the text within lo and hi; otherwise Fail ends the process.
// Callers therefore need no error value of their own, and the name of the option goes into the
// message through what.
int ToInt(const QString& text, const char* what, int lo, int hi) {
    int value = 0;
    if (!kolt::TextCodec::ParseNumber(text.toStdString(), lo, hi, value)) {
        Fail(QString("%1: '%2' is not a number from %3 to %4").arg(what, text).arg(lo).arg(hi));
    }
    return value;
}

// "0-3,7" -> streams 0,1,2,3,7
std::bitset<kStreams> ParseStreams(const QString& text) {
    // A bitset makes repeated or overlapping parts harmless: "0-3,2" gives the same set as "0-3".
    // Text without any part gives an empty set.
    std::bitset<kStreams> set;
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split('-');
        // "1-2-3" splits into three ends and is refused, as there is no single range to read from
        // it.
        if (ends.size() > 2)
            Fail("--live: bad range '" + part + "'");
        const int from = ToInt(ends[0], "--live stream", 0, kStreams - 1);
        const int to = ends.size() == 2 ? ToInt(ends[1], "--live stream", 0, kStreams - 1) : from;
        // A reversed range such as "5-2" would make the loop below run zero times and silently
        // drop the streams, so it ends the run instead.
        if (to < from)
            Fail("--live: bad range '" + part + "'");
        for (int s = from; s <= to; ++s)
            set.set(s);
    }
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("pontix-sim");
    QCommandLineParser parser;
    parser.setApplicationDescription("Stand-in for the station's communication server.");
    parser.addHelpOption();
    const QCommandLineOption listen(
        "listen", "Address and port to listen on.", "ADDR:PORT",
        QString("127.0.0.1:%1").arg(kolt::protocol::kDefaultStationPort));
    const QCommandLineOption password("password", "Binary-mode password.", "PW");
    const QCommandLineOption modules("modules", "Module numbers present.", "LIST", "2,5,9");
    const QCommandLineOption live("live", "Live streams of a module (repeatable), default 0-3.",
                                  "M:RANGES");
    const QCommandLineOption seed("seed", "Seed of the counters' evolution.", "N", "1");
    const QCommandLineOption shortForm("short-form", "Answer with the 7-byte short header.");
    const QCommandLineOption dropAfter("drop-after", "Close each client after this long.",
                                       "SECONDS");
    const QCommandLineOption silentModule("silent-module", "Module that falls silent.", "N");
    const QCommandLineOption after("after", "Polls answered before --silent-module falls silent.",
                                   "POLLS", "0");
    const QCommandLineOption refuseFor("refuse-for", "Do not listen at first.", "SECONDS");
    const QCommandLineOption rejectLogin("reject-login", "Reject every login.");
    const QCommandLineOption log("log", "JSON line log of what clients do.", "FILE");
    const QCommandLineOption duration("duration", "End by itself after this long.", "SECONDS");
    const QCommandLineOption tickMs("tick-ms", "Period of the counters' evolution.", "MS", "1000");
    const QCommandLineOption burst(
        "burst", "An alarm burst on a live stream from a tick on, for some ticks (repeatable).",
        "M:S:TICK:TICKS");
    parser.addOptions({listen, password, modules, live, seed, shortForm, dropAfter, silentModule,
                       after, refuseFor, rejectLogin, log, duration, tickMs, burst});
    // process() itself ends the program for --help and for unknown options, so the code below sees
    // only options declared above.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        Fail("unexpected argument '" + parser.positionalArguments().first() + "'");
    }

    ServerOptions options;
    const QString where = parser.value(listen);
    // The last colon separates the port, so an IPv6 address keeps its own colons: "::1:10005"
    // gives "::1" and 10005. An index of 0 would mean an empty address and is refused with the
    // missing colon.
    const int colon = where.lastIndexOf(':');
    if (colon <= 0)
        Fail("--listen: expected ADDR:PORT, got '" + where + "'");
    if (!options.address.setAddress(where.left(colon))) {
        Fail("--listen: bad address '" + where.left(colon) + "'");
    }
    options.port = static_cast<quint16>(ToInt(where.mid(colon + 1), "--listen port", 0, 65535));
    options.session.password = parser.isSet(password) ? parser.value(password).toStdString()
                                                      : kolt::DefaultStationPassword();
    options.session.shortForm = parser.isSet(shortForm);
    options.session.rejectLogin = parser.isSet(rejectLogin);
    // --after is read only together with --silent-module; given alone it is ignored, and its value
    // is not even checked.
    if (parser.isSet(silentModule)) {
        options.session.silentModule = ToInt(parser.value(silentModule), "--silent-module", 0, 255);
        options.session.silentAfterPolls = ToInt(parser.value(after), "--after", 0, 1 << 30);
    }
    // Without the option the field keeps the default of ServerOptions; the lower bound of 1 means
    // that 0 cannot be given to say "off".
    if (parser.isSet(dropAfter)) {
        options.dropAfterSeconds = ToInt(parser.value(dropAfter), "--drop-after", 1, 1 << 20);
    }
    if (parser.isSet(refuseFor)) {
        options.refuseForSeconds = ToInt(parser.value(refuseFor), "--refuse-for", 1, 1 << 20);
    }
    options.tickMs = ToInt(parser.value(tickMs), "--tick-ms", 1, 1 << 24);
    options.logPath = parser.value(log);

    std::vector<int> numbers;
    for (const QString& n : parser.value(modules).split(',', Qt::SkipEmptyParts)) {
        numbers.push_back(ToInt(n, "--modules", 0, 255));
    }
    // A second --live for the same module replaces the first instead of adding to it: "2:0-3"
    // followed by "2:7" leaves module 2 with stream 7 alone.
    std::map<int, std::bitset<kStreams>> liveStreams;
    for (const QString& entry : parser.values(live)) {
        const int c = entry.indexOf(':');
        if (c <= 0)
            Fail("--live: expected M:RANGES, got '" + entry + "'");
        liveStreams[ToInt(entry.left(c), "--live module", 0, 255)] = ParseStreams(entry.mid(c + 1));
    }
    // Parsed here and not through ToInt, whose int result ends at 2147483647, while a seed may go
    // up to 4294967295.
    uint32_t seedValue = 0;
    if (!kolt::TextCodec::ParseNumber(parser.value(seed).toStdString(), 0, UINT32_MAX, seedValue))
        Fail("--seed: '" + parser.value(seed) + "' is not a number");

    // Declared before the server that is given it, so it is destroyed after it. The bursts are
    // scheduled before the server exists, hence before any client can connect.
    StationModel model(numbers, liveStreams, seedValue);
    for (const QString& entry : parser.values(burst)) {
        const QStringList parts = entry.split(':');
        if (parts.size() != 4)
            Fail("--burst: expected M:S:TICK:TICKS, got '" + entry + "'");
        // "2:0:5:3" asks for a burst on module 2, stream 0, from tick 5 for 3 ticks. The order in
        // which C++ evaluates the arguments is unspecified, so with several bad fields any one of
        // them may be reported.
        model.ScheduleBurst(ToInt(parts[0], "--burst module", 0, 255),
                            ToInt(parts[1], "--burst stream", 0, kStreams - 1),
                            ToInt(parts[2], "--burst tick", 1, 1 << 30),
                            ToInt(parts[3], "--burst ticks", 1, 1 << 30));
    }
    SimServer server(model, options);
    // exit() has no effect until exec() runs the event loop, so this covers failures reported
    // later; one during Start() is covered by its return value below.
    QObject::connect(&server, &SimServer::Failed, &app,
                     [](const QString&) { QCoreApplication::exit(1); });
    if (!server.Start())
        return 1;
    if (parser.isSet(duration)) {
        // The upper bound keeps the product within int: 1048576 s times 1000 is 1048576000 ms,
        // below 2147483647. quit() ends the loop with status 0.
        QTimer::singleShot(ToInt(parser.value(duration), "--duration", 1, 1 << 20) * 1000, &app,
                           &QCoreApplication::quit);
    }
    return app.exec();
}
