/*
 * Fits the FSRS weights to a review log by gradient descent on the prediction error. The log is
 * collected into one history per card, in steps if wanted, and build_tree merges equal beginnings
 * so that they are replayed once. fsrs_fit_weights moves the weights in coordinates scaled to 0..1
 * by their bounds. Each step probes every coordinate against a recorded base replay, updates the
 * point and records the next base, so the base must always match the current point. Probes run in
 * parallel, sharing the tree and base but each part with its own scratch.
 */
#include "cards/sched/fsrs_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "core/parallel.h"

namespace {

// In unit coordinates, so a thousandth of each weight's range: 0.009 for w4, whose bounds are 1
// and 10.
constexpr double kProbeStep = 0.001;
// Settings of the Adam update. Under a steady gradient a coordinate moves by about kLearningRate a
// step whatever the gradient's size, so crossing its whole range takes about 100 steps.
constexpr double kLearningRate = 0.01;
constexpr double kBeta1 = 0.9;
constexpr double kBeta2 = 0.999;
constexpr double kEpsilon = 1e-8;
constexpr int kStepsPerRound = 40;
constexpr double kMinChance = 0.0001;
constexpr double kMaxChance = 0.9999;

// Log loss of one answer, grades 2 to 4 counting as recalled. The clamp keeps the logarithm
// finite: grade 1 at a predicted chance of 1 costs -log(0.0001), about 9.2.
double answer_loss(int grade, double r) {
  const double p = std::clamp(r, kMinChance, kMaxChance);
  return grade >= 2 ? -std::log(p) : -std::log(1 - p);
}

// The histories' answers merged into a tree of shared beginnings: cards that
// began with the same answers share their nodes, which are replayed once and
// weighed by how many cards passed through them. Nodes are in preorder, so a
// node's subtree is [i, end[i]).
struct FitTree {
  std::vector<int32_t> parent;  // -1: a card's first answer
  std::vector<int32_t> end;
  std::vector<int8_t> grade;
  std::vector<double> elapsed;
  std::vector<double> count;
  std::vector<uint32_t> uses;  // bit j: the node's update or loss reads w_j
  std::vector<uint32_t> sub;   // the same over its subtree
  // Counts answers, not nodes: a scored node that five cards passed through adds 5.
  int32_t scored = 0;
};

// An answer is shared only when everything before it was shared too, which the parent's index
// stands for.
struct NodeKey {
  int32_t parent;
  int32_t grade;
  double elapsed;
  bool operator==(const NodeKey&) const = default;
};

// Hashes elapsed by its bits. Equal keys must hash alike, which holds for collected histories, as
// their gaps come from integers and so have no negative zero.
struct NodeKeyHash {
  size_t operator()(const NodeKey& k) const {
    uint64_t bits;
    std::memcpy(&bits, &k.elapsed, sizeof bits);
    uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(k.parent)) * 0x9E3779B97F4A7C15ull;
    h ^= (bits + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
    h ^= static_cast<uint64_t>(k.grade) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

constexpr uint32_t bits(std::initializer_list<int> js) {
  uint32_t m = 0;
  for (int j : js) m |= 1u << j;
  return m;
}

// Must name each weight that replay_node reads in the same case, or tree_probe_sums would reuse a
// base loss that has in fact changed. w4 and w5 count for later answers because the difficulty
// update pulls toward easy_d; w17 and w18 count for a lapse because of its cap.
uint32_t node_uses(int32_t parent, int g, double t) {
  if (parent < 0) return bits({g - 1, 4, 5});
  uint32_t m = bits({4, 5, 6, 7});  // the difficulty update
  if (t < 1) return m | bits({17, 18});
  if (g == 1) return m | bits({11, 12, 13, 14, 17, 18});
  m |= bits({8, 9, 10});
  if (g == 2) m |= bits({15});
  if (g == 4) m |= bits({16});
  return m;
}

// Two cards answered 3, 3 and 3, 1 after equal gaps give three nodes: a root with count 2 and two
// children with count 1.
FitTree build_tree(const FsrsHistory& history) {
  // In the order met first, then laid out in preorder.
  std::vector<int32_t> parent;
  std::vector<int8_t> grade;
  std::vector<double> elapsed, count;
  int32_t scored = 0;
  std::unordered_map<NodeKey, int32_t, NodeKeyHash> children;
  for (const auto& card : history) {
    int32_t at = -1;
    for (const FsrsAnswer& a : card) {
      const int32_t g = std::clamp(a.grade, 1, 4);
      // Only answers after the first use their elapsed time.
      const double t = at < 0 ? 0.0 : a.elapsed_days;
      // The index offered is the next free one; it is stored only for a new key, and the arrays
      // then grow to match it.
      auto [it, fresh] = children.try_emplace(NodeKey{at, g, t}, static_cast<int32_t>(parent.size()));
      if (fresh) {
        parent.push_back(at);
        grade.push_back(static_cast<int8_t>(g));
        elapsed.push_back(t);
        count.push_back(0);
      }
      at = it->second;
      count[at] += 1;
      // The same condition under which replay_node gives a loss. The mean divides by this number,
      // so the two must agree.
      if (parent[at] >= 0 && t >= 1) ++scored;
    }
  }
  const size_t n = parent.size();
  // Counts are stored one place up so that the running sum turns them into start offsets: child
  // counts 2, 0, 1, 0 give first = 0, 2, 2, 3, 3.
  std::vector<int32_t> first(n + 1, 0), kids(n);  // children of node i: kids[first[i]..first[i+1])
  std::vector<int32_t> roots;
  for (size_t i = 0; i < n; ++i)
    if (parent[i] >= 0) ++first[parent[i] + 1];
  for (size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  // A copy that moves on as children are placed; first itself is needed unchanged for the walk
  // below.
  std::vector<int32_t> fill(first.begin(), first.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    if (parent[i] < 0) {
      roots.push_back(static_cast<int32_t>(i));
    } else {
      kids[fill[parent[i]]++] = static_cast<int32_t>(i);
    }
  }

  FitTree tree;
  tree.scored = scored;
  tree.parent.resize(n);
  tree.end.resize(n);
  tree.grade.resize(n);
  tree.elapsed.resize(n);
  tree.count.resize(n);
  tree.uses.resize(n);
  tree.sub.resize(n);
  std::vector<int32_t> place(n);
  // An explicit stack, so that a very long history can't exhaust the call stack. Roots and
  // children are pushed in reverse and so come off in the order they were met.
  std::vector<int32_t> stack(roots.rbegin(), roots.rend());
  int32_t next = 0;
  while (!stack.empty()) {
    const int32_t old = stack.back();
    stack.pop_back();
    const int32_t at = next++;
    place[old] = at;
    // Children are pushed only once their parent has been taken off, so the parent's new place is
    // known here.
    tree.parent[at] = parent[old] < 0 ? -1 : place[parent[old]];
    tree.grade[at] = grade[old];
    tree.elapsed[at] = elapsed[old];
    tree.count[at] = count[old];
    tree.uses[at] = tree.sub[at] = node_uses(parent[old], grade[old], elapsed[old]);
    for (int32_t k = first[old + 1] - 1; k >= first[old]; --k) stack.push_back(kids[k]);
  }
  // Runs backwards because preorder puts parents first: by the time a node passes its end and its
  // weights up, all its descendants have added theirs. A leaf at i ends at i + 1.
  for (size_t i = n; i-- > 0;) {
    tree.end[i] = std::max(tree.end[i], static_cast<int32_t>(i + 1));
    if (const int32_t p = tree.parent[i]; p >= 0) {
      tree.sub[p] |= tree.sub[i];
      tree.end[p] = std::max(tree.end[p], tree.end[i]);
    }
  }
  return tree;
}

// What a weight set gives that doesn't depend on the card.
struct WeightTerms {
  FsrsWeights w;
  // Indexed by grade 1..4; place 0 is neither set nor read.
  double first_s[5], first_d[5];
  double same_day[5];
  double lapse_cap_div;
  double growth;  // exp(w8)
  double easy_d;  // initial difficulty of an easy first answer
};

WeightTerms weight_terms(const FsrsWeights& w) {
  WeightTerms k;
  k.w = w;
  for (int g = 1; g <= 4; ++g) {
    k.first_s[g] = std::max(w[g - 1], 0.1);
    k.first_d[g] = fsrs_initial_difficulty(w, g);
    k.same_day[g] = std::exp(w[17] * (g - 3 + w[18]));
  }
  k.lapse_cap_div = std::exp(w[17] * w[18]);
  k.growth = std::exp(w[8]);
  k.easy_d = k.first_d[4];
  return k;
}

// The replay at one point, kept so that a probe that changes one weight
// replays only what that weight reaches.
struct TreeBase {
  std::vector<double> s, d;
  std::vector<double> loss;      // the node's count times its answer's loss
  std::vector<double> sub_loss;  // the same summed over its subtree
};

// Buffers reused between replays to save allocations. Replays that run at the same time need one
// each.
struct TreeScratch {
  std::vector<double> s, d;
  // 1 when the node was replayed with the moved weight, so its children must be replayed too.
  std::vector<char> dirty;
};

// fsrs_retrievability for the replay's t >= 1 and s > 0: the decay of -0.5
// makes its power a square root, several times cheaper than pow.
static_assert(kFsrsDecay == -0.5);
inline double recall_chance(double t, double s) { return 1 / std::sqrt(1 + kFsrsFactor * t / s); }

// The same update as fsrs_next_memory, with the per-weight terms taken once:
// node i's memory from its parent's; gives the node's weighed loss.
inline double replay_node(const FitTree& tree, const WeightTerms& k, size_t i, double* S, double* D) {
  const FsrsWeights& w = k.w;
  const int g = tree.grade[i];
  const int32_t p = tree.parent[i];
  // A first answer has no earlier memory to predict it from, so it sets the state and costs
  // nothing.
  if (p < 0) {
    S[i] = k.first_s[g];
    D[i] = k.first_d[g];
    return 0;
  }
  // The parent's memory must already be in S and D, which visiting the nodes in rising index
  // ensures.
  const double s = S[p];
  const double d = D[p];
  const double t = tree.elapsed[i];
  double s2, loss = 0;
  // A same-day answer moves the memory but adds no loss.
  if (t < 1) {
    s2 = s * k.same_day[g];
  } else {
    const double r = recall_chance(t, s);
    loss = tree.count[i] * answer_loss(g, r);
    if (g > 1) {
      const double hard = g == 2 ? w[15] : 1;
      const double easy = g == 4 ? w[16] : 1;
      // Both stability formulas must stay in step with fsrs_next_memory, or the weights would be
      // fitted to a different model from the one that reads them.
      s2 = s * (1 + k.growth * (11 - d) * std::pow(s, -w[9]) * (std::exp(w[10] * (1 - r)) - 1) * hard * easy);
    } else {
      const double forget = w[11] * std::pow(d, -w[12]) * (std::pow(s + 1, w[13]) - 1) * std::exp(w[14] * (1 - r));
      s2 = std::min(s / k.lapse_cap_div, forget);
    }
  }
  const double damped = d - w[6] * (g - 3) * (10 - d) / 9;
  S[i] = fsrs_clamp_range(s2, kFsrsMinStability, kFsrsMaxStability);
  D[i] = fsrs_clamp_range(w[7] * k.easy_d + (1 - w[7]) * damped, 1, 10);
  return loss;
}

// The sum of the scored answers' losses; recorded as the base when asked.
double tree_loss_sum(const FitTree& tree, const FsrsWeights& weights, TreeScratch& scratch, TreeBase* base = nullptr) {
  const WeightTerms k = weight_terms(weights);
  const size_t n = tree.parent.size();
  scratch.s.resize(n);
  scratch.d.resize(n);
  if (base) base->loss.resize(n);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double loss = replay_node(tree, k, i, scratch.s.data(), scratch.d.data());
    sum += loss;
    if (base) base->loss[i] = loss;
  }
  if (base) {
    // Copied, because the next replay overwrites the scratch.
    base->s = scratch.s;
    base->d = scratch.d;
    base->sub_loss = base->loss;
    // Backwards, so that a node's sum is complete before it is added to its parent's.
    for (size_t i = n; i-- > 0;)
      if (const int32_t p = tree.parent[i]; p >= 0) base->sub_loss[p] += base->sub_loss[i];
  }
  return sum;
}

// The sums at the base point with weight j moved up and down: subtrees that
// never read w_j below an unchanged node keep their base loss. Both moves
// change the same nodes, so they are replayed side by side, and the
// processor overlaps the two chains of work.
std::pair<double, double> tree_probe_sums(const FitTree& tree, const FsrsWeights& up, const FsrsWeights& down,
                                          size_t j, const TreeBase& base, TreeScratch& scratch) {
  const WeightTerms ku = weight_terms(up);
  const WeightTerms kd = weight_terms(down);
  const uint32_t bit = 1u << j;
  const size_t n = tree.parent.size();
  // The first half holds the replay with the weight moved up, the second half the one with it
  // moved down.
  scratch.s.resize(2 * n);
  scratch.d.resize(2 * n);
  scratch.dirty.assign(n, 0);
  double* SU = scratch.s.data();
  double* DU = scratch.d.data();
  double* SD = SU + n;
  double* DD = DU + n;
  double sum_up = 0, sum_down = 0;
  size_t i = 0;
  while (i < n) {
    const int32_t p = tree.parent[i];
    const bool parent_changed = p >= 0 && scratch.dirty[p];
    // Nothing in this subtree reads w_j and it starts from an unchanged memory, so its base sum
    // holds for both moves. The jump leaves the skipped nodes' scratch unwritten, which is fine
    // because no node after end[i] has its parent among them.
    if (!parent_changed && !(tree.sub[i] & bit)) {
      sum_up += base.sub_loss[i];
      sum_down += base.sub_loss[i];
      i = static_cast<size_t>(tree.end[i]);
      continue;
    }
    // This node is unchanged but one below it reads w_j, so its base memory is copied for the
    // children to start from.
    if (!parent_changed && !(tree.uses[i] & bit)) {
      SU[i] = SD[i] = base.s[i];
      DU[i] = DD[i] = base.d[i];
      sum_up += base.loss[i];
      sum_down += base.loss[i];
    } else {
      // The mark carries down the tree: below a changed node each descendant is replayed, even one
      // that doesn't read w_j itself.
      scratch.dirty[i] = 1;
      sum_up += replay_node(tree, ku, i, SU, DU);
      sum_down += replay_node(tree, kd, i, SD, DD);
    }
    ++i;
  }
  return {sum_up, sum_down};
}

FsrsFitLoss tree_loss(const FitTree& tree, const FsrsWeights& w, TreeScratch& scratch) {
  const double sum = tree_loss_sum(tree, w, scratch);
  return {tree.scored > 0 ? sum / tree.scored : 0.0, tree.scored};
}

// Squared distance from the starting point in unit coordinates, so weights with wide and narrow
// ranges are held back alike.
double pull(double penalty, const FsrsWeights& start, const FsrsWeights& point) {
  double sum = 0;
  for (size_t i = 0; i < point.size(); ++i) sum += (point[i] - start[i]) * (point[i] - start[i]);
  return penalty * sum;
}

// "%f" cut to its first 5 characters: 0.4567891 -> "0.456".
std::string loss_text(double loss) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", loss);
  return std::string(buf).substr(0, 5);
}

// The value being minimised: mean loss plus the pull toward the start. Points and start are in
// unit coordinates and are mapped to weights only for the replay. Holds references, so the tree,
// bounds and start must outlive it.
struct Objective {
  const FitTree& tree;
  const FsrsBounds& bounds;
  double penalty;
  const FsrsWeights& start;

  double mean(double sum) const { return tree.scored > 0 ? sum / tree.scored : 0.0; }
  // At u, which becomes the base of the next probes.
  double at(const FsrsWeights& u, TreeScratch& scratch, TreeBase& base) const {
    return mean(tree_loss_sum(tree, fsrs_fit_from_unit(bounds, u), scratch, &base)) + pull(penalty, start, u);
  }
  // At up and down, u with coordinate j moved either way from the base point.
  std::pair<double, double> probes(const FsrsWeights& up, const FsrsWeights& down, size_t j, const TreeBase& base,
                                   TreeScratch& scratch) const {
    const auto [sum_up, sum_down] =
        tree_probe_sums(tree, fsrs_fit_from_unit(bounds, up), fsrs_fit_from_unit(bounds, down), j, base, scratch);
    return {mean(sum_up) + pull(penalty, start, up), mean(sum_down) + pull(penalty, start, down)};
  }
};

size_t probe_threads(int threads) {
  if (threads > 0) return static_cast<size_t>(threads);
  // May return 0 when the number of cores is unknown; that ends in one thread, as a single core
  // does.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? cores - 1 : 1;  // a core left for the window
}

}  // namespace

FsrsHistory fsrs_collect_history(const Store& s, const std::vector<std::string>& deck_ids) {
  FsrsHistoryCollector c = fsrs_collect_begin(deck_ids);
  fsrs_collect_step(c, s, SIZE_MAX);
  return fsrs_collect_finish(std::move(c));
}

FsrsHistoryCollector fsrs_collect_begin(const std::vector<std::string>& deck_ids) {
  FsrsHistoryCollector c;
  c.deck_ids = deck_ids;
  // The binary search in fsrs_collect_step needs them sorted.
  std::sort(c.deck_ids.begin(), c.deck_ids.end());
  return c;
}

// Reads up to max_records further log records and returns true once the end is reached. If the log
// changed since the last call, or store_follow returns false, all that was gathered is dropped and
// reading starts over, since a record already taken may have been edited or deleted.
bool fsrs_collect_step(FsrsHistoryCollector& c, const Store& s, size_t max_records) {
  bool log_changed = false;
  const bool followed = store_follow(s, c.cursor, [&](const std::string& collection, std::string_view) {
    if (collection == "revlog") log_changed = true;
  });
  if (!c.started || !followed || log_changed) {
    c.by_card.clear();
    c.resume.clear();
    c.started = true;
    c.done = false;
  }
  // Tested after the check for changes, so a finished collection starts again when the log has
  // changed since.
  if (c.done) return true;
  auto coll = s.collections.find("revlog");
  if (coll == s.collections.end()) return c.done = true;
  // resume is the first record not yet read, and lower_bound includes it, so none is skipped or
  // read twice.
  auto it = coll->second.lower_bound(c.resume);
  // Records that are passed over count too, which bounds the work of a step even where none
  // qualifies.
  for (size_t n = 0; it != coll->second.end() && n < max_records; ++it, ++n) {
    const json& e = it->second;
    if (!e.is_object() || json_get_bool(e, "deleted", false)) continue;
    if (json_get_int64(e, "kind", kRevlogReview) > kRevlogRelearn) continue;
    const int64_t grade = json_get_int64(e, "grade", 0);
    if (grade <= 0) continue;
    auto card = e.find("card");
    if (card == e.end() || !card->is_string()) continue;
    // An empty list takes every deck. The deck is the one written in the log record, not looked up
    // from the card.
    if (!c.deck_ids.empty()) {
      auto deck = e.find("deck");
      if (deck == e.end() || !deck->is_string() ||
          !std::binary_search(c.deck_ids.begin(), c.deck_ids.end(), deck->get_ref<const std::string&>()))
        continue;
    }
    c.by_card[card->get_ref<const std::string&>()].push_back(
        {json_get_int64(e, "at", 0), json_get_int(e, "day", 0), static_cast<int32_t>(std::min<int64_t>(grade, 4)),
         json_get_int(e, "state", 0)});
  }
  if (it == coll->second.end()) return c.done = true;
  c.resume = it->first;
  return false;
}

FsrsHistory fsrs_collect_finish(FsrsHistoryCollector&& c) {
  std::vector<std::pair<const std::string*, std::vector<FsrsLogAnswer>*>> cards;
  cards.reserve(c.by_card.size());
  for (auto& [id, entries] : c.by_card) cards.emplace_back(&id, &entries);
  // Sorted by id so that the tree's node order, and with it the rounding of its sums, is the same
  // each time for the same log.
  std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });

  FsrsHistory history;
  history.reserve(cards.size());
  for (auto& [id, entries] : cards) {
    // Records come in id order, which stays the order of equal times.
    std::stable_sort(entries->begin(), entries->end(),
                     [](const FsrsLogAnswer& a, const FsrsLogAnswer& b) { return a.at < b.at; });
    // front() needs no test for an empty list, as a card enters by_card only together with an
    // answer.
    if (entries->front().state != 0) continue;  // history from before the card was new here
    std::vector<FsrsAnswer>& card = history.emplace_back();
    card.reserve(entries->size());
    for (size_t i = 0; i < entries->size(); ++i) {
      const FsrsLogAnswer& e = (*entries)[i];
      // Answers on days 100, 100 and 107 give gaps of 0, 0 and 7.
      card.push_back({e.grade, i == 0 ? 0.0 : static_cast<double>(e.day - (*entries)[i - 1].day)});
    }
  }
  c.by_card.clear();
  return history;
}

FsrsFitLoss fsrs_fit_loss(const FsrsHistory& history, const FsrsWeights& w) {
  TreeScratch scratch;
  return tree_loss(build_tree(history), w, scratch);
}

// The same value as Objective::at, but the tree is built anew on each call; start and point are in
// unit coordinates.
double fsrs_fit_objective(const FsrsHistory& history, const FsrsBounds& bounds, double penalty,
                          const FsrsWeights& start, const FsrsWeights& point) {
  return fsrs_fit_loss(history, fsrs_fit_from_unit(bounds, point)).loss + pull(penalty, start, point);
}

// With bounds 1 and 10, 0.5 becomes 5.5. Coordinates outside 0..1 end at the nearer bound.
FsrsWeights fsrs_fit_from_unit(const FsrsBounds& bounds, const FsrsWeights& u) {
  FsrsWeights w;
  for (size_t i = 0; i < w.size(); ++i) w[i] = bounds[i].lo + (bounds[i].hi - bounds[i].lo) * std::clamp(u[i], 0.0, 1.0);
  return w;
}

// Not clamped: a weight outside its bounds gives a coordinate outside 0..1, which
// fsrs_fit_from_unit brings back to the bound.
FsrsWeights fsrs_fit_to_unit(const FsrsBounds& bounds, const FsrsWeights& w) {
  FsrsWeights u;
  for (size_t i = 0; i < u.size(); ++i) u[i] = (w[i] - bounds[i].lo) / (bounds[i].hi - bounds[i].lo);
  return u;
}

FsrsFitResult fsrs_fit_weights(const FsrsHistory& history, const FsrsWeights& current, int rounds, int threads) {
  FsrsFitResult result;
  // Set first, so that each return without an improvement hands the caller's weights back.
  result.weights = current;
  const FitTree tree = build_tree(history);
  std::vector<TreeScratch> scratch(1);
  const FsrsFitLoss before = tree_loss(tree, current, scratch[0]);
  result.loss_before = before.loss;
  result.reviews = before.reviews;
  result.loss_after = before.loss;
  if (before.reviews < kFsrsFitMinReviews) {
    result.message = "Not enough review history yet: " + std::to_string(before.reviews) +
                     " reviews after a day or more (needs " + std::to_string(kFsrsFitMinReviews) + ").";
    return result;
  }

  const FsrsBounds& bounds = fsrs_weight_bounds();
  const FsrsWeights start = fsrs_fit_to_unit(bounds, current);
  // The penalty fades as evidence grows: 10,000 reviews give 0.5 / 100 = 0.005, 40,000 give
  // 0.0025.
  const Objective objective{tree, bounds, 0.5 / std::sqrt(static_cast<double>(before.reviews)), start};
  constexpr size_t kDims = std::tuple_size_v<FsrsWeights>;
  const size_t parts = parallel_part_count(kDims, 1, probe_threads(threads));
  // One scratch for each part. objective.at borrows the first one, so it must not run while the
  // probes do.
  scratch.resize(parts);

  FsrsWeights u = start, best = start;
  TreeBase base;
  double best_value = objective.at(u, scratch[0], base);
  bool improved = false;
  std::array<double, kDims> m{}, v{}, grad{};
  const int steps = kStepsPerRound * std::max(1, rounds);
  for (int t = 1; t <= steps; ++t) {
    // Each coordinate probed up and down, all at u.
    parallel_parts(kDims, 1, parts, [&](size_t part, size_t from, size_t to) {
      // Each part writes only the gradients of its own range; u and base are only read here.
      for (size_t j = from; j < to; ++j) {
        FsrsWeights up = u, down = u;
        // At an edge of 0..1 the probe becomes one-sided, so the gradient is divided by the
        // distance really covered: 0.001 at u = 1 instead of 0.002.
        up[j] = u[j] + kProbeStep >= 1 ? 1.0 : u[j] + kProbeStep;
        down[j] = u[j] - kProbeStep <= 0 ? 0.0 : u[j] - kProbeStep;
        const auto [value_up, value_down] = objective.probes(up, down, j, base, scratch[part]);
        grad[j] = up[j] > down[j] ? (value_up - value_down) / (up[j] - down[j]) : 0.0;
      }
    });
    // Corrects the averages for having started at 0. At t = 1, m is 0.1 times the gradient and c1
    // is 0.1, so m / c1 is the gradient itself.
    const double c1 = 1 - std::pow(kBeta1, t), c2 = 1 - std::pow(kBeta2, t);
    for (size_t j = 0; j < kDims; ++j) {
      m[j] = kBeta1 * m[j] + (1 - kBeta1) * grad[j];
      v[j] = kBeta2 * v[j] + (1 - kBeta2) * grad[j] * grad[j];
      // kEpsilon keeps a coordinate whose gradient has been 0 so far from dividing 0 by 0.
      u[j] = std::clamp(u[j] - kLearningRate * (m[j] / c1) / (std::sqrt(v[j] / c2) + kEpsilon), 0.0, 1.0);
    }
    // Has to run on every step, better or worse, because it also records the base that the next
    // probes compare with.
    const double value = objective.at(u, scratch[0], base);
    if (value < best_value) {
      // A step can overshoot and raise the value, so the best point is kept apart from the moving
      // one.
      best = u;
      best_value = value;
      improved = true;
    }
  }

  // The starting point mapped back can differ from the current weights in
  // the last bits; it is no change.
  if (improved) {
    const FsrsWeights fitted = fsrs_fit_from_unit(bounds, best);
    // The descent was measured from the start as mapped through the bounds. Weights given outside
    // their bounds have a different loss there, so the result is tested once more against the loss
    // of the weights as they were given.
    const double after = tree_loss(tree, fitted, scratch[0]).loss;
    if (after < before.loss) {
      result.weights = fitted;
      result.loss_after = after;
      result.changed = true;
      result.message = "Fitted to " + std::to_string(before.reviews) + " reviews: prediction error went from " +
                       loss_text(before.loss) + " to " + loss_text(after) + ".";
      return result;
    }
  }
  result.message = "Your current weights already fit your history best - nothing changed.";
  return result;
}
