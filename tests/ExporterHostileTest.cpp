// The collector's inputs from outside, tried as a hostile neighbour would.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "connections/ProfileStore.h"
#include "platform/SqliteRegistryStore.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

ConnectionProfile Profile(const char* name) {
    ConnectionProfile p;
    CopyField(p.operatorName, sizeof p.operatorName, name);
    CopyField(p.host, sizeof p.host, "127.0.0.1");
    p.port = 10001;
    return p;
}

// A store that another process holds locked cannot be read: it is no empty
// store, whether this process had it open before (a reload) or not (a start).
TEST(ExporterHostile, ALockedProfileStoreIsUnreadNotEmpty) {
    TempDir dir;
    const std::string path = dir.File("registry.sqlite");
    constexpr int kBusyMs = 50;
    SqliteRegistryStore opened(path, kBusyMs);
    ASSERT_TRUE(SaveProfiles({Profile("east"), Profile("west")}, opened));
    ProfileList before;
    ASSERT_TRUE(LoadStoredProfiles(before, opened));
    ASSERT_EQ(before.size(), 2u);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    SqliteRegistryStore fresh(path, kBusyMs);
    for (IRegistryBackend* store :
         {static_cast<IRegistryBackend*>(&opened), static_cast<IRegistryBackend*>(&fresh)}) {
        ProfileList list;
        EXPECT_FALSE(LoadStoredProfiles(list, *store)) << (store == &opened ? "opened" : "fresh");
        EXPECT_TRUE(list.empty());
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ProfileList after;
    EXPECT_TRUE(LoadStoredProfiles(after, opened)) << "read again once the lock is gone";
    EXPECT_EQ(after.size(), 2u);
    SqliteRegistryStore empty(dir.File("empty.sqlite"), kBusyMs);
    ProfileList none;
    EXPECT_TRUE(LoadStoredProfiles(none, empty)) << "an empty store is read, and holds none";
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace kolt::test
