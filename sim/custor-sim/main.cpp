// custor-sim: a stand-in for the access manager, serving IActionController
// under the object key "IActionController".
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "CustorConfig.h"
#include "IActionController.hh"
#include "access/AccessError.h"
#include "platform/Cp1251.h"
#include "platform/PrivateFile.h"
#include "platform/TextCodec.h"

// After the ORB's own header, which they need.
#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

namespace {

using custor::CustorConfig;

// Copies the sequence into a fixed buffer and reports through ok whether its length was exactly
// kSize. A digest comes back either way, so callers must test ok as well as the lookup result; a
// wrong length is then treated like an unknown operator.
kolt::PasswordDigest DigestOf(const IActionController::SeqBytes& seq, bool& ok) {
    ok = seq.length() == kolt::PasswordDigest::kSize;
    uint8_t bytes[kolt::PasswordDigest::kSize] = {};
    // Testing ok in the loop condition keeps a short sequence from being indexed past its end.
    for (CORBA::ULong i = 0; ok && i < kolt::PasswordDigest::kSize; ++i)
        bytes[i] = seq[i];
    return kolt::PasswordDigest::FromBytes(bytes);
}

// Servant whose answers come from looking the digest up in the parsed config. omniORB may run
// calls on several threads at once, so the config is only read here and the one member that
// changes is atomic.
class Controller : public POA_IActionController {
public:
    Controller(const CustorConfig& config, bool verbose, int denyFirst)
        : config(config), verbose(verbose), denyLeft(denyFirst) {}

    // A known operator gets ACCESS_OK or ACCESS_ERR_NO_RIGHTS depending on whether action is in
    // its rights; an unknown digest gets the configured refuseCode.
    CORBA::Long IsAllowed(const IActionController::SeqBytes& digest, CORBA::Octet action,
                          IActionController::strSmallStationData_out station) override {
        // A variable-length struct in an out parameter must be allocated by the servant and is
        // released on the caller's side. It is filled before the decision, so a refusal also
        // returns a complete struct, with zeros and an empty password.
        station = new IActionController::strSmallStationData;
        station->dwIP = 0;
        station->dwPort = 0;
        station->sPassword = CORBA::string_dup("");
        bool ok;
        const custor::Operator* op = config.FindByDigest(DigestOf(digest, ok));
        CORBA::Long result = config.refuseCode;
        if (ok && op)
            result = op->rights.count(action) ? kolt::ACCESS_OK : kolt::ACCESS_ERR_NO_RIGHTS;
        // The load stops the counter from running further down once it is spent; the old value
        // from fetch_sub decides when two threads pass the load together. With --deny-first 2, the
        // first two calls that would be allowed get ACCESS_ERR_NO_RIGHTS and the third goes
        // through. Calls already refused do not use it up.
        if (result == kolt::ACCESS_OK && denyLeft.load() > 0 && denyLeft.fetch_sub(1) > 0)
            result = kolt::ACCESS_ERR_NO_RIGHTS;
        if (result == 0) {
            station->dwIP = config.stationIp;
            station->dwPort = config.stationPort;
            station->sPassword = CORBA::string_dup(config.stationPassword.c_str());
        }
        Log("IsAllowed", op ? op->name.c_str() : "?", action, result);
        return result;
    }
    // Decides like IsAllowed but returns no station data, logs nothing and leaves denyLeft alone,
    // so --deny-first has no effect on it.
    CORBA::Long IsAllowedLight(const IActionController::SeqBytes& digest,
                               CORBA::Octet action) override {
        bool ok;
        const custor::Operator* op = config.FindByDigest(DigestOf(digest, ok));
        return ok && op ? (op->rights.count(action) ? kolt::ACCESS_OK : kolt::ACCESS_ERR_NO_RIGHTS)
                        : config.refuseCode;
    }
    CORBA::Long GetOperatorName(const IActionController::SeqBytes& digest,
                                CORBA::String_out name) override {
        bool ok;
        const custor::Operator* op = config.FindByDigest(DigestOf(digest, ok));
        // A CORBA string must not be null, so a refusal carries an empty one. The out parameter
        // takes ownership of the duplicate.
        name = CORBA::string_dup(ok && op ? op->name.c_str() : "");
        return ok && op ? 0 : config.refuseCode;
    }
    // Name and digest must match the same operator. Rights are not consulted, and flag goes only
    // to the log.
    CORBA::Long CheckOperator(const IActionController::SeqBytes& digest, const char* name,
                              CORBA::Octet flag) override {
        bool ok;
        const custor::Operator* op = config.Find(name, DigestOf(digest, ok));
        const CORBA::Long result = ok && op ? 0 : config.refuseCode;
        Log("CheckOperator", name, flag, result);
        return result;
    }

private:
    // who can be text a client sent, so control characters are escaped before they reach the
    // terminal.
    void Log(const char* call, const char* who, int arg, int result) {
        if (verbose)
            std::fprintf(stderr, "custor-sim: %s(%s, %d) -> %d\n", call,
                         kolt::TextCodec::EscapeControls(who).c_str(), arg, result);
    }
    // Held by reference: the object must outlive the servant. main declares it outside the try
    // block that holds the ORB.
    const CustorConfig& config;
    bool verbose;
    std::atomic<int> denyLeft;  // rights refused to the first calls that have them
};

// The port of the reference's IIOP profile: the one omniORB listens on, also
// when --listen asked for port 0.
unsigned ListeningPort(CORBA::Object_ptr reference) {
    unsigned port = 0;
    omniIOR* ior = reference->_PR_getobj()->_getIOR();
    const IOP::TaggedProfileList& profiles = ior->iopProfiles();
    // Stops at the first IIOP profile that yields a nonzero port; with none, the result stays 0.
    for (CORBA::ULong i = 0; i < profiles.length() && port == 0; ++i) {
        if (profiles[i].tag == IOP::TAG_INTERNET_IOP) {
            IIOP::ProfileBody body;
            IIOP::unmarshalProfile(profiles[i], body);
            port = body.address.port;
        }
    }
    // _getIOR hands out a counted reference, which has to be given back.
    ior->release();
    return port;
}

constexpr size_t kConfigMaxBytes = 1 << 20;

// Never returns, so the checks in main need no else branch after calling it. The exit status 2 is
// also what main returns for a config that does not parse.
[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr,
                 "custor-sim: %s\n"
                 "usage: custor-sim --config FILE [--listen 127.0.0.1:PORT] [--duration SECONDS] "
                 "[--deny-first N] [--verbose]\n",
                 why);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string configPath, listen = "127.0.0.1:2809";
    int duration = 0;
    int denyFirst = 0;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last matches none of the branches below: a lone
        // --config ends as "unexpected argument".
        const bool hasValue = i + 1 < argc;
        if (a == "--config" && hasValue) {
            configPath = argv[++i];
        } else if (a == "--listen" && hasValue) {
            listen = argv[++i];
        } else if (a == "--duration" && hasValue) {
            if (!kolt::TextCodec::ParseNumber(argv[++i], 1, 1 << 20, duration))
                Usage("--duration needs a positive number of seconds");
        } else if (a == "--deny-first" && hasValue) {
            if (!kolt::TextCodec::ParseNumber(argv[++i], 0, 1 << 20, denyFirst))
                Usage("--deny-first needs a number of calls");
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            Usage(("unexpected argument '" + a + "'").c_str());
        }
    }
    if (configPath.empty())
        Usage("--config FILE is required");
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0 ||
        listen.find_first_not_of("0123456789", colon + 1) != std::string::npos ||
        colon + 1 == listen.size()) {
        Usage("--listen needs ADDR:PORT");
    }
    // A few lines: a device, a pipe or a huge file is refused unread.
    std::string text;
    if (!kolt::ReadWholeFile(configPath, kConfigMaxBytes, text))
        Usage(("cannot read " + configPath).c_str());
    CustorConfig config;
    std::string error;
    if (!CustorConfig::Parse(text, config, error, kolt::Utf8ToCp1251)) {
        std::fprintf(stderr, "custor-sim: %s: %s\n", configPath.c_str(),
                     kolt::TextCodec::EscapeControls(error).c_str());
        return 2;
    }
    try {
        const std::string endpoint = "giop:tcp:" + listen;
        // The ORB takes its settings from this list, ended by the null pair, and receives none of
        // the program's arguments.
        const char* options[][2] = {{"endPoint", endpoint.c_str()}, {nullptr, nullptr}};
        int orbArgc = 0;
        CORBA::ORB_var orb = CORBA::ORB_init(orbArgc, nullptr, "omniORB4", options);
        // In this omniORB POA the object id is the whole object key, so clients can address the
        // servant by its plain name without a stringified reference.
        CORBA::Object_var object = orb->resolve_initial_references("omniINSPOA");
        PortableServer::POA_var poa = PortableServer::POA::_narrow(object);
        PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId("IActionController");
        Controller* servant = new Controller(config, verbose, denyFirst);
        poa->activate_object_with_id(id, servant);
        // Activation took its own reference. Dropping the creator's leaves the POA as owner, which
        // releases the servant when it is deactivated.
        servant->_remove_ref();
        // A POA manager starts out holding requests; until this call none would reach the servant.
        poa->the_POAManager()->activate();
        CORBA::Object_var reference = poa->id_to_reference(id);
        std::fprintf(stderr, "custor-sim: listening on %s:%u\n", listen.substr(0, colon).c_str(),
                     ListeningPort(reference));
        std::thread stopper;
        if (duration > 0) {
            stopper = std::thread([&orb, duration] {
                std::this_thread::sleep_for(std::chrono::seconds(duration));
                // false means do not wait for completion; the call just makes run() in the main
                // thread return.
                orb->shutdown(false);
            });
        }
        orb->run();
        // The thread uses orb by reference, so it must end before the ORB is destroyed. With no
        // --duration it was never started and is not joinable.
        if (stopper.joinable())
            stopper.join();
        orb->destroy();
    } catch (const CORBA::Exception& ex) {
        std::fprintf(stderr, "custor-sim: CORBA exception %s\n", ex._name());
        return 1;
    }
    return 0;
}
