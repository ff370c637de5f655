/*
 * Turns the code and fault of a failed access check into one line of text. The client's own codes
 * are matched first, with ACCESS_ERR_CONNECT explained further by the fault's kind; what remains
 * is treated as a refusal by the server, worded by how far the check had come.
 */
#include "AccessOutcomeText.h"

#include "access/AccessError.h"

namespace kolt::admin {

namespace {

std::string Code(int code) {
    return " (code " + std::to_string(code) + ")";
}

std::string ExceptionOf(const AccessFault& fault) {
    return fault.exception.empty() ? "an exception of no CORBA kind" : fault.exception;
}

std::string FaultText(const AccessOutcome& o) {
    // Ends in a colon and a blank for the reason to follow, as in "... at gate:900 (code 35): ".
    const std::string at = "access manager unreachable at " + o.host + ":" +
                           std::to_string(o.port) + Code(o.code) + ": ";
    switch (o.fault.kind) {
        case AccessFault::Kind::BadHost:
            return "access manager host refused: it is not a plain name or address" + Code(o.code);
        case AccessFault::Kind::NotAController:
            return at + "the object there is no IActionController";
        case AccessFault::Kind::Closed:
            return "the connection to the access manager was already closed" + Code(o.code);
        case AccessFault::Kind::DestroyFailed:
            return "the access manager's ORB did not end" + Code(o.code) + ": " +
                   ExceptionOf(o.fault);
        // Both kinds leave the switch for the general wording below, where an empty exception text
        // is put into words.
        case AccessFault::Kind::None:
        case AccessFault::Kind::Unreachable:
            break;
    }
    return at + ExceptionOf(o.fault);
}

}  // namespace

std::string AccessOutcomeText(const AccessOutcome& o) {
    const std::string action = std::to_string(o.action);
    switch (o.code) {
        case ACCESS_ERR_CONNECT:
            return FaultText(o);
        case ACCESS_ERR_NOT_VERIFIED:
            return "the operator was not verified before asking for action " + action +
                   Code(o.code);
        case ACCESS_ERR_ALREADY_OPEN:
            return "the access-manager client was already connected" + Code(o.code);
        default:
            break;
    }
    // Must come before the test for ACCESS_ERR_NO_RIGHTS: until the operator has passed, even code
    // 28 is reported as a refusal of the operator, not of the action.
    if (!o.operatorVerified)
        return "access manager refused the operator or the password" + Code(o.code);
    if (o.code == ACCESS_ERR_NO_RIGHTS)
        return "access manager refused: the operator has no right for action " + action +
               Code(o.code);
    return "access manager refused action " + action + Code(o.code);
}

}  // namespace kolt::admin
