// Reads GIFT files with a second, independent parser (gift-pegjs, pinned in
// deps/test-peers.lock) and with our reader (through gift_dump), and checks
// that both find the same questions in the subset our reader takes: kinds,
// stems, options and right answers, accepted answers, numbers, pairs,
// categories and feedback. The forms we leave out (essays, descriptions)
// must each leave one message. The files are the fixtures and our own export.
//   node gift_peer.js PEERS_DIR GIFT_DUMP FIXTURES_DIR WORK_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const [peersDir, giftDump, fixturesDir, workDir] = process.argv.slice(2);
const peer = require(path.join(peersDir, 'node_modules', 'gift-pegjs'));

// Our stems mark a gap with "___", the peer's with "_____"; blanks and line
// feeds differ in number only.
function sameText(s) {
  return s.replace(/_{3,}/g, '___').replace(/\s+/g, ' ').trim();
}

function categoryTag(title) {
  let t = title.trim();
  for (const prefix of ['$course$/', '$system$/', '$module$/']) {
    if (t.startsWith(prefix)) t = t.slice(prefix.length);
  }
  return t.split('/').join('::').split(' ').join('_');
}

// The peer's questions in the form gift_import gives them; `leftOut` counts
// those we report instead.
function fromPeer(items) {
  const questions = [];
  let leftOut = 0;
  let category = '';
  for (const item of items) {
    const stem = item.stem ? item.stem.text : '';
    const general = item.globalFeedback ? item.globalFeedback.text : null;
    const tags = category ? [category] : [];
    switch (item.type) {
      case 'Category':
        category = categoryTag(item.title);
        break;
      case 'Essay':
      case 'Description':
        ++leftOut;
        break;
      case 'TF':
        questions.push({ type: 'tf', stem, answer: item.isTrue ? 0 : 1, general, tags });
        break;
      case 'MC': {
        const right = [];
        item.choices.forEach((c, i) => {
          if (c.weight !== null ? c.weight > 0 : c.isCorrect) right.push(i);
        });
        const weighted = item.choices.some((c) => c.weight !== null);
        questions.push({
          type: right.length !== 1 || weighted ? 'multi' : 'mcq',
          stem,
          options: item.choices.map((c) => c.text.text),
          feedback: item.choices.map((c) => (c.feedback ? c.feedback.text : '')),
          right,
          general,
          tags,
        });
        break;
      }
      case 'Short':
        questions.push({
          type: 'fill',
          stem: item.hasEmbeddedAnswers ? stem : stem + ' ___',
          blanks: [item.choices.map((c) => c.text.text)],
          general,
          tags,
        });
        break;
      case 'Numerical': {
        const c = item.choices;
        let value = NaN;
        let tolerance = 0;
        if (c.type === 'simple') value = c.number;
        if (c.type === 'range') [value, tolerance] = [c.number, c.range];
        if (c.type === 'high-low') {
          value = (c.numberHigh + c.numberLow) / 2;
          tolerance = Math.abs(c.numberHigh - c.numberLow) / 2;
        }
        questions.push({ type: 'numeric', stem, value, tolerance, general, tags });
        break;
      }
      case 'Matching':
        questions.push({
          type: 'match',
          stem,
          pairs: item.matchPairs.map((p) => [p.subquestion.text, p.subanswer]),
          general,
          tags,
        });
        break;
      default:
        questions.push({ type: 'peer:' + item.type, stem, tags });
    }
  }
  return { questions, leftOut };
}

function compare(file, problems) {
  const text = fs.readFileSync(file, 'utf8');
  let items;
  try {
    items = peer.parse(text);
  } catch (e) {
    problems.push(`${file}: the peer can't parse it: ${e.message} at line ${e.location && e.location.start.line}`);
    return 0;
  }
  const want = fromPeer(items);
  const got = JSON.parse(execFileSync(giftDump, ['read', file], { encoding: 'utf8' }));
  const say = (i, what, ours, theirs) =>
    problems.push(`${path.basename(file)} question ${i + 1}: ${what}: ours ${JSON.stringify(ours)}, peer's ${JSON.stringify(theirs)}`);

  if (got.messages.length !== want.leftOut) say(-1, 'messages', got.messages, want.leftOut);
  if (got.questions.length !== want.questions.length) {
    say(-1, 'number of questions', got.questions.map((q) => q.stem), want.questions.map((q) => q.stem));
    return 0;
  }
  want.questions.forEach((w, i) => {
    const q = got.questions[i];
    const same = (what, ours, theirs) => {
      if (JSON.stringify(ours) !== JSON.stringify(theirs)) say(i, what, ours, theirs);
    };
    same('kind', q.type, w.type);
    same('stem', sameText(q.stem), sameText(w.stem));
    same('tags', q.tags, w.tags);
    if (w.general !== null) same('general feedback', q.explanation, w.general);
    if (w.type === 'tf') same('answer', q.answer, w.answer);
    if (w.type === 'mcq' || w.type === 'multi') {
      same('options', q.options, w.options);
      same('right options', w.type === 'mcq' ? [q.answer] : q.answers, w.right);
      const feedback = q.option_expl || [];
      same('option feedback', feedback.length ? feedback : w.options.map(() => ''), w.feedback);
    }
    if (w.type === 'fill') same('accepted answers', q.blanks, w.blanks);
    if (w.type === 'numeric') {
      same('value', q.value, w.value);
      same('tolerance', q.tolerance, w.tolerance);
    }
    if (w.type === 'match') same('pairs', q.pairs, w.pairs);
  });
  return want.questions.length;
}

const problems = [];
const files = fs
  .readdirSync(fixturesDir)
  .filter((f) => f.endsWith('.gift'))
  .sort()
  .map((f) => path.join(fixturesDir, f));
fs.mkdirSync(workDir, { recursive: true });
const exported = path.join(workDir, 'export.gift');
const written = JSON.parse(execFileSync(giftDump, ['write', exported], { encoding: 'utf8' }));
if (written.left_out !== 1) problems.push(`export: ${written.left_out} questions left out, not 1 (the order question)`);
files.push(exported);

let passed = 0;
for (const file of files) {
  const before = problems.length;
  const count = compare(file, problems);
  if (problems.length === before) {
    ++passed;
    console.log(`ok ${path.basename(file)}: ${count} questions read alike`);
  } else {
    console.log(`not ok ${path.basename(file)}`);
  }
}
for (const p of problems) console.log(p);
console.log(`${passed} passed, ${files.length - passed} failed`);
process.exit(problems.length ? 1 : 0);
