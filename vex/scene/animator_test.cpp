/*
 * Checks the animator's answers against a temporary folder holding a readable file, an empty file
 * and a directory.
 */
#include "vex/scene/animator.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "vex/assets/resource_database.h"
#include "vex/testing/temp_folder.h"

namespace Vex {
namespace {

TEST(Animator, AnswersByWhetherTheAnimationFileResolvesAndHasBytes) {
    Testing::TempFolder folder;
    std::filesystem::create_directories(folder / "anims");
    std::ofstream(folder / "anims/walk.kin") << "K";
    // The unnamed stream creates the file and closes it within this statement, leaving zero bytes.
    std::ofstream(folder / "anims/empty.kin");
    // A directory exists but yields no bytes, so the expected answer is kUnreadable, not
    // kNotFound.
    std::filesystem::create_directories(folder / "anims/folder.kin");
    ResourceDatabase database("$root", folder.Path());
    SkeletonModifier modifier(nullptr, nullptr, 0.5f);
    Animator animator(nullptr, &database, &modifier);
    struct Case {
        const char* name;
        int32_t result;
    } cases[] = {
        {"anims/walk.kin", Animator::kAdded},      {"anims/run.kin", Animator::kNotFound},
        {"../walk.kin", Animator::kNotFound},      {"anims/empty.kin", Animator::kUnreadable},
        {"anims/folder.kin", Animator::kUnreadable},
    };
    for (const Case& c : cases) EXPECT_EQ(animator.Add(c.name), c.result) << c.name;
    // Five calls on one animator leave one name, which shows that failures add nothing.
    EXPECT_EQ(animator.GetAnimations(), (std::vector<std::string>{"anims/walk.kin"}));
    EXPECT_EQ(Animator(nullptr, nullptr, nullptr).Add("anims/walk.kin"), Animator::kNotFound);
}

} // namespace
} // namespace Vex
