/*
 * Keeps one ORB for the process and counts its users. Acquire starts the ORB when none runs,
 * passing those default options that neither the environment nor the configuration file sets, and
 * Release destroys it with the last share. Each successful Acquire needs one Release.
 */
#include "access/SharedOrb.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

namespace kolt {

namespace {

constexpr char kConfigFileEnv[] = "OMNIORB_CONFIG";
constexpr char kDefaultConfigFile[] = "/etc/omniORB.cfg";
constexpr char kEnvPrefix[] = "ORB";

// Guards orb and shares, which must change together.
std::mutex mutex;
CORBA::ORB_ptr orb = CORBA::ORB::_nil();
int shares = 0;

// True when a line of the configuration file sets the parameter:
// "name = value", blanks around the '=' optional, '#' starting a comment.
bool ConfigSets(const std::string& configText, const std::string& name) {
    std::istringstream in(configText);
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first))
            continue;
        // Both spellings give the same key: "traceLevel=5" is cut at the '=', and in "traceLevel =
        // 5" the first word is already the name.
        const std::string key = first.substr(0, first.find('='));
        if (key == name)
            return true;
    }
    return false;
}

std::string ConfigFileText() {
    const char* path = std::getenv(kConfigFileEnv);
    // An empty variable counts as unset, and a file that cannot be opened reads as empty text,
    // which sets nothing.
    std::ifstream file(path && *path ? path : kDefaultConfigFile);
    return file ? std::string(std::istreambuf_iterator<char>(file), {}) : std::string();
}

}  // namespace

SharedOrb::Options SharedOrb::DefaultOptions(const std::function<const char*(const char*)>& getenv,
                                             const std::string& configText) {
    const std::pair<const char*, unsigned> defaults[] = {
        {"clientConnectTimeOutPeriod", kConnectTimeOutMs},
        {"clientCallTimeOutPeriod", kCallTimeOutMs},
        {"traceLevel", kTraceLevel},
    };
    Options options;
    for (const auto& [name, value] : defaults) {
        // The variable's name is the prefix plus the option's, for example ORBtraceLevel.
        const char* set = getenv((std::string(kEnvPrefix) + name).c_str());
        if ((set == nullptr || *set == '\0') && !ConfigSets(configText, name))
            options.emplace_back(name, std::to_string(value));
    }
    return options;
}

CORBA::ORB_ptr SharedOrb::Acquire(const char* orbId) {
    std::lock_guard<std::mutex> lock(mutex);
    if (CORBA::is_nil(orb)) {
        const Options options =
            DefaultOptions([](const char* name) { return std::getenv(name); }, ConfigFileText());
        // The extra row is the null pair that ends the list. The rows point into the strings of
        // options, which must therefore outlive ORB_init.
        std::unique_ptr<const char*[][2]> table(new const char*[options.size() + 1][2]);
        size_t row = 0;
        for (const auto& [name, value] : options) {
            table[row][0] = name.c_str();
            table[row][1] = value.c_str();
            ++row;
        }
        table[row][0] = table[row][1] = nullptr;
        int argc = 0;
        // If this throws, orb stays nil and no share is counted, so the next Acquire starts
        // afresh.
        orb = CORBA::ORB_init(argc, nullptr, orbId, table.get());
    }
    ++shares;
    // The caller gets a reference of its own to release; the static one stays until the last share
    // ends.
    return CORBA::ORB::_duplicate(orb);
}

void SharedOrb::Release() {
    std::lock_guard<std::mutex> lock(mutex);
    if (shares == 0)
        return;
    if (shares == 1) {
        orb->destroy();  // throws: the share stays
        CORBA::release(orb);
        orb = CORBA::ORB::_nil();
    }
    --shares;
}

int SharedOrb::Shares() {
    std::lock_guard<std::mutex> lock(mutex);
    return shares;
}

}  // namespace kolt
