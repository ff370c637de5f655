#pragma once

namespace kolt {

// Where the station link stands, as the status line names it.
enum class LinkState { Idle, Connecting, LoggingIn, Connected, Searching, Rejected };

}  // namespace kolt
