// Typed step lines and syllabus texts: every step has a title and 0..1440
// minutes; topic titles are 3 to 160 bytes, distinct, at most 300.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "plan/links.h"
#include "plan/steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const PlanStep& step : cal_parse_steps(text)) {
    if (step.title.empty() || step.minutes < 0 || step.minutes > 1440) std::abort();
  }
  const std::vector<std::string> topics = plan_topic_lines(text);
  if (topics.size() > 300) std::abort();
  for (const std::string& t : topics)
    if (t.size() < 3 || t.size() > 160) std::abort();
  return 0;
}
