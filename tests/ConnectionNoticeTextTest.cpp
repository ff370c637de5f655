// The monitor's words for what the authorisation and the access client
// report: the boxes' texts and captions, byte for byte.
#include <gtest/gtest.h>

#include "connections/ConnectionNoticeText.h"
#include "support/Profiles.h"

namespace kolt::test {
namespace {

// Checks that connection faults and notices come out as exact Russian texts and box captions. One
// table gives faults to AccessFaultText and then again, wrapped in a notice, to
// ConnectionNoticeText; the other gives notices to ConnectionNoticeText alone. The texts of
// connect and destroy faults open with a fixed sentence and a rule of equals signs, and the
// particular reason follows the rule. Names taken from stored profiles also change their encoding
// on the way.
const std::string kConnectFailed =
    "Не удалось соединиться с Custor'ом. Возможно был указан неправильный IP(Порт) или Custor не "
    "запущен.\n===============\n";
const std::string kDestroyFailed = "Исключение при orb->destroy().\n===============\n";

TEST(ConnectionNoticeText, EachFaultOfTheAccessClientInTheMonitorsWords) {
    using K = AccessFault::Kind;
    // An empty exception falls back on the kind: "unknown exception" for Unreachable and
    // DestroyFailed, a Russian phrase for BadHost, NotAController and Closed.
    const struct {
        K kind;
        const char* exception;
        std::string text;
    } cases[] = {
        {K::Unreachable, "TRANSIENT (TRANSIENT_ConnectFailed)",
         kConnectFailed + "TRANSIENT (TRANSIENT_ConnectFailed)"},
        {K::Unreachable, "", kConnectFailed + "unknown exception"},
        {K::BadHost, "", kConnectFailed + "недопустимый адрес сервера"},
        {K::NotAController, "",
         kConnectFailed +
             "объект IActionController не найден: сервер ответил, что это не IActionController"},
        {K::Closed, "", kConnectFailed + "соединение с сервером уже закрыто"},
        {K::DestroyFailed, "BAD_INV_ORDER", kDestroyFailed + "BAD_INV_ORDER"},
        {K::DestroyFailed, "", kDestroyFailed + "unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const AccessFault fault{c.kind, c.exception};
        EXPECT_EQ(AccessFaultText(fault), c.text);
        // Wrapping the fault in a notice must leave its text as it is and only add the caption.
        EXPECT_EQ(ConnectionNoticeText(notice::AccessManagerFailed{fault}),
                  (NoticeWords{c.text, "Менеджер соединений"}));
    }
}

TEST(ConnectionNoticeText, TheAuthorisationsBoxes) {
    const std::string manager = "Менеджер соединений";
    const std::string denied = "Отказ в доступе";
    // The store's fields are CP1251, the box's text UTF-8.
    const ConnectionProfile kept = Profile("\xC4\xE5\xE6", "10.0.0.5", 2809, 1, "\xEA");
    // Codes 28 and 35 have sentences of their own, while 7 is printed as a number. The 7 of a
    // refused password does not show at all. ProfilesNotSaved takes two lists, the profiles not
    // stored and the names whose removal failed. In NamesSkipped the key is CP1251 but the skipped
    // name is already UTF-8, so K and C4 become KД while 日本 passes through.
    const struct {
        const char* name;
        ConnectionNotice notice;
        NoticeWords words;
    } cases[] = {
        {"PasswordLength", notice::PasswordLength{8}, {"Пароль должен быть 8 символов", manager}},
        {"RefusedWhateverTheCode", notice::PasswordRefused{7}, {"Неправильный пароль", manager}},
        {"NoAccessClient",
         notice::NoAccessClient{},
         {"Защищенные соединения в этой сборке недоступны", manager}},
        {"NoRights", notice::StationAccessRefused{28}, {"У вас нет прав на это действие", denied}},
        {"Unreachable",
         notice::StationAccessRefused{35},
         {"Ошибка при обращению к Custor'у. Возможно был указан неправильный IP(Порт) или Custor "
          "не запущен",
          denied}},
        {"TheServersCode",
         notice::StationAccessRefused{7},
         {"Ошибка №7 при обращении к Custor'у", denied}},
        {"ProfilesNotSaved",
         notice::ProfilesNotSaved{{{kept}, {"\xC0"}}},
         {"Изменения в списке соединений не сохранены в реестре:\n"
          "Деж: 10.0.0.5, порт 2809, Защищенное, \"к\"\n"
          "А: удален из списка, но остался в реестре\n"
          "Для изменения профилей нужны права администратора (или разрешение, данное "
          "пользователям при установке программы). Сообщите эти данные администратору.",
          manager}},
        {"NamesSkipped",
         notice::NamesSkipped{{{RegistrySkip::Kind::Subkey, "K\xC4", "日本"},
                               {RegistrySkip::Kind::ValueName, "K", "名"}}},
         {"Эти имена в реестре нельзя прочитать в кодировке Windows-1251, они пропущены:\n"
          "KД\\日本\nK \"名\"",
          manager}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionNoticeText(c.notice), c.words);
    }
}

}  // namespace
}  // namespace kolt::test
