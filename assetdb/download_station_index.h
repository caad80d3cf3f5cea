#pragma once
// The asset database as the download-station client sees it: the database lock taken
// exclusively (a try that neither waits nor queues for another process, or a wait), the
// records its asset lists touch, the change flag and the vocabulary helpers. The database
// registers it with the client when it opens and removes it when it closes.
#include "net/station/station_index.h"

// The one instance, registered while the database is open.
DownloadStationIndex& DatabaseDownloadStationIndex();
