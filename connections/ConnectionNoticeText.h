#pragma once

#include <string>

#include "access/AccessFault.h"
#include "connections/ConnectionNotice.h"

namespace kolt {

// A box's words (UTF-8).
struct NoticeWords {
    std::string text;
    std::string caption;
    bool operator==(const NoticeWords&) const = default;
};

// The monitor's words for what the authorisation tells the user.
NoticeWords ConnectionNoticeText(const ConnectionNotice& notice);

// The monitor's words for a failure of the access-manager client's side.
std::string AccessFaultText(const AccessFault& fault);

}  // namespace kolt
