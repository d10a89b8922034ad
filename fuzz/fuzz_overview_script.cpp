// Overview scripts on any bytes: the lines read from an AI reply have host 1
// or 2 and trimmed, non-empty texts, or there are none and an error says why;
// the lines read from a record (the input parsed as JSON, and as its "lines")
// have host 1 or 2. Both round-trip through the record form, their voicing
// groups cover every line once and in order with a pause line only last in
// its group, and stitched pieces leave rising start times that the line
// lookup finds again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/text.h"
#include "fuzz/fuzz_util.h"
#include "sound/listen/overview_script.h"

namespace {

void check_groups(const std::vector<ScriptLine>& lines, size_t budget) {
  const std::vector<std::vector<int32_t>> groups = overview_voicing_groups(lines, budget);
  int32_t next = 0;
  for (const std::vector<int32_t>& group : groups) {
    fuzz_check(!group.empty());
    size_t bytes = 0;
    for (size_t i = 0; i < group.size(); ++i) {
      fuzz_check(group[i] == next++);
      const ScriptLine& line = lines[static_cast<size_t>(group[i])];
      fuzz_check(!line.pause || i + 1 == group.size());
      bytes += line.text.size();
    }
    fuzz_check(group.size() == 1 || bytes <= budget);
  }
  fuzz_check(static_cast<size_t>(next) == lines.size());
}

void check_lines(std::vector<ScriptLine> lines) {
  for (const ScriptLine& line : lines) fuzz_check(line.host == 1 || line.host == 2);

  const std::vector<ScriptLine> back = overview_script_from_record(json{{"lines", overview_script_to_json(lines)}});
  fuzz_check(back.size() == lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    fuzz_check(back[i].host == lines[i].host && back[i].text == lines[i].text && back[i].pause == lines[i].pause &&
               back[i].at == lines[i].at);

  for (size_t budget : {size_t{0}, size_t{40}, size_t{1400}, size_t{3600}}) check_groups(lines, budget);

  // One short piece a group, at a rate that changes after the first.
  std::vector<int16_t> sound;
  int32_t rate = 0;
  int32_t piece_rate = 8000;
  for (const std::vector<int32_t>& group : overview_voicing_groups(lines, 40)) {
    overview_stitch_group(sound, rate, lines, group, std::vector<int16_t>(group.size() * 3, 1), piece_rate);
    piece_rate = 4000;
  }
  int32_t last = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    fuzz_check(lines[i].at >= last);
    last = lines[i].at;
    const int32_t found = overview_line_at(lines, lines[i].at);
    fuzz_check(found >= static_cast<int32_t>(i) && lines[static_cast<size_t>(found)].at == lines[i].at);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string error;
  const std::vector<ScriptLine> replied = overview_script_lines(input, error);
  fuzz_check(replied.empty() != error.empty());
  for (const ScriptLine& line : replied) {
    fuzz_check(!line.text.empty() && text_trim(line.text) == line.text);
    fuzz_check(line.at == 0);
  }
  check_lines(replied);

  const json record = json_parse_safe(input);
  if (!record.is_discarded()) {
    check_lines(overview_script_from_record(record));
    check_lines(overview_script_from_record(json{{"lines", record}}));
  }
  return 0;
}
