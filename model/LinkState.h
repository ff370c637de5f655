#pragma once

namespace kolt {

// Where the station link stands.
enum class LinkState { Idle, Connecting, LoggingIn, Connected, Searching, Rejected };

// Why the link came to its state; None where the state says it all.
enum class LinkReason {
    None,
    ConnectFailed,      // Searching: the attempt did not reach the station
    ConnectNotStarted,  // Searching: no attempt could start (no socket, an unknown host)
    ConnectionLost,     // Searching: the connection closed
    PasswordRejected,   // Rejected: the station refused the password; nothing is retried
};

// What a station conversation reports of its link; each user words it.
struct LinkStatus {
    LinkState state = LinkState::Idle;
    LinkReason reason = LinkReason::None;
    bool operator==(const LinkStatus&) const = default;
};

}  // namespace kolt
