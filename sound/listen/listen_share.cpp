#include "sound/listen/listen_share.h"

#include "app/app.h"

void listen_share_sound(ListenState&, App& app, const json&) {
  app_show_toast(app.toasts, "This part of Vardel Dedur is not available yet.", false, app.app_time);
}
