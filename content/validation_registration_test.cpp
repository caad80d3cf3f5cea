#include "content/validation_registration.h"

#include <gtest/gtest.h>

#include "assetdb/validation_hooks.h"

TEST(ValidationRegistration, InstallsTheContentChecksIntoTheDatabaseHooks) {
    SetValidationHooks(ValidationHooks{});
    EXPECT_EQ(GetValidationHooks().validateConfigAndFiles, nullptr);
    RegisterContentValidation();
    EXPECT_EQ(GetValidationHooks().validateConfigAndFiles, &ValidateConfigAndFiles);
}
