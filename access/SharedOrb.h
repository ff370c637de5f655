#pragma once

#include <omniORB4/CORBA.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kolt {

// The process's one ORB, shared by every access client: omniORB's ORB_init
// hands out the same ORB each time, so one client's destroy would end
// another's. The first Acquire starts it, the Release of the last share
// destroys it. Safe to use from several threads.
class SharedOrb {
public:
    // Defaults of ours, used where the engineer's omniORB configuration
    // (ORB... environment variables, the OMNIORB_CONFIG file) sets nothing.
    static constexpr unsigned kConnectTimeOutMs = 5000;
    static constexpr unsigned kCallTimeOutMs = 20000;
    static constexpr unsigned kTraceLevel = 0;

    // A new reference to the ORB, started with orbId when none runs.
    // Throws the CORBA exceptions of ORB_init.
    static CORBA::ORB_ptr Acquire(const char* orbId);
    // Ends one share; the last destroys the ORB. Throws the CORBA exceptions
    // of destroy, and the share is then kept.
    static void Release();
    static int Shares();

    // The ORB_init options for our defaults that the environment (getenv)
    // and the configuration file's text leave unset.
    using Options = std::vector<std::pair<std::string, std::string>>;
    static Options DefaultOptions(const std::function<const char*(const char*)>& getenv,
                                  const std::string& configText);
};

}  // namespace kolt
