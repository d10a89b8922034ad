// A small tool for the GIFT peer test (gift_peer.js):
//   gift_dump read FILE     prints what gift_import reads from the file as
//                           {"questions": [...], "messages": [...]}
//   gift_dump write FILE    writes gift_export of one question of every kind
//                           (Arabic and emoji text, a case study, feedback)
//                           to the file and prints {"left_out": N}
#include <cstdio>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "exchange/questions/formats.h"
#include "quiz/question.h"

namespace {

bool read_file(const char* path, std::string& bytes) {
  // Binary mode keeps CRLF pairs and a byte-order mark as they are in the file, so gift_import
  // gets the raw bytes.
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return true;
}

bool write_file(const char* path, const std::string& bytes) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition, so the file is closed even after a short write. Its
  // result counts too, because buffered bytes may reach the disk only at this point.
  return std::fclose(f) == 0 && ok;
}

std::vector<json> sample_questions() {
  const std::string arabic =
      "\xd9\x85\xd8\xa7 \xd8\xb9\xd8\xa7\xd8\xb5\xd9\x85\xd8\xa9 \xd9\x85\xd8\xb5\xd8\xb1\xd8\x9f";
  const std::string emoji = "\xf0\x9f\x8c\x8d";
  // The blanks and pairs go through json::parse because nested braces such as {{"Paris", "paris"}}
  // would build the object {"Paris": "paris"} instead of a list of lists. The order question has
  // no written form in GIFT, so it is the one that left_out should count.
  return {
      {{"type", "mcq"},
       {"stem", arabic + " " + emoji},
       {"options", {"\xd8\xa7\xd9\x84\xd9\x82\xd8\xa7\xd9\x87\xd8\xb1\xd8\xa9", "Rome " + emoji, "a {b} = c"}},
       {"answer", 0},
       {"option_expl", {"\xd9\x86\xd8\xb9\xd9\x85", "", "no: #1"}},
       {"explanation", "Cairo: on the Nile"}},
      {{"type", "multi"},
       {"stem", "Primes?"},
       {"options", {"2", "3", "4", "5", "6"}},
       {"answers", {0, 1, 3}},
       {"case_id", "case1"}},
      {{"type", "tf"}, {"stem", "Ice sinks."}, {"answer", 1}, {"explanation", "It floats."}},
      {{"type", "tfr"}, {"stem", "The Sun is a star."}, {"answer", 0}, {"model", "It fuses hydrogen."}},
      {{"type", "fill"},
       {"stem", "The capital of France is ___ ."},
       {"blanks", json::parse(R"([["Paris", "paris"]])")}},
      {{"type", "short"}, {"stem", "Name the process " + emoji}, {"model", "photosynthesis"}},
      {{"type", "numeric"}, {"stem", "g"}, {"value", 9.81}, {"tolerance_pct", 1}, {"unit", "m/s2"}},
      {{"type", "numeric"}, {"stem", "Sum"}, {"value", 0.1 + 0.2}, {"tolerance", 0.05}},
      {{"type", "match"}, {"stem", "Latin"}, {"pairs", json::parse(R"([["cat", "felis"], ["dog", "canis"]])")}},
      {{"type", "order"}, {"stem", "Order"}, {"items", {"a", "b"}}},
      {{"type", "emq"},
       {"theme", "Drugs"},
       {"options", {"Aspirin", "Insulin", "Digoxin"}},
       {"stems", {{{"text", "Diabetes"}, {"answer", 1}}, {{"text", "Heart " + emoji}, {"answer", 2}}}}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 2 for wrong usage, 1 for a file that can't be read or written, 0 otherwise. Only
  // the JSON result goes to stdout; errors go to stderr, so a caller can parse stdout as it is.
  if (argc != 3) {
    std::fprintf(stderr, "usage: gift_dump read|write FILE\n");
    return 2;
  }
  const std::string command = argv[1];
  if (command == "read") {
    std::string bytes;
    if (!read_file(argv[2], bytes)) {
      std::fprintf(stderr, "gift_dump: can't read %s\n", argv[2]);
      return 1;
    }
    std::vector<std::string> messages;
    json questions = json::array();
    for (const Question& q : gift_import(bytes, &messages)) questions.push_back(question_to_json(q));
    std::printf("%s\n", json_dump({{"questions", questions}, {"messages", messages}}, -1).c_str());
    return 0;
  }
  if (command == "write") {
    Store s;
    // The id must match the case_id of the "multi" sample. The colon and the line feed in the text
    // make the export escape both when it puts the case before the stem.
    json case_record = {{"id", "case1"}, {"text", "A case: study\nof two lines"}};
    store_put(s, "cases", case_record);
    std::vector<std::string> ids;
    for (const json& fields : sample_questions()) {
      // The ids keep the order of the samples, and the export numbers its questions along this
      // list.
      ids.push_back(json_get_string(question_save(s, question_from_json(fields)), "id"));
    }
    int32_t left_out = 0;
    if (!write_file(argv[2], gift_export(s, ids, &left_out))) {
      std::fprintf(stderr, "gift_dump: can't write %s\n", argv[2]);
      return 1;
    }
    std::printf("%s\n", json_dump({{"left_out", left_out}}, -1).c_str());
    return 0;
  }
  // Reached when the argument count is right but the command is neither read nor write; no file
  // has been opened.
  std::fprintf(stderr, "usage: gift_dump read|write FILE\n");
  return 2;
}
