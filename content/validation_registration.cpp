#include "content/validation_registration.h"

#include "assetdb/validation_hooks.h"

void RegisterContentValidation() {
    ValidationHooks hooks;
    hooks.validateConfigAndFiles = &ValidateConfigAndFiles;
    SetValidationHooks(hooks);
}

bool ValidateConfigAndFiles(const char*, ResultsLog&, const Vex::PString&) { return true; }
