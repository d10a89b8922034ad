// The on-device model runner: the chat handler for "On this device", which
// loads the chosen model from the models folder, keeps it loaded and answers
// one request at a time on the calling job's thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ai/client.h"

// Stores the function giving the Settings' "ai_local_model" (called on the
// request's thread; it must return a copy safely) and installs localai_chat
// as the on-device handler. Called once at start-up, after the models folder
// is prepared.
void localai_install_hooks(std::function<std::string()> chosen_model);
// The handler: waits its turn, reads pictures first for a JSON request, and
// answers. Any thread; blocks until the answer.
AiReply localai_chat(const std::string& system, const std::vector<AiMessage>& messages, int max_tokens,
                     bool wants_json);
// Tests only: the reply is picked greedily (the likeliest token each time,
// no penalty or grammar), for comparisons with llama.cpp's own tools.
void localai_runner_use_greedy(bool on);
