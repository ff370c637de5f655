// A connection list that the registry will not take (keys that may be read
// but not written, as for a standard user): the engineer is told which
// profiles were not kept, with what was on screen; names the registry holds
// without a CP1251 form are told too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "connections/CConnectionManager.h"
#include "connections/ProfileStore.h"
#include "resources/Texts.h"
#include "support/Profiles.h"
#include "support/RefusingRegistry.h"
#include "support/ScriptedConnectionUi.h"

namespace kolt::test {
namespace {

// "Новый", "Смена" in CP1251.
const char kNew[] = "\xCD\xEE\xE2\xFB\xE9";
const char kShift[] = "\xD1\xEC\xE5\xED\xE0";

// Changes every profile with this operator name; without a match the list stays as it is.
// CopyField gets the field's size because host is a fixed array.
void SetHost(ProfileList& list, const char* op, const char* host) {
    for (auto& p : list) {
        if (std::strcmp(p.operatorName, op) == 0)
            CopyField(p.host, sizeof p.host, host);
    }
}

void Remove(ProfileList& list, const char* op) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [op](const ConnectionProfile& p) {
                                  return std::strcmp(p.operatorName, op) == 0;
                              }),
               list.end());
}

TEST(ProfileSaveRefused, TheEngineerIsToldWhatWasNotKept) {
    // The line carries the edited host custor-2, not the custor still in the store. Secure mode 1
    // reads as "Защищенное", and the quoted "c" is the comment of a profile made without a fifth
    // argument to Profile.
    const std::string kDuty = "duty: custor-2, порт 2809, Защищенное, \"c\"";
    const struct {
        const char* name;
        std::vector<std::string> readOnly;  // below the Connections key; "" for the key itself
        // The operator picked in the list after the edit, so it must name a profile that the edit
        // leaves there.
        std::string chosen;
        bool atomic;
        std::function<void(ProfileList&)> edit;
        std::vector<std::string> toldLines;  // empty: no box
    } cases[] = {
        {"writable", {}, "plain", true, [](ProfileList& l) { SetHost(l, "duty", "custor-2"); }, {}},
        {"read-only, nothing changed", {""}, "plain", true, nullptr, {}},
        {"read-only, a change",
         {""},
         "plain",
         true,
         [](ProfileList& l) { SetHost(l, "duty", "custor-2"); },
         {kDuty}},
        {"read-only, one added, one removed",
         {""},
         kNew,
         true,
         [](ProfileList& l) {
             // "plain" goes away here, which is why this case chooses kNew.
             Remove(l, "plain");
             l.push_back(Profile(kNew, "h", 1, 0, kShift));
         },
         {"Новый: h, порт 1, Обычное, \"Смена\"", "plain: удален из списка, но остался в реестре"}},
        // The registry keeps what it took before the refusal: only the rest is told.
        {"a key that cannot be made, no undo",
         {kNew},
         "plain",
         false,
         [](ProfileList& l) {
             // Only the key of kNew is refused, and with atomic false the new host of "plain"
             // stays written. The box must therefore name the added profile and say nothing of
             // "plain".
             SetHost(l, "plain", "station-2");
             l.push_back(Profile(kNew, "h", 1, 0, kShift));
         },
         {"Новый: h, порт 1, Обычное, \"Смена\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingRegistry store;
        // The two profiles are saved while every key is still writable; with readOnly set earlier
        // this save would itself be refused.
        ASSERT_TRUE(SaveProfiles(
            {Profile("plain", "station", 10002, 0), Profile("duty", "custor", 2809, 1)}, store));
        for (const auto& key : c.readOnly)
            store.readOnly.push_back(key.empty() ? kConnections : kConnections + "\\" + key);
        store.atomic = c.atomic;
        ScriptedUi ui;
        ui.choices.push_back({c.chosen, c.edit});
        CConnectionManager manager{store};
        manager.SetUi(&ui);
        EXPECT_TRUE(manager.SelectConnection("", "", kMonitorCacheNumber)) << "chosen all the same";
        if (c.toldLines.empty()) {
            // The streamed text is evaluated only when the expectation fails, so front() is not
            // reached on an empty list.
            EXPECT_TRUE(ui.warnings.empty()) << ui.warnings.front().first;
            continue;
        }
        // An ASSERT, because the lines below index the first warning.
        ASSERT_EQ(ui.warnings.size(), 1u);
        const std::string& text = ui.warnings[0].first;
        EXPECT_EQ(ui.warnings[0].second, texts::kConnectionManagerCaption);
        EXPECT_NE(text.find("права администратора"), std::string::npos) << text;
        // Looks for each line by itself first, so that a failure names the line at fault. The
        // joined search further down then pins the whole block.
        for (const auto& line : c.toldLines)
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\nin\n" << text;
        std::string listed;
        for (const auto& line : c.toldLines)
            listed += line + "\n";
        // The lines must fill all the space between the colon and the closing sentence that starts
        // with "Для". An extra profile in the box, or another order, would break this match.
        EXPECT_NE(text.find(":\n" + listed + "Для"), std::string::npos)
            << "those lines and no others\n"
            << text;
    }
}

// The selection names "plain" outright, so no list is scripted. The box comes from the names the
// store reports as skipped, not from a refused write.
TEST(ProfileSaveRefused, NamesTheRegistryCannotGiveAreTold) {
    RefusingRegistry store;
    ASSERT_TRUE(SaveProfiles({Profile("plain", "station", 10002, 0)}, store));
    using K = RegistrySkip::Kind;
    // A skipped subkey is told as its full path, and a value whose data was skipped as the key's
    // path followed by the value's name in quotes. The skips are set after the save, so the
    // profile itself is in place.
    store.skips = {{K::Subkey, kConnections, "日本"},
                   {K::ValueData, kConnections + "\\plain", "Name"}};
    ScriptedUi ui;
    CConnectionManager manager{store};
    manager.SetUi(&ui);
    EXPECT_TRUE(manager.SelectConnection("plain", "", kMonitorCacheNumber));
    ASSERT_EQ(ui.warnings.size(), 1u);
    const std::string& text = ui.warnings[0].first;
    EXPECT_NE(text.find("Windows-1251"), std::string::npos) << text;
    EXPECT_NE(text.find(kConnections + "\\日本\n"), std::string::npos) << text;
    // Matching up to the very end shows that both names are listed in this order and that nothing
    // follows them.
    EXPECT_TRUE(
        text.ends_with(":\n" + kConnections + "\\日本\n" + kConnections + "\\plain \"Name\""))
        << text;
}

}  // namespace
}  // namespace kolt::test
