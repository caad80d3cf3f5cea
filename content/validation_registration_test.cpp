/*
 * Checks that registration fills the global hooks with the content functions, comparing addresses
 * without calling them.
 */
#include "content/validation_registration.h"

#include <gtest/gtest.h>

#include "assetdb/validation_hooks.h"

TEST(ValidationRegistration, InstallsTheContentChecksIntoTheDatabaseHooks) {
    SetValidationHooks(ValidationHooks{});
    EXPECT_EQ(GetValidationHooks().validateConfigAndFiles, nullptr);
    RegisterContentValidation();
    const ValidationHooks& hooks = GetValidationHooks();
    EXPECT_EQ(hooks.setAssetInArchive, &SetValidationAssetInArchive);
    EXPECT_EQ(hooks.setCurrentAsset, &SetValidationCurrentAsset);
    EXPECT_EQ(hooks.validateConfigAndFiles, &ValidateConfigAndFiles);
    EXPECT_EQ(hooks.finishValidation, &FinishValidation);
    // The hooks outlive this test, so they are emptied again for later ones.
    SetValidationHooks(ValidationHooks{});
}
