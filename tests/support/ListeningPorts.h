#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kolt::test {

// A socket bound to a local address, as the kernel's tables show it.
struct SocketEntry {
    std::string address;  // as the table writes it: 8 (IPv4) or 32 (IPv6) hex digits
    uint16_t port = 0;
    unsigned long inode = 0;
};

// The kernel's socket states in those tables.
inline constexpr char kTcpListen[] = "0A";
inline constexpr char kUdpBound[] = "07";

// The entries in a state of a /proc/net/{tcp,tcp6,udp,udp6} text; lines that
// do not read are left out.
inline std::vector<SocketEntry> ParseSocketTable(const std::string& text,
                                                 const std::string& wanted = kTcpListen) {
    std::vector<SocketEntry> out;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        const size_t colon = local.find(':');
        if (state != wanted || colon == std::string::npos)
            continue;
        try {
            const unsigned long port = std::stoul(local.substr(colon + 1), nullptr, 16);
            const unsigned long node = std::stoul(inode);
            if (port == 0 || port > 65535 || node == 0)
                continue;
            out.push_back({local.substr(0, colon), static_cast<uint16_t>(port), node});
        } catch (...) {
            continue;
        }
    }
    return out;
}

// The socket inodes a process holds open ("socket:[N]" links in /proc/PID/fd).
inline std::set<unsigned long> SocketInodes(pid_t pid) {
    namespace fs = std::filesystem;
    std::set<unsigned long> out;
    std::error_code ec;
    const std::string prefix = "socket:[";
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        const std::string target = fs::read_symlink(entry.path(), linkError).string();
        if (linkError || target.rfind(prefix, 0) != 0 || target.back() != ']')
            continue;
        try {
            out.insert(std::stoul(target.substr(prefix.size())));
        } catch (...) {
        }
    }
    return out;
}

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The TCP ports a process listens on (protocol "udp": the UDP ports it has
// bound), IPv4 and IPv6, in the tables' order: what it bound, port 0
// included, without a race, since each socket is looked up by the process's
// own descriptors.
inline std::vector<SocketEntry> ListeningPorts(pid_t pid, const std::string& protocol = "tcp") {
    const std::set<unsigned long> inodes = SocketInodes(pid);
    const std::string state = protocol == "tcp" ? kTcpListen : kUdpBound;
    std::vector<SocketEntry> out;
    for (const std::string& table : {"/proc/net/" + protocol, "/proc/net/" + protocol + "6"}) {
        for (const SocketEntry& l : ParseSocketTable(ReadWhole(table), state)) {
            if (inodes.count(l.inode))
                out.push_back(l);
        }
    }
    return out;
}

// Whether a table address is a loopback one: 127.0.0.0/8 or ::1.
inline bool IsLoopback(const std::string& address) {
    if (address.size() == 8)
        return address.substr(6, 2) == "7F";  // little-endian: the first byte last
    return address == "00000000000000000000000001000000";
}

}  // namespace kolt::test
