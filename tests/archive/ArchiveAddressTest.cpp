// An archive's address as kept and shown: never with a password.
#include <gtest/gtest.h>

#include "archive/OpenArchive.h"

namespace pelorin {
namespace {

TEST(ArchiveAddress, APasswordIsTakenOutOfEveryFormOfServerAddress) {
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"postgresql://ops:Secr3t@db.example.org:5433/pelorin", "postgresql://ops@db.example.org:5433/pelorin"},
        {"postgres://ops:Secr3t@db.example.org/pelorin?sslmode=require",
         "postgres://ops@db.example.org/pelorin?sslmode=require"},
        {"postgresql:///pelorin?host=/run/pg&password=Secr3t&user=ops", "postgresql:///pelorin?host=/run/pg&user=ops"},
        {"postgresql:///pelorin?password=Secr3t", "postgresql:///pelorin"},
        {"postgresql://ops@db.example.org/pelorin", "postgresql://ops@db.example.org/pelorin"},
        {"postgresql://db.example.org", "postgresql://db.example.org"},
        // An "@" in the path or query is not the user's part.
        {"postgresql://db.example.org/pelorin?user=a@b", "postgresql://db.example.org/pelorin?user=a@b"},
        {"/home/me/archive.sqlite", "/home/me/archive.sqlite"},
        {"/home/me/ops:Secr3t@/archive.sqlite", "/home/me/ops:Secr3t@/archive.sqlite"},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressWithoutPassword(c.address), c.shown) << c.address;
}

}  // namespace
}  // namespace pelorin
