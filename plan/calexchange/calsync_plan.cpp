// The student's plan sent to a CalDAV calendar.
#include "plan/calexchange/calsync_parts.h"

void calsync_plan(Store&, const CalSyncTarget&, const CalSyncOwnCopies&, CalSyncResult&) {}
