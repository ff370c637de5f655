/*
 * Turns authorisation notices and access faults into the UTF-8 words of a message box.
 * ConnectionNoticeText picks a branch by the type held in the variant and fills in the text and
 * caption, with helpers that build the line lists for skipped names and unsaved profiles.
 * AccessFaultText can also be called on its own and gives no caption.
 */
#include "connections/ConnectionNoticeText.h"

#include "access/AccessError.h"
#include "platform/Cp1251.h"
#include "platform/TextCodec.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

// One callable made of several lambdas: the using-declaration brings the operator() of each base
// into one overload set, so std::visit picks by argument type. An alternative that no lambda
// accepts fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the template arguments be deduced from the lambdas, whose types cannot be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// One line per profile the store does not hold as the list has it: what was
// on screen, for the engineer to give to whoever may change the profiles.
std::string UnsavedLines(const UnsavedProfiles& unsaved) {
    std::string lines;
    for (const auto& p : unsaved.notSaved) {
        // The converted temporaries live until the whole expression ends, so their c_str()
        // pointers stay valid during Format.
        lines +=
            TextCodec::Format(texts::kProfileNotSavedFormat, Cp1251ToUtf8(p.operatorName).c_str(),
                              Cp1251ToUtf8(p.host).c_str(), p.port,
                              p.secureMode != 0 ? texts::kTypeSecured : texts::kTypePlain,
                              Cp1251ToUtf8(p.comment).c_str()) +
            "\n";
    }
    for (const auto& name : unsaved.notRemoved)
        lines +=
            TextCodec::Format(texts::kProfileNotRemovedFormat, Cp1251ToUtf8(name).c_str()) + "\n";
    return lines;
}

// One entry per line, with no newline after the last: under key K, a subkey Old gives K\Old and a
// value Old gives K "Old".
std::string SkippedLines(const std::vector<RegistrySkip>& skipped) {
    std::string lines;
    for (const auto& s : skipped) {
        if (!lines.empty())
            lines += '\n';
        // Only the key is converted; the names are those without a CP1251 form and are appended as
        // they stand.
        lines += Cp1251ToUtf8(s.key);
        if (s.kind == RegistrySkip::Kind::Subkey) {
            lines += '\\';
            lines += s.name;
        } else {
            lines += " \"";
            lines += s.name;
            lines += '"';
        }
    }
    return lines;
}

std::string StationAccessText(int code) {
    switch (code) {
        case ACCESS_ERR_NO_RIGHTS:
            return texts::kNoRights;
        case ACCESS_ERR_CONNECT:
            return texts::kCustorUnreachable;
        default:
            return TextCodec::Format(texts::kCustorErrorFormat, code);
    }
}

}  // namespace

std::string AccessFaultText(const AccessFault& fault) {
    // Both pointers borrow from fault or the resource texts, so they are good only for this call.
    const char* exception =
        fault.exception.empty() ? texts::kAccessUnknownException : fault.exception.c_str();
    const char* cause = exception;
    switch (fault.kind) {
        case AccessFault::Kind::DestroyFailed:
            return TextCodec::Format(texts::kAccessDestroyFailedFormat, exception);
        case AccessFault::Kind::BadHost:
            cause = texts::kAccessBadHost;
            break;
        case AccessFault::Kind::NotAController:
            cause = texts::kAccessNotAController;
            break;
        case AccessFault::Kind::Closed:
            cause = texts::kAccessNoReference;
            break;
        // These kinds keep the exception text as the cause, or kAccessUnknownException when it is
        // empty.
        case AccessFault::Kind::None:
        case AccessFault::Kind::Unreachable:
            break;
    }
    return TextCodec::Format(texts::kAccessConnectFailedFormat, cause);
}

NoticeWords ConnectionNoticeText(const ConnectionNotice& notice) {
    const std::string manager = texts::kConnectionManagerCaption;
    // Each lambda names its return type, since a braced list gives nothing to deduce and
    // std::visit needs the same type from all.
    return std::visit(
        Overloaded{
            [&](const notice::NamesSkipped& n) -> NoticeWords {
                return {TextCodec::Format(texts::kRegistryNamesSkippedFormat,
                                          SkippedLines(n.skipped).c_str()),
                        manager};
            },
            [&](const notice::ProfilesNotSaved& n) -> NoticeWords {
                return {TextCodec::Format(texts::kProfilesNotSavedFormat,
                                          UnsavedLines(n.unsaved).c_str()),
                        manager};
            },
            [&](const notice::PasswordLength& n) -> NoticeWords {
                return {TextCodec::Format(texts::kPasswordLengthFormat, n.required), manager};
            },
            [&](const notice::NoAccessClient&) -> NoticeWords {
                return {texts::kNoAccessClient, manager};
            },
            [&](const notice::AccessManagerFailed& n) -> NoticeWords {
                return {AccessFaultText(n.fault), manager};
            },
            [&](const notice::PasswordRefused&) -> NoticeWords {
                // The refusal's code is not part of the words.
                return {texts::kWrongPassword, manager};
            },
            [&](const notice::StationAccessRefused& n) -> NoticeWords {
                return {StationAccessText(n.code), texts::kAccessDeniedCaption};
            },
        },
        notice);
}

}  // namespace kolt
