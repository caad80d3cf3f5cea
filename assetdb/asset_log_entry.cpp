/*
 * Adds one message to the log, made of the interface text for a key, a newly created KUID property
 * as context and the tag form as named parameter.
 */
#include "assetdb/asset_log_entry.h"

#include "core/log/korval_property.h"
#include "core/text/interface_text_db.h"

void AddAssetEntry(ResultsLog& log, int32_t severity, const char* key, const KUID& kuid,
                   const Vex::PString& contextName) {
    KorvalPropertyRef context;
    context.Adopt(new KorvalPropertyAssetID(contextName, kuid));
    log.AddMessage(severity, context, GetInterfaceText(Vex::PString(key)),
                   NamedParameters{{"asset_kuid", Vex::String(kuid.ToTagText().View())}});
}
