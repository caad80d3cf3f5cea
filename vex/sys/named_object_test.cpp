/*
 * Checks the object layer beneath the named mutex from two sides: how a text becomes a system
 * name, compared with fixed hash values, and how long the backing file lives. The second test
 * first points NamedObject at a temporary folder, then opens one mutex through two handles and
 * looks at the file with stat after each step. The folder is set through a static call, so it has
 * to be in place before the first Create.
 */
#include "vex/sys/internal/named_object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "vex/sys/named_mutex.h"
#include "vex/sys/shared_memory.h"
#include "vex/testing/temp_folder.h"

using Vex::internal::NamedObject;
using Vex::internal::NamedObjectName;

TEST(NamedObject, NamesAreFnv1a64OfTheTextInTheUsersNamespace) {
    struct Case {
        const char* text;
        unsigned long long hash;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vex::internal::Fnv1a64(c.text), c.hash) << c.text;
        char expected[64];
        std::snprintf(expected, sizeof expected, "/korval-%u-%016llx", static_cast<unsigned>(geteuid()), c.hash);
        EXPECT_EQ(NamedObjectName(c.text), expected);
    }
    // 17 is one dash plus 16 hex digits, as %016llx pads a short hash with zeros; only the user id
    // varies in length.
    EXPECT_EQ(NamedObjectName("a").size(), std::string("/korval-").size() + std::to_string(geteuid()).size() + 17);
}

// The same protocol runs on plain files where /dev/shm is missing: mode 0600, a second
// holder sees the object as existing, and the last one out removes the file.
TEST(NamedObject, FallbackFilesFollowTheSameLifetime) {
    Vex::Testing::TempFolder temp("korval-objects");
    const char* folder = temp.Path().c_str();
    NamedObject::SetFolderForTesting(folder);
    const std::string text = "fallback " + std::to_string(getpid());
    {
        // Starts as true, so the false expected below must have been written by Create.
        bool existed = true;
        auto first = Vex::NamedMutex::Create(text, false, existed);
        ASSERT_TRUE(first);
        EXPECT_FALSE(existed);
        const std::string path = NamedObject::FilePath(NamedObjectName(text));
        // rfind from position 0 is a prefix test: the path has to begin with the temporary folder.
        EXPECT_EQ(path.rfind(folder, 0), 0u);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        auto second = Vex::NamedMutex::Create(text, false, existed);
        ASSERT_TRUE(second);
        EXPECT_TRUE(existed);
        first->Close();
        EXPECT_EQ(stat(path.c_str(), &st), 0) << "still held by the second handle";
        second->Close();
        EXPECT_NE(stat(path.c_str(), &st), 0) << "the last holder removes the name";
    }
    // Runs after the inner scope, so both handles are destroyed before the folder changes again.
    NamedObject::SetFolderForTesting("");
}
