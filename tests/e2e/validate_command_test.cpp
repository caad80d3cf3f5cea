// "validate" opens the asset through the asset database and validates its folder; an asset
// the database cannot open ends the command with -1 and no entry of its own.
#include <gtest/gtest.h>

#include "tests/e2e/korval_root.h"

TEST(ValidateCommand, AnAssetThatCannotBeOpenedFailsWithoutEntries) {
    KorvalRoot root;
    const Vex::Testing::RunResult run = root.Run({"validate", "<kuid:7:8>"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out.find("kuid:7:8"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Unknown AssetID."), std::string::npos) << run.out;
}
