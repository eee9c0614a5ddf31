// Starts the program and the bare window in turn, round after round, watches
// each from outside with frame_watch and prints the medians side by side.
//   node measure.mjs <build directory> [runs] [--bad-input] [--also=<program file>]...
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const args = process.argv.slice(2);
const badInput = args.includes('--bad-input');
// Other builds of the program, each beside its own platform-tools/adb, to
// compare changes in one run.
const others = args.filter((a) => a.startsWith('--also=')).map((a) => resolve(a.slice('--also='.length)));
const [buildArg = 'build', runsArg = '7'] = args.filter((a) => !a.startsWith('--'));
const build = resolve(buildArg);
const runs = Number(runsArg);
const source = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const watcher = join(build, 'bench/startup/frame_watch');
const program = join(build, 'shell/ombrix-assistant');
const scratch = mkdtempSync(join(tmpdir(), 'ombrix-bench-'));

// A private adb server port: the program's first device poll starts a server,
// which is stopped after every run so that each start meets none.
const adbPort = String(20000 + (process.pid % 10000));

// A copy of the program in a directory of its own, beside the adb it should find.
function programWith(name, adbScript) {
  const dir = join(scratch, name);
  mkdirSync(dir, { recursive: true });
  copyFileSync(program, join(dir, 'ombrix-assistant'));
  chmodSync(join(dir, 'ombrix-assistant'), 0o755);
  if (adbScript) {
    mkdirSync(join(dir, 'platform-tools'));
    writeFileSync(join(dir, 'platform-tools/adb'), adbScript, { mode: 0o755 });
  }
  return join(dir, 'ombrix-assistant');
}

// Each subject keeps one home across its runs, as a user's would.
function subject(name, command, args = () => [], extra = {}, prepare = () => {}) {
  const home = join(scratch, name.replace(/\W+/g, '-'));
  mkdirSync(home, { recursive: true });
  const env = {
    ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'), ANALYTICS_OFF: '1', ANDROID_ADB_SERVER_PORT: adbPort,
    // Overlay scrollbars fade out for a second or two after the page shows,
    // in both windows alike; their fade would be the last change of the frame.
    GTK_OVERLAY_SCROLLING: '0', ...extra,
  };
  prepare(home);
  return { name, command, args: () => args(home), env, results: [] };
}

const subjects = [
  subject('program', program),
  subject('bare floor', join(build, 'bench/startup/bare_webview'),
    (home) => [join(source, 'webui/page/dist'), join(home, 'web')]),
];
for (const other of others) subjects.push(subject(`program at ${other}`, other));
if (badInput) {
  subjects.push(
    subject('program, no adb', programWith('no-adb', null)),
    subject('program, slow adb', programWith('slow-adb', '#!/bin/sh\nsleep 10\necho "List of devices attached"\n')),
    subject('program, no session bus', program, undefined,
      { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(scratch, 'no-bus')}` }),
    // A directory where the log should be: opening works, reading fails.
    subject('program, unreadable log', program, undefined, {},
      (home) => mkdirSync(join(home, 'data/com.ombrix.assistant/diagnostics.jsonl'), { recursive: true })),
  );
}

function stopAdbServer() {
  spawnSync('adb', ['-P', adbPort, 'kill-server'], { stdio: 'ignore', timeout: 5000 });
}

function watch(s) {
  return new Promise((done, fail) => {
    const child = spawn(watcher, ['--', s.command, ...s.args()], { env: s.env, stdio: ['ignore', 'pipe', 'ignore'] });
    let text = '';
    child.stdout.on('data', (chunk) => { text += chunk; });
    child.once('error', fail);
    child.once('exit', () => {
      try { done(JSON.parse(text)); } catch { fail(new Error(`${s.name}: frame_watch said ${text}`)); }
    });
  });
}

async function measure(s) {
  const result = await watch(s);
  stopAdbServer();
  return result;
}

const median = (values) => {
  const known = values.filter((v) => v !== null).sort((a, b) => a - b);
  if (known.length < values.length) return null;  // a run that never got there
  const middle = Math.floor(known.length / 2);
  return known.length % 2 ? known[middle] : (known[middle - 1] + known[middle]) / 2;
};

try {
  // One start each that is not counted: it makes the data directories and
  // brings the files into the page cache.
  for (const s of subjects) await measure(s);
  for (let round = 0; round < runs; round++) {
    for (const s of subjects) s.results.push(await measure(s));
    process.stderr.write(`round ${round + 1}/${runs}\n`);
  }
} finally {
  stopAdbServer();
  rmSync(scratch, { recursive: true, force: true });
}

const rows = [
  ['exec → window mapped', 'mapped_ms', (v) => `${v.toFixed(0)} ms`],
  ['exec → first non-blank frame', 'first_ms', (v) => `${v.toFixed(0)} ms`],
  ['exec → settled frame (unchanged for 0.5 s)', 'settled_ms', (v) => `${v.toFixed(0)} ms`],
  ['PSS of the process tree, settled', 'pss_kib', (v) => `${(v / 1024).toFixed(1)} MiB`],
];
const floor = subjects[1];
const value = (s, key) => median(s.results.map((r) => r[key]));
const cell = (v, format) => (v === null ? 'never' : format(v));
const ratio = (a, b) => (a === null || b === null ? '–' : (a / b).toFixed(3));
// Rounds run close together share the machine's load; their ratios vary less.
const paired = (s, key) => {
  const ratios = s.results.map((r, i) => (r[key] === null || floor.results[i][key] === null
    ? null : r[key] / floor.results[i][key]));
  const middle = median(ratios);
  return middle === null ? '–' : middle.toFixed(3);
};

for (const s of subjects.filter((s) => s !== floor)) {
  console.log(`\n|  | ${s.name} | ${floor.name} | ratio | paired ratio |\n|---|---|---|---|---|`);
  for (const [label, key, format] of rows) {
    const [mine, base] = [value(s, key), value(floor, key)];
    console.log(`| ${label} | ${cell(mine, format)} | ${cell(base, format)} | ${ratio(mine, base)} | ${paired(s, key)} |`);
  }
}
console.log(`\n${runs} interleaved rounds, medians; ratio = median / median of the floor; ` +
  'paired ratio = median of the ratios within each round');
for (const s of subjects)
  for (const [, key] of rows)
    process.stderr.write(`${s.name} ${key}: ${s.results.map((r) => r[key] ?? 'never').join(' ')}\n`);
