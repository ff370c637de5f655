#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kolt {

// Basic authentication against the web configuration's bcrypt hashes. A
// header once verified is taken again without a bcrypt for a while (keyed
// by a digest of it, never the header itself); an unknown user costs a
// bcrypt as a wrong password does; only a few bcrypts run at once, so that
// a flood of wrong passwords cannot take every worker and every core.
class BasicAuth {
public:
    enum class Verdict { Allowed, Refused, Busy };
    // The bcrypt check (WebConfig::CheckPassword) and the clock: seams.
    using Check = std::function<bool(const std::string& hash, const std::string& password)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // bcrypts at once; past them a new header is answered Busy at once.
    static constexpr int kChecksAtOnce = 2;
    // How long a verified header is taken without a bcrypt since last used.
    static constexpr std::chrono::seconds kRemembered{60};
    // Headers remembered at most; refused ones go first.
    static constexpr size_t kRememberedMax = 64;

    // users: name -> bcrypt hash; empty: every request is allowed.
    explicit BasicAuth(std::map<std::string, std::string> users, Check check = {},
                       Clock clock = {});
    BasicAuth(const BasicAuth&) = delete;
    BasicAuth& operator=(const BasicAuth&) = delete;

    // The verdict on a request's Authorization header (null when absent).
    Verdict Verify(const char* header);
    // A hash of the users' highest cost that no password matches: what an
    // unknown user's password is checked against.
    const std::string& DummyHash() const { return dummy; }

    // The user and the password of a "Basic" header (the scheme in any
    // case); false for any other, or when either holds a NUL.
    static bool Credentials(std::string_view header, std::string& user, std::string& password);

private:
    using Key = std::array<unsigned char, 32>;
    struct Remembered {
        bool pending = true;  // a bcrypt of it is under way
        bool allowed = false;
        std::chrono::steady_clock::time_point until;
    };
    Key KeyOf(std::string_view header) const;
    bool Bcrypt(const std::string& user, const std::string& password) const;
    // Room for one more entry: expired ones go, then refused ones, then the
    // one unused longest.
    void MakeRoom(std::chrono::steady_clock::time_point now);

    std::map<std::string, std::string> users;
    Check check;
    Clock clock;
    std::string dummy;
    std::string salt;  // the digests' own, this process's
    std::mutex lock;
    std::condition_variable done;
    std::map<Key, Remembered> remembered;
    int running = 0;
};

}  // namespace kolt
