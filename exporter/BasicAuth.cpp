/*
 * Decides whether an Authorization header carries a known user's password, and remembers recent
 * verdicts. Verify parses the header, digests it with the salt and looks the digest up in a map
 * guarded by the lock. On a miss it stores a pending entry, frees the lock for the bcrypt, then
 * records the verdict and wakes the waiters. Requests bringing the same header meanwhile wait on
 * that entry instead of starting a second check.
 */
#include "BasicAuth.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "WebConfig.h"
#include "platform/TextCodec.h"

namespace kolt {

namespace {

constexpr std::string_view kScheme = "basic";
constexpr size_t kSaltBytes = 16;
// Salt and hash of the dummy: any well-formed 53 characters.
constexpr char kDummyTail[] = "abcdefghijklmnopqrstuuABCDEFGHIJKLMNOPQRSTUVWXYZ01234";

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

BasicAuth::BasicAuth(std::map<std::string, std::string> users, Check check, Clock clock)
    : users(std::move(users)),
      check(check ? std::move(check) : Check(&WebConfig::CheckPassword)),
      clock(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)) {
    int cost = WebConfig::kMinBcryptCost;
    // The parameter of the same name has been moved from, so the member is read through this->.
    for (const auto& [name, hash] : this->users)
        cost = std::max(cost, WebConfig::BcryptCost(hash));
    dummy = "$2b$" + std::to_string(cost) + "$" + kDummyTail;
    std::random_device random;
    for (size_t i = 0; i < kSaltBytes; ++i)
        salt += static_cast<char>(random());
}

bool BasicAuth::Credentials(std::string_view header, std::string& user, std::string& password) {
    // The length test comes first: it makes the index of the character after the scheme valid.
    if (header.size() <= kScheme.size() || !Blank(header[kScheme.size()]))
        return false;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i])
            return false;
    }
    std::string_view token = header.substr(kScheme.size());
    while (!token.empty() && Blank(token.front()))
        token.remove_prefix(1);
    while (!token.empty() && Blank(token.back()))
        token.remove_suffix(1);
    std::string pair;
    if (!TextCodec::FromBase64(std::string(token), pair) || pair.find('\0') != std::string::npos)
        return false;
    // The first colon splits the pair, so a password may hold more: "ann:a:b" gives user "ann" and
    // password "a:b".
    const size_t colon = pair.find(':');
    if (colon == std::string::npos)
        return false;
    user = pair.substr(0, colon);
    password = pair.substr(colon + 1);
    return true;
}

// SHA-256 yields 32 bytes, which fill the Key exactly.
BasicAuth::Key BasicAuth::KeyOf(std::string_view header) const {
    Key key{};
    const std::string text = salt + std::string(header);
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), key.data(), &size, EVP_sha256(), nullptr);
    return key;
}

bool BasicAuth::Bcrypt(const std::string& user, const std::string& password) const {
    const auto known = users.find(user);
    // An unknown user's password is checked all the same: its answer takes
    // as long as a wrong password's.
    const bool ok = check(known != users.end() ? known->second : dummy, password);
    return ok && known != users.end();
}

// Called with the lock held. Pending entries stay, because the thread running their bcrypt will
// write its verdict there and others may be waiting on it. Each pass stops as soon as the map is
// below its limit.
void BasicAuth::MakeRoom(std::chrono::steady_clock::time_point now) {
    const auto erase = [&](auto drop) {
        for (auto it = remembered.begin();
             remembered.size() >= kRememberedMax && it != remembered.end();)
            it = !it->second.pending && drop(it->second) ? remembered.erase(it) : std::next(it);
    };
    erase([&](const Remembered& r) { return r.until <= now; });
    erase([](const Remembered& r) { return !r.allowed; });
    while (remembered.size() >= kRememberedMax) {
        auto oldest = remembered.end();
        for (auto it = remembered.begin(); it != remembered.end(); ++it) {
            if (!it->second.pending &&
                (oldest == remembered.end() || it->second.until < oldest->second.until))
                oldest = it;
        }
        if (oldest == remembered.end())
            return;
        remembered.erase(oldest);
    }
}

BasicAuth::Verdict BasicAuth::Verify(const char* header) {
    if (users.empty())
        return Verdict::Allowed;
    std::string user, password;
    if (header == nullptr || !Credentials(header, user, password))
        return Verdict::Refused;
    const Key key = KeyOf(header);
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        // Read afresh on each turn, as a wait may have lasted long enough for entries to expire.
        const auto now = clock();
        auto it = remembered.find(key);
        if (it != remembered.end() && it->second.pending) {
            // The same header is being checked: its verdict is this one's.
            done.wait(hold);
            continue;
        }
        if (it != remembered.end() && it->second.until > now) {
            // A remembered refusal keeps its expiry, while an allowed header gains another 60
            // seconds with each use.
            if (!it->second.allowed)
                return Verdict::Refused;
            it->second.until = now + kRemembered;
            return Verdict::Allowed;
        }
        if (it != remembered.end())
            remembered.erase(it);
        if (running >= kChecksAtOnce)
            return Verdict::Busy;
        MakeRoom(now);
        remembered[key] = Remembered{};
        ++running;
        // Other headers can be answered during the slow bcrypt; the pending entry and the running
        // count already stand for this check.
        hold.unlock();
        const bool allowed = Bcrypt(user, password);
        hold.lock();
        --running;
        Remembered& r = remembered[key];
        r.pending = false;
        r.allowed = allowed;
        r.until = clock() + kRemembered;
        // Waiters for different headers share this condition, so all wake and look up their own
        // entry again.
        done.notify_all();
        return allowed ? Verdict::Allowed : Verdict::Refused;
    }
}

}  // namespace kolt
