// A stand-in for the student's server, for tests and for trying two copies of
// the program side by side: accounts, tokens, sync, the learner profile, a Google
// sign-in whose answers a test sets, study groups with their chat and shared
// documents, server-marked exams, and an echo of any other call, over plain
// HTTP with everything in memory. Every call may run on any thread; the
// server answers on a thread pool of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct StandinServer;  // the HTTP server and the accounts behind it

// answer: the normal replies; fail: every request gets HTTP 500; silent:
// every request is taken and held without a reply until the mode changes
// (then it is answered) or the server stops.
enum class StandinMode { answer, fail, silent };

struct Standin {
  std::unique_ptr<StandinServer> server;
  int port = 0;
  std::string url;  // "http://host:port", what a student would type

  Standin();
  ~Standin();  // stops the server
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;
};

// Listens on host:port (port 0: one the OS picks) on a thread of its own.
// False when the address can't be bound or the stand-in is running already.
bool standin_start(Standin& s, const std::string& host = "127.0.0.1", int port = 0);
// Stops listening, lets held requests go and waits for the threads.
void standin_stop(Standin& s);
void standin_set_mode(Standin& s, StandinMode mode);
// The account's records are gone, as when a server lost its data: the next
// sync of each of its devices gets "reset": true.
void standin_forget_records(Standin& s, const std::string& name);

// Google sign-in, off until turned on ("/api/info" then says "google": true).
// Each begun sign-in gets a ticket whose poll answers "pending" until a test
// sets another answer: "done" (a token for the account `name`, made when
// missing; an empty name answers without a token, as a broken server would),
// "signup" or "linked" (with `email`; a link-mode ticket's account then shows
// it as "google" in "/api/me") or "error" (with `error`).
struct StandinGoogleAnswer {
  std::string status = "pending";
  std::string email, name, error;
};
void standin_set_google(Standin& s, bool on);
// ticket "": every ticket still pending.
void standin_set_google_status(Standin& s, const std::string& ticket, const StandinGoogleAnswer& answer);
// The tickets not yet finished, oldest first.
std::vector<std::string> standin_google_tickets(Standin& s);

// Study groups and exams. The shuffles of exam items (matching questions'
// right columns, ordering items) come from this seed from now on; a new
// stand-in has a random one.
void standin_set_seed(Standin& s, uint64_t seed);
// The groups' and exams' clock runs `ms` further ahead (time limits,
// closing times, message times).
void standin_shift_clock(Standin& s, int64_t ms);
