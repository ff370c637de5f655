#pragma once

#include "model/LinkState.h"

namespace kolt {

class CModuleStatus;
class StationReply;

// What a station conversation reports to its user. Every call comes from
// within the conversation's own handling, on its thread.
class IConversationObserver {
public:
    virtual ~IConversationObserver() = default;
    // The link's state changed, or was set again.
    virtual void OnLinkState(LinkStatus status) = 0;
    // The station refused the password; the state follows.
    virtual void OnWrongPassword() {}
    // A module answered a poll for the first time.
    virtual void OnModuleAnnounced(CModuleStatus& module) = 0;
    // A stream-status reply was folded into its module; lastReportedMoved:
    // the module is now the last reported one and was not before.
    virtual void OnModuleData(const CModuleStatus& module, const StationReply& reply,
                              bool lastReportedMoved) = 0;
    // A module missed its seventh poll and was marked as without data.
    virtual void OnModuleSilent(const CModuleStatus& /*module*/) {}
    // A poll went out, after any module it aged was marked.
    virtual void OnPoll() {}
    // The counter reset was sent.
    virtual void OnReset() {}
};

}  // namespace kolt
