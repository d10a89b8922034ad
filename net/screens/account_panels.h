// Account pieces other screens draw: the Google link panel (Settings > Your
// account), the Protect-your-account prompt (Today) and the "How the AI
// teaches you" card.
#pragma once

struct App;

void account_google_link(App& app);
void account_protect_prompt(App& app);
void profile_editor_draw(App& app);
