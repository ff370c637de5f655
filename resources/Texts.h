#pragma once

// Every text the user sees, in UTF-8; the UI converts. Captions and
// messages are the system's own and stand here byte for byte.
namespace kolt::texts {

// Rows of the status grid, in row order. Rows 2 and 8 keep their two blanks.
constexpr const char* kAlarmLegend[] = {
    "FRS0 NMF не найден сверхцикл",
    "FRS0 RRA АВАРИЯ ДАЛЬНЕГО КОНЦА",
    "FRS0 LFA  потеря циклового выравнивания",
    "FRS0 AIS сигнал тревоги",
    "FRS0 LOS ПОТЕРЯ СИГНАЛА",
    ("RSIS RDO запаздывание чтения / FRS1 TS16LFA (сигнальный КИ) потеря сверциклового "
     "выравнивания"),
    "ISR1 XDU запаздывание записи / FRS1 TS16AIS (сигнальный КИ) сигнал тревоги",
    "RRES Reset Reciver / FRS1 TS16LOS (сигнальный КИ) ПОТЕРЯ СИГНАЛА",
    "XRES Reset Transmiter / FRS1 TS16RA  (сигнальный КИ) АВАРИЯ ДАЛЬНЕГО КОНЦА",
    "ISR3 RSP Receive Slip Positive СЛИП ПО ПРИЕМУ",
    "ISR3 RSN Receive Slip Negative СЛИП ПО ПРИЕМУ",
    "ISR4 XSN Transmit Slip Negative СЛИП ПО ПЕРЕДАЧЕ",
    "ISR4 XSP Transmit Slip Positive СЛИП ПО ПЕРЕДАЧЕ",
    "RR err1 - несовпадение длинн",
    "RR err2 - ошибка в статус-байте",
    "FISU Count",
    "Manual Cachagar Interrupt",
    "No ready D_SIS & B_CEC",
    "BF Bad internal frame",
    "OIL Overload Int Line",
};

constexpr char kModuleTabFormat[] = "M.%d";

}  // namespace kolt::texts

namespace kolt::texts {

constexpr char kMainDialogCaption[] = "KoltLinewise";
constexpr char kResetButton[] = "&Сброс";
constexpr char kStatusPlaceholder[] = "Static";

// Status line of the station link.
constexpr char kStatusConnecting[] = "Подключение...";
constexpr char kStatusLoggingIn[] = "Переход в двоичный режим...";
constexpr char kStatusSearching[] = "Поиск...";
constexpr char kStatusConnected[] = "Подключен";
constexpr char kStatusRejected[] = "Неправильный пароль. Закройте программу и запустите заново.";
constexpr char kWrongPassword[] = "Неправильный пароль";

}  // namespace kolt::texts

namespace kolt::texts {

// The access-manager client's failures (AccessFault); %s is the ORB's
// exception text or what stands in its place.
constexpr char kAccessConnectFailedFormat[] =
    "Не удалось соединиться с Custor'ом. Возможно был указан неправильный IP(Порт) или Custor "
    "не запущен.\n===============\n%s";
constexpr char kAccessDestroyFailedFormat[] = "Исключение при orb->destroy().\n===============\n%s";
// In place of the exception text when the object is no IActionController.
constexpr char kAccessNotAController[] =
    "объект IActionController не найден: сервер ответил, что это не IActionController";
constexpr char kAccessBadHost[] = "недопустимый адрес сервера";
constexpr char kAccessNoReference[] = "соединение с сервером уже закрыто";
// In place of the exception text for an exception of no CORBA kind.
constexpr char kAccessUnknownException[] = "unknown exception";

}  // namespace kolt::texts

namespace kolt::texts {

// The connection list dialog.
constexpr char kConnDlgCaption[] = "Настройки соединения";
constexpr char kCreateButton[] = "&Создать";
constexpr char kEditButton[] = "&Изменить";
constexpr char kDeleteButton[] = "&Удалить";
constexpr char kOkButton[] = "OK";
constexpr char kExitButton[] = "Выход";
constexpr char kColumnNumber[] = "№";
constexpr char kColumnOperator[] = "Оператор";
constexpr char kColumnComment[] = "Комментарий";
constexpr char kColumnType[] = "Тип";
constexpr char kTypeSecured[] = "Защищенное";
constexpr char kTypePlain[] = "Обычное";
constexpr char kRowNumberFormat[] = "%d";
constexpr char kChooseConnection[] = "Выберите соединение";
// The row tip: host and port.
constexpr char kDataTipFormat[] = "%s:%d";

// The connection editor.
constexpr char kEditConnCaption[] = "Параметры соединения";
constexpr char kOperatorLabel[] = "Оператор";
constexpr char kHostLabel[] = "IP-адрес";
constexpr char kPortLabel[] = "Порт";
constexpr char kCommentLabel[] = "Комментарий";
constexpr char kSecureCheck[] = "Защищенное соединение";
constexpr char kSaveButton[] = "Сохранить";
constexpr char kCancelButton[] = "Отменить";
constexpr char kPortFormat[] = "%d";
constexpr char kNoteSecured[] =
    "Этот режим используется, когда на станции установлен пароль, и связь осуществляется через "
    "менеджер допуска";
constexpr char kNotePlain[] = "Работа со станцией осуществляется напрямую через Pontix";
constexpr char kConnectionErrorCaption[] = "Ошибка соединения";
constexpr char kEnterOperator[] = "Введите имя оператора";
constexpr char kOperatorBadCharacters[] = "Имя оператора не должно содержать\nсимволов  / \\ - ";
constexpr char kEnterHost[] = "Введите IP-адрес";
constexpr char kEnterPort[] = "Введите порт";
constexpr char kPortRange[] = "Порт должен быть числом до 65536";
constexpr char kOperatorNotUnique[] = "Имя оператора должно быть уникально";
// Ours: a field whose text has no form in the profiles' code page; %s is the
// field's label.
constexpr char kFieldNotCp1251Format[] =
    "Поле \"%s\" содержит символы, которые нельзя сохранить в кодировке Windows-1251";

}  // namespace kolt::texts

namespace kolt::texts {

// Operator authorisation.
constexpr char kConnectionManagerCaption[] = "Менеджер соединений";
constexpr char kPasswordLengthFormat[] = "Пароль должен быть %d символов";
constexpr char kAccessDeniedCaption[] = "Отказ в доступе";
constexpr char kNoRights[] = "У вас нет прав на это действие";
constexpr char kCustorUnreachable[] =
    "Ошибка при обращению к Custor'у. Возможно был указан неправильный IP(Порт) или Custor не "
    "запущен";
constexpr char kCustorErrorFormat[] = "Ошибка №%d при обращении к Custor'у";

// Ours: a program built without an access-manager client.
constexpr char kNoAccessClient[] = "Защищенные соединения в этой сборке недоступны";
// Ours: a save of the connection list that the registry refused; %s: the
// lines of the profiles it does not hold as they were on screen.
constexpr char kProfilesNotSavedFormat[] =
    "Изменения в списке соединений не сохранены в реестре:\n%s"
    "Для изменения профилей нужны права администратора (или разрешение, данное пользователям "
    "при установке программы). Сообщите эти данные администратору.";
constexpr char kProfileNotSavedFormat[] = "%s: %s, порт %u, %s, \"%s\"";
constexpr char kProfileNotRemovedFormat[] = "%s: удален из списка, но остался в реестре";
// Ours: names in the registry, written by another program, that have no
// Windows-1251 form; %s: their lines.
constexpr char kRegistryNamesSkippedFormat[] =
    "Эти имена в реестре нельзя прочитать в кодировке Windows-1251, они пропущены:\n%s";

// The password dialog.
constexpr char kPasswordDlgCaption[] = "Введите пароль";
constexpr char kPasswordLabel[] = "Пароль";
constexpr char kEnterPassword[] = "Введите пароль";
// Ours: a password the profiles' code page cannot hold.
constexpr char kPasswordNotCp1251[] =
    "Пароль содержит символы, которые нельзя ввести в кодировке Windows-1251";

}  // namespace kolt::texts

namespace kolt::texts {

// The monitor window's start-up, menu 129 and the About box.
constexpr char kTitleFormat[] = "%s%s%s";
constexpr char kTitleProgram[] = "Kolt Linewise";
constexpr char kTitleSeparator[] = " - ";
constexpr char kStatusCheckingRights[] = " Идёт проверка разрешений...";
constexpr char kStatusAccessFailed[] = "Ошибка при обращению к Custor'у";
constexpr char kFileMenu[] = "&Файл";
constexpr char kExitCommand[] = "В&ыход";
constexpr char kHelpMenu[] = "&Справка";
constexpr char kAboutCommand[] = "&О программе...";
constexpr char kAboutCaption[] = "О программе";
constexpr char kAboutVersionFormat[] = "KoltLinewise Version %s";
// Ours: the About box's second line.
constexpr char kAboutSecondLine[] = "Контроль потоков E1 линейных модулей станции";

}  // namespace kolt::texts

namespace kolt::texts {

// Ours: the event journal, its window and the exports.
constexpr char kJournalCommand[] = "&Журнал событий...";
constexpr char kSnapshotCommand[] = "Сохранить &снимок...";
constexpr char kSnapshotAllCommand[] = "Сохранить снимок &всех модулей...";
constexpr char kJournalCaption[] = "Журнал событий";
constexpr char kSnapshotSaveCaption[] = "Сохранить снимок";
constexpr char kJournalSaveCaption[] = "Сохранить журнал";
constexpr char kCsvFilter[] = "Файлы CSV (*.csv)";
constexpr char kSaveFailed[] = "Не удалось записать файл %s. Прежний файл не изменён.";
constexpr char kExportSaved[] = "Сохранено в файл %s";
constexpr char kNothingToSave[] = "Нет данных модулей для снимка";
constexpr const char* kJournalColumns[] = {"Время",    "Станция",   "Модуль",
                                           "Поток",    "Счётчик",   "Событие",
                                           "Значение", "Изменение", "Длительность"};
constexpr char kSnapshotStation[] = "Станция";
constexpr char kSnapshotModules[] = "Модули";
constexpr char kSnapshotTaken[] = "Снимок сделан";
constexpr char kSnapshotModuleColumn[] = "Модуль";
constexpr char kSnapshotCounterColumn[] = "Счётчик";
constexpr char kCsvAlarmMark[] = " (авария)";
constexpr const char* kLineEventCaptions[] = {
    "Авария",
    "Авария снята",
    "Рост счётчика",
    "Счётчик уменьшился без сброса",
    "Модуль не отвечает",
    "Модуль снова отвечает",
    "Модуль обнаружен",
    "Подключен",
    "Связь потеряна",
    "Станция недоступна",
    "Неправильный пароль",
    "Сброс счётчиков",
    "Монитор запущен",
    "Монитор остановлен",
    "Часы переведены",
    "Журнал начат заново",
    "Авария принята",
    "Авария отложена",
    "Перезапуск станции",
};
// The journal's value of an acknowledgement or a shelf: who, and the note
// when there is one.
constexpr char kAlarmHandledNoteFormat[] = "%s: %s";
// ... of a station's restart: streams whose counters went down, of those reporting.
constexpr char kStationRestartedFormat[] = "счётчики уменьшились в %s из %s потоков";
// The journal's value of a monitor's start after a gap in watching.
constexpr char kMonitorGapFormat[] = "перерыв %s";
constexpr char kMonitorGapUnclosedFormat[] = "перерыв %s, прошлый сеанс прерван";
// ... of a jump of the clock and of a journal begun anew.
constexpr char kClockAheadFormat[] = "вперёд на %s";
constexpr char kClockBackFormat[] = "назад на %s";
constexpr char kJournalGoneValue[] = "прежний файл удалён или заменён";
constexpr char kJournalDamagedValue[] = "прежний файл повреждён и отложен рядом";
constexpr char kJournalFilterModule[] = "Модуль:";
constexpr char kJournalFilterStream[] = "Поток:";
constexpr char kJournalFilterAny[] = "все";
constexpr char kJournalAlarmsOnly[] = "Только аварии";
constexpr char kJournalFrom[] = "С:";
constexpr char kJournalTo[] = "по:";
constexpr char kJournalExport[] = "&Экспорт...";
constexpr char kJournalClose[] = "&Закрыть";
constexpr char kJournalShown[] = "Событий: %d";
constexpr char kJournalOk[] = "Журнал: %s";
constexpr char kJournalLocked[] =
    "Журнал недоступен: файл занят другой программой (%s). События этого сеанса хранятся в памяти.";
constexpr char kJournalNotOurs[] =
    "Журнал недоступен: файл %s не является журналом и не изменяется. События этого сеанса "
    "хранятся в памяти.";
constexpr char kJournalUnreadable[] =
    "Журнал недоступен: файл %s не открывается. События этого сеанса хранятся в памяти.";
constexpr char kJournalFull[] = "Журнал недоступен: нет места для файла %s. События ждут в памяти.";
// A new journal begun at the path in the run.
constexpr char kJournalGoneNote[] = "файл журнала %s удалён или заменён, начат новый журнал";
constexpr char kJournalDamagedNote[] =
    "файл журнала %s повреждён: он отложен под именем %s, начат новый журнал";
constexpr char kJournalDamagedBox[] =
    "Файл журнала %s повреждён. Он оставлен без изменений под именем %s, события записываются в "
    "новый журнал.";

}  // namespace kolt::texts

namespace kolt::texts {

// Ours: one window per operator and desktop.
constexpr char kInstanceUnanswered[] =
    "Окно \"%s\" уже открывается или открыто, но не отвечает. Закройте его и запустите программу "
    "заново.";
constexpr char kInstanceFolderUnsafe[] =
    "Программа не запущена: папка %s должна быть вашей папкой, а не ссылкой, и закрытой для "
    "других пользователей (права 0700).";

}  // namespace kolt::texts

namespace kolt::texts {

// Ours: the monitor window for all-day use.
constexpr char kReconnectCommand[] = "Подключиться &заново";
constexpr char kLegendCommand[] = "О&бозначения...";
constexpr char kLegendCaption[] = "Обозначения";
constexpr char kLegendGridTitle[] = "Таблица счётчиков";
constexpr char kLegendTabsTitle[] = "Вкладки модулей";
constexpr char kLegendFlagSet[] = "авария: флаг счётчика установлен";
constexpr char kLegendFlagClear[] = "нет аварии: флаг счётчика сброшен";
constexpr char kLegendNoData[] = "поток без данных";
constexpr char kLegendLastStream[] = "в последней строке: поток, приславший данные последним";
constexpr char kLegendSilentTab[] = "модуль без данных ни по одному потоку";
constexpr char kLegendLastModuleTab[] = "модуль, приславший данные последним";
constexpr char kLegendPlainTab[] = "модуль с данными";
constexpr char kLegendStale[] =
    "Пока связи нет, таблица и вкладки показаны серым: это данные последнего ответа станции.";
constexpr char kLegendSample[] = "123";
constexpr char kLegendClose[] = "&Закрыть";
// The status line while the link is down: the state, then the time of the
// station's last reply.
constexpr char kStatusStaleFormat[] = "%s — данные от %s";
// A note beside the state (and the time of the data), for a while.
constexpr char kStatusNoteFormat[] = "%s — %s";
constexpr char kStatusResetSentNote[] = "сброс счётчиков отправлен в %s";
constexpr char kStatusSavedNote[] = "сохранено в файл %s";
constexpr char kResetQuestion[] = "Сбросить счётчики всех модулей станции?";
// The journal window's kinds of events and the rows that wait above.
constexpr char kJournalKindAlarms[] = "Аварии";
constexpr char kJournalKindCounters[] = "Рост ошибок";
constexpr char kJournalKindLink[] = "Связь";
constexpr char kJournalKindModules[] = "Модули";
constexpr char kJournalNewRowsFormat[] = "Новых событий выше: %d";

}  // namespace kolt::texts

namespace kolt::texts {

// Ours: the station's alarms at a glance.
constexpr char kAlarmLineFormat[] = "&Аварии: %s";
constexpr char kAlarmLineNone[] = "Аварий нет";
constexpr char kAlarmStreamFormat[] = "M.%d/%d";
constexpr char kAlarmStreamSeparator[] = ", ";
constexpr char kAlarmLineTip[] = "Потоки в аварии: %s. Нажмите, чтобы перейти к следующему.";
constexpr char kSettingsMenu[] = "&Настройки";
constexpr char kAlarmSoundCommand[] = "&Звук при новой аварии";
// The watch's menu: acknowledging the standing alarms, of the grid's stream
// or all of them.
constexpr char kWatchMenu[] = "&Дежурство";
constexpr char kAcknowledgeCommand[] = "&Принять аварии потока";
constexpr char kAcknowledgeAllCommand[] = "Принять &все аварии";
constexpr char kAcknowledgeCaption[] = "Принять аварии";
constexpr char kAcknowledgeNoteLabel[] = "Примечание (можно оставить пустым):";
// How often attention repeats while unacknowledged alarms stand.
constexpr char kReminderMenu[] = "Напоминать о непринятых авариях";
constexpr char kReminderOff[] = "Не напоминать";
constexpr char kReminderEveryFormat[] = "Каждые %d мин";
constexpr char kStandingAlarmsCommand[] = "&Список аварий...";
// The standing-alarm list: its window, columns, rows and states.
constexpr char kStandingAlarmsCaption[] = "Текущие аварии";
constexpr const char* kStandingAlarmsColumns[] = {"Модуль",       "Поток",  "Авария",
                                                  "Состояние",    "С",      "Длится",
                                                  "Раз за смену", "Принял", "Примечание"};
constexpr char kShelveButton[] = "&Отложить";
constexpr char kShelveHoursFormat[] = "Отложить на %d ч";
constexpr char kShelveCaption[] = "Отложить аварию";
constexpr char kShelveReasonLabel[] = "Причина:";
constexpr char kLinkLostAlarm[] = "Нет связи со станцией";
constexpr char kModuleSilentAlarmFormat[] = "Модуль %s не отвечает";
constexpr char kFloodAlarmFormat[] = "Лавина аварий: %d новых";
// By AlarmState.
constexpr const char* kAlarmStates[] = {"не принята", "принята", "снята, не принята", "отложена"};
constexpr char kAlarmNotCurrent[] = " (нет данных)";
constexpr char kAlarmHandledFormat[] = "%s, %s";
constexpr char kAlarmShelvedUntilFormat[] = "%s, до %s";
// The title's beginning while the station does not answer after a login.
constexpr char kLinkLostTitlePrefix[] = "НЕТ СВЯЗИ — ";
// A module tab's mark while alarms that cleared stand unacknowledged.
constexpr char kUnseenAlarmMark[] = "!";
constexpr char kLegendAlarmMark[] = "модуль с потоками в аварии: красная полоса и их число";
constexpr char kLegendSeenAlarmMark[] = "все аварии модуля приняты: оранжевая полоса";
constexpr char kLegendLatchedAlarmMark[] = "аварии снялись, но не приняты: «!» до принятия";
// After a rejected login, beside the final text, while F5 can try again.
constexpr char kStatusRejectedHint[] = "F5 — подключиться заново.";
// The journal window's title: its caption, the operator, the station.
constexpr char kJournalTitleFormat[] = "%s: оператор %s, станция %s";
constexpr char kJournalTitleStationFormat[] = "%s: станция %s";
// Ours: the overview of the journal, a map of the streams by time.
constexpr char kOverviewCommand[] = "&Обзор...";
constexpr char kOverviewCaption[] = "Обзор";
constexpr char kOverviewModule[] = "Модуль:";
constexpr char kOverviewAllModules[] = "все";
constexpr char kOverviewSpan[] = "Период:";
// By the spans' hours: 1, 24, 168.
constexpr char kOverviewSpanHour[] = "последний час, по минутам";
constexpr char kOverviewSpanDay[] = "последние сутки, по 15 минут";
constexpr char kOverviewSpanWeek[] = "последние 7 суток, по часам";
// Any other length: its hours and the cells' minutes, or hours.
constexpr char kOverviewSpanHoursMinutes[] = "%d ч, по %d мин";
constexpr char kOverviewSpanHoursHourly[] = "%d ч, по часам";
constexpr char kOverviewRefresh[] = "&Обновить";
constexpr char kOverviewSave[] = "&Сохранить...";
constexpr char kOverviewClose[] = "&Закрыть";
constexpr char kOverviewSaveCaption[] = "Сохранить обзор";
constexpr char kOverviewFilter[] = "Рисунок PNG (*.png);;Документ PDF (*.pdf)";
constexpr char kOverviewClickHint[] =
    "Щелчок по клетке открывает журнал событий этого потока за её интервал.";
// The picture's title: the station, the span, its first and last instants.
constexpr char kOverviewTitleFormat[] = "%s — %s: с %s по %s";
constexpr char kOverviewAllStations[] = "все станции";
constexpr char kOverviewEmpty[] = "В журнале нет событий за этот период.";
constexpr char kOverviewPartialFormat[] =
    "Журнал недоступен: показаны только события этого сеанса, с %s.";
constexpr char kOverviewStreamFormat[] = "%s/%d";
// The legend, weakest first, as the cells are coloured.
constexpr const char* kOverviewLegend[] = {
    "без событий", "монитор не работал", "нет данных", "рост ошибок", "авария",
};
// A cell's tip, line by line.
constexpr char kOverviewTipStream[] = "%s, поток %d";
constexpr char kOverviewTipModule[] = "%s";
constexpr char kOverviewTipInterval[] = "%s — %s";
constexpr char kOverviewTipAlarms[] = "Аварии: %d, время аварии %s";
constexpr char kOverviewTipErrors[] = "Рост ошибок: +%lld";
constexpr char kOverviewTipCounter[] = "  %s: %s";
constexpr char kOverviewTipCounterAlarms[] = "аварий %d";
constexpr char kOverviewTipCounterGrowth[] = "рост +%lld";
constexpr char kOverviewTipCounterStood[] = "стояла %s";
constexpr char kOverviewTipNoData[] = "Нет данных: %s";
constexpr char kOverviewTipNotRunning[] = "Монитор не работал: %s";
constexpr char kOverviewTipQuiet[] = "Событий нет";
// An alarm acknowledged in the cell: the counter, the operator, the time.
constexpr char kOverviewTipAcknowledged[] = "Принята авария %s: %s, %s";

// Ours: the shift report, a PDF of the watch's alarms, its map and its errors.
constexpr char kReportTitle[] = "Отчёт за смену";
constexpr char kReportStation[] = "Станция: %s";
constexpr char kReportAllStations[] = "все станции журнала";
constexpr char kReportPeriod[] = "Период: с %s по %s (%s)";
constexpr char kReportOperators[] = "Операторы: %s";
constexpr char kReportNoOperators[] = "в журнале не названы";
constexpr char kReportSummary[] = "Итоги";
constexpr char kReportAlarmsRaised[] = "Аварий возникло: %d";
constexpr char kReportAlarmsFromBefore[] = "Стояли с начала смены: %d";
constexpr char kReportAlarmTime[] = "Общее время аварий: %s";
constexpr char kReportLinkOutages[] = "Потерь связи со станцией: %d, без связи %s";
constexpr char kReportStandingUnacknowledged[] = "На конец смены стоят неквитированными: %d";
constexpr char kReportAlarms[] = "Аварии";
constexpr char kReportNoAlarms[] = "Аварий за период не было.";
// The alarms' columns.
constexpr const char* kReportAlarmColumns[] = {
    "Поток", "Счётчик", "Начало", "Конец", "Длительность", "Квитировал", "Когда", "Примечание",
};
constexpr char kReportStillStanding[] = "стоит";
constexpr char kReportNotAcknowledged[] = "не квитирована";
constexpr char kReportShelved[] = "отложена";
constexpr char kReportMap[] = "Обзор за период";
constexpr char kReportGrowth[] = "Рост ошибок по четвертям часа";
constexpr char kReportNoGrowth[] = "Счётчики ошибок за период не росли.";
constexpr char kReportGrowthTotal[] = "%s: всего +%lld";
constexpr char kReportGrowthQuarter[] = "%s +%lld";
constexpr char kReportPage[] = "Стр. %d";
// The monitor's command and its dialog.
constexpr char kReportCommand[] = "Отчёт за с&мену...";
constexpr char kReportCaption[] = "Отчёт за смену";
constexpr char kReportFrom[] = "С:";
constexpr char kReportUntil[] = "По:";
constexpr char kReportSave[] = "&Сохранить...";
constexpr char kReportSaveCaption[] = "Сохранить отчёт за смену";
constexpr char kReportFilter[] = "Документ PDF (*.pdf)";
constexpr char kReportBadPeriod[] =
    "Конец периода должен быть позже его начала, но не более чем на %d ч.";
constexpr char kReportJournalUnread[] =
    "Журнал событий не удалось прочитать целиком: отчёт не сохранён.";

}  // namespace kolt::texts

namespace kolt::texts {

// The tip of a counter's cell in the grid: the row's caption, the stream,
// its whole value, and how much it grew since the program's first value.
constexpr char kCellTipFormat[] = "%s\nПоток %d: %s\nПрирост с запуска программы: %s";
// Between groups of three digits in a number the tips write out.
constexpr char kDigitGroupSeparator[] = "\u00a0";

}  // namespace kolt::texts
