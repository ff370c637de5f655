/*
 * Supplies fixed Russian wording as character arrays, many of them printf templates whose
 * conversions must match the caller's arguments in number, type and order. Some texts are whole
 * messages, while others are reasons worded to fill a %s of another template, so a reason with
 * conversions of its own has to be formatted first. Log texts carry no line end, but the usage,
 * the version line and the HTTP answers do. Two macros glue shared endings onto the metric help
 * texts at compile time and are undefined after their last use, since a macro ignores the
 * namespace and would reach every includer.
 */
#pragma once

// Texts of the headless collector (ours): its usage, log lines and the help
// texts of its metrics. UTF-8.
namespace kolt::texts::exporter {

// A printf template with three conversions, filled in the order the options appear: the default
// listen address, the default connection limit, and the seconds a request may take to arrive.
// Moving those options means moving the arguments too, and a literal percent sign would have to be
// doubled. Descriptions start after 30 characters; an option too long for that puts its
// description on the next line.
constexpr char kUsage[] =
    "Использование: kolt-exporter [параметры]\n"
    "Следит за станциями так же, как окно контроля, и отдаёт их счётчики\n"
    "Prometheus по HTTP (/metrics, по одной станции /probe?station=ИМЯ,\n"
    "список станций для http_sd_configs — /sd).\n"
    "\n"
    "  --station ИМЯ=ХОСТ:ПОРТ     станция (можно несколько раз); ИМЯ из латинских\n"
    "                              букв, цифр, '_', '.', '-'\n"
    "  --password-file ИМЯ=ФАЙЛ    пароль станции: первая строка файла (6 символов);\n"
    "                              без него пароль по умолчанию\n"
    "  --profiles                  ещё и все профили соединений хранилища; для\n"
    "                              защищённых нужен сохранённый пароль оператора\n"
    "  --listen АДРЕС:ПОРТ         где отдавать /metrics и /probe (по умолчанию\n"
    "                              %s)\n"
    "  --web.max-connections N     сколько клиентов HTTP обслуживать одновременно\n"
    "                              (по умолчанию %d); запрос, не пришедший за %d с,\n"
    "                              сбрасывается\n"
    "  --web.max-connections-per-client N\n"
    "                              сколько соединений держит один адрес клиента\n"
    "                              (по умолчанию три четверти --web.max-connections,\n"
    "                              от 4 и больше; 0 — без предела)\n"
    "  --web.config.file ФАЙЛ      TLS и вход по паролю (YAML: tls_server_config,\n"
    "                              basic_auth_users с хешами bcrypt)\n"
    "  --no-family ИМЯ             не отдавать семейство метрик станций ИМЯ (можно\n"
    "                              несколько раз), например kolt_stream_alarm:\n"
    "                              флаги аварий — половина всех рядов\n"
    "  --probe-only                /metrics без станций, только ряды самого\n"
    "                              сборщика; станции — через /probe\n"
    "  --shard K/N                 только станции доли K из N (по хешу FNV-1a имени):\n"
    "                              N сборщиков с одним списком делят станции\n"
    "  --sd.address ХОСТ:ПОРТ      адрес сборщика в /sd (по умолчанию --listen с\n"
    "                              его портом): нужен при 0.0.0.0 и [::]\n"
    "  --config ФАЙЛ               те же параметры из файла: \"имя значение\" в строке,\n"
    "                              '#' начинает комментарий\n"
    "  --help                      эта справка\n"
    "  --version                   версия программы\n"
    "\n"
    "Пароль станции в командной строке не принимается. SIGHUP перечитывает\n"
    "список станций, --shard, --no-family и --probe-only; SIGTERM и SIGINT\n"
    "завершают работу.\n";
// Ends in a space and has no line end, so that a message can follow it on the same line.
constexpr char kPrefix[] = "kolt-exporter: ";
constexpr char kVersion[] = "kolt-exporter %s\n";
constexpr char kOptionError[] = "ошибка в параметрах: %s";
constexpr char kNoSuchFamily[] = "--no-family: нет семейства метрик станций \"%s\"";
// The share K and the number of shares N come first, then the stations in the share and the
// stations in the whole list: "доля 1/3: станций 40 из 120". The last two take size_t; an int
// there is undefined behaviour.
constexpr char kShardStations[] = "доля %d/%d: станций %zu из %zu";
constexpr char kNoStations[] = "не задано ни одной станции (--station, --profiles или --config)";
// Station, file, then the reason; the two texts below are worded for that last place.
constexpr char kPasswordFileError[] = "станция %s: файл пароля %s: %s";
constexpr char kPasswordFileUnreadable[] = "не читается";
constexpr char kPasswordFileNotRegular[] = "не обычный файл";
// Takes the same three arguments as kPasswordFileError, but tells the reader that the station goes
// on with the password it had.
constexpr char kPasswordKept[] = "станция %s: файл пароля %s: %s; работает с прежним паролем";
constexpr char kPasswordFileOpen[] =
    "предупреждение: станция %s: файл пароля %s доступен другим пользователям (chmod 600)";
constexpr char kNoIpv6[] = "сервер HTTP этой сборки не поддерживает адреса IPv6";
constexpr char kListenFailed[] = "не удалось открыть %s для /metrics: %s";
// The link texts below name no station, because this template puts the name before them. Those
// with a %d need their seconds filled in before they go into the second %s.
constexpr char kStationState[] = "станция %s: %s";
// The link's states and what ended an attempt, for the one who runs the collector.
constexpr char kLinkConnecting[] = "подключение";
constexpr char kLinkLoggingIn[] = "подключено, вход в двоичный режим";
constexpr char kLinkConnected[] = "вход выполнен, станция опрашивается";
// "Каждые" announces a repeating interval, whereas kLinkLost below says "через", the delay before
// the next attempt.
constexpr char kLinkConnectFailed[] = "не удалось подключиться, повтор каждые %d с";
constexpr char kLinkNotStarted[] = "подключение не начато (адрес не найден), повтор каждые %d с";
constexpr char kLinkLost[] = "связь потеряна, повтор через %d с";
// Has no seconds to fill in, since no retry follows. The first piece ends in a space because
// adjacent literals are joined with nothing between them.
constexpr char kLinkPasswordRejected[] =
    "пароль отвергнут станцией; повторов не будет, пока пароль не исправлен и станции не "
    "перечитаны (SIGHUP) или сборщик не перезапущен";
constexpr char kNoCachedPassword[] =
    "станция %s пропущена: для оператора %s нет сохранённого пароля (kolt-admin cache write)";
// The second %s touches the error number, so its text must bring its own separator: an empty one
// gives "ошибка 5, повтор через 30 с", while a reason passed bare would run into the 5. The last
// number is the delay in seconds.
constexpr char kAccessFailed[] =
    "станция %s: диспетчер доступа отказал (ошибка %d%s), повтор через %d с";
// What the access-manager client's side met, after the code of kAccessFailed;
// %s: the ORB's text for the exception.
constexpr char kAccessUnreachable[] = "нет связи с диспетчером доступа: %s";
constexpr char kAccessBadHost[] = "адрес диспетчера доступа недопустим";
constexpr char kAccessNotAController[] = "по адресу нет объекта IActionController";
constexpr char kAccessClosed[] = "соединение с диспетчером доступа уже закрыто";
constexpr char kAccessDestroyFailed[] = "ORB не завершился: %s";
constexpr char kAccessNoCorbaException[] = "исключение не CORBA";
constexpr char kProfileStoreUnreadable[] = "профили соединений не прочитаны";
constexpr char kNoStoredProfiles[] = "в хранилище нет ни одного профиля соединений";
constexpr char kProfileNameClash[] = "профиль %s пропущен: станция с таким именем уже есть";
constexpr char kWebConfigError[] = "файл настроек HTTP %s: %s";
// Worded as a reason for the second %s of kWebConfigError. In YAML a line of three hyphens begins
// another document in the same file.
constexpr char kWebConfigDocuments[] =
    "в файле больше одного документа YAML, а должен быть один: прочие не будут прочитаны";
// The parts add up to bcrypt's 60 characters: 4 for the prefix such as $2b$, 2 for the cost, 1 for
// the next $, and 53 made of 22 of salt and 31 of hash.
constexpr char kBcryptMalformed[] =
    "basic_auth_users: %s: хеш bcrypt искажён (нужны $2a$, $2b$ или $2y$, стоимость двумя "
    "цифрами, $ и 53 знака соли и хеша)";
// User name, the cost found, then the lowest and highest cost accepted.
constexpr char kBcryptCost[] = "basic_auth_users: %s: стоимость хеша bcrypt %d, а допустимы %d..%d";
constexpr char kTlsLibraryFailed[] = "TLS: не загружена библиотека %s: %s";
constexpr char kTlsFileProblem[] = "TLS: файл %s: %s";
constexpr char kTlsFileTooLarge[] = "слишком велик для сертификата или ключа";
constexpr char kTlsMemoryFailed[] = "TLS: не удалось собрать сертификат и ключ в памяти";
// Lengths of these answers must be counted in bytes, not letters: "Нужны" is 5 letters but 10
// bytes in UTF-8.
constexpr char kUnauthorised[] = "Нужны имя пользователя и пароль\n";
constexpr char kPasswordChecksBusy[] = "Сервер занят проверкой других паролей, повторите запрос\n";
constexpr char kHttpStartFailed[] = "сервер HTTP не запустился";
constexpr char kNotFound[] = "Такой страницы нет: есть /, /metrics, /probe?station=ИМЯ и /sd\n";
constexpr char kMethodNotAllowed[] = "Метрики отдаются только на GET и HEAD\n";
constexpr char kProbeNoStation[] = "Не указана станция: /probe?station=ИМЯ\n";
// HTTP lets a request target be a bare asterisk only with OPTIONS, where it means the server as a
// whole.
constexpr char kAsteriskNotOptions[] = "Запрос к «*» бывает только OPTIONS\n";
constexpr char kOtherServer[] =
    "Запрос к другому серверу: здесь есть только /, /metrics и /probe?station=ИМЯ\n";
constexpr char kProbeUnknownStation[] = "Станции с таким именем сборщик не наблюдает\n";
// Stations asked for, the descriptor limit, then the stations that fit. The room is smaller than
// the limit because HTTP connections draw on the same descriptors. %llu needs an unsigned long
// long, so an rlim_t should be cast.
constexpr char kTooManyStations[] =
    "станций %zu, а в ограничение открытых файлов %llu (ulimit -n, LimitNOFILE= службы) "
    "вместе с соединениями HTTP помещается не больше %zu";
constexpr char kReloadFailed[] = "станции не перечитаны, работают прежние: %s";
// Unchanged, added, removed, in that order: going from stations A, B, C to B, C, D, E reads 2, 2,
// 1.
constexpr char kReloaded[] = "станции перечитаны: без изменений %zu, добавлено %zu, убрано %zu";
// The only conversion is the version, so a percent sign added to the markup, as in a CSS width,
// must be doubled. The links start with a slash and therefore work only when the collector is
// served at the root of its host.
constexpr char kLandingPage[] =
    "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
    "<title>kolt-exporter</title></head>\n<body>\n<h1>kolt-exporter</h1>\n"
    "<p>Счётчики потоков E1 станций для Prometheus, версия %s.</p>\n"
    "<p><a href=\"/metrics\">Метрики</a>: сам сборщик и все его станции (с --probe-only "
    "только сам сборщик).</p>\n"
    "<p>Одна станция: <code>/probe?station=ИМЯ</code>, её ряды и только они; так "
    "Prometheus опрашивает каждую станцию отдельной целью.</p>\n"
    "<p><a href=\"/sd\">Цели</a>: станции этого сборщика в формате http_sd_configs "
    "Prometheus, каждая целью со своим именем.</p>\n</body></html>\n";
constexpr char kStopping[] = "остановка по сигналу, связи закрываются";
constexpr char kReloading[] = "станции перечитываются по сигналу";
constexpr char kStateAccessFailed[] = "Ошибка при обращении к диспетчеру доступа";

// Help texts of the metrics.
constexpr char kHelpUp[] = "1, когда связь со станцией установлена и вход выполнен";
// One series for each state, so a change of state moves the 1 from one series to another.
constexpr char kHelpLinkState[] = "Состояние связи со станцией: 1 у текущего состояния";
constexpr char kHelpReconnects[] = "Повторные попытки подключения к станции";
constexpr char kHelpLogins[] = "Успешные входы в двоичный режим";
constexpr char kHelpPolls[] = "Отправленные опросы модулей";
constexpr char kHelpRequests[] = "Отправленные запросы состояния потоков";
constexpr char kHelpRecords[] = "Принятые от станции записи";
constexpr char kHelpModulePresent[] = "1 у модуля, который станция объявила";
// Here 1 is the bad value, the reverse of kHelpModulePresent above.
constexpr char kHelpModuleNoData[] = "1, когда у модуля нет ни одного живого потока";
// Each stream is asked once per request cycle: its values are that fresh.
#define KOLT_ONCE_PER_CYCLE \
    "; обновляется раз за цикл запросов (kolt_station_request_cycle_seconds)"
// The macro is a bare literal, not a constant, because only adjacent literals can be joined into
// one array. It opens with a semicolon, so the text before it ends without punctuation. Bit 31,
// counted from 0, is the mask 0x80000000.
constexpr char kHelpStreamAlarm[] = "Флаг аварии (бит 31) счётчика потока E1" KOLT_ONCE_PER_CYCLE;
// The station counts until "Сброс" or its own restart, then starts again.
#define KOLT_COUNTS_ON_STATION \
    ", счёт станции: «Сброс» и перезапуск станции начинают его заново (значение уменьшается)"
// The order of the macros matters: the first continues the sentence after a comma, the second
// closes it after a semicolon. The warning about a falling value fits Prometheus's rate(), which
// takes a drop as a restart from zero: 900 followed by 5 counts as 5 more.
constexpr char kHelpStreamAlarmEvents[] =
    "Аварийные состояния потока E1 по авариям (alarm)" KOLT_COUNTS_ON_STATION KOLT_ONCE_PER_CYCLE;
// Two directions and two signs make four series for a stream.
constexpr char kHelpStreamSlips[] =
    "Слипы потока E1 по направлению (приём, передача) и знаку" KOLT_COUNTS_ON_STATION
        KOLT_ONCE_PER_CYCLE;
constexpr char kHelpStreamErrors[] =
    "Ошибки потока E1 по видам (error)" KOLT_COUNTS_ON_STATION KOLT_ONCE_PER_CYCLE;
// This one measures traffic, not faults, so a value standing still over several cycles is the sign
// of trouble.
constexpr char kHelpStreamFisu[] =
    "FISU потока E1: трафик, растёт с каждым ответом работающего потока" KOLT_COUNTS_ON_STATION
        KOLT_ONCE_PER_CYCLE;
#undef KOLT_COUNTS_ON_STATION
// Needs a change from lowered to raised that the collector saw itself; by this wording an alarm
// already standing at its first look has no such time.
constexpr char kHelpStreamAlarmRaised[] =
    "Когда сборщик впервые увидел флаг аварии поднятым после того, как видел его снятым, "
    "секунды от начала эпохи Unix; только у стоящих аварий; переподключение его не "
    "меняет" KOLT_ONCE_PER_CYCLE;
// Subtracted from the current time it gives the age of the data. An age of up to about one request
// cycle is normal, so an alert threshold has to be longer than that.
constexpr char kHelpStreamLastReport[] =
    "Время последнего ответа потока E1, секунды от начала эпохи Unix" KOLT_ONCE_PER_CYCLE;
#undef KOLT_ONCE_PER_CYCLE
// The value carries nothing; the facts sit in the labels, and a constant 1 lets a query multiply
// another metric by this one to attach them.
constexpr char kHelpStationInfo[] = "Адрес станции и оператор, значение всегда 1";
constexpr char kHelpRequestQueue[] = "Запросы состояния потоков в очереди к станции";
// The length grows with the equipment: 4 modules of 8 streams need 32 requests for one cycle.
constexpr char kHelpRequestCycle[] =
    "Сколько секунд идёт полный цикл запросов: по одному на каждый поток каждого модуля";
constexpr char kHelpRecordsNotUnderstood[] =
    "Записи станции, которые не удалось разобрать: слишком короткие, неизвестной команды, "
    "неизвестного модуля или потока";
constexpr char kHelpCollectDuration[] = "Сколько секунд собирались метрики станций при этом опросе";
// Counts bodies after compression and without headers, so it is less than the traffic on the wire.
constexpr char kHelpTransferredBytes[] =
    "Байты тел ответов /metrics и /probe, как отправлены (сжатые, если gzip)";
// The two words in brackets tell the causes apart and must stay the same as the metric's label
// values.
constexpr char kHelpRefusedConnections[] =
    "Соединения HTTP, закрытые сразу: у адреса клиента уже все его соединения "
    "(client_limit) или у процесса кончились дескрипторы файлов (descriptors)";
// The answer being written is not in its own count, so the first one shows 0.
constexpr char kHelpScrapes[] = "Ответы /metrics и /probe, отданные до этого";
constexpr char kHelpBuildInfo[] = "Версия и ревизия сборки kolt-exporter, значение всегда 1";
// A running total: growth of 12 seconds over a minute means a fifth of one core.
constexpr char kHelpCpu[] = "Процессорное время процесса (пользователь и система), секунды";
constexpr char kHelpResident[] = "Резидентная память процесса, байты";
constexpr char kHelpVirtual[] = "Виртуальная память процесса, байты";
constexpr char kHelpOpenFds[] = "Открытые дескрипторы файлов процесса";
constexpr char kHelpMaxFds[] = "Предел открытых дескрипторов файлов процесса";
// A moment, not a duration; uptime is the current time minus this value.
constexpr char kHelpStartTime[] = "Время запуска процесса, секунды от начала эпохи Unix";

}  // namespace kolt::texts::exporter
